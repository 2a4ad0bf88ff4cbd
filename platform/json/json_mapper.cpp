/*
 * Maps reflected values to JSON and back, consulting two process-wide tables of registered
 * functions before its own rules. Write walks a value and streams it into one JsonWriter; Read
 * walks a parsed JsonData tree and builds values. Both call themselves for elements and fields
 * with the declared type of each, so a registration also takes effect deep inside a record. The
 * tables have no lock.
 */
#include "platform/json/json_mapper.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

namespace json {
namespace {

struct Registry {
  std::unordered_map<std::type_index, Exporter> Exporters;
  std::map<std::pair<JsonKind, std::type_index>, Importer> Importers;
};

Registry& Reg() {
  static Registry registry;
  return registry;
}

// Null means no exporter applies. An any type says nothing about the value, so it is treated like
// a missing one and Write goes on to the held type.
const Exporter* FindExporter(const reflect::TypeRef* type) {
  if (type == nullptr || type->IsAny()) return nullptr;
  auto it = Reg().Exporters.find(type->Cpp());
  return it == Reg().Exporters.end() ? nullptr : &it->second;
}

[[noreturn]] void Mismatch(const JsonData& input, const reflect::TypeRef& type) {
  throw JsonError("Can't assign a JSON " + std::string(JsonKindName(input.Kind())) + " to type " +
                  std::string(type.Name()));
}

// A JSON value read without a target type: objects have none to become.
reflect::Value ReadAny(const JsonData& input) {
  switch (input.Kind()) {
    case JsonKind::Null: return {};
    case JsonKind::Boolean: return reflect::Value::Bool(input.AsBool());
    case JsonKind::Int: return reflect::Value::Int(input.AsInt());
    case JsonKind::UInt: return reflect::Value::UInt(input.AsUInt());
    case JsonKind::Double: return reflect::Value::Double(input.AsDouble());
    case JsonKind::String: return reflect::Value::String(input.AsString());
    case JsonKind::Array: {
      std::vector<reflect::Value> items;
      // Elements stay untyped: [1, 2] gives two Ints, while [1, {"a": 2}] throws at its second
      // item and the whole read fails.
      for (const JsonData& item : input.AsArray()) items.push_back(ReadAny(item));
      return reflect::Value::Array(std::move(items));
    }
    case JsonKind::Object: break;
  }
  throw JsonError("Can't read a JSON object without a target type");
}

reflect::Value ReadNumber(const JsonData& input) {
  switch (input.Kind()) {
    case JsonKind::Int: return reflect::Value::Int(input.AsInt());
    case JsonKind::UInt: return reflect::Value::UInt(input.AsUInt());
    case JsonKind::Double: return reflect::Value::Double(input.AsDouble());
    default: return {};
  }
}

}  // namespace

void JsonMapper::RegisterExporter(std::type_index type, Exporter exporter) {
  Reg().Exporters.insert_or_assign(type, std::move(exporter));
}

void JsonMapper::RegisterImporter(JsonKind kind, std::type_index type, Importer importer) {
  Reg().Importers.insert_or_assign({kind, type}, std::move(importer));
}

bool JsonMapper::HasExporter(std::type_index type) { return Reg().Exporters.contains(type); }

bool JsonMapper::HasImporter(JsonKind kind, std::type_index type) {
  return Reg().Importers.contains({kind, type});
}

void JsonMapper::UnregisterAll() {
  Reg().Exporters.clear();
  Reg().Importers.clear();
}

std::string JsonMapper::ToJson(const reflect::Value& value, const reflect::TypeRef* declared) {
  JsonWriter writer;
  Write(value, declared, writer);
  return writer.ToString();
}

void JsonMapper::Write(const reflect::Value& value, const reflect::TypeRef* declared, JsonWriter& writer) {
  // Nothing is null whatever the declared type: an exporter is only ever
  // handed a value of its type.
  if (value.IsNil()) {
    writer.WriteNull();
    return;
  }
  // The declared type first: it is the only one that tells a float from a
  // double. Then the type the value holds (a derived record, say).
  const Exporter* exporter = FindExporter(declared);
  if (!exporter) exporter = FindExporter(value.HeldType());
  // The exporter takes over the whole value, fields included, and must leave exactly one JSON
  // value in the writer, since an enclosing array or object carries on right after it.
  if (exporter) {
    (*exporter)(value, writer);
    return;
  }
  switch (value.GetKind()) {
    case reflect::Kind::Nil: writer.WriteNull(); return;
    case reflect::Kind::Bool: writer.Write(value.AsBool()); return;
    case reflect::Kind::Int: writer.Write(value.AsInt()); return;
    case reflect::Kind::UInt: writer.Write(value.AsUInt()); return;
    case reflect::Kind::Double:
      if (declared && declared->Simple() == reflect::SimpleType::Float) {
        // 0.1f widened to double is 0.10000000149011612; narrowing it gives the writer the float
        // back instead of those extra digits.
        writer.Write(static_cast<float>(value.AsDouble()));
      } else {
        writer.Write(value.AsDouble());
      }
      return;
    case reflect::Kind::String: writer.Write(value.AsString()); return;
    case reflect::Kind::Enum: writer.Write(value.AsInt()); return;
    case reflect::Kind::Array: {
      // Passing the element type down keeps a float array's items floats and lets exporters for
      // that type match. Without it each item is judged by what it holds.
      const reflect::TypeRef* element = declared ? declared->Element() : nullptr;
      writer.WriteArrayStart();
      for (const reflect::Value& item : value.AsArray()) Write(item, element, writer);
      writer.WriteArrayEnd();
      return;
    }
    case reflect::Kind::Object:
    case reflect::Kind::Struct: {
      // The held type, not the declared one, picks the fields, so a derived record behind a
      // base-typed field writes its own.
      const reflect::TypeInfo* info = value.HeldInfo();
      if (info == nullptr) throw JsonError("Can't write " + value.Describe() + ": its type is not registered");
      writer.WriteObjectStart();
      for (const reflect::FieldInfo* field : info->Fields(reflect::Binding::Instance | reflect::Binding::Public)) {
        writer.WritePropertyName(field->Name());
        Write(field->Get(value), &field->Type(), writer);
      }
      writer.WriteObjectEnd();
      return;
    }
    case reflect::Kind::Function:
    case reflect::Kind::Type: break;
  }
  throw JsonError("Can't write a " + value.Describe() + " as JSON");
}

reflect::Value JsonMapper::ToObject(std::string_view text, const reflect::TypeRef& type) {
  // Parsing finishes first, so malformed text throws before an importer runs or an object is
  // created.
  return Read(JsonData::Parse(text), type);
}

reflect::Value JsonMapper::Read(const JsonData& input, const reflect::TypeRef& type) {
  // The key includes the JSON kind, so a type may have an importer for strings and still read
  // objects by the rules below. Null is looked up too, ahead of the null handling in the switch.
  if (auto it = Reg().Importers.find({input.Kind(), type.Cpp()}); it != Reg().Importers.end()) {
    reflect::Value value = it->second(input);
    // Importers give their type by value; a field that holds it by shared
    // pointer gets it boxed.
    if (type.ValueKind() == reflect::Kind::Object && value.GetKind() == reflect::Kind::Struct) {
      const reflect::TypeRef& held = *value.HeldType();
      // The box keeps the imported value alive on the heap. The held type is taken beforehand
      // because value is given away here.
      auto box = std::make_shared<reflect::Value>(std::move(value));
      void* object = box->PointerTo(held);
      // Aliasing constructor: the pointer addresses the record inside the box but shares ownership
      // of the box, so both go with the last reference.
      return reflect::Value::Object(std::shared_ptr<void>(box, object), held);
    }
    return value;
  }
  if (type.IsAny()) return ReadAny(input);
  switch (type.ValueKind()) {
    case reflect::Kind::Bool:
      if (input.Kind() == JsonKind::Boolean) return reflect::Value::Bool(input.AsBool());
      break;
    case reflect::Kind::Int:
    case reflect::Kind::UInt:
    case reflect::Kind::Double:
      // Integers and fractions alike are offered to a numeric target, and ConvertSimple decides
      // whether they fit. Its exceptions become JsonError, naming the number and the type.
      if (reflect::Value number = ReadNumber(input); !number.IsNil()) {
        try {
          return reflect::ConvertSimple(number, type);  // range-checked for the target
        } catch (const std::exception& e) {
          throw JsonError("Can't assign " + reflect::ToText(number) + " to type " + std::string(type.Name()) +
                          ": " + e.what());
        }
      }
      break;
    case reflect::Kind::String:
      if (input.Kind() == JsonKind::String) return reflect::Value::String(input.AsString());
      if (input.Kind() == JsonKind::Null) return {};
      break;
    case reflect::Kind::Enum:
      // Int only: 2 is accepted, while 2.0 reads as Double and "2" as String, and both end in
      // Mismatch.
      if (input.Kind() == JsonKind::Int) return reflect::Value::Enum(input.AsInt(), type);
      break;
    case reflect::Kind::Array:
      if (input.Kind() == JsonKind::Null) return {};
      if (input.Kind() == JsonKind::Array && type.Element()) {
        std::vector<reflect::Value> items;
        for (const JsonData& item : input.AsArray()) items.push_back(Read(item, *type.Element()));
        return reflect::Value::Array(std::move(items));
      }
      break;
    case reflect::Kind::Object:
    case reflect::Kind::Struct: {
      // Null suits only a type held by pointer; for a struct held by value the next line sends it
      // to Mismatch.
      if (input.Kind() == JsonKind::Null && type.ValueKind() == reflect::Kind::Object) return {};
      if (input.Kind() != JsonKind::Object) break;
      const reflect::TypeInfo* info = type.Info();
      if (info == nullptr) throw JsonError("Can't read type " + std::string(type.Name()) + ": it is not registered");
      // Fields the JSON leaves out keep whatever Create gave them, so {} returns the fresh object
      // as is.
      reflect::Value result = info->Create();
      // Members without a public field of that name are skipped: data
      // written by a newer model still reads into an older one.
      for (const auto& [name, member] : input.AsObject()) {
        const reflect::FieldInfo* field =
            info->FindField(name, reflect::Binding::Instance | reflect::Binding::Public);
        // Skipped before Read, so the member's value is never checked and cannot fail the whole
        // object.
        if (field == nullptr || field->IsReadOnly()) continue;
        field->Set(result, Read(member, field->Type()));
      }
      return result;
    }
    default:
      break;
  }
  Mismatch(input, type);
}

}  // namespace json
