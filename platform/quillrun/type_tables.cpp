// Host types as Lua tables: the global look-up of namespaces and types by
// full name, and each type's table of statics, enumerators, methods, nested
// types and constructors.
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/binding_internals.h"
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/state.h"
#include "platform/reflect/convert.h"

namespace quillrun::detail {

// Only the addresses of these two variables matter: they are the registry keys of the map from
// type to table and of the reverse map from table to type.
char kTypeTables;
char kTableTypes;

namespace {

const reflect::TypeInfo* TypeOfTable(lua_State* L, int index) {
  return BindingsOf(L).HostTypeAt(L, index);
}

// Lua calls this only for keys missing from the type's raw table. Enumerators and methods are
// stored there once found, so later uses skip this function.
int TypeIndex(lua_State* L) {
  const reflect::TypeInfo* info = TypeOfTable(L, 1);
  if (info == nullptr || lua_type(L, 2) != LUA_TSTRING) return 0;
  const char* key = lua_tostring(L, 2);
  Bindings& b = BindingsOf(L);
  if (info->IsEnum()) {
    if (auto number = info->EnumNumber(key)) {
      lua_pushinteger(L, *number);
      lua_pushvalue(L, 2);
      lua_pushvalue(L, -2);
      // Stores the copied key and number, leaving the original number on top as the result.
      lua_rawset(L, 1);
      return 1;
    }
    return 0;
  }
  // Not stored in the table, so each read fetches the member's current value.
  if (const Member member = FindMember(*info, key, kStaticPublic)) return PushMember(L, member, {});
  // A name that has only redirections and no public method still resolves to a callable.
  if (!info->FindMethods(key, kPublic).empty() || b.HasRedirections(*info, key)) {
    PushMethod(L, *info, key, false);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    return 1;
  }
  // Nested types are found by full name: "Inner" on "Engine.Outer" looks up "Engine.Outer.Inner".
  if (const reflect::TypeInfo* nested = reflect::FindType(info->FullName() + "." + key)) {
    b.PushTypeTable(L, *nested);
    return 1;
  }
  return 0;
}

int TypeNewIndex(lua_State* L) {
  const reflect::TypeInfo* info = TypeOfTable(L, 1);
  const char* key = luaL_checkstring(L, 2);
  if (const Member member = FindMember(*info, key, kStaticPublic)) {
    SetMember(L, member, {}, 3, key);
    return 0;
  }
  RaiseError(L, info->FullName() + " has no writable static member '" + key + "'");
}

// Constructions run every frame in script code (a colour, a vector without
// a binder), so the common case, one constructor of that arity and a few
// arguments, builds no lists.
int TypeCall(lua_State* L) {
  const reflect::TypeInfo* info = TypeOfTable(L, 1);
  Bindings& b = BindingsOf(L);
  // __call passes the type table itself as argument 1, so the constructor's arguments start at
  // stack index 2.
  const int argc = lua_gettop(L) - 1;
  const reflect::ConstructorInfo* ctor = nullptr;
  int sameCount = 0;
  // Keeps the first match and counts the rest: with arities 0, 3 and 3 and three arguments, ctor
  // is the second constructor and sameCount ends at 2.
  for (const reflect::ConstructorInfo& c : info->Constructors())
    if (static_cast<int>(c.ParamCount()) == argc && sameCount++ == 0) ctor = &c;
  if (sameCount == 0)
    RaiseError(L, info->FullName() + " has no constructor taking " + std::to_string(argc) + " arguments");
  if (sameCount > 1) {
    // Constructors of one arity are told apart by the values, as methods are.
    std::vector<reflect::Value> values;
    for (int i = 0; i < argc; ++i) values.push_back(b.ToValue(L, i + 2));
    auto fits = [&](const reflect::ConstructorInfo& c) {
      for (int i = 0; i < argc; ++i)
        if (!reflect::CanConvert(values[i], *c.Params()[i]) || !b.SignatureFits(L, i + 2, *c.Params()[i])) return false;
      return true;
    };
    // The first fitting constructor wins, so their order matters. If none fits, ctor stays the
    // first of that arity and the conversions below run against it.
    for (const reflect::ConstructorInfo& c : info->Constructors())
      if (static_cast<int>(c.ParamCount()) == argc && fits(c)) {
        ctor = &c;
        break;
      }
  }
  constexpr int kInline = 8;
  std::array<reflect::Value, kInline> inlineArgs;
  std::vector<reflect::Value> moreArgs;
  if (argc > kInline) moreArgs.resize(static_cast<size_t>(argc));
  // Covers exactly argc values: 8 arguments use the inline array, 9 the vector.
  const std::span<reflect::Value> args =
      argc > kInline ? std::span<reflect::Value>(moreArgs) : std::span<reflect::Value>(inlineArgs.data(), static_cast<size_t>(argc));
  const std::string_view name = ShortName(info->FullName());
  // The first argument sits at stack index 2 but is passed on as position 1.
  for (int i = 0; i < argc; ++i) args[i] = b.ToParameter(L, i + 2, *ctor->Params()[i], i + 1, name);
  b.Push(L, Protect(L, [&] { return ctor->Invoke(args); }));
  return 1;
}

bool HasTypeUnder(std::string_view prefix) {
  for (const reflect::TypeInfo* t : reflect::AllTypes()) {
    const std::string& name = t->FullName();
    // The dot test keeps "Engine" from matching "EngineTools.Grid"; the size test comes first so
    // that the index is in range.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name[prefix.size()] == '.')
      return true;
  }
  return false;
}

// Declared ahead because NamespaceIndex and PushNamespace refer to each other: each namespace
// table resolves its missing keys through NamespaceIndex.
void PushNamespace(lua_State* L, std::string_view prefix);

// Upvalue 1: the namespace prefix ("" for the globals).
int NamespaceIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  size_t prefixSize = 0, keySize = 0;
  const char* prefix = lua_tolstring(L, lua_upvalueindex(1), &prefixSize);
  const char* key = lua_tolstring(L, 2, &keySize);
  // Type tables are not kept in the namespace table, so script code names
  // a type this way on every use (AssetCenter.AddressMgr.Instantiate...):
  // the full name is put together on the stack when it fits there.
  char inlineName[128];
  std::string longName;
  std::string_view full;
  if (prefixSize == 0) {
    // No terminator is needed, so a prefix of 100 and a key of 27 fill the 128 bytes exactly; a
    // key of 28 takes the string below.
    full = {key, keySize};
  } else if (prefixSize + 1 + keySize <= sizeof inlineName) {
    std::memcpy(inlineName, prefix, prefixSize);
    inlineName[prefixSize] = '.';
    std::memcpy(inlineName + prefixSize + 1, key, keySize);
    full = {inlineName, prefixSize + 1 + keySize};
  } else {
    longName.append(prefix, prefixSize).append(1, '.').append(key, keySize);
    full = longName;
  }
  // Types come before namespaces: a name that is both yields the type table, whose own look-up
  // finds the nested types.
  if (const reflect::TypeInfo* type = reflect::FindType(full)) {
    BindingsOf(L).PushTypeTable(L, *type);
    return 1;
  }
  if (HasTypeUnder(full)) {
    PushNamespace(L, full);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    // Keeping the namespace table spares the scan over all types next time. For a top-level name,
    // index 1 is the global table, so the namespace becomes an ordinary global.
    lua_rawset(L, 1);
    return 1;
  }
  return 0;
}

void PushNamespace(lua_State* L, std::string_view prefix) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushlstring(L, prefix.data(), prefix.size());
  lua_pushcclosure(L, NamespaceIndex, 1);
  lua_setfield(L, -2, "__index");
  HideMetatable(L, -1, "namespace");
  lua_setmetatable(L, -2);
}

}  // namespace

