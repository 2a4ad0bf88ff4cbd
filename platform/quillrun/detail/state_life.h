// What outlives a domain's Lua state: its own header, since the inline call
// paths of invocation.h check it on every call.
#pragma once
#include <lua.hpp>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace quillrun::detail {

/// Outlives the Lua state: references check it before they touch the state.
struct StateLife {
  lua_State* L = nullptr;
  std::thread::id Owner;
  std::mutex PendingMutex;
  std::vector<int> PendingUnrefs;  // released off the owner thread
  std::atomic<bool> HasPending{false};
  /// Cheap when nothing is pending: one relaxed load.
  void DrainPending() {
    if (HasPending.load(std::memory_order_acquire)) DrainPendingSlow();
  }
  void DrainPendingSlow();
};

}  // namespace quillrun::detail
