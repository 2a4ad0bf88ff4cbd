// Host objects in Lua: their boxes and metatables (members, methods,
// struct operators), and the set-up that wires every binding room into a
// fresh state.
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/binding_internals.h"

#include <array>
#include <climits>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/state.h"
#include "platform/reflect/convert.h"

namespace quillrun::detail {

// Lets scripts use host objects as userdata. PushBox wraps a value and gives it the metatable that
// PushObjectMeta builds once per type; the metatable's accessors find members or methods by name,
// keep them in a cache per type, and read or write through the object's address where they can.
// The cache is emptied when the bindings' generation changes. Install must run on a fresh state
// before anything is pushed, since it creates the registry tables the rest relies on. The
// redirection queries at the end let a method name resolve even where the type has no such method.
char kObjectCache;
// Like its neighbours, this serves through its address as a registry key; the character's value is
// not used.
char kHostOf;
char kFunctionMeta;

namespace {
char kObjectMetas;  // lightuserdata(TypeInfo*) -> object metatable
char kPlainMeta;    // metatable of unregistered host objects
}  // namespace

// Cuts a name after its last dot: "engine.Vector3" gives "Vector3", and a name without a dot comes
// back whole. The result is a view into the argument, whose text must outlive it.
std::string_view ShortName(std::string_view fullName) {
  const size_t dot = fullName.rfind('.');
  return dot == std::string_view::npos ? fullName : fullName.substr(dot + 1);
}

// Only objects that are, or derive from, engine::Object can count as destroyed; other values give
// false.
bool IsDestroyedEngineObject(const reflect::Value& value) {
  if (value.GetKind() != reflect::Kind::Object) return false;
  const auto* object = static_cast<const engine::Object*>(value.PointerTo(reflect::TypeOf<engine::Object>()));
  return object != nullptr && object->IsDestroyed();
}

// A property hides a field of the same name. When neither is found, the result tests as false.
Member FindMember(const reflect::TypeInfo& info, std::string_view name, reflect::Binding binding) {
  Member m;
  m.Property = info.FindProperty(name, binding);
  if (m.Property == nullptr) m.Field = info.FindField(name, binding);
  return m;
}

namespace {
// A property of a bound value type (Vector3, ...) of the object at `at`,
// copied straight into a new Lua value: a struct Value would live on the
// heap for the moment between getter and push. False when the property or
// its type does not allow that; nothing is pushed then.
bool PushRaw(lua_State* L, const Member& member, void* at) {
  if (member.Property == nullptr || !member.Property->HasRawRead()) return false;
  ValueTypeBinder* binder = BindingsOf(L).BinderFor(member.Type());
  // A null from PushBlank means no blank was pushed, so the caller can go on to the general path
  // with the stack unchanged.
  void* out = binder != nullptr ? binder->PushBlank(L) : nullptr;
  if (out == nullptr) return false;
  Protect(L, [&] { member.Property->ReadInto(at, out); });
  return true;
}

// The same for writes: the bound value at `index`, if it is exactly of the
// property's type, goes to the setter as it is.
bool SetRaw(lua_State* L, const Member& member, void* at, int index) {
  if (member.Property == nullptr || !member.Property->HasRawWrite()) return false;
  ValueTypeBinder* binder = BindingsOf(L).BinderFor(member.Type());
  const void* in = binder != nullptr ? binder->StorageAt(L, index) : nullptr;
  // A value of another type is not an error yet: SetMember and SetMemberOf then try ToParameter,
  // which converts it or raises the error.
  if (in == nullptr) return false;
  Protect(L, [&] { member.Property->WriteFrom(at, in); });
  return true;
}
}  // namespace

// The path for a member whose owner is given as a Value. The direct copy is tried first, then the
// member's getter and a normal Push. The return value is the number of Lua results.
int PushMember(lua_State* L, const Member& member, const reflect::Value& self) {
  if (void* at = self.PointerTo(member.DeclaringType().Ref()); at != nullptr && PushRaw(L, member, at)) return 1;
  BindingsOf(L).Push(L, Protect(L, [&] { return member.Get(self); }));
  return 1;
}

void SetMember(lua_State* L, const Member& member, const reflect::Value& self, int index, std::string_view name) {
  if (void* at = self.PointerTo(member.DeclaringType().Ref()); at != nullptr && SetRaw(L, member, at, index)) return;
  // index is passed twice: as the stack slot and as the argument number shown in an error.
  const reflect::Value v = BindingsOf(L).ToParameter(L, index, member.Type(), index, name);
  Protect(L, [&] { member.Set(self, v); });
}

namespace {
// The box's object as the type that declares `declaring`'s member or
// method, or null.
void* PointerAs(const HostBox& box, const reflect::TypeInfo& declaring) {
  // Null also for a box of an unregistered type, which sends the callers to the slower path
  // through the Value.
  return box.Info != nullptr && box.Raw != nullptr ? box.Info->CastTo(box.Raw, declaring) : nullptr;
}
}  // namespace

// Does the work of PushMember through the address kept in the box, which saves finding the object
// in its Value each time. Properties without pointer access, and boxes that cannot be cast to the
// declaring type, fall back to PushMember.
int PushMemberOf(lua_State* L, const Member& member, HostBox& box) {
  void* at = PointerAs(box, member.DeclaringType());
  if (at == nullptr || (member.Property != nullptr && !member.Property->HasPointerAccess()))
    return PushMember(L, member, box.Value);
  if (PushRaw(L, member, at)) return 1;
  BindingsOf(L).Push(L, Protect(L, [&] {
    return member.Property ? member.Property->GetAt(at) : member.Field->GetAt(at);
  }));
  return 1;
}

void SetMemberOf(lua_State* L, const Member& member, HostBox& box, int index, std::string_view name) {
  void* at = PointerAs(box, member.DeclaringType());
  if (at == nullptr || (member.Property != nullptr && !member.Property->HasPointerAccess()))
    return SetMember(L, member, box.Value, index, name);
  if (SetRaw(L, member, at, index)) return;
  // A plain boolean or number that fits the member skips the full parameter check; anything else
  // goes through ToParameter, which raises the argument error.
  const reflect::Value v = FitsPlain(L, index, member.Plain) ? ToPlain(L, index, member.Plain)
                                                             : BindingsOf(L).ToParameter(L, index, member.Type(), index, name);
  Protect(L, [&] {
    if (member.Property) member.Property->SetAt(at, v);
    else member.Field->SetAt(at, v);
  });
}

// Finds the engine object behind the box and remembers it, together with the registry generation
// the search was made in. An object that is no engine object leaves Engine null and never counts
// as destroyed.
bool HostBox::DestroyedAfterLookUp() const {
  EngineLookedUp = reflect::RegistryGeneration();
  Engine = static_cast<const engine::Object*>(Value.PointerTo(reflect::TypeOf<engine::Object>()));
  return Engine != nullptr && Engine->IsDestroyed();
}

void* ObjectPointer(const HostBox& box, const reflect::TypeInfo& declaring) { return PointerAs(box, declaring); }

HostBox& Bindings::PushBox(lua_State* L, const reflect::Value& value) {
  void* memory = lua_newuserdatauv(L, sizeof(HostBox), 0);
  auto* box = new (memory) HostBox{value, value.HeldInfo()};
  // The address is taken from the box's own copy and not from the argument, because it has to stay
  // good for as long as the box lives.
  if (const reflect::TypeRef* held = box->Value.HeldType()) box->Raw = box->Value.PointerTo(*held);
  box->Destroyed();  // finds the engine object
  PushObjectMeta(L, box->Info);
  // The metatable goes on last, when the box is fully built, because from then on GcBox may
  // destroy it.
  lua_setmetatable(L, -2);
  return *box;
}

// Creates a registry table under key. Mode "k" makes its keys weak and "v" its values; null gives
// an ordinary table that keeps its contents as long as the state lives.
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

// Besides destroying the box, this function marks it: BoxAt recognises a box by finding GcBox as
// the __gc of its metatable. A metatable for boxes must therefore use exactly this function.
int GcBox(lua_State* L) {
  static_cast<HostBox*>(lua_touserdata(L, 1))->~HostBox();
  return 0;
}

// ---- host objects -------------------------------------------------------------

[[noreturn]] void RaiseDestroyed(lua_State* L, const HostBox& box) {
  RaiseError(L, "the " + (box.Info ? box.Info->FullName() : std::string("object")) + " has been destroyed");
}

// Object metatables give their __index and __newindex two upvalues: the
// type's member cache (key -> method closure, or light userdata -> a kept
// Member), and a userdata holding the generation the cache was filled in.
constexpr int kMemberCache = 1;
constexpr int kCacheGeneration = 2;

// The box at 1, live. Only the interpreter calls these metamethods, and
// only on userdata of their own metatable: scripts cannot reach the
// metatable (it is hidden, and the sandbox has no debug library), so the
// function cannot be called on anything else.
HostBox& OwnBox(lua_State* L) {
  auto* box = static_cast<HostBox*>(lua_touserdata(L, 1));
  if (box->Destroyed()) RaiseDestroyed(L, *box);
  return *box;
}

// The cache's generation, and the bindings (which outlive the state).
struct MemberCacheState {
  std::uint64_t Generation = 0;
  Bindings* Owner = nullptr;
};

// Empties the member cache when what names resolve to may have changed.
Bindings& RefreshMemberCache(lua_State* L) {
  auto* state = static_cast<MemberCacheState*>(lua_touserdata(L, lua_upvalueindex(kCacheGeneration)));
  Bindings& b = *state->Owner;
  if (state->Generation == b.Generation()) return b;
  state->Generation = b.Generation();
  const int cache = lua_upvalueindex(kMemberCache);
  // Clearing the current key is allowed while lua_next walks a table, while adding keys is not.
  // Each round drops the value, sets a copy of the key to nil, and leaves the key itself on the
  // stack for the next step.
  lua_pushnil(L);
  while (lua_next(L, cache) != 0) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, cache);
  }
  return b;
}

