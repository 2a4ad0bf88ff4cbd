// Rounding of float readings for display and comparison.
#pragma once

#include <cmath>

namespace geometry::detail {

/// `value` rounded to two decimals: done in double precision on the float's
/// exact value, halves to even, stored back as float. So 1.005f (just below
/// 1.005) gives 1.0 and 0.125f (exactly a half) gives 0.12.
inline float RoundTwoDecimals(float value) {
  // nearbyint follows the default rounding mode, which is to nearest, ties
  // to even.
  return static_cast<float>(std::nearbyint(static_cast<double>(value) * 100.0) / 100.0);
}

}  // namespace geometry::detail
