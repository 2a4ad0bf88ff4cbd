// Strict text-to-value parsing, the inverse of ValueText: the whole text must
// be the value (surrounding blanks allowed), with "." as the decimal point.
// A bad format throws std::invalid_argument, a value outside the type's range
// std::out_of_range.
#pragma once

#include <cstdint>
#include <string_view>

#include "data/decimal.h"

namespace HotDll::Core {

template <typename T> T ParseValue(std::string_view text);

/// "True"/"true"/"TRUE"...: either word in any case.
template <> bool ParseValue<bool>(std::string_view text);
template <> uint8_t ParseValue<uint8_t>(std::string_view text);
template <> int8_t ParseValue<int8_t>(std::string_view text);
template <> int16_t ParseValue<int16_t>(std::string_view text);
template <> uint16_t ParseValue<uint16_t>(std::string_view text);
template <> int32_t ParseValue<int32_t>(std::string_view text);
template <> uint32_t ParseValue<uint32_t>(std::string_view text);
template <> int64_t ParseValue<int64_t>(std::string_view text);
template <> uint64_t ParseValue<uint64_t>(std::string_view text);
/// Exactly one character of the Basic Multilingual Plane, in UTF-8.
template <> char16_t ParseValue<char16_t>(std::string_view text);
/// Also "NaN", "Infinity" and "-Infinity".
template <> float ParseValue<float>(std::string_view text);
template <> double ParseValue<double>(std::string_view text);
template <> Decimal ParseValue<Decimal>(std::string_view text);

}  // namespace HotDll::Core
