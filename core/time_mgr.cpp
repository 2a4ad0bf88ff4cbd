#include "core/time_mgr.h"

#include <cmath>

#include "platform/engine/time.h"

namespace {
constexpr int kNever = 2147483647;
}

TimeEventBase::~TimeEventBase() {
  // Release a long chain node by node instead of recursively; stop at a node
  // that someone else still holds.
  std::shared_ptr<TimeEvent> next = std::move(Next);
  while (next && next.use_count() == 1) next = std::move(next->Next);
}

TimeEvent::TimeEvent(CallBackIntFloat callback, TimeState type, int inter, int loop, int mid)
    : Interval(inter), oldInterval(inter), loop(loop), SumIndex(mid) {
  Back = std::move(callback);
  Type = type;
  LastTime = TimeMgr::Instance().currentTime;
}

void TimeEvent::Stop() { Interval = kNever; }

void TimeEvent::Recovery() {
  Interval = oldInterval;
  LastTime = TimeMgr::Instance().currentTime;
}

void TimeEvent::Resetting(int lastTime) {
  Interval = oldInterval = lastTime;
  LastTime = TimeMgr::Instance().currentTime;
}

void TimeEvent::Destroy() {
  loop = 0;
  curLoop = 0;
}

bool TimeEvent::CanRun() {
  if (loop == -1) return true;
  return curLoop++ < loop;
}

void TimeMgr::Awake() {
  if (m_walks > 0 && _mgr) m_dropped.push_back(std::move(_mgr));
  _mgr = std::make_shared<List>();
  SetTimesTamp(0);
  AddInterEvent(nullptr, kNever, 1);
  m_walkable = WalkWouldVisit();
}

void TimeMgr::SetTimesTamp(double ts) {
  ms = std::nearbyint(ts);  // the default rounding mode sends halves to even
  startTime = static_cast<float>(engine::Time::ScaledTimeAsDouble() * 1000.0);
}

void TimeMgr::Register(std::shared_ptr<TimeEvent> event) {
  // Registering before Awake makes the list on first use, sentinel included,
  // so that an early interval timer is not taken for the sentinel. A later
  // Awake still replaces the list.
  if (!_mgr) {
    _mgr = std::make_shared<List>();
    _mgr->push_back(std::make_shared<TimeEvent>(nullptr, TimeState::InterTimer, kNever, 1, 0));
  }
  for (const std::shared_ptr<TimeEvent>& head : *_mgr) {
    if (head->Type != event->Type) continue;
    TimeEvent* last = head.get();
    while (last->Next) last = last->Next.get();
    last->Next = std::move(event);
    m_walkable = WalkWouldVisit();
    return;
  }
  _mgr->push_back(std::move(event));
  m_walkable = WalkWouldVisit();
}

void TimeMgr::AddEvent(TimeState inter, CallBackIntFloat callback) {
  Register(std::make_shared<TimeEvent>(std::move(callback), inter, 0, -1, 0));
}

std::shared_ptr<TimeEvent> TimeMgr::AddInterEvent(CallBackIntFloat callback, int interTime, int loop) {
  auto event = std::make_shared<TimeEvent>(std::move(callback), TimeState::InterTimer, interTime, loop, 0);
  Instance().Register(event);
  return event;
}

void TimeMgr::RunChain(TimeEvent& head, int t1, float t2) {
  // Nodes linked during the walk are reached in the same walk.
  for (TimeEvent* node = &head; node != nullptr; node = node->Next.get()) {
    if (node->Back) node->Back(t1, t2);
  }
}

class TimeMgr::WalkScope {
 public:
  explicit WalkScope(TimeMgr& mgr) : m_mgr(mgr) { ++m_mgr.m_walks; }
  ~WalkScope() {
    if (--m_mgr.m_walks == 0 && !m_mgr.m_dropped.empty()) m_mgr.m_dropped.clear();
    // The walk may have unlinked the last timer (also when a callback
    // threw), and callbacks may have registered or called Awake.
    m_mgr.m_walkable = m_mgr.WalkWouldVisit();
  }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

 private:
  TimeMgr& m_mgr;
};

void TimeMgr::RunIntervals(TimeEvent& head) {
  // A callback may run a nested walk over this chain, which can unlink the
  // node being called (and free it, when nobody holds it) or its
  // predecessor. So the node is held while it is called and the walk goes
  // on from it, never from a predecessor it saw before the call. The hold
  // lasts until the next call, which keeps alive every node reached from
  // the held one since. Only due nodes with a callback pay for the hold.
  std::shared_ptr<TimeEvent> held;
  TimeEvent* prev = &head;
  while (TimeEvent* event = prev->Next.get()) {
    if (currentTime - event->LastTime < static_cast<float>(event->Interval)) {
      prev = event;
      continue;
    }
    event->LastTime += static_cast<float>(event->Interval);
    if (!event->Back) {
      prev = event;
      continue;
    }
    if (event->loop != -1) {
      const int c = event->curLoop;
      event->curLoop = c + 1;
      if (c >= event->loop) {
        // The unlinked node may die here; the walk goes on from its
        // predecessor, which now points past it.
        prev->Next = event->Next;
        continue;
      }
    }
    held = prev->Next;
    event->Back(0, currentTime);
    prev = event;
  }
}

void TimeMgr::RunEvents(const List& list) {
  // No reference counts are touched in the walk: the list outlives it (see
  // m_dropped), and so does every head, since heads never leave their list.
  // Only the vector's storage may move when a callback appends a head, so
  // each head is read from it afresh.
  WalkScope walk(*this);
  const size_t count = list.size();  // heads appended now wait for the next frame
  for (size_t i = 0; i < count; ++i) {
    TimeEvent* head = list[i].get();
    const float elapsed = currentTime - head->LastTime;
    switch (head->Type) {
      case TimeState::InterTimer:
        RunIntervals(*head);
        break;
      case TimeState::Index: {
        const int n = static_cast<int>(elapsed * 0.0625f);
        head->SumIndex += n;
        head->LastTime += static_cast<float>(n * Interval);
        RunChain(*head, n * Interval, 0);
        break;
      }
      case TimeState::Float:
        head->LastTime = currentTime;
        RunChain(*head, 0, elapsed);
        break;
      case TimeState::Share: {
        const int n = static_cast<int>(elapsed * 0.0625f);
        float value = elapsed;
        if (n > 300) {
          head->LastTime = currentTime;
        } else if (n > Number) {
          head->LastTime += static_cast<float>(Interval * Number);
          value = static_cast<float>(Interval * Number);
        } else {
          head->LastTime = currentTime;
        }
        RunChain(*head, 0, value);
        break;
      }
      default:
        break;
    }
  }
}
