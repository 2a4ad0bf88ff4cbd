#include "platform/quillrun/delegates.h"

#include <cxxabi.h>

#include <cstdlib>
#include <thread>

#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/state.h"
#include "platform/reflect/block_pool.h"

namespace quillrun {

struct ScriptDelegate::Data {
  AppDomain* Domain;
  std::shared_ptr<detail::StateLife> Life;
  Ref Function;
  // The Lua function's address: while a delegate holds the function it
  // stays alive, so no other function can have this address meanwhile.
  const void* Identity;
};

namespace {

std::string Demangle(const char* name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && text ? text : name;
  std::free(text);
  return result;
}

}  // namespace

reflect::Value ScriptDelegate::Invoke(std::span<const reflect::Value> args) const {
  if (!m_data) throw std::logic_error("empty script delegate");
  if (std::this_thread::get_id() != m_data->Life->Owner) {
    // The Lua state is single-threaded: run on the main thread next frame.
    engine::MainThread::Post([data = m_data, copy = std::vector<reflect::Value>(args.begin(), args.end())] {
      if (data->Life->L == nullptr) return;
      ScriptDelegate d;
      d.m_data = data;
      try {
        d.Invoke(copy);
      } catch (const ScriptError& e) {
        engine::Debug::LogError(e.what());
      }
    });
    return {};
  }
  if (m_data->Life->L == nullptr) throw std::logic_error("script delegate of a closed domain");
  AppDomain& domain = *m_data->Domain;
  lua_State* L = domain.State();
  const int base = lua_gettop(L);
  lua_pushcfunction(L, &AppDomain::LuaMessageHandler);
  m_data->Function.Push(L);
  for (const reflect::Value& arg : args) domain.PushValue(L, arg);
  const int status = lua_pcall(L, static_cast<int>(args.size()), 1, base + 1);
  if (status != LUA_OK) {
    lua_remove(L, base + 1);
    domain.ThrowCallError(status);
  }
  reflect::Value result = domain.ToValue(L, -1);
  lua_settop(L, base);
  return result;
}

namespace {

// The delegate as the callable inside a Function. Script code hands host
// code a new function for each callback it sets (one per floating number,
// say), so it and the delegate's data come from the block pool.
struct DelegateCall {
  ScriptDelegate Delegate;
  reflect::Value operator()(std::span<const reflect::Value> args) const { return Delegate.Invoke(args); }
  QUILL_POOLED_NEW
};

}  // namespace

reflect::Value ScriptDelegate::AsCallable() const {
  return reflect::Value::Callable(reflect::IdentifiedFunction{m_data ? m_data->Identity : nullptr, DelegateCall{*this}});
}

ScriptDelegate AppDomain::DelegateAt(lua_State* L, int index) {
  ScriptDelegate d;
  if (!lua_isfunction(L, index)) return d;
  d.m_data = std::allocate_shared<ScriptDelegate::Data>(reflect::PoolAllocator<ScriptDelegate::Data>(),
                                                        ScriptDelegate::Data{this, m_life, Ref::Copy(L, index),
                                                                             lua_topointer(L, index)});
  return d;
}

const DelegateManager::Convertor& DelegateManager::Find(std::type_index type, std::string_view) const {
  auto it = m_convertors.find(type);
  if (it == m_convertors.end())
    throw DelegateError("no delegate convertor is registered for host callable type '" + Demangle(type.name()) + "'");
  if (!IsDeclared(it->second.Signature))
    throw DelegateError("delegate signature " + it->second.Signature + " of '" + it->second.TypeName +
                        "' is not declared");
  return it->second;
}

}  // namespace quillrun
