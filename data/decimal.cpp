/*
 * Builds, prints and compares decimals held as a coefficient below 2^96, a scale and a sign. Parse
 * gathers digits into the coefficient, rounds what does not fit and ends in FromParts, which
 * checks the ranges for it. Neither step reduces trailing zeros, so the scale survives into
 * ToString, and comparison has to line up differing scales itself.
 */
#include "data/decimal.h"

#include <algorithm>
#include <stdexcept>

namespace HotDll::Core {
namespace {

using u128 = unsigned __int128;
constexpr u128 kLimit = u128{1} << 96;  // coefficients stay below

// Fits 128 bits for n up to 38; the calls here stay within 0 to 28.
u128 Pow10(int n) {
  u128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

std::string Digits(u128 v) {
  if (v == 0) return "0";
  std::string out;
  while (v != 0) {
    out += static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

// Negating the lowest int64_t would overflow, so 1 is added before the negation and again after it
// in 128 bits: -9223372036854775808 gives 9223372036854775807 + 1.
Decimal::Decimal(int64_t value)
    : m_coefficient(value < 0 ? u128(-(value + 1)) + 1 : u128(value)), m_negative(value < 0) {}

Decimal Decimal::FromParts(u128 coefficient, int scale, bool negative) {
  // Checked before the scale is narrowed to 8 bits, where 256 would turn into 0.
  if (coefficient >= kLimit || scale < 0 || scale > kMaxScale) {
    throw std::out_of_range("Value was either too large or too small for a Decimal.");
  }
  Decimal d;
  d.m_coefficient = coefficient;
  d.m_scale = static_cast<uint8_t>(scale);
  d.m_negative = negative;
  return d;
}

Decimal Decimal::Parse(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const std::string original(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  u128 coefficient = 0;
  int scale = 0;
  int digits = 0;
  bool point = false;
  bool full = false;   // further digits are rounded off
  int firstDropped = -1;
  bool droppedRest = false;  // a non-zero digit after the first dropped one
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') throw std::invalid_argument("Input string was not in a correct format: \"" + original + "\"");
    ++digits;
    const int d = c - '0';
    // The product cannot overflow, as the coefficient is below 2^96. Once a digit has been
    // dropped, full keeps later ones out even if they would fit: in
    // 7922816251426433759354395033.60 the 6 is too much but the 0 after it is not, and taking it
    // would shift the value.
    if (!full && (!point || scale < kMaxScale) && coefficient * 10 + static_cast<u128>(d) < kLimit) {
      coefficient = coefficient * 10 + static_cast<u128>(d);
      if (point) ++scale;
      continue;
    }
    if (!point) throw std::out_of_range("Value was either too large or too small for a Decimal.");
    full = true;
    if (firstDropped < 0) firstDropped = d;
    else if (d != 0) droppedRest = true;
  }
  if (digits == 0) throw std::invalid_argument("Input string was not in a correct format: \"" + original + "\"");
  // An exact half goes up only from an odd coefficient, so one ending in 7 becomes 8 and one
  // ending in 8 stays. Any non-zero digit after the 5 makes it more than half.
  if (firstDropped > 5 || (firstDropped == 5 && (droppedRest || coefficient % 2 == 1))) {
    ++coefficient;
    if (coefficient >= kLimit) {  // 79228162514264337593543950335.5 and the like
      // The coefficient is now exactly 2^96, so one place is given up:
      // 7922816251426433759354395033.55 becomes 7922816251426433759354395034 with scale 0. If the
      // scale was already 0 it turns to -1 and FromParts throws std::out_of_range.
      coefficient = (coefficient + 5) / 10;
      --scale;
    }
  }
  return FromParts(coefficient, scale, negative);
}

std::string Decimal::ToString() const {
  std::string digits = Digits(m_coefficient);
  if (m_scale > 0) {
    // Leaves at least one digit before the point: coefficient 1 with scale 3 is padded to "0001"
    // and then becomes "0.001".
    if (digits.size() <= m_scale) digits.insert(0, m_scale - digits.size() + 1, '0');
    digits.insert(digits.size() - m_scale, ".");
  }
  return IsNegative() ? "-" + digits : digits;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  const bool aNeg = a.IsNegative();
  const bool bNeg = b.IsNegative();
  if (aNeg != bNeg) return aNeg ? std::strong_ordering::less : std::strong_ordering::greater;
  // Integer parts first, then the fractions brought to 28 places; both fit
  // 128 bits, where bringing whole coefficients to one scale might not.
  const u128 aScale = Pow10(a.Scale());
  const u128 bScale = Pow10(b.Scale());
  std::strong_ordering magnitude = a.Coefficient() / aScale <=> b.Coefficient() / bScale;
  if (magnitude == 0) {
    // Each fraction ends up below 10^28. For 1.5 against 1.49 the integer parts tie, then 5 *
    // 10^27 beats 49 * 10^26.
    const u128 aFraction = a.Coefficient() % aScale * Pow10(Decimal::kMaxScale - a.Scale());
    const u128 bFraction = b.Coefficient() % bScale * Pow10(Decimal::kMaxScale - b.Scale());
    magnitude = aFraction <=> bFraction;
  }
  if (!aNeg) return magnitude;
  // Among negatives the larger magnitude is the smaller number, so the result is turned round:
  // -1.5 is less than -1.49.
  return 0 <=> magnitude;
}

}  // namespace HotDll::Core
