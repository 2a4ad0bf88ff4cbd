// Invocation contexts: the cheap way for host code to call a script method.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/quillrun/script_type.h"
#include "platform/reflect/value.h"

namespace quillrun {

namespace detail {
struct StateLife;
}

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

  void PushNil();
  void PushBool(bool value);
  void PushInteger(int64_t value);
  void PushUInt16(uint16_t id) { PushInteger(id); }
  void PushNumber(double value);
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
  void Invoke(int results = 1);

  int ResultCount() const { return m_resultCount; }
  bool ReadBool(int index = 0) const;
  int64_t ReadInteger(int index = 0) const;
  double ReadNumber(int index = 0) const;
  std::string ReadString(int index = 0) const;
  ScriptObject ReadObject(int index = 0) const;
  reflect::Value ReadValue(int index = 0) const;

  void Close();

 private:
  friend class AppDomain;
  InvocationContext(AppDomain& domain, lua_State* L, const ScriptMethod& method);
  int Slot(int index) const {
    if (index < 0 || index >= m_resultCount) ThrowNoResult(index);
    return m_base + 2 + index;
  }
  [[noreturn]] void ThrowNoResult(int index) const;
  AppDomain* m_domain;
  lua_State* m_state;
  const ScriptMethod* m_method;
  int m_base;  // stack top before the context opened
  int m_argCount = 0;
  int m_resultCount = -1;
  bool m_open = true;
};

/// A method made ready, by AppDomain::PrepareStaticCall, for host code that
/// calls it again and again (frame hooks): each call is what an invocation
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
  void Call() const;
  void Call(bool flag) const;

 private:
  friend class AppDomain;
  PreparedCall(AppDomain& domain, const ScriptMethod& method);
  [[noreturn]] void Fail(lua_State* L, int status) const;

  std::shared_ptr<detail::StateLife> m_life;
  AppDomain* m_domain = nullptr;
  const ScriptMethod* m_method = nullptr;
};

}  // namespace quillrun
