// The engine's internal state, shared by the files that make up the core
// (world, objects, components, transforms, routines, time). Not public.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "platform/engine/async_operation.h"
#include "platform/engine/clock.h"
#include "platform/engine/component.h"
#include "platform/engine/contacts.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace engine {
class Engine;
}

namespace engine::detail {

// Behaviours that take part in one per-frame hook. Removal leaves a hole
// (null) that is compacted at the end of the frame, so removal during the
// loop over the list is safe.
struct HookList {
  std::vector<Behaviour*> Items;
  std::size_t Holes = 0;
  std::uint32_t Generation = 0;  // counts compactions that moved items
};

enum HookIndex { kHookUpdate = 0, kHookLateUpdate = 1, kHookFixedUpdate = 2 };

struct RoutineEntry {
  std::uint64_t Id = 0;
  Behaviour* Owner = nullptr;
  // The routine and, above it, the nested routines it waits on; the top is
  // the one that runs next.
  std::vector<Routine::Handle> Stack;
  bool Stopped = false;
};

struct PendingContact {
  std::weak_ptr<SceneObject> Target;
  ContactPhase Phase = ContactPhase::Enter;
  std::variant<Collision, Collision2D, Collider, Collider2D> Info;
};

struct TimedDestroy {
  std::shared_ptr<Object> Target;
  double DueScaled = 0.0;
};

struct CanvasHook {
  int Id = 0;
  std::shared_ptr<std::function<void()>> Run;
};

// The clock's Scaled, FixedTime and InFixedStep are the FrameClock base,
// which Time reads inline.
struct EngineState : FrameClock {
  std::unique_ptr<engine::Clock> TheClock;
  std::thread::id MainThreadId;

  // Time. Real and unscaled time are kept in nanoseconds so that waits on
  // the manual clock are exact; scaled time is a sum of scaled steps.
  std::int64_t Frame = 0;
  std::chrono::nanoseconds StartReal{0};
  std::chrono::nanoseconds LastReal{0};
  std::chrono::nanoseconds FrameReal{0};  // since start, at frame start
  double UnscaledDelta = 0.0;
  double ScaledDelta = 0.0;
  float TimeScale = 1.0f;
  float FixedDelta = 0.02f;
  float MaxDelta = 1.0f / 3.0f;
  double FixedAccumulator = 0.0;
  std::int64_t FixedSteps = 0;  // fixed steps run so far
  bool InFrame = false;
  bool InEndOfFrame = false;  // resuming end-of-frame waits

  // Objects.
  std::vector<std::shared_ptr<SceneObject>> Objects;
  std::vector<Transform*> Roots;
  // Released at the end of the frame (or with the engine), so that an object
  // destroyed at once inside a hook stays valid memory until the loop that
  // called the hook is over, inside a frame or outside one.
  std::vector<std::shared_ptr<Object>> Graveyard;

  // Behaviours.
  std::vector<Behaviour*> PendingStart;
  HookList Hooks[3];

  // Routines.
  std::vector<RoutineEntry> Routines;
  std::vector<std::uint64_t> RunningRoutines;
  std::uint64_t NextRoutineId = 1;
  // Set when a routine may wait for the end of a frame or a fixed step, so
  // that frames without such waits skip those passes.
  bool EndOfFrameWaits = false;
  bool FixedUpdateWaits = false;

  // Asynchronous operations.
  std::vector<std::shared_ptr<AsyncOperation>> Completing;
  std::vector<std::shared_ptr<AsyncOperation>> CompletingNow;
  std::vector<std::shared_ptr<AsyncOperation>> Tracked;

  // Contacts.
  std::vector<PendingContact> Contacts;
  std::vector<PendingContact> ContactsNow;

  // End of frame.
  std::vector<TimedDestroy> Destroys;
  std::vector<TimedDestroy> DestroysNow;

  std::vector<CanvasHook> CanvasHooks;
  int NextCanvasHookId = 1;

  std::function<void(const std::exception_ptr&)> ErrorHandler;

  bool Focus = true;
  bool Paused = false;
  bool QuitRequested = false;
  bool QuitDelivered = false;

  void ReportError(const std::exception_ptr& error);

  template <class F>
  void Guarded(F&& f) {
    try {
      f();
    } catch (...) {
      ReportError(std::current_exception());
    }
  }

  // The clock's reading relative to the engine's start.
  std::chrono::nanoseconds RealNow() const { return TheClock->Now() - StartReal; }

  // Set whenever a hook list grows (which may move its items): the
  // per-frame loops keep the list's start and length in locals and look
  // again only when this is set.
  bool HookLoopSignal = false;

  // Calls `call(b)` for every behaviour in one hook list. Behaviours added
  // meanwhile are called too; removed ones leave a null hole, skipped.
  template <class Call>
  void RunHookList(int hook, Call call) {
    HookList& list = Hooks[hook];
    Behaviour* const* items = list.Items.data();
    std::size_t count = list.Items.size();
    HookLoopSignal = false;
    for (std::size_t i = 0; i < count; ++i) {
      Behaviour* b = items[i];
      if (b == nullptr) continue;
      Guarded([&] { call(*b); });
      if (HookLoopSignal) [[unlikely]] {
        HookLoopSignal = false;
        items = list.Items.data();
        count = list.Items.size();
      }
    }
  }

  void AddToHooks(Behaviour& b);
  // Hook lists hold only started behaviours that are enabled and active, so
  // the per-frame loops need no state checks.
  void LiveChanged(Behaviour& b);
  void RemoveFromHooks(Behaviour& b);
  void RemoveFromHook(Behaviour& b, int hook);
  void RemovePending(Behaviour& b);
  void CompactHooks();

  void StopRoutinesOf(const Behaviour& b);
  void DestroyRoutine(RoutineEntry& e);
  void DriveRoutine(std::size_t index);
  bool RoutineReady(const Wait& w) const;
  void RunRoutines();
  void RunRoutinesWaitingFor(WaitKind kind);
  void SweepRoutines();

  void DeliverContacts();
  void RunCompletions();
  void RunEndOfFrame();
  void DeliverQuit();

  void DestroySceneObject(SceneObject& o);
  void DestroyComponent(Component& c);
  void Bury(std::shared_ptr<Object> o);

  static void MarkDestroyPending(Object& o);
  static void MarkDestroyed(Object& o);
  // Disable events and routine stop, then destroy events, of a behaviour
  // that goes away; `s` is null without an engine.
  static void RetireBehaviour(EngineState* s, Behaviour& b);
  static void FinishBehaviour(EngineState* s, Behaviour& b);
  static void DestroyDetached(SceneObject& o);
  static void DestroyDetached(Component& c);
};

// The state of the current engine, or null.
EngineState* CurrentState();


// Hooks the engine calls on every behaviour of an object, through a
// snapshot-free index loop that tolerates components added meanwhile.
template <class F>
void ForEachBehaviour(SceneObject& o, F&& f) {
  const auto& list = o.Components();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (auto* b = dynamic_cast<Behaviour*>(list[i].get())) f(*b);
  }
}

}  // namespace engine::detail
