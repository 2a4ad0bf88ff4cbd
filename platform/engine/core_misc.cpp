// Small pieces of the core: the manual clock, the main-thread queue,
// asynchronous operations, contact reporting and the frame clock facade.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/engine/async_operation.h"
#include "platform/engine/clock.h"
#include "platform/engine/contacts.h"
#include "platform/engine/detail/engine_state.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"

namespace engine {

// The negated test also turns away NaN, which a plain check for zero or less would let through.
void ManualClock::AdvanceMs(float ms) {
  if (!(ms > 0.0f)) return;
  // A century per call at most, so that huge or infinite amounts neither
  // overflow the conversion nor the sum.
  constexpr double kMaxNs = 100.0 * 365.0 * 24.0 * 3600.0 * 1e9;
  // Converts to nanoseconds, 16.5 ms giving 16,500,000. The cap is about 3.15e18, below the 64-bit
  // limit of about 9.22e18, so llround stays in range.
  double ns = std::min(static_cast<double>(ms) * 1e6, kMaxNs);
  m_now += std::chrono::nanoseconds(std::llround(ns));
}

// --- main-thread queue ------------------------------------------------------

namespace {
// Mutex guards Pending alone. Running is touched without the lock while the work runs, which holds
// only as long as a single thread drains.
struct Queue {
  std::mutex Mutex;
  std::condition_variable Posted;
  std::vector<std::function<void()>> Pending;
  std::vector<std::function<void()>> Running;  // reused, so draining does not allocate
  // Set when the queue is built, so it is the thread that first used the queue in any way.
  std::thread::id FirstThread = std::this_thread::get_id();
  bool Draining = false;  // main thread only
};

// Built on first use, so work posted while other statics are still being set up finds a ready
// queue.
Queue& TheQueue() {
  static Queue q;
  return q;
}
}  // namespace

void MainThread::Post(std::function<void()> work) {
  // An empty function would throw when called, so it is dropped here rather than during a drain.
  if (!work) return;
  Queue& q = TheQueue();
  {
    std::lock_guard lock(q.Mutex);
    q.Pending.push_back(std::move(work));
  }
  q.Posted.notify_all();
}

bool MainThread::IsDraining() { return TheQueue().Draining; }

bool MainThread::WaitForWork(std::chrono::milliseconds limit) {
  Queue& q = TheQueue();
  std::unique_lock lock(q.Mutex);
  // Returns at once when work is already pending, and false when the limit passes without any. The
  // condition also covers spurious wake-ups. The work itself is left for Drain.
  return q.Posted.wait_for(lock, limit, [&] { return !q.Pending.empty(); });
}

// A current engine decides by its own recorded thread; the queue's first thread counts only while
// there is none.
bool MainThread::IsMainThread() {
  if (detail::EngineState* s = detail::CurrentState())
    return std::this_thread::get_id() == s->MainThreadId;
  return std::this_thread::get_id() == TheQueue().FirstThread;
}

// Runs the work posted so far. Swapping the lists under the lock lets the work run unlocked, so it
// can post more without deadlock; what it posts lands in Pending and waits for the next drain.
void MainThread::Drain() {
  Queue& q = TheQueue();
  // Work that drains the queue itself would swap the list being run.
  if (q.Draining) return;
  {
    std::lock_guard lock(q.Mutex);
    if (q.Pending.empty()) return;
    q.Running.swap(q.Pending);
  }
  q.Draining = true;
  // Resets the state even if work throws. The list is cleared before the flag drops, so a captured
  // object whose destructor drains again returns early instead of touching the list.
  struct Done {
    Queue& Q;
    ~Done() {
      Q.Running.clear();
      Q.Draining = false;
    }
  } done{q};
  detail::EngineState* s = detail::CurrentState();
  for (auto& work : q.Running) {
    if (s) s->Guarded(work);
    else work();
  }
}

void MainThread::Clear() {
  Queue& q = TheQueue();
  // Declared outside the locked block so that the dropped work is destroyed after unlocking; a
  // captured object that posts from its destructor would otherwise lock the mutex twice.
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(q.Mutex);
    dropped.swap(q.Pending);
  }
}

// --- asynchronous operations -------------------------------------------------

AsyncOperation::AsyncOperation() = default;
AsyncOperation::~AsyncOperation() = default;

// A callback added after completion is not called on the spot when an engine can queue it. Two
// late callbacks share one queue entry, since m_queued stops the second push and RunCompletion
// takes both.
void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
  if (!callback) return;
  m_callbacks.push_back(std::move(callback));
  if (m_done) {
    detail::EngineState* s = detail::CurrentState();
    auto self = weak_from_this().lock();
    if (s && self) {
      if (!m_queued) {
        m_queued = true;
        s->Completing.push_back(std::move(self));
      }
    } else {
      RunCompletion();
    }
  }
}

