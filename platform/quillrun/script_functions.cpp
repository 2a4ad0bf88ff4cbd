// The quill library's host functions (quill.delegate, quill.alive,
// quill.host, quill.stacktrace) and the class facility's look-ups of a
// script instance's host base.
#include <new>
#include <string>
#include <vector>

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/binding_internals.h"
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/state.h"

namespace quillrun::detail {

namespace {

char kHostBaseMembers;  // {[1] = generation, [TypeInfo*] = {key -> entry}}

// Script classes derived from host types read and write their host members
// every frame, and finding a name means walking the type's bases and
// interfaces. What a name means on a host base is therefore resolved once and
// kept per base: a method closure (shared by every instance: it takes the
// instance as self), a kept Member as light userdata, or false for nothing.
// The whole cache is dropped when a registration may change what names mean.
// Pushes the entry for the key at 2 on the host base `info`.
int PushHostBaseEntry(lua_State* L, Bindings& b, const reflect::TypeInfo& info) {
  const auto generation = static_cast<lua_Integer>(b.Generation());
  const int top = lua_gettop(L);
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kHostBaseMembers) != LUA_TTABLE || lua_rawgeti(L, -1, 1) != LUA_TNUMBER ||
      lua_tointeger(L, -1) != generation) {
    lua_settop(L, top);
    lua_newtable(L);
    lua_pushinteger(L, generation);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kHostBaseMembers);
  } else {
    lua_pop(L, 1);
  }
  if (lua_rawgetp(L, -1, &info) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, &info);
  }
  lua_remove(L, -2);
  const int cache = lua_gettop(L);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, cache) == LUA_TNIL) {
    lua_pop(L, 1);
    const char* key = lua_tostring(L, 2);
    if (!info.FindMethods(key, kPublic).empty() || b.HasRedirections(info, key)) {
      PushMethod(L, info, key, true);
    } else if (const Member member = FindMember(info, key, kInstancePublic)) {
      lua_pushlightuserdata(L, const_cast<Member*>(b.Keep(member)));
    } else {
      lua_pushboolean(L, 0);
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, cache);
  }
  lua_remove(L, cache);
  return lua_type(L, -1);
}

// The host-side object of the script instance at 1 (nil for none): the one
// already set is read straight from the instance's entry; only a first use
// goes through the instance handle, which may make it with the adaptor.
reflect::Value HostObjectAt(lua_State* L, Bindings& b) {
  bool present = false;
  reflect::Value host = b.HostObjectOf(L, 1, &present);
  if (present) return host;
  ScriptObject object = b.Domain().ObjectAt(L, 1);
  return Protect(L, [&] { return object ? object.HostObject() : reflect::Value(); });
}

// hostIndex(instance, key, hostBaseName): a member of the host base of a
// script instance. Methods come back as bound closures (called with the
// instance as self); properties and fields are read on its host-side object.
int HostIndex(lua_State* L) {
  Bindings& b = BindingsOf(L);
  const reflect::TypeInfo* info = reflect::FindType(luaL_checkstring(L, 3));
  if (info == nullptr || lua_type(L, 2) != LUA_TSTRING) return 0;
  switch (PushHostBaseEntry(L, b, *info)) {
    case LUA_TFUNCTION: return 1;
    case LUA_TLIGHTUSERDATA: break;
    default: return 0;
  }
  const Member& member = *static_cast<const Member*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  const reflect::Value host = HostObjectAt(L, b);
  if (host.IsNil()) {
    lua_pushnil(L);
    return 1;
  }
  return PushMember(L, member, host);
}

