// TimeBehaviour: the persistent bridge that drives the script's global time
// behaviour. It calls the static methods of the script type
// "HotUpdateScripts.Frame.Time.HotTimeBehaviour" on the engine's creation,
// enable, frame, late-frame, physics-step, focus and pause events, and
// advances the timer manager before each frame's "Update". Main thread only.
#pragma once
#include <string_view>

#include "core/time_mgr.h"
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
  // Each method is prepared once, so a frame pays for the call itself and
  // nothing else; an empty one is a method the type lacks.
  quillrun::PreparedCall HotTimeBehaviourAwake;
  quillrun::PreparedCall HotTimeBehaviourOnEnable;
  quillrun::PreparedCall HotTimeBehaviourUpdate;
  quillrun::PreparedCall HotTimeBehaviourLateUpdate;
  quillrun::PreparedCall HotTimeBehaviourFixedUpdate;
  quillrun::PreparedCall HotTimeBehaviourOnApplicationFocus;
  quillrun::PreparedCall HotTimeBehaviourOnApplicationPause;
  // The timer manager's one instance, found once: it lives as long as the
  // process.
  TimeMgr& m_timeMgr = TimeMgr::Instance();
};
