// The timer service as script code sees it: "TimeMgr", "TimeEvent",
// "TimeEventBase" and "TimeState". What the frame loop drives (Awake,
// Update), the chain links and the event constructor stay host-side, so
// that script code cannot restart the service mid-frame or link a chain
// into a loop; the clocks read only. The message bus has its own file
// (message_bindings.cpp); text tables with script row types are bound by the
// host, which can see the script runtime.
#include <memory>

#include "core/time_mgr.h"
#include "platform/reflect/builder.h"

namespace {

// The manager is never destroyed, so script handles on it need no owner.
std::shared_ptr<TimeMgr> ManagerInstance() {
  return std::shared_ptr<TimeMgr>(std::shared_ptr<TimeMgr>(), &TimeMgr::Instance());
}

}  // namespace

QUILL_REFLECT(TimeState, "TimeState") {
  t.Value("InterTimer", TimeState::InterTimer);
  t.Value("Index", TimeState::Index);
  t.Value("Float", TimeState::Float);
  t.Value("Share", TimeState::Share);
}

QUILL_REFLECT(TimeEventBase, "TimeEventBase") {
  t.Field("Type", &TimeEventBase::Type);
}

QUILL_REFLECT(TimeEvent, "TimeEvent") {
  t.Base<TimeEventBase>();
  t.Field("LastTime", &TimeEvent::LastTime);
  t.Field("Interval", &TimeEvent::Interval);
  t.Field("oldInterval", &TimeEvent::oldInterval);
  t.Field("loop", &TimeEvent::loop);
  t.Field("curLoop", &TimeEvent::curLoop);
  t.Field("SumIndex", &TimeEvent::SumIndex);
  t.Method("Stop", &TimeEvent::Stop);
  t.Method("Recovery", &TimeEvent::Recovery);
  t.Method("Resetting", &TimeEvent::Resetting);
  t.Method("Destroy", &TimeEvent::Destroy);
  t.Method("CanRun", &TimeEvent::CanRun);
  t.Method("GetUptime", &TimeEvent::GetUptime);
}

QUILL_REFLECT(TimeMgr, "TimeMgr") {
  t.StaticProperty("Instance", &ManagerInstance);
  t.StaticField("Interval", &TimeMgr::Interval);
  t.StaticField("Number", &TimeMgr::Number);
  t.StaticProperty("MsTime", [] { return TimeMgr::MsTime; });
  t.Property("currentTime", [](const TimeMgr& m) { return m.currentTime; });
  t.Property("msTimestamp", [](const TimeMgr& m) { return m.msTimestamp; });
  t.Property("ServerSeconds", &TimeMgr::ServerSeconds);
  t.Method("SetTimesTamp", static_cast<void (TimeMgr::*)()>(&TimeMgr::SetTimesTamp));
  t.Method("SetTimesTamp", static_cast<void (TimeMgr::*)(double)>(&TimeMgr::SetTimesTamp));
  t.Method("AddEvent", &TimeMgr::AddEvent);
  t.StaticMethod("AddInterEvent", &TimeMgr::AddInterEvent);
}
