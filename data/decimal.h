// Decimal: a 128-bit decimal number, a 96-bit unsigned coefficient with a
// sign and a scale of 0 to 28 decimal places. The scale is part of the value's
// text (1.50 stays "1.50") but not of its amount (1.5 == 1.50).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace HotDll::Core {

class Decimal {
 public:
  static constexpr int kMaxScale = 28;

  Decimal() = default;
  Decimal(int64_t value);  // NOLINT: integers convert like the built-in numbers

  /// "[-+]digits[.digits]", surrounding blanks allowed, "." as the decimal
  /// point. Digits past what 96 bits and 28 places hold are rounded off, halves
  /// to even. Throws std::invalid_argument for a bad format and
  /// std::out_of_range for an integer part too large for 96 bits.
  static Decimal Parse(std::string_view text);

  /// Throws std::out_of_range when the coefficient needs more than 96 bits
  /// or the scale exceeds 28.
  static Decimal FromParts(unsigned __int128 coefficient, int scale, bool negative);

  unsigned __int128 Coefficient() const { return m_coefficient; }
  int Scale() const { return m_scale; }
  bool IsNegative() const { return m_negative && m_coefficient != 0; }

  /// Every digit of the scale is kept: "1.50", "-0.001", "0.00".
  std::string ToString() const;

  friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

 private:
  unsigned __int128 m_coefficient = 0;
  uint8_t m_scale = 0;
  bool m_negative = false;
};

}  // namespace HotDll::Core
