// Text forms of the value types that bindable values hold and the JSON
// mapping writes: "True"/"False", decimal integers, the shortest general form
// of floating-point numbers, the character itself, and decimals with their
// scale. Numbers always use "." as the decimal point.
#pragma once

#include <cstdint>
#include <string>

#include "data/decimal.h"

namespace HotDll::Core {

std::string ValueText(bool value);
std::string ValueText(uint8_t value);
std::string ValueText(int8_t value);
std::string ValueText(int16_t value);
std::string ValueText(uint16_t value);
std::string ValueText(int32_t value);
std::string ValueText(uint32_t value);
std::string ValueText(int64_t value);
std::string ValueText(uint64_t value);
/// UTF-8 of the 16-bit character; a lone surrogate gives U+FFFD.
std::string ValueText(char16_t value);
/// The shortest text that reads back as the same float; exponent form
/// ("1E+07", "1E-05") from 7 integer digits or below 0.0001; "NaN",
/// "Infinity", "-Infinity".
std::string ValueText(float value);
/// As for float, with exponent form from 15 integer digits.
std::string ValueText(double value);
inline std::string ValueText(const Decimal& value) { return value.ToString(); }

}  // namespace HotDll::Core
