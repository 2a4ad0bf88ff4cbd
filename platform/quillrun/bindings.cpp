// Host objects in Lua: their boxes and metatables (members, methods,
// struct operators), and the set-up that wires every binding room into a
// fresh state.
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/binding_internals.h"

#include <climits>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/state.h"
#include "platform/reflect/convert.h"

namespace quillrun::detail {

char kObjectCache;
char kHostOf;
char kFunctionMeta;

namespace {
char kObjectMetas;  // lightuserdata(TypeInfo*) -> object metatable
char kPlainMeta;    // metatable of unregistered host objects
}  // namespace

std::string_view ShortName(std::string_view fullName) {
  const size_t dot = fullName.rfind('.');
  return dot == std::string_view::npos ? fullName : fullName.substr(dot + 1);
}

bool IsDestroyedEngineObject(const reflect::Value& value) {
  if (value.GetKind() != reflect::Kind::Object) return false;
  const auto* object = static_cast<const engine::Object*>(value.PointerTo(reflect::TypeOf<engine::Object>()));
  return object != nullptr && object->IsDestroyed();
}

Member FindMember(const reflect::TypeInfo& info, std::string_view name, reflect::Binding binding) {
  Member m;
  m.Property = info.FindProperty(name, binding);
  if (m.Property == nullptr) m.Field = info.FindField(name, binding);
  return m;
}

int PushMember(lua_State* L, const Member& member, const reflect::Value& self) {
  BindingsOf(L).Push(L, Protect(L, [&] { return member.Get(self); }));
  return 1;
}

void SetMember(lua_State* L, const Member& member, const reflect::Value& self, int index, std::string_view name) {
  const reflect::Value v = BindingsOf(L).ToParameter(L, index, member.Type(), index, name);
  Protect(L, [&] { member.Set(self, v); });
}

void WeakTable(lua_State* L, void* key, const char* mode) {
  lua_newtable(L);
  if (mode != nullptr) {
    lua_newtable(L);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
  }
  lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

namespace {

int GcBox(lua_State* L) {
  static_cast<HostBox*>(lua_touserdata(L, 1))->~HostBox();
  return 0;
}

// ---- host objects -------------------------------------------------------------

HostBox& CheckLive(lua_State* L, int index) {
  HostBox* box = BindingsOf(L).BoxAt(L, index);
  if (box == nullptr) RaiseError(L, "host object expected");
  if (IsDestroyedEngineObject(box->Value))
    RaiseError(L, "the " + (box->Info ? box->Info->FullName() : std::string("object")) + " has been destroyed");
  return *box;
}

// Upvalue 1: the per-type cache of method closures.
int ObjectIndex(lua_State* L) {
  HostBox& box = CheckLive(L, 1);
  if (box.Info == nullptr || lua_type(L, 2) != LUA_TSTRING) return 0;
  const char* key = lua_tostring(L, 2);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  Bindings& b = BindingsOf(L);
  if (const Member member = FindMember(*box.Info, key, kInstancePublic)) return PushMember(L, member, box.Value);
  if (!box.Info->FindMethods(key, kPublic).empty() || b.HasRedirections(*box.Info, key)) {
    PushMethod(L, *box.Info, key, true);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, lua_upvalueindex(1));
    return 1;
  }
  return 0;
}

int ObjectNewIndex(lua_State* L) {
  HostBox& box = CheckLive(L, 1);
  const char* key = luaL_checkstring(L, 2);
  const std::string typeName = box.Info ? box.Info->FullName() : "object";
  if (box.Info != nullptr) {
    if (const Member member = FindMember(*box.Info, key, kInstancePublic)) {
      SetMember(L, member, box.Value, 3, key);
      return 0;
    }
  }
  RaiseError(L, typeName + " has no writable member '" + key + "'");
}

int ObjectToString(lua_State* L) {
  HostBox* box = BindingsOf(L).BoxAt(L, 1);
  std::string text = box && box->Info ? box->Info->FullName() : "host object";
  if (box && IsDestroyedEngineObject(box->Value)) text += " (destroyed)";
  lua_pushstring(L, text.c_str());
  return 1;
}

int ObjectEq(lua_State* L) {
  Bindings& b = BindingsOf(L);
  HostBox* x = b.BoxAt(L, 1);
  HostBox* y = b.BoxAt(L, 2);
  lua_pushboolean(L, x && y && x->Value == y->Value);
  return 1;
}

// Struct operators without a binder go through the type's reflected
// operator methods: the generic path.
template <int kArity>
int StructOperator(lua_State* L) {
  const char* op = lua_tostring(L, lua_upvalueindex(1));
  Bindings& b = BindingsOf(L);
  HostBox* box = b.BoxAt(L, 1);
  if (box == nullptr) box = b.BoxAt(L, 2);
  if (box == nullptr || box->Info == nullptr) RaiseError(L, std::string("no operator ") + op);
  std::vector<reflect::Value> args;
  for (int i = 1; i <= kArity; ++i) args.push_back(b.ToValue(L, i));
  const reflect::MethodInfo* m = box->Info->ResolveMethod(op, args, kStaticPublic);
  if (m == nullptr) RaiseError(L, box->Info->FullName() + " has no operator " + op + " for these operands");
  b.Push(L, Protect(L, [&] { return m->Invoke({}, args); }));
  return 1;
}

}  // namespace

void PushObjectMeta(lua_State* L, const reflect::TypeInfo* info) {
  if (info == nullptr) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPlainMeta);
    return;
  }
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectMetas);
  if (lua_rawgetp(L, -1, info) == LUA_TTABLE) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, info->FullName().c_str());
  lua_setfield(L, -2, "__name");
  HideMetatable(L, -1, info->FullName().c_str());
  lua_newtable(L);
  lua_pushcclosure(L, ObjectIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, ObjectNewIndex);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, ObjectToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, ObjectEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, GcBox);
  lua_setfield(L, -2, "__gc");
  if (info->IsValueType()) {
    const std::pair<const char*, const char*> binary[] = {
        {"__add", "op_Addition"}, {"__sub", "op_Subtraction"}, {"__mul", "op_Multiply"}, {"__div", "op_Division"}};
    for (auto [event, op] : binary) {
      lua_pushstring(L, op);
      lua_pushcclosure(L, StructOperator<2>, 1);
      lua_setfield(L, -2, event);
    }
    lua_pushstring(L, "op_UnaryNegation");
    lua_pushcclosure(L, StructOperator<1>, 1);
    lua_setfield(L, -2, "__unm");
  }
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, info);
  lua_remove(L, -2);
}

