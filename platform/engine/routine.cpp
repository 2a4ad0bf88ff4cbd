#include "platform/engine/routine.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/detail/engine_state.h"

namespace engine {
namespace detail {

void BeginWait(Routine::promise_type& p, WaitKind kind, double seconds) {
  p.Wait = {};
  p.Wait.Kind = kind;
  EngineState* s = CurrentState();
  if (s == nullptr) return;
  p.Wait.Frame = s->Frame;
  // Waits are clamped to a century: a NaN or huge wait then means "a very
  // long time" instead of an out-of-range conversion or an overflowing sum.
  constexpr double kLongest = 100.0 * 365.0 * 24.0 * 3600.0;
  if (!(seconds > 0.0)) seconds = 0.0;
  seconds = std::min(seconds, kLongest);
  switch (kind) {
    case WaitKind::ScaledTime:
      p.Wait.ScaledUntil = s->Scaled + seconds;
      break;
    case WaitKind::RealTime:
      p.Wait.RealUntil = s->RealNow().count() + std::llround(seconds * 1e9);
      break;
    case WaitKind::EndOfFrame:
      p.Wait.Target = s->InFrame && !s->InEndOfFrame ? s->Frame : s->Frame + 1;
      s->EndOfFrameWaits = true;
      break;
    case WaitKind::FixedUpdate:
      p.Wait.Target = s->FixedSteps + 1;
      s->FixedUpdateWaits = true;
      break;
    default:
      break;
  }
}

bool EngineState::RoutineReady(const Wait& w) const {
  if (Frame <= w.Frame) return false;
  switch (w.Kind) {
    case WaitKind::None:
    case WaitKind::NextFrame:
      return true;
    case WaitKind::ScaledTime:
      // Scaled time is a sum of float steps; a nanosecond of slack keeps a
      // wait of exactly n steps from slipping to n + 1.
      return Scaled + 1e-9 >= w.ScaledUntil;
    case WaitKind::RealTime:
      return RealNow().count() >= w.RealUntil;
    case WaitKind::Until:
      return !w.Predicate || w.Predicate();
    case WaitKind::While:
      return !w.Predicate || !w.Predicate();
    case WaitKind::Operation:
      return !w.Operation || w.Operation->IsDone();
    case WaitKind::EndOfFrame:
    case WaitKind::FixedUpdate:
      return false;  // resumed by RunRoutinesWaitingFor
  }
  return true;
}

void EngineState::RunRoutinesWaitingFor(WaitKind kind) {
  bool& any = kind == WaitKind::EndOfFrame ? EndOfFrameWaits : FixedUpdateWaits;
  if (!any) return;
  any = false;
  const std::int64_t reached = kind == WaitKind::EndOfFrame ? Frame : FixedSteps;
  // Routines that wait again meanwhile target a later frame or step, so
  // one pass over the list (which may grow) is enough.
  for (std::size_t i = 0; i < Routines.size(); ++i) {
    RoutineEntry& e = Routines[i];
    if (e.Stopped || e.Stack.empty()) continue;
    const Wait& w = e.Stack.back().promise().Wait;
    if (w.Kind != kind) continue;
    if (w.Target > reached) {
      any = true;
      continue;
    }
    DriveRoutine(i);
  }
  SweepRoutines();
}

void EngineState::DestroyRoutine(RoutineEntry& e) {
  // A coroutine that is running right now cannot be destroyed under its own
  // feet; DriveRoutine finishes the job when it returns.
  if (std::find(RunningRoutines.begin(), RunningRoutines.end(), e.Id) != RunningRoutines.end())
    return;
  for (auto it = e.Stack.rbegin(); it != e.Stack.rend(); ++it) it->destroy();
  e.Stack.clear();
}

void EngineState::StopRoutinesOf(const Behaviour& b) {
  for (auto& e : Routines) {
    if (e.Owner != &b || e.Stack.empty()) continue;
    e.Stopped = true;
    DestroyRoutine(e);
  }
}

void EngineState::DriveRoutine(std::size_t index) {
  std::uint64_t id = Routines[index].Id;
  RunningRoutines.push_back(id);
  for (;;) {
    if (Routines[index].Stopped || Routines[index].Stack.empty()) break;
    Routine::Handle h = Routines[index].Stack.back();
    BeginWait(h.promise(), WaitKind::None, 0.0);
    h.resume();
    // The vector may have grown while the routine ran.
    RoutineEntry& e = Routines[index];
    if (e.Stopped) break;
    auto& p = h.promise();
    if (p.Error) {
      std::exception_ptr error = std::exchange(p.Error, nullptr);
      e.Stopped = true;
      RunningRoutines.pop_back();
      DestroyRoutine(Routines[index]);
      ReportError(error);
      return;
    }
    if (p.Child) {
      e.Stack.push_back(std::exchange(p.Child, {}));
      continue;
    }
    if (h.done()) {
      h.destroy();
      e.Stack.pop_back();
      continue;  // the parent, if any, goes on at once
    }
    break;
  }
  RunningRoutines.pop_back();
  if (Routines[index].Stopped) DestroyRoutine(Routines[index]);
}

void EngineState::RunRoutines() {
  // Routines started during this step are appended and not resumed again:
  // their waits began in this frame.
  for (std::size_t i = 0; i < Routines.size(); ++i) {
    RoutineEntry& e = Routines[i];
    if (e.Stopped || e.Stack.empty()) continue;
    if (!RoutineReady(e.Stack.back().promise().Wait)) continue;
    DriveRoutine(i);
  }
  SweepRoutines();
}

void EngineState::SweepRoutines() {
  if (!RunningRoutines.empty()) return;
  std::erase_if(Routines, [](const RoutineEntry& e) { return e.Stack.empty(); });
}

}  // namespace detail
}  // namespace engine
