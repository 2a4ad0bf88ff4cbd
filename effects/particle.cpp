/*
 * Takes one effect from request to end. PlayEffect stores the placement and asks for the model,
 * InstantiateSuccess derives looping and life time from its particle systems and starts them, and
 * Update counts ticks up to that time. The state guards each step, so a late model is not played
 * after a stop.
 */
#include "effects/particle.h"

#include <algorithm>

#include "platform/engine/scene_object.h"

void Particle::PlayEffect(int id, const std::string& address, const std::shared_ptr<engine::Transform>& parent,
                          const engine::Vector3& position, const engine::Quaternion& rotation,
                          const engine::Vector3& localScale, bool isLoop, PlayOverCB playOverCB) {
  m_ID = id;
  this->position(position);
  this->rotation(rotation);
  // Without worldSpace the local values survive the move from the pool's root to `parent`.
  SetParent(parent, false);
  this->localScale(localScale);
  m_PlayOverCB = std::move(playOverCB);
  mLoop = isLoop;
  m_ParticleState = ParticleState::Loading;
  InstantiateModel(address, false);
}

void Particle::InstantiateSuccess(const AssetCenter::SceneObjectRef& newModel) {
  EntityBase::InstantiateSuccess(newModel);
  // Stopped while loading: the model goes straight back to the pool.
  if (m_ParticleState == ParticleState::Stop) {
    AssetCenter::AddressMgr::ResetAddressGobj(m_AddressGObj);
    return;
  }
  if (m_ParticleState != ParticleState::Loading || !ModelReady()) return;
  mParticleSystemList = model->GetComponentsInChildren<engine::ParticleSystem>(false);
  float longest = 0.0f;
  for (const auto& system : mParticleSystemList) {
    // One looping system makes the whole effect loop, and Update then never ends it.
    mLoop = mLoop || system->Main.Loop;
    // Systems run side by side, so the longest counts: 0.5 s delay plus 1.5 s lifetime gives 2000
    // ms.
    longest = std::max(longest, system->Main.StartDelayMultiplier + system->Main.StartLifetimeMultiplier);
  }
  mLifeTime = longest * 1000.0f;
  m_ParticleState = ParticleState::Playing;
  timer = 0.0f;
  for (const auto& system : mParticleSystemList) system->Clear(false);
  for (const auto& system : mParticleSystemList) system->Play(false);
}

void Particle::Update(float milliseconds) {
  if (mLoop || m_ParticleState != ParticleState::Playing) return;
  timer += milliseconds;
  if (timer < mLifeTime) return;
  // Set before the callback, which therefore already sees Stop.
  m_ParticleState = ParticleState::Stop;
  timer = 0.0f;
  if (m_PlayOverCB) m_PlayOverCB(m_ID);
}

void Particle::StopSystems() {
  // Without a model of its own the list still names the previous model's
  // systems, which may by now play for another effect: leave them alone.
  if (!ModelReady()) mParticleSystemList.clear();
  for (const auto& system : mParticleSystemList) {
    system->Stop(false);
    system->Clear(false);
  }
  m_ParticleState = ParticleState::Stop;
}

void Particle::SetSimulationSpeed(float speed) {
  for (const auto& system : mParticleSystemList) system->Main.SimulationSpeed = speed;
}