// hostNewIndex(instance, key, value, hostBaseName): stores `value` in the
// host property or field `key` of the instance's host-side object and
// returns true; false when the host base has no such member.
int HostNewIndex(lua_State* L) {
  Bindings& b = BindingsOf(L);
  const reflect::TypeInfo* info = reflect::FindType(luaL_checkstring(L, 4));
  Member member;
  if (info != nullptr && lua_type(L, 2) == LUA_TSTRING) {
    const int entry = PushHostBaseEntry(L, b, *info);
    if (entry == LUA_TLIGHTUSERDATA) member = *static_cast<const Member*>(lua_touserdata(L, -1));
    // A method of that name hides a member from reads only.
    else if (entry == LUA_TFUNCTION) member = FindMember(*info, lua_tostring(L, 2), kInstancePublic);
    lua_pop(L, 1);
  }
  if (!member) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const char* key = lua_tostring(L, 2);
  if (member.Property != nullptr && !member.CanWrite())
    RaiseError(L, info->FullName() + " property '" + key + "' is read-only");
  const reflect::Value host = HostObjectAt(L, b);
  if (host.IsNil())
    RaiseError(L, "cannot set '" + std::string(key) + "': the " + b.Describe(L, 1) + " has no host-side " +
                      info->FullName());
  if (IsDestroyedEngineObject(host)) RaiseError(L, "the " + info->FullName() + " has been destroyed");
  SetMember(L, member, host, 3, key);
  lua_pushboolean(L, 1);
  return 1;
}

int QuillAlive(lua_State* L) {
  Bindings& b = BindingsOf(L);
  if (HostBox* box = b.BoxAt(L, 1)) {
    lua_pushboolean(L, !IsDestroyedEngineObject(box->Value));
  } else {
    lua_pushboolean(L, !lua_isnoneornil(L, 1));
  }
  return 1;
}

int QuillHost(lua_State* L) {
  Bindings& b = BindingsOf(L);
  ScriptObject object = b.Domain().ObjectAt(L, 1);
  if (!object) ArgError(L, 1, "host", "script instance");
  b.Push(L, Protect(L, [&] { return object.HostObject(); }));
  return 1;
}

int GcTypedFunction(lua_State* L) {
  static_cast<TypedFunctionBox*>(lua_touserdata(L, 1))->~TypedFunctionBox();
  return 0;
}

// A declared delegate is still a function to script code.
int CallTypedFunction(lua_State* L) {
  auto* box = static_cast<TypedFunctionBox*>(luaL_checkudata(L, 1, kTypedFunctionMeta));
  box->Function.Push(L);
  lua_replace(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// quill.delegate(fn, T1, ...): fn with declared parameter types, each a host
// type or a simple type's name ("int32", "float", "string", ...).
int QuillDelegate(lua_State* L) {
  if (lua_type(L, 1) != LUA_TFUNCTION) ArgError(L, 1, "delegate", "function");
  Bindings& b = BindingsOf(L);
  std::vector<const reflect::TypeRef*> params;
  for (int i = 2; i <= lua_gettop(L); ++i) {
    const reflect::TypeRef* type = nullptr;
    if (const reflect::TypeInfo* info = b.HostTypeAt(L, i)) type = &info->Ref();
    else if (lua_type(L, i) == LUA_TSTRING) type = reflect::FindSimpleType(lua_tostring(L, i));
    if (type == nullptr) ArgError(L, i, "delegate", "type");
    params.push_back(type);
  }
  void* memory = lua_newuserdatauv(L, sizeof(TypedFunctionBox), 0);
  new (memory) TypedFunctionBox{Ref::Copy(L, 1), std::move(params)};
  luaL_setmetatable(L, kTypedFunctionMeta);
  return 1;
}

int QuillStack(lua_State* L) {
  lua_pushstring(L, BindingsOf(L).Domain().CurrentStackTrace().c_str());
  return 1;
}

}  // namespace

void InstallScriptFunctions(lua_State* L, int internal) {
  lua_pushcfunction(L, HostIndex);
  lua_setfield(L, internal, "hostIndex");
  lua_pushcfunction(L, HostNewIndex);
  lua_setfield(L, internal, "hostNewIndex");

  luaL_newmetatable(L, kTypedFunctionMeta);
  lua_pushcfunction(L, CallTypedFunction);
  lua_setfield(L, -2, "__call");
  lua_pushcfunction(L, GcTypedFunction);
  lua_setfield(L, -2, "__gc");
  HideMetatable(L, -1, "function");
  lua_pop(L, 1);

  lua_getglobal(L, "quill");
  lua_pushcfunction(L, QuillDelegate);
  lua_setfield(L, -2, "delegate");
  lua_pushcfunction(L, QuillAlive);
  lua_setfield(L, -2, "alive");
  lua_pushcfunction(L, QuillHost);
  lua_setfield(L, -2, "host");
  lua_pushcfunction(L, QuillStack);
  lua_setfield(L, -2, "stacktrace");
  lua_pop(L, 1);
}

}  // namespace quillrun::detail
