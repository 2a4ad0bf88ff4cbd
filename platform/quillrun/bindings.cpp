// Host types reachable from Lua through the reflection registry.
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/binding_internals.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/engine/object.h"
#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/state.h"
#include "platform/reflect/convert.h"

namespace quillrun::detail {

char kObjectCache;
char kHostOf;
char kFunctionMeta;

std::string_view ShortName(std::string_view fullName) {
  const size_t dot = fullName.rfind('.');
  return dot == std::string_view::npos ? fullName : fullName.substr(dot + 1);
}

bool IsDestroyedEngineObject(const reflect::Value& value) {
  if (value.GetKind() != reflect::Kind::Object) return false;
  const auto* object = static_cast<const engine::Object*>(value.PointerTo(reflect::TypeOf<engine::Object>()));
  return object != nullptr && object->IsDestroyed();
}

namespace {

char kTypeTables;    // lightuserdata(TypeInfo*) -> type table
char kTableTypes;    // type table -> lightuserdata(TypeInfo*)        (weak keys)
char kObjectMetas;   // lightuserdata(TypeInfo*) -> object metatable
char kPlainMeta;     // metatable of unregistered host objects

constexpr reflect::Binding kInstancePublic = reflect::Binding::Instance | reflect::Binding::Public;
constexpr reflect::Binding kStaticPublic = reflect::Binding::Static | reflect::Binding::Public;
// Script code sees public members only.
constexpr reflect::Binding kPublic = reflect::Binding::Instance | reflect::Binding::Static | reflect::Binding::Public;

Bindings& BindingsOf(lua_State* L);

// The one member look-up behind every read and write from Lua: a property of
// that name, else a field.
struct Member {
  const reflect::PropertyInfo* Property = nullptr;
  const reflect::FieldInfo* Field = nullptr;
  explicit operator bool() const { return Property != nullptr || Field != nullptr; }
  const reflect::TypeRef& Type() const { return Property ? Property->Type() : Field->Type(); }
  bool CanWrite() const { return Property ? Property->CanWrite() : !Field->IsReadOnly(); }
  reflect::Value Get(const reflect::Value& self) const { return Property ? Property->Get(self) : Field->Get(self); }
  void Set(const reflect::Value& self, const reflect::Value& v) const {
    if (Property) Property->Set(self, v);
    else Field->Set(self, v);
  }
};

Member FindMember(const reflect::TypeInfo& info, std::string_view name, reflect::Binding binding) {
  Member m;
  m.Property = info.FindProperty(name, binding);
  if (m.Property == nullptr) m.Field = info.FindField(name, binding);
  return m;
}

// Reads the member of `self` (nil for a static one) and pushes it; host
// getters may throw, so the read runs protected.
int PushMember(lua_State* L, const Member& member, const reflect::Value& self) {
  BindingsOf(L).Push(L, Protect(L, [&] { return member.Get(self); }));
  return 1;
}

// Converts the value at `index` to the member's type (an argument error
// names the member) and stores it.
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

int GcBox(lua_State* L) {
  static_cast<HostBox*>(lua_touserdata(L, 1))->~HostBox();
  return 0;
}

int GcFunction(lua_State* L) {
  static_cast<FunctionBox*>(lua_touserdata(L, 1))->~FunctionBox();
  return 0;
}

int CallFunction(lua_State* L) {
  auto* box = static_cast<FunctionBox*>(luaL_checkudata(L, 1, "quillrun.function"));
  Bindings& b = BindingsOf(L);
  std::vector<reflect::Value> args;
  for (int i = 2; i <= lua_gettop(L); ++i) args.push_back(b.ToValue(L, i));
  b.Push(L, Protect(L, [&] { return box->Fn(args); }));
  return 1;
}

// ---- method calls -------------------------------------------------------------

int RunRedirection(lua_State* L, const RedirectionHandler& handler, const std::string& type, const std::string& name,
                   const reflect::MethodInfo* method) {
  Bindings& b = BindingsOf(L);
  const int top = lua_gettop(L);
  std::vector<reflect::Value> args;
  args.reserve(static_cast<size_t>(top));
  for (int i = 1; i <= top; ++i) args.push_back(b.ToValue(L, i));
  const std::optional<reflect::Value> result = Protect(L, [&] {
    return handler(RedirectionContext{b.Domain(), args, type, name, method});
  });
  if (!result) return 0;
  b.Push(L, *result);
  return 1;
}

bool IsTypeArgument(lua_State* L, int index) {
  Bindings& b = BindingsOf(L);
  return b.HostTypeAt(L, index) != nullptr || b.ScriptTypeAt(L, index) != nullptr;
}

// Upvalues: TypeInfo*, method name, called through an object (obj:Name()).
int CallMethod(lua_State* L) {
  Bindings& b = BindingsOf(L);
  const auto* info = static_cast<const reflect::TypeInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  const std::string name = lua_tostring(L, lua_upvalueindex(2));
  const bool viaObject = lua_toboolean(L, lua_upvalueindex(3));
  const int top = lua_gettop(L);

  // Redirections first: a redirected method need not be reflected at all
  // (generic methods never are). Type arguments lead the arguments.
  const int first = viaObject ? 2 : 1;
  const int argc = top - first + 1;
  for (const reflect::TypeInfo* t = info; t != nullptr; t = t->Base()) {
    for (int generic = 0; generic <= argc; ++generic) {
      if (generic > 0 && !IsTypeArgument(L, first + generic - 1)) break;
      if (const RedirectionHandler* handler = b.FindRedirection(t->FullName(), name, generic, argc - generic)) {
        const reflect::MethodInfo* method =
            generic == 0 ? t->FindMethod(name, static_cast<size_t>(argc - generic)) : nullptr;
        return RunRedirection(L, *handler, t->FullName(), name, method);
      }
    }
  }

  const std::vector<const reflect::MethodInfo*> all = info->FindMethods(name, kPublic);
  std::vector<const reflect::MethodInfo*> candidates;
  int selfIndex = viaObject ? 1 : 0;
  for (const reflect::MethodInfo* m : all)
    if (m->IsStatic() != viaObject && static_cast<int>(m->ParamCount()) == (viaObject ? argc : top)) candidates.push_back(m);
  if (candidates.empty() && !viaObject) {
    // Type.Method(obj, ...) names an instance method with its object first.
    for (const reflect::MethodInfo* m : all)
      if (!m->IsStatic() && static_cast<int>(m->ParamCount()) == top - 1) candidates.push_back(m);
    if (!candidates.empty()) selfIndex = 1;
  }
  if (candidates.empty()) {
    const int given = selfIndex ? top - 1 : top;
    RaiseError(L, "no overload of '" + name + "' on " + info->FullName() + " takes " + std::to_string(given) +
                      " argument" + (given == 1 ? "" : "s"));
  }
  const int argBase = selfIndex ? 2 : 1;
  reflect::Value self;
  if (selfIndex) {
    self = b.ToValue(L, 1);
    const reflect::TypeInfo& declaring = candidates.front()->DeclaringType();
    // A script instance is its host-side object for the host base's methods.
    if (auto script = self.AsObject<ScriptObject>()) self = Protect(L, [&] { return script->HostObject(); });
    if (self.IsNil() || self.PointerTo(declaring.Ref()) == nullptr) {
      RaiseError(L, "calling '" + name + "' on bad self (" + std::string(ShortName(declaring.FullName())) +
                        " expected, got " + b.Describe(L, 1) + ")");
    }
  }
  const reflect::MethodInfo* method = candidates.front();
  std::vector<reflect::Value> args;
  if (candidates.size() == 1) {
    for (int i = 0; i < static_cast<int>(method->ParamCount()); ++i)
      args.push_back(b.ToParameter(L, argBase + i, *method->Params()[i], i + 1, name));
  } else {
    for (int i = argBase; i <= top; ++i) args.push_back(b.ToValue(L, i));
    method = nullptr;
    // The first overload that takes the values; a function declared with
    // quill.delegate passes over those whose callable has other parameters.
    auto signaturesFit = [&](const reflect::MethodInfo& m) {
      for (size_t i = 0; i < m.ParamCount(); ++i)
        if (!b.SignatureFits(L, argBase + static_cast<int>(i), *m.Params()[i])) return false;
      return true;
    };
    for (const reflect::MethodInfo* m : candidates)
      if (m->Accepts(args) && signaturesFit(*m)) {
        method = m;
        break;
      }
    if (method == nullptr) RaiseError(L, "no overload of '" + name + "' on " + info->FullName() + " accepts these arguments");
    for (int i = 0; i < static_cast<int>(method->ParamCount()); ++i)
      args[i] = b.ToParameter(L, argBase + i, *method->Params()[i], i + 1, name);
  }
  reflect::Value result = Protect(L, [&] { return method->Invoke(self, args); });
  if (method->ReturnType().Cpp() == typeid(void)) return 0;
  b.Push(L, result);
  return 1;
}

void PushMethod(lua_State* L, const reflect::TypeInfo& info, const char* name, bool viaObject) {
  lua_pushlightuserdata(L, const_cast<reflect::TypeInfo*>(&info));
  lua_pushstring(L, name);
  lua_pushboolean(L, viaObject);
  lua_pushcclosure(L, CallMethod, 3);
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

namespace {

// ---- type tables and namespaces ---------------------------------------------------

const reflect::TypeInfo* TypeOfTable(lua_State* L, int index) {
  return BindingsOf(L).HostTypeAt(L, index);
}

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
      lua_rawset(L, 1);
      return 1;
    }
    return 0;
  }
  if (const Member member = FindMember(*info, key, kStaticPublic)) return PushMember(L, member, {});
  if (!info->FindMethods(key, kPublic).empty() || b.HasRedirections(*info, key)) {
    PushMethod(L, *info, key, false);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    return 1;
  }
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

int TypeCall(lua_State* L) {
  const reflect::TypeInfo* info = TypeOfTable(L, 1);
  Bindings& b = BindingsOf(L);
  const int argc = lua_gettop(L) - 1;
  const reflect::ConstructorInfo* ctor = nullptr;
  std::vector<const reflect::ConstructorInfo*> sameCount;
  for (const reflect::ConstructorInfo& c : info->Constructors())
    if (static_cast<int>(c.ParamCount()) == argc) sameCount.push_back(&c);
  if (sameCount.empty())
    RaiseError(L, info->FullName() + " has no constructor taking " + std::to_string(argc) + " arguments");
  ctor = sameCount.front();
  if (sameCount.size() > 1) {
    // Constructors of one arity are told apart by the values, as methods are.
    std::vector<reflect::Value> values;
    for (int i = 0; i < argc; ++i) values.push_back(b.ToValue(L, i + 2));
    auto fits = [&](const reflect::ConstructorInfo& c) {
      for (int i = 0; i < argc; ++i)
        if (!reflect::CanConvert(values[i], *c.Params()[i]) || !b.SignatureFits(L, i + 2, *c.Params()[i])) return false;
      return true;
    };
    for (const reflect::ConstructorInfo* c : sameCount)
      if (fits(*c)) {
        ctor = c;
        break;
      }
  }
  std::vector<reflect::Value> args;
  const std::string name(ShortName(info->FullName()));
  for (int i = 0; i < argc; ++i) args.push_back(b.ToParameter(L, i + 2, *ctor->Params()[i], i + 1, name));
  b.Push(L, Protect(L, [&] { return ctor->Invoke(args); }));
  return 1;
}

bool HasTypeUnder(std::string_view prefix) {
  for (const reflect::TypeInfo* t : reflect::AllTypes()) {
    const std::string& name = t->FullName();
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name[prefix.size()] == '.')
      return true;
  }
  return false;
}

void PushNamespace(lua_State* L, const std::string& prefix);

// Upvalue 1: the namespace prefix ("" for the globals).
int NamespaceIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string prefix = lua_tostring(L, lua_upvalueindex(1));
  const std::string full = prefix.empty() ? lua_tostring(L, 2) : prefix + "." + lua_tostring(L, 2);
  if (const reflect::TypeInfo* type = reflect::FindType(full)) {
    BindingsOf(L).PushTypeTable(L, *type);
    return 1;
  }
  if (HasTypeUnder(full)) {
    PushNamespace(L, full);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    return 1;
  }
  return 0;
}

