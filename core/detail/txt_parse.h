// The parts of text-table reading that do not depend on the row type: rows
// and cells of a table text, and the conversion of one cell.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/reflect/type_ref.h"
#include "platform/reflect/value.h"

namespace Main::TXTData::detail {

/// How a cell is read for a field of a given type.
enum class CellKind { Int32, Float, Vector3, Color, Text };

CellKind KindOf(const reflect::TypeRef& type);

/// The C++ type of a field that the parser writes in place, given its
/// address; None for a field whose value goes through its setter.
enum class FieldStore { None, Int32, Float, Vector3, Color, String };

/// int32_t, float, engine::Vector3, engine::Color and std::string fields
/// are written in place; every other type goes through its setter.
FieldStore StoreOf(const reflect::TypeRef& type);

/// A row of a table text; Line views the text given to ReadRows.
struct RawRow {
  int Id = 0;
  std::string_view Line;  // the row as it stands in the file
};

/// First pass: the rows of `text` by id, in file order. A repeated id logs
/// its error line and drops the later row; a row whose id cannot be read
/// logs address + ":" + the error and ends the pass. `index` receives each
/// kept row's id with its position in the result.
std::vector<RawRow> ReadRows(std::string_view text, const std::string& address,
                             std::unordered_map<int, size_t>& index);

/// Cuts a row at '|' into `cells` (cleared first), empty cells kept. The
/// cells view `line`.
void SplitCells(std::string_view line, std::vector<std::string_view>& cells);

/// The value for a field of `kind`; throws with a message when the cell does
/// not read as one.
reflect::Value ConvertCell(std::string_view cell, CellKind kind);

/// " \t\r\n\v\f" removed from both ends.
std::string Trim(std::string_view text);

/// The "报错信息: ..." line of a cell that does not convert.
std::string BadCellLine(std::string_view error, std::string_view rowType, std::string_view fieldType,
                        std::string_view fieldName, std::string_view cell);

}  // namespace Main::TXTData::detail
