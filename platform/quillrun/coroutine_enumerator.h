// Script coroutines as enumerators: quill.routine(fn, ...) wraps a Lua
// function in a coroutine that steps once per MoveNext, so script code can
// write a routine as plain Lua with coroutine.yield:
//
//   self:StartCoroutine(quill.routine(function(seconds)
//     coroutine.yield(Engine.WaitForSeconds(seconds))
//     ...
//   end, 0.5))
//
// Each MoveNext resumes the coroutine (with the extra arguments of
// quill.routine the first time); what it yields becomes Current, and its
// return ends the enumeration. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/enumerator.h"
#include "platform/quillrun/ref.h"

namespace quillrun {

namespace detail {
struct StateLife;
/// Adds quill.routine to the quill table (global "quill").
void InstallRoutineHelper(lua_State* L);
}  // namespace detail

class CoroutineEnumerator final : public engine::IEnumerator {
 public:
  /// `thread` holds the function and its arguments, not yet started.
  CoroutineEnumerator(lua_State* L, Ref thread, int argCount);

  /// What the last step yielded (its first value), nil before the first
  /// step and after the last. A yielded script instance that stands for a
  /// host type comes out as its host-side object.
  reflect::Value Current() override { return m_current; }
  /// Resumes the coroutine; false once it has returned (or its domain is
  /// gone). An error in it is thrown as ScriptError, and ends it.
  bool MoveNext() override;
  /// A coroutine cannot go back: throws std::logic_error.
  void Reset() override;
  void Dispose() override {}
  std::string ToString() override { return "quill.routine"; }

 private:
  std::shared_ptr<detail::StateLife> m_life;
  Ref m_thread;
  int m_argCount;
  bool m_started = false;
  bool m_done = false;
  reflect::Value m_current;
};

}  // namespace quillrun