void PushNamespace(lua_State* L, const std::string& prefix) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, prefix.c_str());
  lua_pushcclosure(L, NamespaceIndex, 1);
  lua_setfield(L, -2, "__index");
  HideMetatable(L, -1, "namespace");
  lua_setmetatable(L, -2);
}

// hostIndex(instance, key, hostBaseName): a member of the host base of a
// script instance. Methods come back as bound closures (called with the
// instance as self); properties and fields are read on its host-side object.
int HostIndex(lua_State* L) {
  Bindings& b = BindingsOf(L);
  const reflect::TypeInfo* info = reflect::FindType(luaL_checkstring(L, 3));
  if (info == nullptr || lua_type(L, 2) != LUA_TSTRING) return 0;
  const char* key = lua_tostring(L, 2);
  if (!info->FindMethods(key, kPublic).empty() || b.HasRedirections(*info, key)) {
    PushMethod(L, *info, key, true);
    return 1;
  }
  const Member member = FindMember(*info, key, kInstancePublic);
  if (!member) return 0;
  ScriptObject object = b.Domain().ObjectAt(L, 1);
  const reflect::Value host = Protect(L, [&] { return object ? object.HostObject() : reflect::Value(); });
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
  if (info != nullptr && lua_type(L, 2) == LUA_TSTRING) member = FindMember(*info, lua_tostring(L, 2), kInstancePublic);
  if (!member) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const std::string key = lua_tostring(L, 2);
  if (member.Property != nullptr && !member.CanWrite())
    RaiseError(L, info->FullName() + " property '" + key + "' is read-only");
  ScriptObject object = b.Domain().ObjectAt(L, 1);
  const reflect::Value host = Protect(L, [&] { return object ? object.HostObject() : reflect::Value(); });
  if (host.IsNil())
    RaiseError(L, "cannot set '" + key + "': the " + b.Describe(L, 1) + " has no host-side " + info->FullName());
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

Bindings& BindingsOf(lua_State* L) { return Bindings::Of(L); }

}  // namespace

