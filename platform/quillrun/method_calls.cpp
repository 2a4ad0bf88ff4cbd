// Calls from Lua into host methods and host callables: redirections first,
// then the reflected overloads of the name. What a method closure resolves
// is kept in the closure, so a call that was made before costs the
// conversions and the call itself, and allocates nothing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/binding_internals.h"
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/state.h"

namespace quillrun::detail {

namespace {

// Upvalues of a method closure.
constexpr int kType = 1;       // light userdata: the TypeInfo
constexpr int kName = 2;       // the method name
constexpr int kViaObject = 3;  // true for obj:Name(...), false for Type.Name(...)
constexpr int kCache = 4;      // userdata: the MethodCache

// Calls with more arguments, or names with more overloads of one count,
// take the general path.
constexpr int kInlineArgs = Bindings::kKeptArgs;
constexpr int kOverloads = 4;

// What a closure resolved for one argument count: a redirection, the one
// overload, or the overloads to choose among by the values.
struct Resolved {
  int Argc = -1;      // arguments after the object of obj:Name(...)
  int SelfIndex = 0;  // 1 when argument 1 is the object
  const RedirectionHandler* Handler = nullptr;
  const std::string* TypeName = nullptr;
  const std::string* MethodName = nullptr;
  const reflect::MethodInfo* Method = nullptr;  // the one overload, or the redirected method
  const reflect::MethodInfo* Overloads[kOverloads] = {};
  int OverloadCount = 0;
  bool ReturnsVoid = false;
  PlainKind Params[kInlineArgs] = {};  // of the one overload
  std::uint32_t TextParams = 0;        // bit i: parameter i takes a text
  // The metatable of the last object found fit to be `self`: every box with
  // it holds the same type, so the next one needs no further check.
  const void* SelfMeta = nullptr;
};

// Kept in the closure as a userdata (no finalizer: nothing in it owns
// anything), valid while the bindings' generation stays where it was. The
// bindings outlive the state, so the closure may keep a pointer to them.
struct MethodCache {
  Bindings* Owner = nullptr;
  const reflect::TypeInfo* Info = nullptr;
  bool ViaObject = false;
  std::uint64_t Generation = 0;
  bool EveryCall = false;  // a generic redirection of the name: resolve each call
  Resolved Entries[3];
  int Count = 0;
  int Next = 0;