Bindings& Bindings::Of(lua_State* L) { return *DomainOf(L).m_bindings; }

void Bindings::Install(lua_State* L, int internal) {
  StackGuard guard{L, 0};
  WeakTable(L, &kObjectMetas, nullptr);
  WeakTable(L, &kObjectCache, "v");
  WeakTable(L, &kHostOf, "k");

  luaL_newmetatable(L, "quillrun.function");
  lua_pushcfunction(L, CallFunction);
  lua_setfield(L, -2, "__call");
  lua_pushcfunction(L, GcFunction);
  lua_setfield(L, -2, "__gc");
  HideMetatable(L, -1, "host function");
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kFunctionMeta);

  lua_newtable(L);
  lua_pushcfunction(L, GcBox);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, ObjectToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, ObjectEq);
  lua_setfield(L, -2, "__eq");
  HideMetatable(L, -1, "host object");
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kPlainMeta);

  InstallNamespaces(L);
  InstallScriptFunctions(L, internal);
}

const ScriptType* Bindings::ScriptTypeAt(lua_State* L, int index) { return m_domain.TypeOfClass(L, index); }

HostBox* Bindings::BoxAt(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
  lua_getfield(L, -1, "__gc");
  const bool isBox = lua_tocfunction(L, -1) == GcBox;
  lua_pop(L, 2);
  return isBox ? static_cast<HostBox*>(lua_touserdata(L, index)) : nullptr;
}

const RedirectionHandler* Bindings::FindRedirection(std::string_view type, std::string_view method, int generic,
                                                    int params) const {
  return m_domain.FindRedirection(type, method, generic, params);
}

bool Bindings::HasRedirections(const reflect::TypeInfo& info, std::string_view method) const {
  for (const reflect::TypeInfo* t = &info; t != nullptr; t = t->Base()) {
    auto it = m_domain.m_redirections.lower_bound(
        AppDomain::RedirectionKey{t->FullName(), std::string(method), INT_MIN, INT_MIN});
    if (it != m_domain.m_redirections.end() && it->first.Type == t->FullName() && it->first.Method == method)
      return true;
  }
  return false;
}

}  // namespace quillrun::detail

namespace quillrun {

bool AppDomain::IsRedirected(std::string_view typeName, std::string_view methodName) const {
  auto it = m_redirections.lower_bound(RedirectionKey{std::string(typeName), std::string(methodName), INT_MIN, INT_MIN});
  return it != m_redirections.end() && it->first.Type == typeName && it->first.Method == methodName;
}

}  // namespace quillrun
