/*
 * Forwards engine events to static methods of a script type. Awake looks the methods up by name
 * and parameter count and stores them as prepared calls, and the other hooks run what was stored.
 * A method the type lacks does not stop Awake from resolving the rest; it raises an error when its
 * own event arrives. The script domain must therefore exist before the component is created.
 */
#include "host/time_behaviour.h"

#include <stdexcept>
#include <string>

#include "host/main_script.h"
#include "platform/engine/component_factory.h"
#include "platform/reflect/reflect.h"

QUILL_ENGINE_COMPONENT(TimeBehaviour, "TimeBehaviour");

namespace {
// Kept out of line and marked cold, so building the message adds nothing to the normal path of a
// call made in each frame.
[[noreturn, gnu::cold, gnu::noinline]] void Missing(std::string_view name) {
  throw std::runtime_error("TimeBehaviour: " + std::string(TimeBehaviour::kScriptType) + " has no method '" +
                           std::string(name) + "'");
}

// The invocation of one hook: no instance, the flag if there is one, no
// results kept; the stack is restored also when the script raises, and the
// error goes on.
void Call(const quillrun::PreparedCall& method, std::string_view name) {
  if (!method) Missing(name);
  method.Call();
}

void Call(const quillrun::PreparedCall& method, std::string_view name, bool flag) {
  if (!method) Missing(name);
  method.Call(flag);
}
}  // namespace

void TimeBehaviour::Awake() {
  if (!MainScript::Appdomain) throw std::logic_error("TimeBehaviour: no script domain has been created");
  quillrun::AppDomain& domain = *MainScript::Appdomain;
  const quillrun::ScriptType* type = domain.GetType(kScriptType);
  if (type == nullptr) throw std::out_of_range("The given key '" + std::string(kScriptType) + "' was not present in the loaded script types");
  // Gives an empty call for a missing method, which Call later tests. The calls belong to the
  // domain that is current here and are not looked up again if MainScript::Appdomain changes.
  const auto resolve = [&](std::string_view name, int parameters) {
    const quillrun::ScriptMethod* method = type->GetMethod(name, parameters);
    return method != nullptr ? domain.PrepareStaticCall(*method) : quillrun::PreparedCall();
  };
  HotTimeBehaviourAwake = resolve("Awake", 0);
  HotTimeBehaviourOnEnable = resolve("OnEnable", 0);
  HotTimeBehaviourUpdate = resolve("Update", 0);
  HotTimeBehaviourLateUpdate = resolve("LateUpdate", 0);
  HotTimeBehaviourFixedUpdate = resolve("FixedUpdate", 0);
  HotTimeBehaviourOnApplicationFocus = resolve("OnApplicationFocus", 1);
  HotTimeBehaviourOnApplicationPause = resolve("OnApplicationPause", 1);
  // Runs before the script's "Awake", so the timer manager is already started when that code runs.
  m_timeMgr.Awake();
  Call(HotTimeBehaviourAwake, "Awake");
}

void TimeBehaviour::OnEnable() { Call(HotTimeBehaviourOnEnable, "OnEnable"); }

void TimeBehaviour::Update() {
  m_timeMgr.Update();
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

QUILL_REFLECT(TimeBehaviour, "TimeBehaviour") { t.Base<engine::Behaviour>(); }
