/*
 * Drives a Lua coroutine through the engine's enumerator interface. NewRoutine parks a function
 * and its arguments on a new Lua thread, and each MoveNext resumes that thread and keeps the first
 * yielded value as the current one. A reference keeps the thread from being collected, and the
 * shared life record lets an enumerator outlive its domain.
 */
#include "platform/quillrun/coroutine_enumerator.h"

#include <lua.hpp>

#include <stdexcept>
#include <utility>

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/state.h"
#include "platform/quillrun/detail/trace.h"
#include "platform/reflect/reflect.h"

namespace quillrun {

CoroutineEnumerator::CoroutineEnumerator(lua_State* L, Ref thread, int argCount)
    : m_life(detail::LifeOf(L)), m_thread(std::move(thread)), m_argCount(argCount) {}

bool CoroutineEnumerator::MoveNext() {
  if (m_done) return false;
  lua_State* L = m_life->L;
  if (L == nullptr) {  // the domain is gone, and the coroutine with it
    m_done = true;
    m_current = {};
    return false;
  }
  m_life->DrainPending();
  m_thread.Push(L);
  lua_State* co = lua_tothread(L, -1);
  lua_pop(L, 1);  // the reference keeps the thread alive
  // Only the first resume passes arguments, which already lie on the coroutine's stack above the
  // function. Later resumes pass none, so coroutine.yield returns nothing to the script.
  const int args = m_started ? 0 : m_argCount;
  m_started = true;
  int results = 0;
  const int status = lua_resume(co, L, args, &results);
  if (status == LUA_YIELD || status == LUA_OK) {
    AppDomain& domain = detail::DomainOf(L);
    // Index -results is the first yielded value; it is converted before the pop removes it.
    reflect::Value current = results > 0 ? domain.ToValue(co, -results) : reflect::Value();
    lua_pop(co, results);
    if (status == LUA_OK) {
      m_done = true;
      m_current = {};
      return false;
    }
    if (auto script = current.AsObject<ScriptObject>()) {
      reflect::Value host = script->HostObject();
      if (!host.IsNil()) current = std::move(host);
    }
    m_current = std::move(current);
    return true;
  }
  // The failed coroutine keeps its stack, so the trace is read from it.
  m_done = true;
  m_current = {};
  std::string message = lua_type(co, -1) == LUA_TSTRING ? lua_tostring(co, -1) : luaL_tolstring(co, -1, nullptr);
  std::string trace = detail::FormatTrace(co, 0);
  // Clearing the stack must wait until the message and trace have been copied out of it.
  lua_settop(co, 0);
  m_thread.Reset();
  throw ScriptError(std::move(message), std::move(trace));
}

void CoroutineEnumerator::Reset() { throw std::logic_error("a script coroutine cannot be reset"); }

namespace detail {
namespace {

// quill.routine(fn, ...): the coroutine, not started, as an enumerator.
int NewRoutine(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const int argCount = lua_gettop(L) - 1;
  lua_State* co = lua_newthread(L);
  Ref thread = Ref::Pop(L);
  // Ref::Pop has taken the new thread off L, so the function and its arguments are on top again
  // and move over in order.
  lua_xmove(L, co, argCount + 1);  // the function and its arguments
  auto enumerator = std::make_shared<CoroutineEnumerator>(L, std::move(thread), argCount);
  DomainOf(L).PushValue(L, reflect::Value::Object(std::static_pointer_cast<engine::IEnumerator>(enumerator)));
  return 1;
}

}  // namespace

void InstallRoutineHelper(lua_State* L) {
  lua_getglobal(L, "quill");
  lua_pushcfunction(L, NewRoutine);
  lua_setfield(L, -2, "routine");
  lua_pop(L, 1);
}

}  // namespace detail
}  // namespace quillrun

QUILL_REFLECT(quillrun::CoroutineEnumerator, "Quillrun.CoroutineEnumerator") { t.Base<engine::IEnumerator>(); }
