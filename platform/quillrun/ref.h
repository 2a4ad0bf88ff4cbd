// Lua registry references and stack-balance checks, for code that talks to
// the domain's Lua state directly (bindings, redirections, binders).
#pragma once
#include <lua.hpp>

#include <memory>

namespace quillrun {

namespace detail {
struct StateLife;
}

/// A move-only handle on a value kept in the Lua registry. Releasing it after
/// its domain is gone does nothing; releasing it on another thread queues the
/// release for the domain's next call on the main thread.
class Ref {
 public:
  Ref() = default;
  /// Pops the top of the stack into the registry.
  static Ref Pop(lua_State* L);
  /// Copies the value at `index` into the registry; the stack is unchanged.
  static Ref Copy(lua_State* L, int index);
  ~Ref() { Reset(); }
  Ref(Ref&& other) noexcept;
  Ref& operator=(Ref&& other) noexcept;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  /// Pushes the value; the domain must still be alive.
  void Push(lua_State* L) const {
    if (Valid()) lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    else lua_pushnil(L);
  }
  bool Valid() const { return m_ref >= 0 && m_life != nullptr; }
  /// The registry slot, or LUA_REFNIL when empty: lua_rawgeti of either
  /// pushes what Push does.
  int RegistrySlot() const { return Valid() ? m_ref : LUA_REFNIL; }
  explicit operator bool() const { return Valid(); }
  void Reset();

 private:
  std::shared_ptr<detail::StateLife> m_life;
  int m_ref = -1;
};

/// Asserts in debug builds that a scope leaves the stack `delta` slots higher
/// than it found it; the check is skipped while an exception unwinds.
class StackGuard {
 public:
  StackGuard(lua_State* L, int delta);
  ~StackGuard();
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

 private:
  lua_State* m_state;
  int m_expected;
  int m_exceptions;
};

}  // namespace quillrun
