// Particle: one visual effect, an entity whose model carries particle
// systems. It works out from them whether it loops and how long one play
// lasts, and counts its life time on the effect manager's ticks. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "entities/entity_base.h"
#include "platform/engine/particle_system.h"

enum class ParticleState : int32_t {
  None = 0,
  /// Model requested.
  Loading = 1,
  /// Model present and playing.
  Playing = 2,
  /// Over or stopped; waiting to be recycled.
  Stop = 3,
};

/// Told the effect's id when it is over.
using PlayOverCB = std::function<void(int32_t)>;

class Particle final : public EntityBase {
 public:
  using EntityBase::SetParent;

  /// Caches the placement (local to `parent` once the model arrives) and
  /// requests the model from the pool.
  void PlayEffect(int id, const std::string& address, const std::shared_ptr<engine::Transform>& parent,
                  const engine::Vector3& position, const engine::Quaternion& rotation,
                  const engine::Vector3& localScale, bool isLoop, PlayOverCB playOverCB);
  void InstantiateSuccess(const AssetCenter::SceneObjectRef& newModel) override;
  /// Counts `milliseconds` of play; at the life time the effect stops and
  /// tells its callback.
  void Update(float milliseconds) override;

  /// Stops and clears every system of the model, without the callback.
  void StopSystems();
  void SetSimulationSpeed(float speed);

  ParticleState State() const { return m_ParticleState; }
  int ID() const { return m_ID; }
  float LifeTime() const { return mLifeTime; }
  bool Loop() const { return mLoop; }
  float timer = 0.0f;

 private:
  friend class EffectManager;
  friend class ActiveEffectTable;
  ParticleState m_ParticleState = ParticleState::None;
  /// Refilled when a model arrives; until then it names the previous
  /// model's systems.
  std::vector<std::shared_ptr<engine::ParticleSystem>> mParticleSystemList;
  int m_ID = 0;
  float mLifeTime = 0.0f;
  bool mLoop = false;
  PlayOverCB m_PlayOverCB;
  // In the manager's table; cleared when stopped or recycled.
  bool m_inPlay = false;
  // The number of the manager's walk during which the effect was played
  // (0 outside walks): that walk passes it over.
  uint64_t m_playedInWalk = 0;
};
