// EffectManager: plays effects by name with integer ids, counts their life
// times on the timer manager's smoothed feed, tells callers when an effect
// is over and recycles ids and effect objects. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "effects/particle.h"

/// The effects in play, ordered by id in one flat array: the per-tick walk
/// reads it front to back. Read-only outside the manager. Inside a walk,
/// the entries of effects it recycled stay until it ends; find, count and
/// at no longer see them.
class ActiveEffectTable {
 public:
  using Entry = std::pair<int, std::shared_ptr<Particle>>;
  using const_iterator = std::vector<Entry>::const_iterator;

  const_iterator begin() const { return m_entries.begin(); }
  const_iterator end() const { return m_entries.end(); }
  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  /// end() for an id not in play.
  const_iterator find(int id) const;
  size_t count(int id) const { return find(id) != end() ? 1 : 0; }
  /// Throws std::out_of_range for an id not in play.
  const std::shared_ptr<Particle>& at(int id) const;

 private:
  friend class EffectManager;
  // An entry stays in the table until the walk that recycled its effect
  // ends; from the recycling on it is out of play. Its effect object may
  // even be in play again under a newer id.
  static bool InPlay(const Entry& e);
  std::vector<Entry>::iterator LowerBound(int id);
  std::vector<Entry> m_entries;
};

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
  ActiveEffectTable m_ActiveEffects;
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
  void Insert(int id, std::shared_ptr<Particle> effect);
  void EndWalk();

  static inline EffectManager* instance = nullptr;
  // A callback of the walk may play or stop effects. The walk reads the
  // table in place and goes on after the id it visited last whenever the
  // table changed under it: an effect played meanwhile is marked with the
  // walk's number and waits for the next tick, one stopped meanwhile has
  // left the table, none is visited twice. Stopped effects are kept alive
  // until the walk ends, since one may be the effect whose callback runs.
  std::vector<std::shared_ptr<Particle>> m_stoppedInWalk;
  uint64_t m_walks = 0;
  uint64_t m_tableVersion = 0;
  bool m_walking = false;
};
