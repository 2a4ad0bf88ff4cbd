// The engine's JSON utility for plain records: a registered value type (or a
// list of them) read from JSON by its public fields' names.
// Reading is lenient as such utilities are: keys the type does not have are
// skipped and missing ones keep the field's default, so a version file or a
// settings record may grow fields without breaking older readers. Malformed
// JSON, or a value of the wrong kind for a field, raises SerializationError
// naming the source and the place. Any thread (no engine state is touched).
#pragma once

#include <string_view>

#include "platform/reflect/convert.h"
#include "platform/reflect/value.h"

namespace engine {

struct JsonUtility {
  static reflect::Value FromJson(std::string_view json, const reflect::TypeRef& type,
                                 std::string_view source = "JSON text");
  template <class T>
  static T FromJson(std::string_view json, std::string_view source = "JSON text") {
    return reflect::FromValue<T>(FromJson(json, reflect::TypeOf<T>(), source));
  }
};

}  // namespace engine
