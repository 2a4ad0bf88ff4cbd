/*
 * Turns text into each held type, throwing std::invalid_argument for a wrong form and
 * std::out_of_range for a number the type cannot hold. The numeric specializations share
 * ParseNumber and differ in the type name used in the message. Bool, Decimal and char16_t follow
 * rules of their own; of these, the character reader does not trim, because a blank is itself a
 * valid character.
 */
#include "data/value_parse.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>

namespace HotDll::Core {
namespace {

// The result is a view into the caller's buffer and lives no longer than it.
std::string_view Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

[[noreturn]] void BadFormat(std::string_view text) {
  throw std::invalid_argument("Input string was not in a correct format: \"" + std::string(text) + "\"");
}

template <typename T>
T ParseNumber(std::string_view original, const char* typeName) {
  std::string_view text = Trim(original);
  // std::from_chars does not accept a leading plus, so one is removed here; a second one is a
  // format error.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') BadFormat(original);
  if constexpr (std::is_floating_point_v<T>) {
    if (text == "NaN") return std::numeric_limits<T>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<T>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<T>::infinity();
  }
  if constexpr (std::is_unsigned_v<T>) {
    // A negative number is out of an unsigned type's range, "-0" excepted.
    if (text[0] == '-') {
      // The digits after the minus are parsed first, so "-x" is reported as a bad format and "-1"
      // as out of range. Errors raised by this inner call quote the text without its sign.
      T magnitude = ParseNumber<T>(text.substr(1), typeName);
      if (magnitude == 0) return 0;
      throw std::out_of_range("Value was either too large or too small for " + std::string(typeName) + ": \"" +
                              std::string(original) + "\"");
    }
  }
  T value{};
  // Reads the longest valid prefix, independent of locale, and treats the 8-bit types as numbers,
  // not characters.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    throw std::out_of_range("Value was either too large or too small for " + std::string(typeName) + ": \"" +
                            std::string(original) + "\"");
  }
  // Without the end check "4x" would pass as 4. The range test comes first, so "300x" for a
  // uint8_t is reported as out of range.
  if (ec != std::errc() || end != text.data() + text.size()) BadFormat(original);
  return value;
}

}  // namespace

template <> bool ParseValue<bool>(std::string_view original) {
  std::string lower(Trim(original));
  // Folds ASCII letters by hand, so the result does not depend on the locale.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "true") return true;
  if (lower == "false") return false;
  throw std::invalid_argument("String \"" + std::string(original) + "\" was not recognized as a valid Boolean.");
}

template <> uint8_t ParseValue<uint8_t>(std::string_view t) { return ParseNumber<uint8_t>(t, "a Byte"); }
template <> int8_t ParseValue<int8_t>(std::string_view t) { return ParseNumber<int8_t>(t, "an SByte"); }
template <> int16_t ParseValue<int16_t>(std::string_view t) { return ParseNumber<int16_t>(t, "an Int16"); }
template <> uint16_t ParseValue<uint16_t>(std::string_view t) { return ParseNumber<uint16_t>(t, "a UInt16"); }
template <> int32_t ParseValue<int32_t>(std::string_view t) { return ParseNumber<int32_t>(t, "an Int32"); }
template <> uint32_t ParseValue<uint32_t>(std::string_view t) { return ParseNumber<uint32_t>(t, "a UInt32"); }
template <> int64_t ParseValue<int64_t>(std::string_view t) { return ParseNumber<int64_t>(t, "an Int64"); }
template <> uint64_t ParseValue<uint64_t>(std::string_view t) { return ParseNumber<uint64_t>(t, "a UInt64"); }
template <> float ParseValue<float>(std::string_view t) { return ParseNumber<float>(t, "a Single"); }
template <> double ParseValue<double>(std::string_view t) { return ParseNumber<double>(t, "a Double"); }
template <> Decimal ParseValue<Decimal>(std::string_view t) { return Decimal::Parse(t); }

template <> char16_t ParseValue<char16_t>(std::string_view text) {
  // Throws on every call; the return type merely lets callers write it as a return value.
  auto fail = [&]() -> char16_t {
    throw std::invalid_argument("String must be exactly one character long: \"" + std::string(text) + "\"");
  };
  if (text.empty()) return fail();
  const auto b0 = static_cast<unsigned char>(text[0]);
  // The first byte tells the UTF-8 length. Four-byte forms get 0 and are rejected, as their
  // characters do not fit one char16_t.
  size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : 0;
  if (length == 0 || text.size() != length) return fail();
  char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return fail();
    // Each following byte adds 6 bits. For 中, bytes E4 B8 AD, c goes from 0x4 to 0x138 to 0x4E2D.
    // Three bytes give at most 16 bits, so the final cast loses nothing.
    c = (c << 6) | (b & 0x3F);
  }
  return static_cast<char16_t>(c);
}

}  // namespace HotDll::Core