  Resolved* Find(int argc) {
    for (int i = 0; i < Count; ++i)
      if (Entries[i].Argc == argc) return &Entries[i];
    return nullptr;
  }
  Resolved& Add() {
    Resolved& r = Entries[Next];
    Next = (Next + 1) % 3;
    if (Count < 3) ++Count;
    return r = Resolved{};
  }
  void Forget(std::uint64_t generation) {
    Count = Next = 0;
    Generation = generation;
  }
};
static_assert(std::is_trivially_destructible_v<MethodCache>);

std::string_view NameOf(lua_State* L) {
  size_t size = 0;
  const char* text = lua_tolstring(L, lua_upvalueindex(kName), &size);
  return {text, size};
}

int RunRedirection(lua_State* L, Bindings& b, const RedirectionHandler& handler, const std::string& type,
                   const std::string& name, const reflect::MethodInfo* method) {
  const int top = lua_gettop(L);
  auto run = [&](std::span<const reflect::Value> args) {
    const std::optional<reflect::Value> result = Protect(L, [&] {
      return handler(RedirectionContext{b.Domain(), args, type, name, method});
    });
    if (!result) return 0;
    b.Push(L, *result);
    return 1;
  };
  if (top <= Bindings::kKeptArgs) {
    Bindings::KeptArgs args(b);
    for (int i = 1; i <= top; ++i) args.AddValue(L, i);
    return run(args.Span());
  }
  std::vector<reflect::Value> spilled;
  for (int i = 1; i <= top; ++i) spilled.push_back(b.ToValue(L, i));
  return run(spilled);
}

bool IsTypeArgument(lua_State* L, int index) {
  Bindings& b = BindingsOf(L);
  return b.HostTypeAt(L, index) != nullptr || b.ScriptTypeAt(L, index) != nullptr;
}

// The general path, which resolves everything on every call: generic
// redirections (whose type arguments are values of the call), and what the
// cache does not keep.
int CallUncached(lua_State* L) {
  Bindings& b = BindingsOf(L);
  const auto* info = static_cast<const reflect::TypeInfo*>(lua_touserdata(L, lua_upvalueindex(kType)));
  const std::string name = lua_tostring(L, lua_upvalueindex(kName));
  const bool viaObject = lua_toboolean(L, lua_upvalueindex(kViaObject));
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
        return RunRedirection(L, b, *handler, t->FullName(), name, method);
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
      args.push_back(b.ToParameter(L, argBase + i, *method->Params()[i], i + 1, name, method->TakesAsInput(i)));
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
      args[i] = b.ToParameter(L, argBase + i, *method->Params()[i], i + 1, name, method->TakesAsInput(i));
  }
  reflect::Value result = Protect(L, [&] { return method->Invoke(self, args); });
  if (method->ReturnType().Cpp() == typeid(void)) return 0;
  b.Push(L, result);
  return 1;
}

// Resolves what calls with `argc` arguments reach, as CallUncached would,
// and keeps it; null when the general path must take such calls (it also
// raises their errors).
Resolved* Resolve(Bindings& b, MethodCache& cache, const reflect::TypeInfo& info, std::string_view name,
                  bool viaObject, int argc) {
  for (const reflect::TypeInfo* t = &info; t != nullptr; t = t->Base()) {
    const Bindings::FoundRedirection found = b.FindRedirectionEntry(t->FullName(), name, 0, argc);
    if (found.Handler == nullptr) continue;
    Resolved& r = cache.Add();
    r.Argc = argc;
    r.Handler = found.Handler;
    r.TypeName = &t->FullName();
    r.MethodName = found.Method;
    r.Method = t->FindMethod(name, static_cast<size_t>(argc));
    return &r;
  }
  if (argc > kInlineArgs) return nullptr;
  const int top = viaObject ? argc + 1 : argc;
  const std::vector<const reflect::MethodInfo*> all = info.FindMethods(name, kPublic);
  const reflect::MethodInfo* candidates[kOverloads];
  int count = 0;
  int selfIndex = viaObject ? 1 : 0;
  auto collect = [&](bool instance, int params) {
    for (const reflect::MethodInfo* m : all) {
      if (m->IsStatic() == instance || static_cast<int>(m->ParamCount()) != params) continue;
      if (count == kOverloads) return false;
      candidates[count++] = m;
    }
    return true;
  };
  if (!collect(viaObject, viaObject ? argc : top)) return nullptr;
  if (count == 0 && !viaObject) {
    if (!collect(true, top - 1)) return nullptr;
    if (count > 0) selfIndex = 1;
  }
  if (count == 0) return nullptr;
  Resolved& r = cache.Add();
  r.Argc = argc;
  r.SelfIndex = selfIndex;
  if (count == 1) {
    r.Method = candidates[0];
    r.ReturnsVoid = r.Method->ReturnType().Cpp() == typeid(void);
    for (size_t i = 0; i < r.Method->ParamCount(); ++i) {
      const reflect::TypeRef& param = *r.Method->Params()[i];
      r.Params[i] = PlainKindOf(param);
      if (param.ValueKind() == reflect::Kind::String && !param.IsAny()) r.TextParams |= 1u << i;
    }
  } else {
    std::copy(candidates, candidates + count, r.Overloads);
    r.OverloadCount = count;
  }
  return &r;
}

// The object of an instance method call: the box at 1 when its metatable is
// the one last found fit, else the general check with its errors (a script
// instance stands for its host-side object), remembering a box that passed.
HostBox* CheckedSelf(lua_State* L, Bindings& b, Resolved& r, const reflect::TypeInfo& declaring, reflect::Value& slow) {
  if (lua_getmetatable(L, 1)) {
    const bool known = lua_topointer(L, -1) == r.SelfMeta;
    lua_pop(L, 1);
    if (known) {
      auto* box = static_cast<HostBox*>(lua_touserdata(L, 1));
      if (!box->Destroyed()) return box;
    }
  }
  // A script instance stands for its host-side object; one already made is
  // read straight from the instance's entry, without an instance handle.
  bool present = false;
  if (lua_type(L, 1) == LUA_TTABLE) slow = b.HostObjectOf(L, 1, &present);
  if (!present) {
    slow = b.ToValue(L, 1);
    if (auto script = slow.AsObject<ScriptObject>()) slow = Protect(L, [&] { return script->HostObject(); });
  }
  if (slow.IsNil() || slow.PointerTo(declaring.Ref()) == nullptr) {
    RaiseError(L, "calling '" + std::string(NameOf(L)) + "' on bad self (" + std::string(ShortName(declaring.FullName())) +
                      " expected, got " + b.Describe(L, 1) + ")");
  }
  HostBox* box = b.BoxAt(L, 1);
  if (box == nullptr || box->Info == nullptr || ObjectPointer(*box, declaring) == nullptr) return nullptr;
  lua_getmetatable(L, 1);
  r.SelfMeta = lua_topointer(L, -1);
  lua_pop(L, 1);
  return box;
}

// A list that a method returns, made into a table as Push makes an array
// Value into one, without the array.
class TableOfItems final : public reflect::ItemSink {
 public:
  TableOfItems(lua_State* L, Bindings& b) : m_L(L), m_bindings(b) {}
  void Begin(std::size_t count) override { lua_createtable(m_L, static_cast<int>(count), 0); }
  void Item(const reflect::Value& item) override {
    m_bindings.Push(m_L, item);
    lua_rawseti(m_L, -2, ++m_count);
  }

