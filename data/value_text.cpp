/*
 * Turns bools, integers, 16-bit characters and floating-point numbers into text. Integers go
 * straight through std::to_string, while float and double share General, which takes the shortest
 * digits from std::to_chars and lays them out again around the decimal exponent. Nothing here
 * keeps state between calls.
 */
#include "data/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace HotDll::Core {
namespace {

// Lays out shortest round-trip digits the way the general format does:
// plain positional notation while the decimal exponent lies in [-4, limit),
// otherwise d.dddE+XX with at least two exponent digits.
template <typename F>
std::string General(F value, int limit) {
  // NaN and the infinities leave before to_chars, whose text for them has no digits or exponent to
  // take apart.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<size_t>(end - buf));  // [-]d[.ddd]e±XX
  const bool negative = sci.front() == '-';
  // The sign is set aside so that digits holds digits alone; negative zero comes out as "-0".
  if (negative) sci.remove_prefix(1);
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < limit) {
    if (exponent < 0) {
      out += "0.";
      // 0.00012 has digits 12 and exponent -4, so three zeros go in front of the digits.
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
      out += digits;
      // 1200 has digits 12 and exponent 3, so two zeros are put back.
      out.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      out += digits.substr(0, static_cast<size_t>(exponent) + 1);
      out += '.';
      out += digits.substr(static_cast<size_t>(exponent) + 1);
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exponent < 0 ? "E-" : "E+";
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

}  // namespace

std::string ValueText(bool value) { return value ? "True" : "False"; }
// to_string promotes the 8-bit types to int, so 65 gives "65" and not the letter A.
std::string ValueText(uint8_t value) { return std::to_string(value); }
std::string ValueText(int8_t value) { return std::to_string(value); }
std::string ValueText(int16_t value) { return std::to_string(value); }
std::string ValueText(uint16_t value) { return std::to_string(value); }
std::string ValueText(int32_t value) { return std::to_string(value); }
std::string ValueText(uint32_t value) { return std::to_string(value); }
std::string ValueText(int64_t value) { return std::to_string(value); }
std::string ValueText(uint64_t value) { return std::to_string(value); }

std::string ValueText(char16_t value) {
  char32_t c = value;
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes cover the rest of the 16-bit range: U+20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// With limit 7, 1234567 (exponent 6) stays plain and 10000000 (exponent 7) gives "1E+07".
std::string ValueText(float value) { return General(value, 7); }
std::string ValueText(double value) { return General(value, 15); }

}  // namespace HotDll::Core
