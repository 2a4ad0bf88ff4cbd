// TimeBehaviour: the persistent bridge that drives the script's global time
// behaviour. It calls the static methods of the script type
// "HotUpdateScripts.Frame.Time.HotTimeBehaviour" on the engine's creation,
// enable, frame, late-frame, physics-step, focus and pause events, and
// advances the timer manager before each frame's "Update". Main thread only.
#pragma once
#include <string_view>

#include "platform/engine/component.h"
#include "platform/quillrun/app_domain.h"

class TimeBehaviour final : public engine::Behaviour {
 public:
  static constexpr std::string_view kScriptType = "HotUpdateScripts.Frame.Time.HotTimeBehaviour";

  /// Resolves the seven methods in MainScript::Appdomain (a missing type is
  /// a std::out_of_range error), starts TimeMgr and calls "Awake".
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnApplicationPause(bool paused) override;

 private:
  // Opens an invocation context, pushes the flag if there is one, invokes
  // and closes, also when the script raises (the error goes on).
  void Call(const quillrun::ScriptMethod* method, std::string_view name);
  void Call(const quillrun::ScriptMethod* method, std::string_view name, bool flag);

  quillrun::AppDomain* m_domain = nullptr;
  const quillrun::ScriptMethod* HotTimeBehaviourAwake = nullptr;
  const quillrun::ScriptMethod* HotTimeBehaviourOnEnable = nullptr;
  const quillrun::ScriptMethod* HotTimeBehaviourUpdate = nullptr;
  const quillrun::ScriptMethod* HotTimeBehaviourLateUpdate = nullptr;
  const quillrun::ScriptMethod* HotTimeBehaviourFixedUpdate = nullptr;
  const quillrun::ScriptMethod* HotTimeBehaviourOnApplicationFocus = nullptr;
  const quillrun::ScriptMethod* HotTimeBehaviourOnApplicationPause = nullptr;
};
