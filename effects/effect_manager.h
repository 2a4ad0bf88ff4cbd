// EffectManager: plays effects by name with integer ids, counts their life
// times on the timer manager's smoothed feed, tells callers when an effect
// is over and recycles ids and effect objects. Main thread only.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "effects/particle.h"

class EffectManager {
 public:
  /// Returns the effect's id; `playOverCB` (may be empty) gets it when a
  /// non-looping effect is over.
  static int PlayEffect(const std::string& name, const std::shared_ptr<engine::Transform>& parent,
                        const engine::Vector3& position, const engine::Quaternion& rotation,
                        const engine::Vector3& localScale, bool isLoop, PlayOverCB playOverCB);
  /// Stops one effect now, without its callback; its id is free again.
  /// Throws std::out_of_range for an id not in play.
  static void StopEffect(int id);
  static void StopAllEffect();
  /// Sets the playback speed of the effects in play and, for good, stops
  /// the per-tick ageing and recycling.
  static void ChangeTimeSacle(float timeScale);

  /// The one manager, made on first use (registers the Share feed).
  static EffectManager& Instance();
  /// Null before first use.
  static EffectManager* Existing() { return instance; }

  /// The Share feed's step.
  void EffectUpdate(float ms);

  static inline const std::string EffectHeadPath = "Assets/HotUpdateResources/Prefabs/Effects/{0}.prefab";

  /// Ids free for reuse, oldest first.
  std::deque<int> ResetIDs;
  /// Effects in play, by id: loading, playing, or over and not recycled.
  std::map<int, std::shared_ptr<Particle>> m_ActiveEffects;
  /// Ids recycled in the current tick.
  std::vector<int> StopIDs;
  int maxID = 0;
  /// Effect objects free for reuse, oldest first.
  std::deque<std::shared_ptr<Particle>> IdleParticles;
  /// Effect name → address.
  std::unordered_map<std::string, std::string> GCPath;
  bool TimeStop = false;

 private:
  EffectManager();
  void Stop(int id);

  static inline EffectManager* instance = nullptr;
  // The walk goes over a copy of the table taken when it starts, so that a
  // callback may play or stop effects: an effect played meanwhile waits for
  // the next tick, one stopped meanwhile is passed over, none is visited
  // twice. Stopped effects are kept alive until the walk ends.
  struct Visit {
    int Id;
    Particle* Effect;
  };
  std::vector<Visit> m_walk;
  std::vector<std::shared_ptr<Particle>> m_stoppedInWalk;
  bool m_walking = false;
};