// Caches the member `member` of the box's type under the key at 2 and
// returns it.
const Member& CacheMember(lua_State* L, Bindings& b, const Member& member) {
  // The cache holds a bare pointer, so the Member has to be kept by the bindings; the caller's own
  // is often a local variable.
  const Member* kept = b.Keep(member);
  lua_pushvalue(L, 2);
  lua_pushlightuserdata(L, const_cast<Member*>(kept));
  lua_rawset(L, lua_upvalueindex(kMemberCache));
  return *kept;
}

// Reads a member or method by name. The cache answers first; otherwise members are tried before
// methods, and the find is cached. An unknown name gives no result, which a script sees as nil,
// and is not cached. Keys that are not strings also read as nil.
int ObjectIndex(lua_State* L) {
  HostBox& box = OwnBox(L);
  if (box.Info == nullptr || lua_type(L, 2) != LUA_TSTRING) return 0;
  Bindings& b = RefreshMemberCache(L);
  lua_pushvalue(L, 2);
  switch (lua_rawget(L, lua_upvalueindex(kMemberCache))) {
    // A cached method closure is already on top of the stack and is the result as it stands.
    case LUA_TFUNCTION: return 1;
    case LUA_TLIGHTUSERDATA: {
      const Member& member = *static_cast<const Member*>(lua_touserdata(L, -1));
      lua_pop(L, 1);
      return PushMemberOf(L, member, box);
    }
    default: lua_pop(L, 1);
  }
  const char* key = lua_tostring(L, 2);
  if (const Member member = FindMember(*box.Info, key, kInstancePublic))
    return PushMemberOf(L, CacheMember(L, b, member), box);
  // A redirection alone is enough to make the name a method, even if the type reflects none by
  // that name.
  if (!box.Info->FindMethods(key, kPublic).empty() || b.HasRedirections(*box.Info, key)) {
    PushMethod(L, *box.Info, key, true);
    // Stores a copy of the closure under the key; the original stays on top as the result.
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, lua_upvalueindex(kMemberCache));
    return 1;
  }
  return 0;
}

