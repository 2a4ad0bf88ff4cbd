// Text tables whose row type is a script type. Core reads tables into rows of
// a C++ row type; here that row type is ScriptRow, one script instance per
// row, and the fields the parser fills are the public typed fields of the
// script type (declared with quill.class), converted by their declared type.
//
// Script code reaches this as "Main.TXTData.TXTReadManager":
//   Main.TXTData.TXTReadManager.GetData(RowType, "items", function(rows) ... end)
//   Main.TXTData.TXTReadManager.GetSingleData(RowType, "items", 3, function(row) ... end)
// RowType is the script type's class table or its full name; the table name
// fills the address pattern of TXTReadManager.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/quillrun/app_domain.h"

namespace HotDll {

/// One row of a table read with a script row type.
class ScriptRow {
 public:
  /// Made by the parser while a read with a script row type runs: an
  /// instance of that type, its constructor run. Outside such a read the
  /// row has no instance.
  ScriptRow();
  quillrun::ScriptObject Instance;
};

class ScriptTables {
 public:
  using RowsCallback = std::function<void(std::vector<quillrun::ScriptObject>)>;
  /// Receives the row, or an empty handle when the table has no row of that id.
  using RowCallback = std::function<void(quillrun::ScriptObject)>;

  /// Reads the table `name` with `rowType` and hands the rows, in file
  /// order, to `callback` (now or in a later frame, as the asset arrives).
  /// A missing asset logs the core's error line and gives no rows.
  static void GetData(const quillrun::ScriptType& rowType, const std::string& name, RowsCallback callback);
  /// The same for the row of one id.
  static void GetSingleData(const quillrun::ScriptType& rowType, const std::string& name, int id,
                            RowCallback callback);

  /// The redirections behind the script-facing entry points.
  static void Register(quillrun::AppDomain& appdomain);
};

}  // namespace HotDll
