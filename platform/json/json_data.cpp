/*
 * Turns JSON text into a JsonData tree. Parse has nlohmann build an ordered document, and Convert
 * copies it node by node, so the result holds nothing of that library. Exceptions the library
 * raises are caught in Parse and leave as JsonError.
 */
#include "platform/json/json_data.h"

#include <nlohmann/json.hpp>

namespace json {
namespace {

JsonData Convert(const nlohmann::ordered_json& node) {
  using Type = nlohmann::ordered_json::value_t;
  switch (node.type()) {
    case Type::boolean: return JsonData::Bool(node.get<bool>());
    case Type::number_integer: return JsonData::Int(node.get<int64_t>());
    case Type::number_unsigned: {
      // The parser marks integers without a minus sign as unsigned: 5 becomes Int, while
      // 9223372036854775808, one above INT64_MAX, stays UInt.
      const uint64_t v = node.get<uint64_t>();
      // Non-negative integers that fit read as Int, like negative ones.
      if (v <= static_cast<uint64_t>(INT64_MAX)) return JsonData::Int(static_cast<int64_t>(v));
      return JsonData::UInt(v);
    }
    case Type::number_float: return JsonData::Double(node.get<double>());
    case Type::string: return JsonData::String(node.get<std::string>());
    case Type::array: {
      std::vector<JsonData> items;
      items.reserve(node.size());
      for (const auto& item : node) items.push_back(Convert(item));
      return JsonData::Array(std::move(items));
    }
    case Type::object: {
      JsonData::Members members;
      members.reserve(node.size());
      // ordered_json iterates in text order, where plain nlohmann::json would sort by key.
      for (auto it = node.begin(); it != node.end(); ++it) members.emplace_back(it.key(), Convert(it.value()));
      return JsonData::Object(std::move(members));
    }
    default: return JsonData();
  }
}

}  // namespace

std::string_view JsonKindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Boolean: return "boolean";
    case JsonKind::Int: return "integer";
    case JsonKind::UInt: return "unsigned integer";
    case JsonKind::Double: return "number";
    case JsonKind::String: return "string";
    case JsonKind::Array: return "array";
    case JsonKind::Object: return "object";
  }
  return "?";
}

JsonData JsonData::Parse(std::string_view text) {
  try {
    return Convert(nlohmann::ordered_json::parse(text));
  } catch (const nlohmann::json::exception& e) {
    throw JsonError(std::string("malformed JSON: ") + e.what());
  }
}

// Linear search from the front. On anything but an object AsObject throws JsonError, so null means
// only a missing member. The pointer refers into this value's own storage.
const JsonData* JsonData::Find(std::string_view name) const {
  for (const auto& [key, value] : AsObject()) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace json
