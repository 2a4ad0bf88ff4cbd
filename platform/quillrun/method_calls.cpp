// Calls from Lua into host methods and host callables: redirections first,
// then the reflected overloads of the name.
#include <string>
#include <vector>

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/binding_internals.h"
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/state.h"

namespace quillrun::detail {

namespace {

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

}  // namespace

void PushMethod(lua_State* L, const reflect::TypeInfo& info, const char* name, bool viaObject) {
  lua_pushlightuserdata(L, const_cast<reflect::TypeInfo*>(&info));
  lua_pushstring(L, name);
  lua_pushboolean(L, viaObject);
  lua_pushcclosure(L, CallMethod, 3);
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
