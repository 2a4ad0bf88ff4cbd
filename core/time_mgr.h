// TimeMgr: the host's clock and timer service. Once per frame it advances a
// millisecond clock on scaled game time, keeps a server-time estimate and
// runs the registered events. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/singleton.h"
#include "platform/engine/time.h"

/// Event kinds; the numbers are fixed and compared as bytes.
enum class TimeState : uint8_t {
  InterTimer = 1,  // fires when its own interval has elapsed; optional call count
  Index = 16,      // counts whole 16 ms ticks
  Float = 32,      // receives the milliseconds since the previous frame
  Share = 64,      // elapsed milliseconds, worked off in 80 ms steps after a long frame
};

/// (t1, t2): interval timers get (0, currentTime), Index (ticks × 16, 0),
/// Float and Share (0, milliseconds).
using CallBackIntFloat = std::function<void(int t1, float t2)>;

class TimeEvent;

class TimeEventBase {
 public:
  TimeEventBase() = default;
  TimeEventBase(const TimeEventBase&) = delete;
  TimeEventBase& operator=(const TimeEventBase&) = delete;
  virtual ~TimeEventBase();

  TimeState Type = TimeState::InterTimer;
  CallBackIntFloat Back;
  /// The next event of the same chain. Shared: a holder of an unlinked event
  /// keeps what followed it alive, as the chain did.
  std::shared_ptr<TimeEvent> Next;
};

class TimeEvent : public TimeEventBase {
 public:
  /// LastTime starts at the manager's currentTime.
  TimeEvent(CallBackIntFloat callback, TimeState type, int inter, int loop, int mid);

  /// Milliseconds on the manager's clock at which the event last counted as run.
  float LastTime = 0;
  /// Milliseconds between firings (InterTimer only).
  int Interval = 0;
  int oldInterval = 0;
  /// Calls wanted; -1 means without end.
  int loop = -1;
  int curLoop = 0;
  /// Whole 16 ms ticks counted so far (Index heads only).
  int SumIndex = 0;

  /// Never comes due again (until Recovery or Resetting).
  void Stop();
  /// Back to the original interval, the next firing one interval from now.
  void Recovery();
  /// A new interval, counted from now.
  void Resetting(int lastTime);
  /// Unlinked, uncalled, the next time it comes due.
  void Destroy();
  /// Consumes one count each time it is asked (unless endless).
  bool CanRun();
  float GetUptime(float curTime) const { return curTime - LastTime; }
};

class TimeMgr : public Singleton<TimeMgr> {
 public:
  static constexpr int Interval = 16;  // tick length, ms
  static constexpr int Number = 5;     // ticks per Share step

  TimeMgr() = default;

  /// A fresh list (dropping every earlier event), server time 0 and the
  /// interval chain's sentinel.
  void Awake();

  void SetTimesTamp() { SetTimesTamp(0); }
  /// Server time in milliseconds, rounded to a whole number (halves to even),
  /// counted from the game time now.
  void SetTimesTamp(double ts);

  /// Registers an event that cannot be stopped or removed.
  void AddEvent(TimeState inter, CallBackIntFloat callback);
  /// Registers an interval timer on the singleton and hands it out.
  static std::shared_ptr<TimeEvent> AddInterEvent(CallBackIntFloat callback, int interTime, int loop);

  /// One frame: reads the engine's scaled game time (as at the start of the
  /// frame, counted from engine start-up; 0 without an engine), updates the
  /// clocks and runs the events. A callback may call Update again: the nested
  /// walk sees the same frame time. Allocates nothing.
  void Update() {
    // Inline, up to the walk: the bridge runs it every frame, and a frame
    // with nothing registered pays for the clocks alone.
    currentTime = static_cast<float>(engine::Time::ScaledTimeAsDouble() * 1000.0);
    MsTime = static_cast<int>(currentTime);
    msTimestamp = ms + static_cast<double>(currentTime - startTime);
    sTimestamp = static_cast<int>(msTimestamp * 0.001);
    if (m_walkable) RunEvents(*_mgr);
  }

  /// Scaled game time at the start of this frame, ms.
  float currentTime = 0;
  /// Server-time estimate, ms.
  double msTimestamp = 0;
  /// currentTime truncated.
  static inline int MsTime = 0;

  /// Server-time estimate in whole seconds.
  int ServerSeconds() const { return sTimestamp; }
  /// The chain heads, in the order the kinds were first registered. For
  /// reading: events are linked by registering them.
  const std::vector<std::shared_ptr<TimeEvent>>* Heads() const { return _mgr.get(); }

 private:
  using List = std::vector<std::shared_ptr<TimeEvent>>;
  class WalkScope;
  void Register(std::shared_ptr<TimeEvent> event);
  void RunChain(TimeEvent& head, int t1, float t2);
  void RunIntervals(TimeEvent& head);
  // Whether a walk would visit anything: not without a list, nor over the
  // sentinel alone. Kept in m_walkable wherever the list or a chain changes
  // (Awake, Register, and the walk, which unlinks), so a frame with nothing
  // registered reads one flag instead of the list.
  bool WalkWouldVisit() const {
    const List* list = _mgr.get();
    if (list == nullptr || list->empty()) return false;
    return list->size() > 1 || list->front()->Type != TimeState::InterTimer || list->front()->Next;
  }
  void RunEvents(const List& list);

  std::shared_ptr<List> _mgr;
  // Update walks the list through plain pointers. A callback that calls
  // Awake would free the list under the walk, so while any walk runs Awake
  // parks the old list here; the outermost walk lets go of it when it ends.
  std::vector<std::shared_ptr<List>> m_dropped;
  int m_walks = 0;
  bool m_walkable = false;  // WalkWouldVisit(), as of the last change
  float startTime = 0;
  int sTimestamp = 0;
  double ms = 0;
  // The walk keeps its cursors in locals, not in members: a callback that
  // runs a nested Update would otherwise move the outer walk's place.
};
