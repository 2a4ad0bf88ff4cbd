// What the binding files share beyond the Bindings class.
#pragma once
#include <lua.hpp>

#include <string_view>
#include <vector>

#include "platform/quillrun/ref.h"

#include "platform/reflect/value.h"

namespace quillrun::detail {

// Registry keys.
extern char kObjectCache;   // lightuserdata(object) -> userdata      (weak values)
extern char kHostOf;        // script instance       -> host userdata (weak keys)
extern char kFunctionMeta;  // metatable of host callables

/// Userdata body of a host callable.
struct FunctionBox {
  reflect::Function Fn;
};

/// Userdata body of a script function with a declared signature
/// (quill.delegate(fn, T1, ...)): where host overloads differ only by the
/// callable they take, the declared parameter types choose among them.
struct TypedFunctionBox {
  Ref Function;
  std::vector<const reflect::TypeRef*> Params;
};
inline constexpr const char* kTypedFunctionMeta = "quillrun.delegate";

std::string_view ShortName(std::string_view fullName);
bool IsDestroyedEngineObject(const reflect::Value& value);
/// Pushes the metatable for host objects of `info` (null: unregistered).
void PushObjectMeta(lua_State* L, const reflect::TypeInfo* info);

}  // namespace quillrun::detail
