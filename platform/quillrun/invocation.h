// Invocation contexts: the cheap way for host code to call a script method.
#pragma once
#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/quillrun/detail/state_life.h"
#include "platform/quillrun/script_type.h"
#include "platform/reflect/value.h"

namespace quillrun {

/// One call of a script method, opened by AppDomain::BeginInvoke. Push the
/// instance first for an instance method, then the arguments; Invoke; read
/// the results; the context closes when it goes out of scope (or by Close),
/// also after an error. Contexts nest: close the inner one first.
class InvocationContext {
 public:
  ~InvocationContext() { Close(); }
  InvocationContext(InvocationContext&& other) noexcept;
  InvocationContext(const InvocationContext&) = delete;
  InvocationContext& operator=(const InvocationContext&) = delete;
  InvocationContext& operator=(InvocationContext&&) = delete;

  // The pushes, Invoke, the plain reads and Close are inline: host code
  // calls scripts through them every frame, and a call into the library for
  // each step costs as much as the step.
  void PushNil() {
    lua_pushnil(m_state);
    ++m_argCount;
  }
  void PushBool(bool value) {
    lua_pushboolean(m_state, value);
    ++m_argCount;
  }
  void PushInteger(int64_t value) {
    lua_pushinteger(m_state, value);
    ++m_argCount;
  }
  void PushUInt16(uint16_t id) { PushInteger(id); }
  void PushNumber(double value) {
    lua_pushnumber(m_state, value);
    ++m_argCount;
  }
  void PushString(std::string_view value);
  void PushObject(const ScriptObject& instance);
  /// Any host value: objects, structs, enums (as numbers), arrays (as
  /// sequences), callables.
  void PushValue(const reflect::Value& value);

  /// Runs the method, keeping `results` results (missing ones read as nil;
  /// kAllResults keeps every result). Throws ScriptError with the message
  /// and script stack trace; the context stays open (and must still be
  /// closed) either way.
  static constexpr int kAllResults = -1;
  void Invoke(int results = 1) {
    if (!m_open || m_resultCount >= 0) [[unlikely]] ThrowInvoked();
    const int status = lua_pcall(m_state, m_argCount, results < 0 ? LUA_MULTRET : results, m_handler);
    if (status != LUA_OK) [[unlikely]] Fail(status);
    m_resultCount = results < 0 ? lua_gettop(m_state) - m_function + 1 : results;
  }

  int ResultCount() const { return m_resultCount; }
  bool ReadBool(int index = 0) const { return lua_toboolean(m_state, Slot(index)); }
  int64_t ReadInteger(int index = 0) const {
    int ok = 0;
    const lua_Integer v = lua_tointegerx(m_state, Slot(index), &ok);
    if (!ok) [[unlikely]] ThrowNotA("integer", index);
    return v;
  }
  double ReadNumber(int index = 0) const {
    int ok = 0;
    const lua_Number v = lua_tonumberx(m_state, Slot(index), &ok);
    if (!ok) [[unlikely]] ThrowNotA("number", index);
    return v;
  }
  std::string ReadString(int index = 0) const;
  ScriptObject ReadObject(int index = 0) const;
  reflect::Value ReadValue(int index = 0) const;

  void Close() {
    if (!m_open) return;
    m_open = false;
    lua_settop(m_state, m_base);
  }

 private:
  friend class AppDomain;
  InvocationContext(AppDomain& domain, lua_State* L, const ScriptMethod& method);
  int Slot(int index) const {
    if (index < 0 || index >= m_resultCount) ThrowNoResult(index);
    return m_function + index;
  }
  [[noreturn]] void ThrowNoResult(int index) const;
  [[noreturn]] void ThrowInvoked() const;
  [[noreturn]] void ThrowNotA(const char* expected, int index) const;
  [[noreturn]] void Fail(int status);
  AppDomain* m_domain;
  lua_State* m_state;
  const ScriptMethod* m_method;
  int m_base;      // stack top before the context opened
  int m_handler = 0;   // the message handler's slot: the domain's at the bottom, or one pushed at m_base + 1
  int m_function = 0;  // the function's slot, where the results start
  int m_argCount = 0;
  int m_resultCount = -1;
  bool m_open = true;
};

/// A method made ready, by AppDomain::PrepareStaticCall, for host code that
/// calls it again and again (frame hooks, the message bus): each call is what an invocation
/// context with no instance, the given arguments and no kept results does,
/// without its bookkeeping. Calls nest and may re-enter the same method.
/// Main thread only; valid while its domain lives (a call after that throws
/// std::logic_error, as does a call on an empty one).
class PreparedCall {
 public:
  PreparedCall() = default;

  explicit operator bool() const { return m_method != nullptr; }
  const ScriptMethod* Method() const { return m_method; }

  /// Throws ScriptError with the message and script stack trace; the stack
  /// is left as it was found either way.
  void Call() const { Run(false, false); }
  void Call(bool flag) const { Run(true, flag); }
  /// With an integer and a host value, pushed as an invocation context's
  /// PushInteger and PushValue push them (the message bus's dispatcher).
  void Call(int64_t number, const reflect::Value& value) const {
    if (m_method == nullptr || m_life->L == nullptr) [[unlikely]] ThrowUnusable();
    lua_State* L = m_life->L;
    m_life->DrainPending();
    if (lua_tocfunction(L, 1) != m_handler || !value.IsNil()) [[unlikely]] {
      RunWithValue(L, number, value);
      return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_function);
    lua_pushinteger(L, number);
    lua_pushnil(L);
    if (const int status = lua_pcall(L, 2, 0, 1); status != LUA_OK) [[unlikely]]
      Fail(L, status, false);
  }

 private:
  friend class AppDomain;
  PreparedCall(AppDomain& domain, const ScriptMethod& method, int function);
  // Frame hooks come through here every frame: the checks stay inline and
  // cheap, everything that fails is out of line. Called from the frame loop
  // (not from inside a script), the call finds the domain's message handler
  // at the bottom of the stack, where the domain keeps one; called from
  // inside a script, where slot 1 is the running C function's, RunInScript
  // pushes one below the function and pops it afterwards. Only the frame
  // loop's way is inline, so the frame keeps nothing across its calls into
  // the interpreter but the state and this call.
  void Run(bool withFlag, bool flag) const {
    if (m_method == nullptr || m_life->L == nullptr) [[unlikely]] ThrowUnusable();
    lua_State* L = m_life->L;
    m_life->DrainPending();
    if (lua_tocfunction(L, 1) != m_handler) [[unlikely]] {
      RunInScript(L, withFlag, flag);
      return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_function);
    if (withFlag) lua_pushboolean(L, flag);
    if (const int status = lua_pcall(L, withFlag ? 1 : 0, 0, 1); status != LUA_OK) [[unlikely]]
      Fail(L, status, false);
  }
  void RunInScript(lua_State* L, bool withFlag, bool flag) const;
  void RunWithValue(lua_State* L, int64_t number, const reflect::Value& value) const;
  [[noreturn]] void ThrowUnusable() const;
  [[noreturn]] void Fail(lua_State* L, int status, bool pushedHandler) const;

  std::shared_ptr<detail::StateLife> m_life;
  AppDomain* m_domain = nullptr;
  const ScriptMethod* m_method = nullptr;
  lua_CFunction m_handler = nullptr;
  int m_function = LUA_REFNIL;  // the method's registry slot, read once here instead of through the method
};

}  // namespace quillrun
