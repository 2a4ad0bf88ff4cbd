#include "core/detail/txt_parse.h"

#include "core/detail/txt_quick.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <typeindex>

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

FieldStore StoreOf(const reflect::TypeRef& type) {
  const std::type_index cpp = type.Cpp();
  if (cpp == std::type_index(typeid(int32_t))) return FieldStore::Int32;
  if (cpp == std::type_index(typeid(float))) return FieldStore::Float;
  if (cpp == std::type_index(typeid(engine::Vector3))) return FieldStore::Vector3;
  if (cpp == std::type_index(typeid(engine::Color))) return FieldStore::Color;
  if (cpp == std::type_index(typeid(std::string))) return FieldStore::String;
  return FieldStore::None;
}

std::vector<RawRow> ReadRows(std::string_view text, const std::string& address,
                             std::unordered_map<int, size_t>& index) {
  std::vector<RawRow> rows;
  index.clear();
  // Room for a row per line feed, the usual row break: growing both a row
  // at a time through a large table copies the rows and rebuilds the index
  // several times over.
  size_t lines = 1;
  ForEachOf(text, '\n', '\n', [&](size_t) {
    ++lines;
    return true;
  });
  rows.reserve(lines);
  index.reserve(lines);
  size_t start = 0;
  // The piece of text before `end`, from the last break on; false once a
  // row's id cannot be read, which ends the pass.
  const auto piece = [&](size_t end) {
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) return true;
    try {
      RawRow row;
      row.Line = line;
      size_t bar = 0;
      while (bar < line.size() && line[bar] != '|') ++bar;
      row.Id = ReadId(line.substr(0, bar));
      if (!index.emplace(row.Id, rows.size()).second) {
        engine::Debug::LogError("表 " + address + "第一列数据（ID）重复");
        return true;
      }
      rows.push_back(row);
      return true;
    } catch (const std::exception& e) {
      engine::Debug::LogError(address + ":" + e.what());
      return false;
    }
  };
  if (ForEachOf(text, '\r', '\n', piece)) piece(text.size());
  return rows;
}

void SplitCells(std::string_view line, std::vector<std::string_view>& cells) {
  cells.clear();
  size_t start = 0;
  ForEachOf(line, '|', '|', [&](size_t bar) {
    cells.push_back(line.substr(start, bar - start));
    start = bar + 1;
    return true;
  });
  cells.push_back(line.substr(start));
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