// Writes a member by name, with the new value at 3. Unlike a read, an unknown name raises an
// error, and so does any assignment to a box without type information.
int ObjectNewIndex(lua_State* L) {
  HostBox& box = OwnBox(L);
  const char* key = luaL_checkstring(L, 2);
  if (box.Info != nullptr) {
    Bindings& b = RefreshMemberCache(L);
    const Member* member = nullptr;
    if (lua_type(L, 2) == LUA_TSTRING) {
      lua_pushvalue(L, 2);
      // Only a light userdata entry is a member. A method closure cached under the name by
      // ObjectIndex is ignored, so assigning to a method ends in the error.
      if (lua_rawget(L, lua_upvalueindex(kMemberCache)) == LUA_TLIGHTUSERDATA)
        member = static_cast<const Member*>(lua_touserdata(L, -1));
      lua_pop(L, 1);
    }
    if (member == nullptr) {
      if (const Member found = FindMember(*box.Info, key, kInstancePublic))
        member = lua_type(L, 2) == LUA_TSTRING ? &CacheMember(L, b, found) : b.Keep(found);
    }
    if (member != nullptr) {
      SetMemberOf(L, *member, box, 3, key);
      return 0;
    }
  }
  RaiseError(L, (box.Info ? box.Info->FullName() : std::string("object")) + " has no writable member '" + key + "'");
}