Bindings& Bindings::Of(lua_State* L) { return *DomainOf(L).m_bindings; }

int Bindings::IndexTypeTable(lua_State* L) { return TypeIndex(L); }

void Bindings::SetGlobalPath(lua_State* L, std::string_view path) {
  const int value = lua_gettop(L);
  lua_pushglobaltable(L);
  size_t start = 0;
  for (size_t dot = path.find('.'); dot != std::string_view::npos; start = dot + 1, dot = path.find('.', start)) {
    const std::string part(path.substr(start, dot - start));
    if (lua_getfield(L, -1, part.c_str()) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    lua_remove(L, -2);
  }
  const std::string last(path.substr(start));
  lua_pushvalue(L, value);
  lua_setfield(L, -2, last.c_str());
  lua_settop(L, value - 1);
}


void Bindings::Install(lua_State* L, int internal) {
  StackGuard guard{L, 0};
  WeakTable(L, &kTypeTables, nullptr);
  WeakTable(L, &kTableTypes, "k");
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

  lua_pushglobaltable(L);
  lua_newtable(L);
  lua_pushstring(L, "");
  lua_pushcclosure(L, NamespaceIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);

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

void Bindings::PushTypeTable(lua_State* L, const reflect::TypeInfo& type) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTypeTables);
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
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTableTypes);
  lua_pushvalue(L, -2);
  lua_pushlightuserdata(L, const_cast<reflect::TypeInfo*>(&type));
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_remove(L, -2);
}

void Bindings::RegisterStatics(lua_State* L, const reflect::TypeInfo& type, int table) {
  table = lua_absindex(L, table);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTypeTables);
  lua_pushvalue(L, table);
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
  lua_rawsetp(L, -2, info);
  lua_pop(L, 1);
}

const reflect::TypeInfo* Bindings::HostTypeAt(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) return nullptr;
  index = lua_absindex(L, index);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTableTypes);
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  const auto* info = static_cast<const reflect::TypeInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return info;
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
