/*
 * Keeps Lua values alive in registry slots and lets their handles be dropped on any thread. The
 * owner thread frees a slot at once; other threads must not touch the Lua state, so they queue the
 * slot in the shared StateLife for a later drain.
 */
#include "platform/quillrun/ref.h"

#include <cassert>
#include <exception>

#include "platform/quillrun/detail/state.h"

namespace quillrun {

void detail::StateLife::DrainPendingSlow() {
  std::vector<int> pending;
  {
    std::lock_guard lock(PendingMutex);
    // Swapping under the lock lets the unrefs run without holding it.
    pending.swap(PendingUnrefs);
    HasPending.store(false, std::memory_order_release);
  }
  if (L == nullptr) return;
  for (int ref : pending) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

Ref Ref::Pop(lua_State* L) {
  Ref ref;
  ref.m_life = detail::LifeOf(L);
  // For nil, luaL_ref returns LUA_REFNIL, which is -1, so the Ref counts as empty.
  ref.m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return ref;
}

Ref Ref::Copy(lua_State* L, int index) {
  lua_pushvalue(L, index);
  return Pop(L);
}

Ref::Ref(Ref&& other) noexcept : m_life(std::move(other.m_life)), m_ref(other.m_ref) { other.m_ref = -1; }

Ref& Ref::operator=(Ref&& other) noexcept {
  if (this != &other) {
    Reset();
    m_life = std::move(other.m_life);
    m_ref = other.m_ref;
    other.m_ref = -1;
  }
  return *this;
}

void Ref::Reset() {
  if (m_life && m_ref >= 0) {
    if (std::this_thread::get_id() == m_life->Owner) {
      if (m_life->L != nullptr) luaL_unref(m_life->L, LUA_REGISTRYINDEX, m_ref);
    } else {
      std::lock_guard lock(m_life->PendingMutex);
      // Once the state is gone there is nothing to free, so nothing is queued.
      if (m_life->L != nullptr) {
        m_life->PendingUnrefs.push_back(m_ref);
        m_life->HasPending.store(true, std::memory_order_release);
      }
    }
  }
  m_life.reset();
  m_ref = -1;
}

// With 3 slots in use and a delta of 1, the destructor expects 4.
StackGuard::StackGuard(lua_State* L, int delta)
    : m_state(L), m_expected(lua_gettop(L) + delta), m_exceptions(std::uncaught_exceptions()) {}

StackGuard::~StackGuard() {
  if (std::uncaught_exceptions() == m_exceptions) assert(lua_gettop(m_state) == m_expected);
}

}  // namespace quillrun
