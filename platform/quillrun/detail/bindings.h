// Host types in Lua: namespaces and type tables by full name, objects and
// structs as userdata, values in both directions.
#pragma once
#include <lua.hpp>

#include <string>
#include <string_view>

#include "platform/quillrun/registrations.h"
#include "platform/reflect/type_info.h"
#include "platform/reflect/value.h"

namespace quillrun {
class AppDomain;
class ScriptType;
}

namespace quillrun::detail {

/// Userdata body of a host object or a struct without a binder.
struct HostBox {
  reflect::Value Value;
  const reflect::TypeInfo* Info;  // null for unregistered types
};

class Bindings {
 public:
  explicit Bindings(AppDomain& domain) : m_domain(domain) {}
  static Bindings& Of(lua_State* L);

  /// Global lookup of host namespaces and types, quill.alive, quill.host,
  /// and the class facility's host-base lookup (into the table at `internal`).
  void Install(lua_State* L, int internal);

  void Push(lua_State* L, const reflect::Value& value);
  reflect::Value ToValue(lua_State* L, int index);
  /// Converts for a parameter of type `type`, raising a Lua argument error
  /// ("bad argument #arg to 'function' (X expected, got Y)") when it cannot.
  reflect::Value ToParameter(lua_State* L, int index, const reflect::TypeRef& type, int arg,
                             std::string_view function);

  /// The __index of a host type's table: its static members, enumerators,
  /// methods and nested types. Binders' static tables fall back to it, so a
  /// reflected static they do not redirect stays reachable.
  static int IndexTypeTable(lua_State* L);
  /// Pushes the table standing for a host type (statics, enums, constructor).
  void PushTypeTable(lua_State* L, const reflect::TypeInfo& type);
  /// The host type whose table is at `index`, or null.
  const reflect::TypeInfo* HostTypeAt(lua_State* L, int index);
  /// The script type whose class table is at `index`, or null.
  const ScriptType* ScriptTypeAt(lua_State* L, int index);
  /// The box of a host object or unbound struct at `index`, or null.
  HostBox* BoxAt(lua_State* L, int index);
  /// Whether the value at `index` may stand for the callable type `type`: a
  /// function declared with quill.delegate must match its parameter types;
  /// anything else is for ToParameter to judge.
  bool SignatureFits(lua_State* L, int index, const reflect::TypeRef& type);

  /// The host-side object of the script instance at `instance`; `present`
  /// tells whether one was ever set (a weakly held one may be gone).
  reflect::Value HostObjectOf(lua_State* L, int instance, bool* present = nullptr);
  void SetHostObjectOf(lua_State* L, int instance, const reflect::Value& object);

  /// Makes the table at `table` the static table of `type` (binders).
  void RegisterStatics(lua_State* L, const reflect::TypeInfo& type, int table);
  const RedirectionHandler* FindRedirection(std::string_view type, std::string_view method, int generic,
                                           int params) const;
  bool HasRedirections(const reflect::TypeInfo& info, std::string_view method) const;

  /// Drops the static table of a type (after its binder is removed).
  void ForgetStatics(const reflect::TypeRef& type);
  /// Stores the value on top of the stack at a global path ("Engine.Vector3")
  /// and pops it; nil removes it.
  void SetGlobalPath(lua_State* L, std::string_view path);

  /// "Transform", "number", "nil", a script type's name: how argument errors
  /// describe the value at `index`.
  std::string Describe(lua_State* L, int index);

  AppDomain& Domain() { return m_domain; }

 private:
  AppDomain& m_domain;
};

/// The short name a Lua-style message uses for a parameter type.
std::string ExpectedName(const reflect::TypeRef& type);

}  // namespace quillrun::detail