 private:
  lua_State* m_L;
  Bindings& m_bindings;
  lua_Integer m_count = 0;
};

// Up to kInlineArgs values converted for one call, on the C stack; only
// those made are destroyed. Calls that take no text use it: nothing of theirs
// gains from kept values, and it costs less than a kept set.
class ArgBuffer {
 public:
  ArgBuffer() = default;
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;
  ~ArgBuffer() {
    for (int i = 0; i < m_count; ++i) At(i).~Value();
  }
  /// Makes the next value in place from what `make` returns.
  template <class F>
  void Make(F&& make) {
    new (&m_raw[m_count * sizeof(reflect::Value)]) reflect::Value(make());
    ++m_count;
  }
  void AddText(lua_State* L, int index) {
    size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    Make([&] { return reflect::Value::String(std::string(text, size)); });
  }
  void AddValue(lua_State* L, int index) {
    Make([&] { return BindingsOf(L).ToValue(L, index); });
  }
  reflect::Value& At(int i) { return *std::launder(reinterpret_cast<reflect::Value*>(&m_raw[i * sizeof(reflect::Value)])); }
  std::span<reflect::Value> Span() { return {m_count == 0 ? nullptr : &At(0), static_cast<size_t>(m_count)}; }

 private:
  alignas(reflect::Value) std::byte m_raw[kInlineArgs * sizeof(reflect::Value)];
  int m_count = 0;
};

int CallResolvedWith(lua_State* L, Bindings& b, Resolved& r, const reflect::TypeInfo& info, int top, auto& args);

// A call of reflected overloads resolved before.
int CallResolved(lua_State* L, Bindings& b, Resolved& r, const reflect::TypeInfo& info, int top) {
  if (r.OverloadCount == 0 && r.TextParams == 0) {
    ArgBuffer args;
    return CallResolvedWith(L, b, r, info, top, args);
  }
  Bindings::KeptArgs args(b);
  return CallResolvedWith(L, b, r, info, top, args);
}

int CallResolvedWith(lua_State* L, Bindings& b, Resolved& r, const reflect::TypeInfo& info, int top, auto& args) {
  const int argBase = r.SelfIndex ? 2 : 1;
  const reflect::MethodInfo* method = r.OverloadCount ? r.Overloads[0] : r.Method;
  static const reflect::Value kNil;
  const reflect::Value* self = &kNil;
  reflect::Value slowSelf;
  HostBox* box = nullptr;
  if (r.SelfIndex) {
    box = CheckedSelf(L, b, r, method->DeclaringType(), slowSelf);
    self = box != nullptr ? &box->Value : &slowSelf;
  }
  const int given = top - argBase + 1;
  if (r.OverloadCount == 0) {
    for (int i = 0; i < given; ++i) {
      const int index = argBase + i;
      if (FitsPlain(L, index, r.Params[i])) args.Make([&] { return ToPlain(L, index, r.Params[i]); });
      else if (r.TextParams & (1u << i) && lua_type(L, index) == LUA_TSTRING) args.AddText(L, index);
      else args.Make([&] { return b.ToParameter(L, index, *method->Params()[i], i + 1, NameOf(L), method->TakesAsInput(i)); });
    }
  } else {
    for (int i = 0; i < given; ++i) args.AddValue(L, argBase + i);
    const std::span<const reflect::Value> values = args.Span();
    // The first overload that takes the values; a function declared with
    // quill.delegate passes over those whose callable has other parameters.
    auto signaturesFit = [&](const reflect::MethodInfo& m) {
      for (size_t i = 0; i < m.ParamCount(); ++i)
        if (!b.SignatureFits(L, argBase + static_cast<int>(i), *m.Params()[i])) return false;
      return true;
    };
    method = nullptr;
    for (int k = 0; k < r.OverloadCount; ++k)
      if (r.Overloads[k]->Accepts(values) && signaturesFit(*r.Overloads[k])) {
        method = r.Overloads[k];
        break;
      }
    if (method == nullptr)
      RaiseError(L, "no overload of '" + std::string(NameOf(L)) + "' on " + info.FullName() +
                        " accepts these arguments");
    for (int i = 0; i < given; ++i) {
      // A text for a text parameter is already what ToParameter makes of it.
      const reflect::TypeRef& param = *method->Params()[i];
      if (param.ValueKind() == reflect::Kind::String && !param.IsAny() && lua_type(L, argBase + i) == LUA_TSTRING)
        continue;
      args.At(i) = b.ToParameter(L, argBase + i, param, i + 1, NameOf(L), method->TakesAsInput(i));
    }
  }
  const std::span<const reflect::Value> values = args.Span();
  const bool returnsVoid = r.OverloadCount == 0 ? r.ReturnsVoid : method->ReturnType().Cpp() == typeid(void);
  if (box != nullptr && method->HasPointerInvoke()) {
    if (void* at = ObjectPointer(*box, method->DeclaringType())) {
      if (returnsVoid) {
        Protect(L, [&] { method->InvokeAt(at, values); });
        return 0;
      }
      if (method->HasItemsInvoke()) {
        TableOfItems table(L, b);
        Protect(L, [&] { method->InvokeItemsAt(at, values, table); });
        return 1;
      }
      b.Push(L, Protect(L, [&] { return method->InvokeAt(at, values); }));
      return 1;
    }
  }
  reflect::Value result = Protect(L, [&] { return method->Invoke(*self, values); });
  if (returnsVoid) return 0;
  b.Push(L, result);
  return 1;
}

// Resolved once per argument count and kept in the closure; a registration
// that may change the answer moves the generation on and empties the cache.
int CallMethod(lua_State* L) {
  auto* cache = static_cast<MethodCache*>(lua_touserdata(L, lua_upvalueindex(kCache)));
  Bindings& b = *cache->Owner;
  if (const std::uint64_t generation = b.Generation(); cache->Generation != generation) {
    cache->Forget(generation);
    cache->EveryCall = b.HasGenericRedirections(*cache->Info, NameOf(L));
  }
  if (cache->EveryCall) return CallUncached(L);
  const int top = lua_gettop(L);
  const int argc = cache->ViaObject ? top - 1 : top;
  Resolved* r = cache->Find(argc);
  if (r == nullptr) r = Resolve(b, *cache, *cache->Info, NameOf(L), cache->ViaObject, argc);
  if (r == nullptr) return CallUncached(L);
  if (r->Handler != nullptr) return RunRedirection(L, b, *r->Handler, *r->TypeName, *r->MethodName, r->Method);
  return CallResolved(L, b, *r, *cache->Info, top);
}

}  // namespace

void PushMethod(lua_State* L, const reflect::TypeInfo& info, const char* name, bool viaObject) {
  lua_pushlightuserdata(L, const_cast<reflect::TypeInfo*>(&info));
  lua_pushstring(L, name);
  lua_pushboolean(L, viaObject);
  auto* cache = new (lua_newuserdatauv(L, sizeof(MethodCache), 0)) MethodCache{};
  cache->Owner = &BindingsOf(L);
  cache->Info = &info;
  cache->ViaObject = viaObject;
  lua_pushcclosure(L, CallMethod, 4);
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

}  // namespace quillrun::detail
