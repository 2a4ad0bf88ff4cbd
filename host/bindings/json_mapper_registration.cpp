// The JSON mapper's registration with the interpreter. It lives with the
// host's other interpreter registrations rather than in platform/json: the
// mapper itself stays free of the script runtime, so data/ and telemetry use
// it without pulling in the interpreter, and only this file knows both.
#include "host/bindings/json_mapper_registration.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/reflect/reflect.h"

namespace HotDll {
namespace {

using json::JsonData;
using json::JsonError;
using json::JsonKind;
using json::JsonMapper;
using json::JsonWriter;
using quillrun::ScriptObject;
using quillrun::ScriptType;

// A script field's declared type, resolved from its name. At most one of
// Element, Script and Host is set; none means "any value".
struct DeclaredType {
  std::unique_ptr<DeclaredType> Element;  // a sequence of these
  const ScriptType* Script = nullptr;
  const reflect::TypeRef* Host = nullptr;
  const reflect::TypeInfo* HostInfo = nullptr;  // for registered host types
  bool Known = true;                            // false: a name nothing answers to
  std::string Name;
};

// The short spellings script code uses beside the registry's own names.
std::string_view SimpleAlias(std::string_view name) {
  struct Alias { std::string_view From, To; };
  static constexpr Alias kAliases[] = {
      {"boolean", "bool"}, {"sbyte", "int8"},    {"byte", "uint8"},   {"short", "int16"},
      {"ushort", "uint16"}, {"int", "int32"},    {"uint", "uint32"},  {"long", "int64"},
      {"ulong", "uint64"},  {"number", "double"},
  };
  for (const Alias& alias : kAliases)
    if (alias.From == name) return alias.To;
  return name;
}

DeclaredType Resolve(const quillrun::AppDomain& domain, std::string_view name) {
  DeclaredType type;
  type.Name = std::string(name);
  std::string_view element;
  if (name.ends_with("[]")) element = name.substr(0, name.size() - 2);
  else if (name.starts_with("List<") && name.ends_with(">")) element = name.substr(5, name.size() - 6);
  if (!element.empty()) {
    type.Element = std::make_unique<DeclaredType>(Resolve(domain, element));
    type.Known = type.Element->Known;
  } else if (const reflect::TypeRef* simple = reflect::FindSimpleType(SimpleAlias(name))) {
    type.Host = simple;
  } else if (const ScriptType* script = domain.GetType(name)) {
    type.Script = script;
  } else if (const reflect::TypeInfo* info = reflect::FindType(name)) {
    type.Host = &info->Ref();
    type.HostInfo = info;
  } else {
    type.Known = name == "object" || name == "any";
  }
  return type;
}

[[noreturn]] void Mismatch(const JsonData& input, std::string_view typeName) {
  throw JsonError("Can't assign a JSON " + std::string(json::JsonKindName(input.Kind())) + " to type " +
                  std::string(typeName));
}

// Script models that hold each other in a ring have no JSON form; the
// instances being written right now tell a ring from a shared model.
std::vector<ScriptObject>& InstancesBeingWritten() {
  static std::vector<ScriptObject> instances;
  return instances;
}

struct WritingInstance {
  explicit WritingInstance(const ScriptObject& instance) {
    for (const ScriptObject& open : InstancesBeingWritten())
      if (open == instance) throw JsonError("Can't write " + instance.Type().FullName() + ": it holds itself");
    InstancesBeingWritten().push_back(instance);
  }
  ~WritingInstance() { InstancesBeingWritten().pop_back(); }
  WritingInstance(const WritingInstance&) = delete;
  WritingInstance& operator=(const WritingInstance&) = delete;
};

void Write(const reflect::Value& value, const DeclaredType& type, JsonWriter& writer) {
  if (type.Element) {
    if (value.IsNil()) {
      writer.WriteNull();
      return;
    }
    if (value.GetKind() != reflect::Kind::Array)
      throw JsonError("Can't write a " + value.Describe() + " as " + type.Name);
    writer.WriteArrayStart();
    for (const reflect::Value& item : value.AsArray()) Write(item, *type.Element, writer);
    writer.WriteArrayEnd();
    return;
  }
  // A script-typed field and an untyped one both go by what they hold: a
  // script instance reaches the exporter below through its held type.
  JsonMapper::Write(value, type.Host, writer);
}

void WriteInstance(const ScriptObject& instance, JsonWriter& writer) {
  const WritingInstance writing(instance);
  const quillrun::AppDomain& domain = instance.Type().Domain();
  writer.WriteObjectStart();
  for (const quillrun::ScriptField* field : instance.Type().Fields()) {
    if (!field->IsPublic) continue;
    writer.WritePropertyName(field->Name);
    Write(instance.GetField(field->Name), Resolve(domain, field->TypeName), writer);
  }
  writer.WriteObjectEnd();
}

// Importers give host types by value; script code holds a reference type's
// instance by reference, so its change handlers and edits are shared.
reflect::Value HeldByReference(reflect::Value value) {
  if (value.GetKind() != reflect::Kind::Struct) return value;
  const reflect::TypeRef& type = *value.HeldType();
  auto keep = std::make_shared<reflect::Value>(std::move(value));
  void* object = keep->PointerTo(type);
  return reflect::Value::Object(std::shared_ptr<void>(keep, object), type);
}

reflect::Value ReadInstance(const JsonData& input, const ScriptType& type);

reflect::Value Read(const JsonData& input, const DeclaredType& type) {
  if (type.Element) {
    if (input.Kind() == JsonKind::Null) return {};
    if (input.Kind() != JsonKind::Array) Mismatch(input, type.Name);
    std::vector<reflect::Value> items;
    items.reserve(input.AsArray().size());
    for (const JsonData& item : input.AsArray()) items.push_back(Read(item, *type.Element));
    return reflect::Value::Array(std::move(items));
  }
  if (type.Script != nullptr) return ReadInstance(input, *type.Script);
  if (type.Host == nullptr) return JsonMapper::Read(input, reflect::TypeOf<reflect::Value>());
  const bool byReference = type.HostInfo != nullptr && !type.HostInfo->IsValueType() && !type.HostInfo->IsEnum();
  if (byReference && input.Kind() == JsonKind::Null && !JsonMapper::HasImporter(JsonKind::Null, type.Host->Cpp()))
    return {};
  reflect::Value value = JsonMapper::Read(input, *type.Host);
  return byReference ? HeldByReference(std::move(value)) : value;
}

reflect::Value ReadInstance(const JsonData& input, const ScriptType& type) {
  if (input.Kind() == JsonKind::Null) return {};
  if (input.Kind() != JsonKind::Object) Mismatch(input, type.FullName());
  quillrun::AppDomain& domain = type.Domain();
  // A constructor that wants arguments has nothing to be given here: the
  // instance keeps its field defaults and the members fill it.
  const quillrun::ScriptMethod* constructor = type.Constructor();
  const ScriptObject instance =
      domain.CreateInstance(type, constructor != nullptr && constructor->ParameterCount() == 0);
  const std::vector<const quillrun::ScriptField*> fields = type.Fields();
  for (const auto& [name, member] : input.AsObject()) {
    // The last declaration of a name wins, as a derived type's field hides
    // its base's.
    const quillrun::ScriptField* field = nullptr;
    for (const quillrun::ScriptField* f : fields)
      if (f->Name == name) field = f;
    // Members without a public field are skipped: data written by a newer
    // model still reads into an older one.
    if (field == nullptr || !field->IsPublic) continue;
    instance.SetField(name, Read(member, Resolve(domain, field->TypeName)));
  }
  return reflect::Value::Object(std::make_shared<ScriptObject>(instance));
}

using quillrun::RedirectionContext;

reflect::ArgumentError ArgumentError(int index, std::string_view expected, const reflect::Value& given) {
  return reflect::ArgumentError(index, "ToObject", std::string(expected), given.Describe());
}

// JsonMapper.ToObject(text, type) and, like a generic call with its type
// argument first, JsonMapper.ToObject(type, text). The type is a full name,
// a script class or a host type.
std::optional<reflect::Value> ToObject(const RedirectionContext& c) {
  reflect::Value text = c.Arg(0);
  reflect::Value type = c.Arg(1);
  int textIndex = 1, typeIndex = 2;
  if (text.GetKind() != reflect::Kind::String && type.GetKind() == reflect::Kind::String) {
    std::swap(text, type);
    std::swap(textIndex, typeIndex);
  }
  if (text.GetKind() != reflect::Kind::String) throw ArgumentError(textIndex, "string", text);
  reflect::Value result;
  if (type.GetKind() == reflect::Kind::String) {
    result = JsonToObject(c.Domain, text.AsString(), type.AsString());
  } else if (auto script = type.AsObject<ScriptType>()) {
    result = JsonToObject(*script, text.AsString());
  } else if (type.GetKind() == reflect::Kind::Type) {
    result = JsonToObject(c.Domain, text.AsString(), type.AsType().FullName());
  } else {
    throw ArgumentError(typeIndex, "type", type);
  }
  return result;
}

// What script code reaches by the registry's generic path; ToObject needs
// the domain to find script types, so only its redirections answer it.
struct ScriptJsonMapper {
  static std::string ToJson(reflect::Value value) { return JsonMapper::ToJson(value); }
};

}  // namespace

reflect::Value JsonToObject(quillrun::AppDomain& appdomain, std::string_view text, std::string_view typeName) {
  const DeclaredType type = Resolve(appdomain, typeName);
  if (!type.Known) throw std::invalid_argument("JsonMapper.ToObject: no type named '" + std::string(typeName) + "'");
  return Read(JsonData::Parse(text), type);
}

reflect::Value JsonToObject(const ScriptType& type, std::string_view text) {
  return ReadInstance(JsonData::Parse(text), type);
}

void RegisterJsonMapperForScripts(quillrun::AppDomain& appdomain) {
  // Process-wide, like the mapper's other exporters; the instance names its
  // own domain, so one exporter serves every domain.
  JsonMapper::RegisterExporter(typeid(ScriptObject), [](const reflect::Value& value, JsonWriter& writer) {
    WriteInstance(*value.AsObject<ScriptObject>(), writer);
  });
  appdomain.RegisterMethodRedirection("JsonMapper", "ToObject", 0, 2, ToObject);
}

}  // namespace HotDll

QUILL_REFLECT(HotDll::ScriptJsonMapper, "JsonMapper") {
  t.Static().StaticMethod("ToJson", &HotDll::ScriptJsonMapper::ToJson);
}
