#include "core/detail/txt_parse.h"

#include <exception>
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

// At least `count` comma-separated numbers; further parts are ignored.
std::vector<float> ReadFloats(const std::string& cell, size_t count) {
  const std::vector<std::string> parts = Split(cell, ',');
  if (parts.size() < count) {
    throw std::invalid_argument("'" + cell + "' has " + std::to_string(parts.size()) + " parts, " +
                                std::to_string(count) + " wanted");
  }
  std::vector<float> values;
  for (size_t i = 0; i < count; ++i) values.push_back(ReadFloat(parts[i]));
  return values;
}

}  // namespace

std::string Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1));
}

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
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    try {
      RawRow row;
      row.Line = std::string(line);
      row.Cells = Split(line, '|');
      row.Id = static_cast<int>(
          reflect::ConvertSimple(reflect::Value::String(Trim(row.Cells[0])), reflect::TypeOf<int32_t>()).AsInt());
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

reflect::Value ConvertCell(const std::string& cell, CellKind kind) {
  switch (kind) {
    case CellKind::Int32:
      if (cell.empty()) return reflect::Value::Int(-1);
      return reflect::ConvertSimple(reflect::Value::String(cell), reflect::TypeOf<int32_t>());
    case CellKind::Float:
      return reflect::Value::Double(ReadFloat(cell));
    case CellKind::Vector3: {
      const auto v = ReadFloats(cell, 3);
      return reflect::Value::Struct(engine::Vector3{v[0], v[1], v[2]});
    }
    case CellKind::Color: {
      const auto v = ReadFloats(cell, 4);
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
