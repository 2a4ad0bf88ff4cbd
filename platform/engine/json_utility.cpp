/*
 * Turns parsed JSON into reflect values by walking the document and the expected type together.
 * Read picks a conversion by the type's kind, and recurses through arrays and, by way of Record,
 * through the public fields of structs. Each level extends a path such as "/items/2/x", which
 * serves only to name the place in an error. The first mismatch ends the whole read, so no partly
 * filled record is returned.
 */
#include "platform/engine/json_utility.h"

#include <limits>
#include <string>

#include "platform/engine/detail/json_read.h"
#include "platform/engine/serialization_error.h"
#include "platform/reflect/type_info.h"

namespace engine {
namespace {

using nlohmann::json;

class RecordReader {
 public:
  explicit RecordReader(std::string_view source) : m_source(source) {}

  reflect::Value Read(const json& v, const reflect::TypeRef& type, const std::string& at) {
    switch (type.ValueKind()) {
      case reflect::Kind::Bool:
        // Wrong does not return, so the conversion after each such check runs only on a matching
        // value.
        if (!v.is_boolean()) Wrong(v, at, "bool");
        return reflect::Value::Bool(v.get<bool>());
      case reflect::Kind::Int:
      case reflect::Kind::UInt:
      case reflect::Kind::Enum: return Integer(v, type, at);
      case reflect::Kind::Double:
        if (!v.is_number()) Wrong(v, at, "number");
        return reflect::Value::Double(v.get<double>());
      case reflect::Kind::String:
        if (!v.is_string()) Wrong(v, at, "string");
        return reflect::Value::String(v.get<std::string>());
      case reflect::Kind::Array: {
        if (!v.is_array()) Wrong(v, at, "array");
        std::vector<reflect::Value> items;
        items.reserve(v.size());
        for (size_t i = 0; i < v.size(); ++i)
          items.push_back(Read(v[i], *type.Element(), at + "/" + std::to_string(i)));
        return reflect::Value::Array(std::move(items));
      }
      case reflect::Kind::Struct: return Record(v, type, at);
      default:
        detail::Fail(m_source, at, std::string(type.Name()) + " is not a plain record field");
    }
  }

 private:
  reflect::Value Record(const json& v, const reflect::TypeRef& type, const std::string& at) {
    const reflect::TypeInfo* info = type.Info();
    if (info == nullptr) detail::Fail(m_source, at, std::string(type.Name()) + " is not a registered record");
    if (!v.is_object()) Wrong(v, at, "object of " + info->FullName() + " fields");
    // Starting from the type's default value is what lets a missing key keep its default below.
    reflect::Value record = reflect::DefaultValue(type);
    if (record.IsNil()) detail::Fail(m_source, at, info->FullName() + " cannot be made without arguments");
    // The loop goes over the type's fields and not over the JSON keys, so a key without a field is
    // simply never looked up.
    for (const reflect::FieldInfo* field : info->Fields(reflect::Binding::Instance | reflect::Binding::Public)) {
      auto item = v.find(field->Name());
      if (item == v.end()) continue;
      const std::string place = at + "/" + field->Name();
      reflect::Value value = Read(*item, field->Type(), place);
      // An exception from the setter knows nothing of the document, so it is turned into a failure
      // that carries the source and the field's path.
      try {
        field->Set(record, value);
      } catch (const std::exception& e) {
        detail::Fail(m_source, place, e.what());
      }
    }
    return record;
  }

  reflect::Value Integer(const json& v, const reflect::TypeRef& type, const std::string& at) {
    reflect::Value value;
    // The unsigned test has to come first: nlohmann's is_number_integer is also true for unsigned
    // numbers, and reading 18446744073709551615 as int64_t would give -1.
    if (v.is_number_unsigned()) value = reflect::Value::UInt(v.get<uint64_t>());
    else if (v.is_number_integer()) value = reflect::Value::Int(v.get<int64_t>());
    else if (v.is_number_float() && detail::IsWholeInt64(v.get<double>()))
      value = reflect::Value::Int(static_cast<int64_t>(v.get<double>()));
    else Wrong(v, at, std::string(type.Name()) + " (a whole number)");
    // Enums are read by number; a JSON string with the value's name has already failed above.
    if (type.ValueKind() == reflect::Kind::Enum) return reflect::Value::Enum(value.AsInt(), type);
    // For instance, 300 for an 8-bit field is reported here instead of being cut down to fit.
    if (!reflect::CanConvert(value, type))
      detail::Fail(m_source, at, reflect::ToText(value) + " is out of range for " + std::string(type.Name()));
    return value;
  }

  [[noreturn]] void Wrong(const json& v, const std::string& at, const std::string& expected) {
    detail::Fail(m_source, at, expected + " expected, got " + detail::KindName(v));
  }

  // A view, not a copy: the source text must outlive the reader, which FromJson ensures by using
  // it as a temporary.
  std::string_view m_source;
};

}  // namespace

reflect::Value JsonUtility::FromJson(std::string_view json, const reflect::TypeRef& type, std::string_view source) {
  // The type is spelled out because the parameter named json hides the alias of the same name.
  const nlohmann::json document = detail::ParseJson(json, source);
  return RecordReader(source).Read(document, type, "");
}

}  // namespace engine
