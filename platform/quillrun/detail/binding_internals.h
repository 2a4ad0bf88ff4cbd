// What the binding rooms share beyond the Bindings class: registry keys,
// userdata bodies, the member look-up and the Lua functions one room
// installs for another.
#pragma once
#include <lua.hpp>

#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/ref.h"
#include "platform/reflect/type_info.h"
#include "platform/reflect/value.h"

namespace quillrun::detail {

// Registry keys.
extern char kObjectCache;   // lightuserdata(object) -> userdata      (weak values)
extern char kHostOf;        // script instance       -> host userdata (weak keys)
extern char kFunctionMeta;  // metatable of host callables
extern char kTypeTables;    // lightuserdata(TypeInfo*) -> type table
extern char kTableTypes;    // type table -> lightuserdata(TypeInfo*) (weak keys)

inline constexpr reflect::Binding kInstancePublic = reflect::Binding::Instance | reflect::Binding::Public;
inline constexpr reflect::Binding kStaticPublic = reflect::Binding::Static | reflect::Binding::Public;
// Script code sees public members only.
inline constexpr reflect::Binding kPublic =
    reflect::Binding::Instance | reflect::Binding::Static | reflect::Binding::Public;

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

inline Bindings& BindingsOf(lua_State* L) { return Bindings::Of(L); }

/// Whether the value at `index` converts for a parameter of `kind` without
/// the general path (never for PlainKind::None); ToPlain then converts it
/// as ToParameter would. Anything else, errors included, is ToParameter's.
inline bool FitsPlain(lua_State* L, int index, PlainKind kind) {
  switch (kind) {
    case PlainKind::Bool: return lua_type(L, index) == LUA_TBOOLEAN;
    case PlainKind::Integer:
    case PlainKind::Double: return lua_type(L, index) == LUA_TNUMBER;
    case PlainKind::None: break;
  }
  return false;
}
inline reflect::Value ToPlain(lua_State* L, int index, PlainKind kind) {
  if (kind == PlainKind::Bool) return reflect::Value::Bool(lua_toboolean(L, index));
  if (kind == PlainKind::Integer && lua_isinteger(L, index)) return reflect::Value::Int(lua_tointeger(L, index));
  return reflect::Value::Double(lua_tonumber(L, index));
}

inline bool HostBox::Destroyed() const {
  if (Engine != nullptr) return Engine->IsDestroyed();
  if (Value.GetKind() != reflect::Kind::Object || EngineLookedUp == reflect::RegistryGeneration()) return false;
  return DestroyedAfterLookUp();
}

std::string_view ShortName(std::string_view fullName);
bool IsDestroyedEngineObject(const reflect::Value& value);
/// Pushes the metatable for host objects of `info` (null: unregistered).
void PushObjectMeta(lua_State* L, const reflect::TypeInfo* info);
/// A new table in the registry under `key`, weak by `mode` ("k", "v") or
/// strong (null).
void WeakTable(lua_State* L, void* key, const char* mode);

Member FindMember(const reflect::TypeInfo& info, std::string_view name, reflect::Binding binding);
/// Reads the member of `self` (nil for a static one) and pushes it; host
/// getters may throw, so the read runs protected.
int PushMember(lua_State* L, const Member& member, const reflect::Value& self);
/// Converts the value at `index` to the member's type (an argument error
/// names the member) and stores it.
void SetMember(lua_State* L, const Member& member, const reflect::Value& self, int index, std::string_view name);
/// The same on a host object's box: through the pointer the box keeps,
/// without the casts a Value takes.
int PushMemberOf(lua_State* L, const Member& member, HostBox& box);
void SetMemberOf(lua_State* L, const Member& member, HostBox& box, int index, std::string_view name);
/// The box's object as an instance of `declaring` (its type or a base), or
/// null when it is none.
void* ObjectPointer(const HostBox& box, const reflect::TypeInfo& declaring);

// ---- method calls (method_calls.cpp) -------------------------------------------

/// Pushes the closure that calls the methods `name` of `info` (and its
/// redirections); `viaObject` for obj:Name(...), else Type.Name(...).
void PushMethod(lua_State* L, const reflect::TypeInfo& info, const char* name, bool viaObject);
/// __call and __gc of host callables.
int CallFunction(lua_State* L);
int GcFunction(lua_State* L);

// ---- type tables and namespaces (type_tables.cpp) -----------------------------

/// The registry tables of type tables, and the global table's look-up of
/// host namespaces and types.
void InstallNamespaces(lua_State* L);

// ---- the quill library's host functions (script_functions.cpp) ----------------

/// quill.delegate, quill.alive, quill.host, quill.stacktrace, and the class
/// facility's host-base look-ups (into the table at `internal`).
void InstallScriptFunctions(lua_State* L, int internal);

}  // namespace quillrun::detail
