#include "host/time_behaviour.h"

#include <stdexcept>
#include <string>

#include "core/time_mgr.h"
#include "host/main_script.h"
#include "platform/engine/component_factory.h"
#include "platform/engine/time.h"
#include "platform/reflect/reflect.h"

QUILL_ENGINE_COMPONENT(TimeBehaviour, "TimeBehaviour");

void TimeBehaviour::Awake() {
  if (!MainScript::Appdomain) throw std::logic_error("TimeBehaviour: no script domain has been created");
  m_domain = MainScript::Appdomain.get();
  const quillrun::ScriptType* type = m_domain->GetType(kScriptType);
  if (type == nullptr) throw std::out_of_range("The given key '" + std::string(kScriptType) + "' was not present in the loaded script types");
  HotTimeBehaviourAwake = type->GetMethod("Awake", 0);
  HotTimeBehaviourOnEnable = type->GetMethod("OnEnable", 0);
  HotTimeBehaviourUpdate = type->GetMethod("Update", 0);
  HotTimeBehaviourLateUpdate = type->GetMethod("LateUpdate", 0);
  HotTimeBehaviourFixedUpdate = type->GetMethod("FixedUpdate", 0);
  HotTimeBehaviourOnApplicationFocus = type->GetMethod("OnApplicationFocus", 1);
  HotTimeBehaviourOnApplicationPause = type->GetMethod("OnApplicationPause", 1);
  TimeMgr::Instance().Awake();
  Call(HotTimeBehaviourAwake, "Awake");
}

void TimeBehaviour::OnEnable() { Call(HotTimeBehaviourOnEnable, "OnEnable"); }

void TimeBehaviour::Update() {
  TimeMgr::Instance().Update(static_cast<double>(engine::Time::DeltaTime()) * 1000.0);
  Call(HotTimeBehaviourUpdate, "Update");
}

void TimeBehaviour::LateUpdate() { Call(HotTimeBehaviourLateUpdate, "LateUpdate"); }
void TimeBehaviour::FixedUpdate() { Call(HotTimeBehaviourFixedUpdate, "FixedUpdate"); }
void TimeBehaviour::OnApplicationFocus(bool hasFocus) {
  Call(HotTimeBehaviourOnApplicationFocus, "OnApplicationFocus", hasFocus);
}
void TimeBehaviour::OnApplicationPause(bool paused) {
  Call(HotTimeBehaviourOnApplicationPause, "OnApplicationPause", paused);
}

namespace {
[[noreturn]] void Missing(std::string_view name) {
  throw std::runtime_error("TimeBehaviour: " + std::string(TimeBehaviour::kScriptType) + " has no method '" +
                           std::string(name) + "'");
}
}  // namespace

void TimeBehaviour::Call(const quillrun::ScriptMethod* method, std::string_view name) {
  if (method == nullptr || m_domain == nullptr) Missing(name);
  quillrun::InvocationContext context = m_domain->BeginInvoke(*method);
  context.Invoke(0);
}

void TimeBehaviour::Call(const quillrun::ScriptMethod* method, std::string_view name, bool flag) {
  if (method == nullptr || m_domain == nullptr) Missing(name);
  quillrun::InvocationContext context = m_domain->BeginInvoke(*method);
  context.PushBool(flag);
  context.Invoke(0);
}

QUILL_REFLECT(TimeBehaviour, "TimeBehaviour") { t.Base<engine::Behaviour>(); }
