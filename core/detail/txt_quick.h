// The quick reads of table cells, inline so that the parser's loop over a
// table's cells compiles into one piece.
//
// The general conversion is the reference for every cell: its failures carry
// the texts the log lines show. Building its value and string temporaries
// for each cell is most of a table's parse time, though, so the quick reads
// go first. Each accepts only text that the general conversion reads too, to
// the same value, and leaves everything else (every failure among it) to the
// general conversion.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/detail/txt_parse.h"
#include "platform/engine/color.h"
#include "platform/engine/vector3.h"

namespace Main::TXTData::detail {

/// Calls found(position) for each character of `text` that is `a` or `b`,
/// in order, while it returns true; false when a call returned false.
/// Sixteen characters are compared at a time: rows and cells are found
/// this way, and a call of memchr per row or cell costs more than the
/// search.
template <class Found>
bool ForEachOf(std::string_view text, char a, char b, Found found) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb))));
    for (; hits != 0; hits &= hits - 1)
      if (!found(i + static_cast<size_t>(std::countr_zero(hits)))) return false;
  }
#endif
  for (; i < text.size(); ++i)
    if ((text[i] == a || text[i] == b) && !found(i)) return false;
  return true;
}

// Loops rather than find_first_not_of, which calls memchr on the blanks for
// each character it looks at.
template <class IsBlank>
std::string_view TrimWith(std::string_view text, IsBlank blank) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Blanks as the general conversion trims them (no \v or \f).
inline std::string_view TrimAsConverted(std::string_view text) {
  return TrimWith(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

inline std::string_view TrimView(std::string_view text) {
  return TrimWith(text, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Optional sign and up to ten digits, within 32 bits.
inline std::optional<int32_t> QuickInt32(std::string_view text) {
  text = TrimAsConverted(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// An optional '-', then digits with at most one '.' that has digits on both
// sides, fifteen digits at most. The digits as an integer and the power of
// ten it is divided by are both exact doubles, and one division rounds
// correctly, so the value is the double nearest the decimal, as from_chars
// gives it. Anything else is left to from_chars.
inline std::optional<double> QuickDecimal(std::string_view text) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  const size_t first = i;
  uint64_t digits = 0;
  int count = 0, decimals = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      ++count;
      decimals += point;
    } else if (c == '.' && !point && i != first && i + 1 != text.size()) {
      point = true;
    } else {
      return std::nullopt;
    }
    if (count > 15) return std::nullopt;
  }
  if (count == 0) return std::nullopt;
  const double value = static_cast<double>(digits) / kPowersOfTen[decimals];
  return negative ? -value : value;
}

// Read as a double first and then narrowed, as the general conversion does:
// reading a float directly could round differently.
inline std::optional<float> QuickFloat(std::string_view text) {
  text = TrimAsConverted(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  if (const std::optional<double> decimal = QuickDecimal(text)) return static_cast<float>(*decimal);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<float>(value);
}

inline bool QuickFloats(std::string_view cell, size_t count, float* out) {
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    if (start > cell.size()) return false;  // fewer parts than wanted
    size_t end = start;
    while (end < cell.size() && cell[end] != ',') ++end;
    const std::optional<float> value = QuickFloat(cell.substr(start, end - start));
    if (!value) return false;
    out[i] = *value;
    start = end + 1;
  }
  return true;
}

/// Writes `cell` into the field of type `store` at `field` when it reads
/// the quick way, as ConvertCell would read it for the field's kind; false,
/// with the field untouched, when it needs the general conversion (which
/// gives its value or its error).
inline bool StoreQuick(std::string_view cell, FieldStore store, void* field) {
  switch (store) {
    case FieldStore::Int32: {
      if (cell.empty()) {
        *static_cast<int32_t*>(field) = -1;
        return true;
      }
      const std::optional<int32_t> value = QuickInt32(cell);
      if (value) *static_cast<int32_t*>(field) = *value;
      return value.has_value();
    }
    case FieldStore::Float: {
      const std::optional<float> value = QuickFloat(cell);
      if (value) *static_cast<float*>(field) = *value;
      return value.has_value();
    }
    case FieldStore::Vector3: {
      float v[3];
      if (!QuickFloats(cell, 3, v)) return false;
      *static_cast<engine::Vector3*>(field) = engine::Vector3{v[0], v[1], v[2]};
      return true;
    }
    case FieldStore::Color: {
      float v[4];
      if (!QuickFloats(cell, 4, v)) return false;
      *static_cast<engine::Color*>(field) = engine::Color{v[0], v[1], v[2], v[3]};
      return true;
    }
    case FieldStore::String:
      static_cast<std::string*>(field)->assign(TrimView(cell));
      return true;
    case FieldStore::None:
      break;
  }
  return false;
}

}  // namespace Main::TXTData::detail