// Does not raise for a destroyed object, unlike the accessors, so a script can still print a stale
// reference.
int ObjectToString(lua_State* L) {
  HostBox* box = BindingsOf(L).BoxAt(L, 1);
  std::string text = box && box->Info ? box->Info->FullName() : "host object";
  if (box && IsDestroyedEngineObject(box->Value)) text += " (destroyed)";
  lua_pushstring(L, text.c_str());
  return 1;
}

// Compares the held values and not the userdata, so two boxes of the same object can be equal. If
// either operand is no box, the result is false.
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
  // In 2 * v the struct is the second operand, so its box decides the type that is searched for
  // the operator.
  if (box == nullptr) box = b.BoxAt(L, 2);
  if (box == nullptr || box->Info == nullptr) RaiseError(L, std::string("no operator ") + op);
  std::array<reflect::Value, kArity> args;
  // For the unary operator Lua passes the operand twice; kArity is 1 there, so only the first is
  // converted.
  for (int i = 0; i < kArity; ++i) args[i] = b.ToValue(L, i + 1);
  const reflect::MethodInfo* m = box->Info->ResolveMethod(op, args, kStaticPublic);
  if (m == nullptr) RaiseError(L, box->Info->FullName() + " has no operator " + op + " for these operands");
  b.Push(L, Protect(L, [&] { return m->Invoke({}, args); }));
  return 1;
}

}  // namespace

// Leaves the metatable for info on the stack, building it at the first request and reusing it
// afterwards. Boxes without type information share the plain one, which has no member access.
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
  const int meta = lua_gettop(L);
  lua_newtable(L);
  // This lands at meta + 2, just after the cache table at meta + 1. The state is trivially
  // destructible, so its userdata needs no __gc.
  new (lua_newuserdatauv(L, sizeof(MemberCacheState), 0)) MemberCacheState{0, &BindingsOf(L)};
  const std::pair<const char*, lua_CFunction> accessors[] = {{"__index", ObjectIndex}, {"__newindex", ObjectNewIndex}};
  for (auto [event, function] : accessors) {
    // Both accessors get the same cache and the same generation, so a refresh made by a read also
    // counts for the next write.
    lua_pushvalue(L, meta + 1);
    lua_pushvalue(L, meta + 2);
    lua_pushcclosure(L, function, 2);
    lua_setfield(L, meta, event);
  }
  lua_settop(L, meta);
  lua_pushcfunction(L, ObjectToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, ObjectEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, GcBox);
  lua_setfield(L, -2, "__gc");
  // Arithmetic is given to value types only. Each closure carries its operator's name as an
  // upvalue, which StructOperator then resolves.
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
  // One copy of the metatable goes into the registry table, which is then removed, so that just
  // the metatable is left.
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, info);
  lua_remove(L, -2);
}

