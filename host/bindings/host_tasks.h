// Delayed calls on the main thread, for host procedures that wait without a
// behaviour of their own to run a routine on (a script component's "Awake"
// waits while its object is inactive, where its own routines cannot run).
#pragma once
#include <functional>

namespace HotDll {

/// Runs `fn` in the routine step once `seconds` of real time have passed.
/// The routine lives on a hidden persistent object of the current engine;
/// a call without an engine does nothing.
void RunAfterRealtime(float seconds, std::function<void()> fn);

}  // namespace HotDll
