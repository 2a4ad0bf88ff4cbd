// The timer service as script code sees it: "TimeMgr", "TimeEvent",
// "TimeEventBase" and "TimeState". The message bus has its own file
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
  t.Field("Back", &TimeEventBase::Back);
  t.Field("Next", &TimeEventBase::Next);
}

QUILL_REFLECT(TimeEvent, "TimeEvent") {
  t.Base<TimeEventBase>();
  t.Constructor<CallBackIntFloat, TimeState, int, int, int>();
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
  t.StaticField("MsTime", &TimeMgr::MsTime);
  t.Field("currentTime", &TimeMgr::currentTime);
  t.Field("msTimestamp", &TimeMgr::msTimestamp);
  t.Property("ServerSeconds", &TimeMgr::ServerSeconds);
  t.Method("Awake", &TimeMgr::Awake);
  t.Method("SetTimesTamp", static_cast<void (TimeMgr::*)()>(&TimeMgr::SetTimesTamp));
  t.Method("SetTimesTamp", static_cast<void (TimeMgr::*)(double)>(&TimeMgr::SetTimesTamp));
  t.Method("AddEvent", &TimeMgr::AddEvent);
  t.StaticMethod("AddInterEvent", &TimeMgr::AddInterEvent);
  t.Method("Update", &TimeMgr::Update);
}
