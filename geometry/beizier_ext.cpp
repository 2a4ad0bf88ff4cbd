/*
 * Samples a quadratic Bezier curve into a caller's vector, with the number of points taken from a
 * shared static setting. Bezier2Path checks that setting, sizes the vector and has Bezier2 compute
 * each point; exceptions derived from std::exception end as a logged error and a false return.
 */
#include "geometry/beizier_ext.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/engine/log.h"

namespace {

// Far beyond any curve the game draws; it keeps a wild setting from asking
// for gigabytes.
constexpr float kMaxPointCount = 1 << 24;

}  // namespace

bool BeizierExt::Bezier2Path(engine::Vector3 startPos, engine::Vector3 controlPos,
                             engine::Vector3 endPos, std::vector<engine::Vector3>& _path) {
  _path.clear();
  try {
    const float count = BeizierPointCount;
    // Written as negated comparisons so that NaN is refused too. Counts above -1 and below 1
    // truncate to zero points and succeed with an empty path.
    if (!(count > -1.0f) || !(count < kMaxPointCount)) {
      char text[64];
      std::snprintf(text, sizeof text, "BeizierPointCount %g is not a valid number of points",
                    static_cast<double>(count));
      throw std::length_error(text);
    }
    const int size = static_cast<int>(count);
    _path.resize(static_cast<size_t>(size));
    // Divides by the untruncated count: 5 gives t = 0.2 to 1, while 2.5 gives two points, at 0.4
    // and 0.8.
    for (int k = 1; static_cast<float>(k) <= count; ++k)
      _path[static_cast<size_t>(k - 1)] =
          Bezier2(startPos, controlPos, endPos, static_cast<float>(k) / count);
    return true;
  } catch (const std::exception& e) {
    _path.clear();
    engine::Debug::LogError(std::string("Bezier2Path: ") + e.what());
    return false;
  }
}

engine::Vector3 BeizierExt::Bezier2(engine::Vector3 start, engine::Vector3 control,
                                    engine::Vector3 end, float t) {
  const float u = 1.0f - t;
  return u * u * start + 2.0f * t * u * control + t * t * end;
}
