#include "host/bindings/script_tables.h"

#include <stdexcept>
#include <utility>

#include "core/txt_data.h"
#include "platform/engine/log.h"
#include "platform/reflect/builder.h"
#include "platform/reflect/convert.h"

namespace HotDll {
namespace {

using Main::TXTData::RowType;
using Main::TXTData::TxtSettings;
using Dic = Main::TXTData::TxtDic<ScriptRow>;
using Tools = Main::TXTData::TXTDataTools<ScriptRow>;
using Manager = Main::TXTData::TXTReadManager<ScriptRow>;

// The script row type of the parse running on this thread. The parser makes
// its rows and asks for the row type's fields with no way to pass the type
// along, so the read names it here for the length of the parse.
thread_local const quillrun::ScriptType* t_rowType = nullptr;

class ParsingAs {
 public:
  explicit ParsingAs(const quillrun::ScriptType& type) : m_previous(t_rowType) { t_rowType = &type; }
  ~ParsingAs() { t_rowType = m_previous; }
  ParsingAs(const ParsingAs&) = delete;
  ParsingAs& operator=(const ParsingAs&) = delete;

 private:
  const quillrun::ScriptType* m_previous;
};

// The host type a script field declares: a simple type by its name ("int32",
// "float", "string"), else a registered type ("Engine.Vector3"); null for
// "object" and names the registry does not know, which take any cell text.
const reflect::TypeRef* DeclaredType(const std::string& name) {
  if (const reflect::TypeRef* simple = reflect::FindSimpleType(name)) return simple;
  if (const reflect::TypeInfo* info = reflect::FindType(name)) return &info->Ref();
  return nullptr;
}

// A converted cell as the script field stores it. A cell that the field's
// type does not take is refused, as a C++ field refuses it.
reflect::Value FieldValue(const reflect::Value& cell, const reflect::TypeRef* type) {
  if (type == nullptr) return cell;
  if (type->ValueKind() == reflect::Kind::Enum) return reflect::Value::Int(reflect::EnumNumberOf(cell, *type));
  if (!reflect::CanConvert(cell, *type)) throw reflect::ConversionError(std::string(type->Name()), cell.Describe());
  return cell;
}

RowType<ScriptRow>::Description DescribeScriptRow() {
  RowType<ScriptRow>::Description description;
  const quillrun::ScriptType* type = t_rowType;
  if (type == nullptr) return description;
  description.Name = std::string(type->Name());
  for (const quillrun::ScriptField* field : type->Fields()) {
    if (!field->IsPublic) continue;
    const reflect::TypeRef* declared = DeclaredType(field->TypeName);
    description.Fields.push_back(
        {field->TypeName, field->Name,
         declared ? Main::TXTData::detail::KindOf(*declared) : Main::TXTData::detail::CellKind::Text,
         [name = field->Name, declared](const std::shared_ptr<ScriptRow>& row, const reflect::Value& value) {
           row->Instance.SetField(name, FieldValue(value, declared));
         }});
  }
  return description;
}

// The core's fetch step, with the row type named around the parse.
void Fetch(const std::shared_ptr<Tools>& tools, const quillrun::ScriptType& rowType) {
  tools->Fetch([type = &rowType](Tools& t, const engine::TextAsset& asset) {
    ParsingAs parsing(*type);
    return t.ReadTextAssset(asset);
  });
}

// ---- the script-facing entry points ------------------------------------------

const quillrun::ScriptType& RowTypeAt(const quillrun::RedirectionContext& c, int index) {
  const reflect::Value& v = c.Arg(index);
  if (auto type = v.AsObject<quillrun::ScriptType>()) return *type;
  if (v.GetKind() == reflect::Kind::String) {
    if (const quillrun::ScriptType* type = c.Domain.GetType(v.AsString())) return *type;
    throw std::invalid_argument(c.MethodName + ": no script type named " + v.AsString());
  }
  throw std::invalid_argument(c.MethodName + ": a script row type or its full name expected, got " + v.Describe());
}

std::string TextAt(const quillrun::RedirectionContext& c, int index) {
  const reflect::Value& v = c.Arg(index);
  if (v.GetKind() != reflect::Kind::String)
    throw std::invalid_argument(c.MethodName + ": a table name expected, got " + v.Describe());
  return v.AsString();
}

// An absent callback drops the result, as for host callers.
reflect::Function CallbackAt(const quillrun::RedirectionContext& c, int index) {
  const reflect::Value& v = c.Arg(index);
  if (v.IsNil()) return {};
  if (v.GetKind() != reflect::Kind::Function)
    throw std::invalid_argument(c.MethodName + ": a callback function expected, got " + v.Describe());
  return v.AsCallable();
}

reflect::Value InstanceValue(const quillrun::ScriptObject& row) {
  if (!row) return {};
  return reflect::Value::Object(std::make_shared<quillrun::ScriptObject>(row));
}

// GetData(RowType, name, callback(rows))
std::optional<reflect::Value> GetDataRedirect(const quillrun::RedirectionContext& c) {
  const quillrun::ScriptType& type = RowTypeAt(c, 0);
  const std::string name = TextAt(c, 1);
  reflect::Function callback = CallbackAt(c, 2);
  ScriptTables::GetData(type, name, [callback](std::vector<quillrun::ScriptObject> rows) {
    if (!callback) return;
    std::vector<reflect::Value> items;
    items.reserve(rows.size());
    for (const quillrun::ScriptObject& row : rows) items.push_back(InstanceValue(row));
    const reflect::Value args[] = {reflect::Value::Array(std::move(items))};
    callback(args);
  });
  return std::nullopt;
}

// GetSingleData(RowType, name, id, callback(row or nil))
std::optional<reflect::Value> GetSingleDataRedirect(const quillrun::RedirectionContext& c) {
  const quillrun::ScriptType& type = RowTypeAt(c, 0);
  const std::string name = TextAt(c, 1);
  const int id = reflect::FromValue<int>(c.Arg(2));
  reflect::Function callback = CallbackAt(c, 3);
  ScriptTables::GetSingleData(type, name, id, [callback](quillrun::ScriptObject row) {
    if (!callback) return;
    const reflect::Value args[] = {InstanceValue(row)};
    callback(args);
  });
  return std::nullopt;
}

}  // namespace

ScriptRow::ScriptRow() {
  if (t_rowType != nullptr) Instance = t_rowType->Domain().CreateInstance(*t_rowType);
}

void ScriptTables::GetData(const quillrun::ScriptType& rowType, const std::string& name, RowsCallback callback) {
  auto tools = std::make_shared<Tools>();
  tools->ReadTxtData(Manager::AddressOf(name), nullptr,
                     [callback = std::move(callback)](std::vector<std::shared_ptr<ScriptRow>> rows) {
                       if (!callback) return;
                       std::vector<quillrun::ScriptObject> instances;
                       instances.reserve(rows.size());
                       for (const auto& row : rows) instances.push_back(row->Instance);
                       callback(std::move(instances));
                     });
  Fetch(tools, rowType);
}

void ScriptTables::GetSingleData(const quillrun::ScriptType& rowType, const std::string& name, int id,
                                 RowCallback callback) {
  auto tools = std::make_shared<Tools>();
  tools->ReadTxtSingleData(Manager::AddressOf(name), nullptr,
                           [callback = std::move(callback)](std::shared_ptr<ScriptRow> row) {
                             if (callback) callback(row ? row->Instance : quillrun::ScriptObject());
                           },
                           id);
  Fetch(tools, rowType);
}

void ScriptTables::Register(quillrun::AppDomain& appdomain) {
  RowType<ScriptRow>::Describe = &DescribeScriptRow;
  constexpr const char* kManager = "Main.TXTData.TXTReadManager";
  appdomain.RegisterMethodRedirection(kManager, "GetData", 0, 3, GetDataRedirect);
  appdomain.RegisterMethodRedirection(kManager, "GetSingleData", 0, 4, GetSingleDataRedirect);
}

}  // namespace HotDll

// The script-facing table reader: its operations are the redirections above,
// which need the calling domain to find script row types.
QUILL_REFLECT(HotDll::ScriptTables, "Main.TXTData.TXTReadManager") {
  t.Static();
  t.StaticField("m_FilePath", &Main::TXTData::TXTReadManager<HotDll::ScriptRow>::Instance().m_FilePath);
}