// Only requests completion: m_done stays false until RunCompletion, and further calls do nothing.
// Without an engine, or when no shared pointer owns the operation, it cannot be queued and
// completes immediately.
void AsyncOperation::Complete() {
  if (m_done || m_completeRequested) return;
  m_completeRequested = true;
  detail::EngineState* s = detail::CurrentState();
  auto self = weak_from_this().lock();
  if (s == nullptr || !self) {
    RunCompletion();
    return;
  }
  m_queued = true;
  s->Completing.push_back(std::move(self));
}

void AsyncOperation::Track() {
  detail::EngineState* s = detail::CurrentState();
  auto self = weak_from_this().lock();
  if (s == nullptr || !self || m_done) return;
  // Tracking twice leaves a single entry.
  if (std::find(s->Tracked.begin(), s->Tracked.end(), self) == s->Tracked.end())
    s->Tracked.push_back(std::move(self));
}

// The flags are set and the callbacks moved out before any of them runs, so a callback may add
// another one without disturbing this loop.
void AsyncOperation::RunCompletion() {
  m_queued = false;
  m_done = true;
  m_progress.store(1.0f, std::memory_order_relaxed);
  std::vector<std::function<void(AsyncOperation&)>> callbacks;
  callbacks.swap(m_callbacks);
  detail::EngineState* s = detail::CurrentState();
  for (auto& cb : callbacks) {
    if (s) s->Guarded([&] { cb(*this); });
    else cb(*this);
  }
}

// --- contacts ------------------------------------------------------------------

namespace {
template <class Info>
void Queue(const std::shared_ptr<SceneObject>& target, ContactPhase phase, Info info) {
  // A null target is ignored before the engine is asked for, so such a report needs no engine.
  if (!target) return;
  detail::EngineState& s = Engine::Require("contact report").State();
  s.Contacts.push_back({target, phase, std::move(info)});
}
}  // namespace

void ReportCollision(const std::shared_ptr<SceneObject>& target, ContactPhase phase,
                     Collision collision) {
  Queue(target, phase, std::move(collision));
}
void ReportCollision2D(const std::shared_ptr<SceneObject>& target, ContactPhase phase,
                       Collision2D collision) {
  Queue(target, phase, std::move(collision));
}
void ReportTrigger(const std::shared_ptr<SceneObject>& target, ContactPhase phase, Collider other) {
  Queue(target, phase, std::move(other));
}
void ReportTrigger2D(const std::shared_ptr<SceneObject>& target, ContactPhase phase,
                     Collider2D other) {
  Queue(target, phase, std::move(other));
}

// --- time ------------------------------------------------------------------------

namespace {
// Null when there is no current engine, hence the fallbacks below, such as a time scale of 1 and a
// fixed step of 0.02.
detail::EngineState* S() { return detail::CurrentState(); }
}  // namespace

// Inside a fixed step this is the fixed step length, so the same movement code works in both kinds
// of update.
float Time::DeltaTime() {
  auto* s = S();
  if (!s) return 0.0f;
  return s->InFixedStep ? s->FixedDelta : static_cast<float>(s->ScaledDelta);
}
float Time::UnscaledDeltaTime() { return S() ? static_cast<float>(S()->UnscaledDelta) : 0.0f; }
float Time::ScaledTime() { return static_cast<float>(ScaledTimeAsDouble()); }
// Reads the stored frame time, whereas the realtime calls below ask the clock each time and can
// differ within one frame.
float Time::UnscaledTime() {
  return S() ? static_cast<float>(static_cast<double>(S()->FrameReal.count()) * 1e-9) : 0.0f;
}
double Time::RealtimeSinceStartupAsDouble() {
  return S() ? static_cast<double>(S()->RealNow().count()) * 1e-9 : 0.0;
}
float Time::RealtimeSinceStartup() { return static_cast<float>(RealtimeSinceStartupAsDouble()); }
std::int64_t Time::FrameCount() { return S() ? S()->Frame : 0; }
float Time::TimeScale() { return S() ? S()->TimeScale : 1.0f; }
void Time::SetTimeScale(float scale) {
  // Capped, since the fixed steps of one frame grow with the scale.
  constexpr float kMaxScale = 100.0f;
  // Gives 0 for -2 and 100 for 250. NaN and infinity become 1, since clamp would pass NaN through.
  if (auto* s = S()) s->TimeScale = std::isfinite(scale) ? std::clamp(scale, 0.0f, kMaxScale) : 1.0f;
}
float Time::FixedDeltaTime() { return S() ? S()->FixedDelta : 0.02f; }
void Time::SetFixedDeltaTime(float seconds) {
  // A floor keeps a zero or negative step from looping forever.
  if (auto* s = S()) s->FixedDelta = std::max(0.0001f, seconds);
}
float Time::FixedTime() { return S() ? static_cast<float>(S()->FixedTime) : 0.0f; }
bool Time::InFixedTimeStep() { return S() && S()->InFixedStep; }
float Time::MaximumDeltaTime() { return S() ? S()->MaxDelta : 1.0f / 3.0f; }
void Time::SetMaximumDeltaTime(float seconds) {
  // With this argument order NaN also ends up as the floor, because the comparison with it is
  // false.
  if (auto* s = S()) s->MaxDelta = std::max(0.0001f, seconds);
}

}  // namespace engine