void InstallNamespaces(lua_State* L) {
  WeakTable(L, &kTypeTables, nullptr);
  WeakTable(L, &kTableTypes, "k");
  // Gives the global table a metatable, so that a global name not yet defined is tried as a host
  // type or namespace.
  lua_pushglobaltable(L);
  lua_newtable(L);
  lua_pushstring(L, "");
  lua_pushcclosure(L, NamespaceIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

int Bindings::IndexTypeTable(lua_State* L) { return TypeIndex(L); }

// Takes the value on top of the stack and pops it. For "Game.UI.Panel" it walks or creates Game
// and UI, then sets Panel in the latter.
void Bindings::SetGlobalPath(lua_State* L, std::string_view path) {
  const int value = lua_gettop(L);
  lua_pushglobaltable(L);
  size_t start = 0;
  for (size_t dot = path.find('.'); dot != std::string_view::npos; start = dot + 1, dot = path.find('.', start)) {
    const std::string part(path.substr(start, dot - start));
    // lua_getfield honours __index, so an existing host namespace is found and extended rather
    // than shadowed by a new table. Anything that is not a table is replaced.
    if (lua_getfield(L, -1, part.c_str()) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    // Drops the parent, so just the current table stays above the value.
    lua_remove(L, -2);
  }
  const std::string last(path.substr(start));
  lua_pushvalue(L, value);
  lua_setfield(L, -2, last.c_str());
  lua_settop(L, value - 1);
}

void Bindings::PushTypeTable(lua_State* L, const reflect::TypeInfo& type) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTypeTables);
  // A known type gives back the same table, so script code can compare type tables by identity.
  if (lua_rawgetp(L, -1, &type) == LUA_TTABLE) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, type.FullName().c_str());
  lua_setfield(L, -2, "__name");
  lua_pushcfunction(L, TypeIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, TypeNewIndex);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, TypeCall);
  lua_setfield(L, -2, "__call");
  HideMetatable(L, -1, type.FullName().c_str());
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, &type);
  // The reverse entry is what lets TypeIndex, TypeNewIndex and TypeCall learn which type their
  // table stands for.
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTableTypes);
  lua_pushvalue(L, -2);
  lua_pushlightuserdata(L, const_cast<reflect::TypeInfo*>(&type));
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_remove(L, -2);
}

void Bindings::RegisterStatics(lua_State* L, const reflect::TypeInfo& type, int table) {
  // Made absolute because the pushes below would shift a relative index.
  table = lua_absindex(L, table);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTypeTables);
  lua_pushvalue(L, table);
  // Replaces any table already held for the type, so later PushTypeTable calls return this one.
  lua_rawsetp(L, -2, &type);
  lua_pop(L, 1);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTableTypes);
  lua_pushvalue(L, table);
  lua_pushlightuserdata(L, const_cast<reflect::TypeInfo*>(&type));
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void Bindings::ForgetStatics(const reflect::TypeRef& type) {
  const reflect::TypeInfo* info = type.Info();
  if (info == nullptr) return;
  lua_State* L = m_domain.State();
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTypeTables);
  lua_pushnil(L);
  // Clears only the type-to-table entry: a table that scripts still hold keeps resolving to its
  // type, while the next PushTypeTable builds a new one.
  lua_rawsetp(L, -2, info);
  lua_pop(L, 1);
}

const reflect::TypeInfo* Bindings::HostTypeAt(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) return nullptr;
  index = lua_absindex(L, index);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTableTypes);
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  // An unregistered table reads nil here, for which lua_touserdata returns null.
  const auto* info = static_cast<const reflect::TypeInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return info;
}

}  // namespace quillrun::detail
