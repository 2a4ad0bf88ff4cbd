#include "core/detail/txt_parse.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <unordered_set>

#include "platform/engine/color.h"
#include "platform/engine/log.h"
#include "platform/engine/vector3.h"
#include "platform/reflect/convert.h"

namespace Main::TXTData::detail {

namespace {

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

float ReadFloat(const std::string& text) {
  return static_cast<float>(reflect::ConvertSimple(reflect::Value::String(text), reflect::TypeOf<float>()).AsDouble());
}

// The general conversion is the reference for every cell: its failures carry
// the texts the log lines show. Building its value and string temporaries
// for each cell is most of a table's parse time, though, so the quick reads
// below go first. Each accepts only text that the general conversion reads
// too, to the same value, and leaves everything else (every failure among
// it) to the general conversion.

// Loops rather than find_first_not_of, which calls memchr on the blanks for
// each character it looks at.
template <class IsBlank>
std::string_view TrimWith(std::string_view text, IsBlank blank) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Blanks as the general conversion trims them (no \v or \f).
std::string_view TrimAsConverted(std::string_view text) {
  return TrimWith(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::string_view TrimView(std::string_view text) {
  return TrimWith(text, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Optional sign and up to ten digits, within 32 bits.
std::optional<int32_t> QuickInt32(std::string_view text) {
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

// Read as a double first and then narrowed, as the general conversion does:
// reading a float directly could round differently.
std::optional<float> QuickFloat(std::string_view text) {
  text = TrimAsConverted(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<float>(value);
}

bool QuickFloats(std::string_view cell, size_t count, float* out) {
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    if (start > cell.size()) return false;  // fewer parts than wanted
    size_t end = cell.find(',', start);
    if (end == std::string_view::npos) end = cell.size();
    const std::optional<float> value = QuickFloat(cell.substr(start, end - start));
    if (!value) return false;
    out[i] = *value;
    start = end + 1;
  }
  return true;
}

// At least `count` comma-separated numbers into `out`; further parts are
// ignored.
void ReadFloats(std::string_view cell, size_t count, float* out) {
  if (QuickFloats(cell, count, out)) return;
  const std::vector<std::string> parts = Split(cell, ',');
  if (parts.size() < count) {
    throw std::invalid_argument("'" + std::string(cell) + "' has " + std::to_string(parts.size()) + " parts, " +
                                std::to_string(count) + " wanted");
  }
  for (size_t i = 0; i < count; ++i) out[i] = ReadFloat(parts[i]);
}

int ReadId(std::string_view cell) {
  const std::string_view id = TrimView(cell);
  if (const std::optional<int32_t> quick = QuickInt32(id)) return *quick;
  return static_cast<int>(
      reflect::ConvertSimple(reflect::Value::String(std::string(id)), reflect::TypeOf<int32_t>()).AsInt());
}

}  // namespace

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

CellKind KindOf(const reflect::TypeRef& type) {
  if (type.Simple() == reflect::SimpleType::Int32) return CellKind::Int32;
  if (type.Simple() == reflect::SimpleType::Float) return CellKind::Float;
  if (type.Cpp() == std::type_index(typeid(engine::Vector3))) return CellKind::Vector3;
  if (type.Cpp() == std::type_index(typeid(engine::Color))) return CellKind::Color;
  return CellKind::Text;
}

std::vector<RawRow> ReadRows(std::string_view text, const std::string& address) {
  std::vector<RawRow> rows;
  std::unordered_set<int> seen;
  // The next CR and the next LF, each searched for again only once passed,
  // so neither search covers the same text twice (find_first_of would call
  // memchr on the two breaks for every character).
  size_t nextCr = text.find('\r');
  size_t nextLf = text.find('\n');
  size_t start = 0;
  while (start <= text.size()) {
    if (nextCr < start) nextCr = text.find('\r', start);
    if (nextLf < start) nextLf = text.find('\n', start);
    const size_t end = std::min({nextCr, nextLf, text.size()});
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    try {
      RawRow row;
      row.Line = line;
      row.Id = ReadId(line.substr(0, line.find('|')));
      if (!seen.insert(row.Id).second) {
        engine::Debug::LogError("表 " + address + "第一列数据（ID）重复");
        continue;
      }
      rows.push_back(std::move(row));
    } catch (const std::exception& e) {
      engine::Debug::LogError(address + ":" + e.what());
      break;
    }
  }
  return rows;
}

void SplitCells(std::string_view line, std::vector<std::string_view>& cells) {
  cells.clear();
  size_t start = 0;
  for (;;) {
    const size_t end = line.find('|', start);
    if (end == std::string_view::npos) {
      cells.push_back(line.substr(start));
      return;
    }
    cells.push_back(line.substr(start, end - start));
    start = end + 1;
  }
}

reflect::Value ConvertCell(std::string_view cell, CellKind kind) {
  switch (kind) {
    case CellKind::Int32:
      if (cell.empty()) return reflect::Value::Int(-1);
      if (const std::optional<int32_t> quick = QuickInt32(cell)) return reflect::Value::Int(*quick);
      return reflect::ConvertSimple(reflect::Value::String(std::string(cell)), reflect::TypeOf<int32_t>());
    case CellKind::Float:
      if (const std::optional<float> quick = QuickFloat(cell)) return reflect::Value::Double(*quick);
      return reflect::Value::Double(ReadFloat(std::string(cell)));
    case CellKind::Vector3: {
      float v[3];
      ReadFloats(cell, 3, v);
      return reflect::Value::Struct(engine::Vector3{v[0], v[1], v[2]});
    }
    case CellKind::Color: {
      float v[4];
      ReadFloats(cell, 4, v);
      return reflect::Value::Struct(engine::Color{v[0], v[1], v[2], v[3]});
    }
    case CellKind::Text:
      break;
  }
  return reflect::Value::String(Trim(cell));
}

std::string BadCellLine(std::string_view error, std::string_view rowType, std::string_view fieldType,
                        std::string_view fieldName, std::string_view cell) {
  std::string line = "报错信息: ";
  line += error;
  line += "  --》 \r\n  ";
  line += rowType;
  line += "  里的字段 ：";
  line += fieldType;
  line += " ";
  line += fieldName;
  line += "类型  对应不上值 ";
  line += cell;
  return line;
}

}  // namespace Main::TXTData::detail
