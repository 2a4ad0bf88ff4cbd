// The world: the one running engine, which owns the scene objects, keeps the
// frame clock and runs frames. Create one per program (or per test); while it
// lives it is Engine::Current().
//
// One frame, Step(), in this order:
//   1. run the main-thread queue
//   2. advance time (real, unscaled, scaled with the cap)
//   3. fixed steps: FixedUpdate, then the queued contact events, then
//      routines waiting for a fixed step, once per FixedDeltaTime of scaled
//      time that has built up
//   4. Start of behaviours created before this frame that have not started
//   5. Update
//   6. routines
//   7. completion of asynchronous operations
//   8. LateUpdate
//   9. canvas rebuilds (hooks registered by the UI)
//  10. end of frame: routines waiting for it, deferred destroys, delivery of
//      a requested quit
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/contacts.h"
#include "platform/engine/routine.h"

namespace engine {

class Object;
class SceneObject;
class Component;
class Behaviour;
class AsyncOperation;

namespace detail {
struct EngineState;
}

class Engine {
 public:
  /// Null means a RealClock.
  explicit Engine(std::unique_ptr<Clock> clock = nullptr);
  /// Destroys every remaining scene object (running their disable and
  /// destroy events) and drops queued main-thread work.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// Convenience for tests: an engine on a ManualClock.
  static std::unique_ptr<Engine> CreateManual();

  /// The living engine, or null.
  static Engine* Current();
  /// The living engine; throws std::logic_error naming `what` without one.
  static Engine& Require(std::string_view what);

  /// Runs one frame.
  void Step();
  /// Advances the manual clock by `ms` milliseconds, then runs one frame.
  /// Throws std::logic_error when the clock is not a ManualClock.
  void Step(float ms);
  /// True while Step runs.
  bool InFrame() const;

  Clock& GetClock();
  /// The clock as a ManualClock, or null.
  ManualClock* Manual();

  /// Scene objects the engine owns, in creation order (destroyed ones are
  /// gone from it).
  const std::vector<std::shared_ptr<SceneObject>>& Objects() const;
  /// Objects without a parent, in sibling order.
  std::vector<std::shared_ptr<SceneObject>> RootObjects() const;

  // --- hooks for the rest of the engine ----------------------------------

  /// Runs in the canvas-rebuild step of every frame, in registration order.
  /// Returns an id for RemoveCanvasRebuildHook.
  int AddCanvasRebuildHook(std::function<void()> hook);
  void RemoveCanvasRebuildHook(int id);

  /// Called with every exception that escapes a behaviour's hook or a
  /// routine; the frame goes on. By default the message is logged at error
  /// level.
  void SetErrorHandler(std::function<void(const std::exception_ptr&)> handler);

  // --- application events ------------------------------------------------

  /// Delivers OnApplicationFocus / OnApplicationPause at once to every
  /// enabled behaviour on an active object.
  void SendApplicationFocus(bool hasFocus);
  void SendApplicationPause(bool paused);
  bool HasFocus() const;
  bool IsPaused() const;
  /// Asks the application to quit: OnApplicationQuit reaches every enabled
  /// behaviour on an active object at the end of the current frame (at once
  /// outside a frame), and QuitRequested() turns true. The app's loop stops
  /// when it sees it. A second request has no effect.
  void Quit();
  bool QuitRequested() const;

  // --- internal plumbing used by the engine's own classes ----------------
  detail::EngineState& State() { return *m_state; }

 private:
  std::unique_ptr<detail::EngineState> m_state;
};

}  // namespace engine