Bindings& Bindings::Of(lua_State* L) { return *DomainOf(L).m_bindings; }

void Bindings::Install(lua_State* L, int internal) {
  StackGuard guard{L, 0};
  // No weak mode here: a metatable holds its type's member cache and should stay even while no
  // object of the type is alive.
  WeakTable(L, &kObjectMetas, nullptr);
  WeakTable(L, &kObjectCache, "v");
  WeakTable(L, &kHostOf, "k");

  luaL_newmetatable(L, "quillrun.function");
  lua_pushcfunction(L, CallFunction);
  lua_setfield(L, -2, "__call");
  lua_pushcfunction(L, GcFunction);
  lua_setfield(L, -2, "__gc");
  HideMetatable(L, -1, "host function");
  // The same metatable is now reachable by name, for luaL_testudata, and by this key, for the
  // quick look-up in Push.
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

// Returns the box at index, or null for anything else, with the stack unchanged. lua_getmetatable
// pushes nothing when there is no metatable, so the early return has nothing to pop.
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

// Walks from the type up through its bases, so a redirection on a base class counts for derived
// ones. The look-up with INT_MIN for both numbers comes before any real entry of that name: with
// an entry for 0 generics and 2 parameters, lower_bound lands on it. The name check then rules out
// a neighbour.
bool Bindings::HasRedirections(const reflect::TypeInfo& info, std::string_view method) const {
  for (const reflect::TypeInfo* t = &info; t != nullptr; t = t->Base()) {
    auto it = m_domain.m_redirections.lower_bound(
        AppDomain::RedirectionLookup{t->FullName(), method, INT_MIN, INT_MIN});
    if (it != m_domain.m_redirections.end() && it->first.Type == t->FullName() && it->first.Method == method)
      return true;
  }
  return false;
}

// Must go through all entries of the name, because a generic one may follow others whose Generic
// is 0.
bool Bindings::HasGenericRedirections(const reflect::TypeInfo& info, std::string_view method) const {
  for (const reflect::TypeInfo* t = &info; t != nullptr; t = t->Base()) {
    for (auto it = m_domain.m_redirections.lower_bound(
             AppDomain::RedirectionLookup{t->FullName(), method, INT_MIN, INT_MIN});
         it != m_domain.m_redirections.end() && it->first.Type == t->FullName() && it->first.Method == method; ++it)
      if (it->first.Generic > 0) return true;
  }
  return false;
}

// Needs an exact match in all four parts and does not look at base types. The pointers lead into
// the stored entry, so they hold only while that entry exists.
Bindings::FoundRedirection Bindings::FindRedirectionEntry(std::string_view type, std::string_view method, int generic,
                                                          int params) const {
  auto it = m_domain.m_redirections.find(AppDomain::RedirectionLookup{type, method, generic, params});
  if (it == m_domain.m_redirections.end()) return {};
  return {&it->second, &it->first.Method};
}

}  // namespace quillrun::detail

namespace quillrun {

// Answers for this type name alone; unlike Bindings::HasRedirections it does not climb to the base
// types.
bool AppDomain::IsRedirected(std::string_view typeName, std::string_view methodName) const {
  auto it = m_redirections.lower_bound(AppDomain::RedirectionLookup{typeName, methodName, INT_MIN, INT_MIN});
  return it != m_redirections.end() && it->first.Type == typeName && it->first.Method == methodName;
}

}  // namespace quillrun
