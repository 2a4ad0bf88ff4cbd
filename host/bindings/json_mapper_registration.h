// The JSON mapper as script code sees it. Script data models map to and from
// JSON through the same mapper as host records:
//
//   local text  = JsonMapper.ToJson(model)                 -- any value
//   local model = JsonMapper.ToObject(text, "Game.Model")  -- type by full name
//   local model = JsonMapper.ToObject(text, Game.Model)    -- or the class itself
//   local model = JsonMapper.ToObject(Game.Model, text)    -- type argument first
//
// A script instance is written as a JSON object of its public fields in
// declaration order (inherited ones first). Each field's declared type picks
// the exporter, as a host record's field type does: "float" goes through
// the float exporter, a registered host type (a bindable value, a record)
// through its own. Reading makes a new instance (running a constructor that
// takes no arguments), converts each member by its field's declared type
// through the importers and skips members without a public field.
//
// Declared type names: the simple names ("bool", "int8" ... "uint64",
// "float", "double", "decimal", "string", and "int", "long", "short",
// "ushort", "byte", "uint", "ulong", "sbyte", "boolean", "number"), a script
// type or a registered host type by full name, and "T[]" or "List<T>" for a
// sequence of T. Any other name ("object") takes the value as it comes.
#pragma once

#include <string>

#include "platform/json/json.h"
#include "platform/quillrun/app_domain.h"

namespace HotDll {

/// Teaches the mapper to write script instances, and registers the
/// redirections of JsonMapper.ToObject that find script types in `appdomain`.
/// Runs once per domain during interpreter set-up; main thread only.
void RegisterJsonMapperForScripts(quillrun::AppDomain& appdomain);

/// Reads `text` into a value of the type named `typeName`, looked up as
/// declared field types are. Throws std::invalid_argument for an unknown
/// name, json::JsonError for JSON that does not fit, and whatever an
/// importer or a script constructor raises.
reflect::Value JsonToObject(quillrun::AppDomain& appdomain, std::string_view text, std::string_view typeName);
/// The same for a script type.
reflect::Value JsonToObject(const quillrun::ScriptType& type, std::string_view text);

}  // namespace HotDll
