// JsonMapper: turns values into JSON text and back. Host records map through
// the reflection registry (their public instance fields, in declaration
// order); exporters registered per exact C++ type and importers registered
// per (JSON kind, target type) take over wherever they apply.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/json/json_data.h"
#include "platform/json/json_writer.h"
#include "platform/reflect/reflect.h"

namespace json {

/// Writes `value` (of the exporter's type) as one JSON value.
using Exporter = std::function<void(const reflect::Value& value, JsonWriter& writer)>;
/// Builds a value of the importer's type from one JSON value.
using Importer = std::function<reflect::Value(const JsonData& input)>;

/// Registrations are process-wide and replace an earlier one for the same
/// key. Main thread only.
class JsonMapper {
 public:
  static void RegisterExporter(std::type_index type, Exporter exporter);
  static void RegisterImporter(JsonKind kind, std::type_index type, Importer importer);

  /// Typed forms: the exporter gets the T inside the Value, the importer's T
  /// is wrapped for the field or element it fills.
  template <class T>
  static void RegisterExporter(std::function<void(const T&, JsonWriter&)> exporter);
  template <class T>
  static void RegisterImporter(JsonKind kind, std::function<T(const JsonData&)> importer);

  static bool HasExporter(std::type_index type);
  static bool HasImporter(JsonKind kind, std::type_index type);
  /// Drops every registration (tests, and re-registration from scratch).
  static void UnregisterAll();

  /// `value` as JSON text; `declared` is its static type when known (a
  /// float field reads as a Double Value, so only the declared type tells
  /// float from double).
  static std::string ToJson(const reflect::Value& value, const reflect::TypeRef* declared = nullptr);
  template <class T> static std::string ToJson(const T& value) {
    return ToJson(reflect::ToValue(value), &reflect::TypeOf<T>());
  }
  static void Write(const reflect::Value& value, const reflect::TypeRef* declared, JsonWriter& writer);

  /// Reads `text` into a value of `type`. Throws JsonError for malformed
  /// text or JSON that does not fit the type; errors raised by importers
  /// pass through unchanged.
  static reflect::Value ToObject(std::string_view text, const reflect::TypeRef& type);
  template <class T> static T ToObject(std::string_view text) {
    return reflect::FromValue<T>(ToObject(text, reflect::TypeOf<T>()));
  }
  static reflect::Value Read(const JsonData& input, const reflect::TypeRef& type);
};

template <class T>
void JsonMapper::RegisterExporter(std::function<void(const T&, JsonWriter&)> exporter) {
  RegisterExporter(typeid(T), [exporter = std::move(exporter)](const reflect::Value& value,
                                                               JsonWriter& writer) {
    exporter(reflect::FromValue<T>(value), writer);
  });
}

template <class T>
void JsonMapper::RegisterImporter(JsonKind kind, std::function<T(const JsonData&)> importer) {
  RegisterImporter(kind, typeid(T), [importer = std::move(importer)](const JsonData& input) {
    return reflect::ToValue(importer(input));
  });
}

}  // namespace json
