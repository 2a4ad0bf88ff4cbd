#include "effects/effect_manager.h"

#include <stdexcept>

#include "core/time_mgr.h"

EffectManager& EffectManager::Instance() {
  if (instance == nullptr) instance = new EffectManager();
  return *instance;
}

EffectManager::EffectManager() {
  TimeMgr::Instance().AddEvent(TimeState::Share, [this](int, float ms) { EffectUpdate(ms); });
}

int EffectManager::PlayEffect(const std::string& name, const std::shared_ptr<engine::Transform>& parent,
                              const engine::Vector3& position, const engine::Quaternion& rotation,
                              const engine::Vector3& localScale, bool isLoop, PlayOverCB playOverCB) {
  EffectManager& mgr = Instance();
  auto path = mgr.GCPath.find(name);
  if (path == mgr.GCPath.end()) {
    std::string address = EffectHeadPath;
    address.replace(address.find("{0}"), 3, name);
    path = mgr.GCPath.emplace(name, std::move(address)).first;
  }
  int id;
  if (!mgr.ResetIDs.empty()) {
    id = mgr.ResetIDs.front();
    mgr.ResetIDs.pop_front();
  } else {
    id = ++mgr.maxID;
  }
  std::shared_ptr<Particle> effect;
  if (mgr.IdleParticles.empty()) {
    effect = std::make_shared<Particle>();
  } else {
    effect = std::move(mgr.IdleParticles.front());
    mgr.IdleParticles.pop_front();
  }
  effect->m_inPlay = true;
  effect->PlayEffect(id, path->second, parent, position, rotation, localScale, isLoop, std::move(playOverCB));
  mgr.m_ActiveEffects[id] = std::move(effect);
  return id;
}

void EffectManager::Stop(int id) {
  auto it = m_ActiveEffects.find(id);
  if (it == m_ActiveEffects.end()) throw std::out_of_range("Can't Find Effect by ID" + std::to_string(id));
  std::shared_ptr<Particle> effect = std::move(it->second);
  m_ActiveEffects.erase(it);
  effect->m_inPlay = false;
  ResetIDs.push_back(id);
  effect->StopSystems();
  effect->Reset();
  if (m_walking) m_stoppedInWalk.push_back(std::move(effect));
}

void EffectManager::StopEffect(int id) { Instance().Stop(id); }

void EffectManager::StopAllEffect() {
  if (instance == nullptr) return;
  std::vector<int> ids;
  ids.reserve(instance->m_ActiveEffects.size());
  for (const auto& [id, effect] : instance->m_ActiveEffects) ids.push_back(id);
  for (int id : ids) instance->Stop(id);
}

void EffectManager::ChangeTimeSacle(float timeScale) {
  EffectManager& mgr = Instance();
  mgr.TimeStop = true;
  for (const auto& [id, effect] : mgr.m_ActiveEffects) effect->SetSimulationSpeed(timeScale);
}

void EffectManager::EffectUpdate(float ms) {
  if (TimeStop || m_walking) return;
  m_walk.clear();
  for (const auto& [id, effect] : m_ActiveEffects) m_walk.push_back({id, effect.get()});
  m_walking = true;
  try {
    for (const Visit& v : m_walk) {
      // Stopped, or recycled and replayed under another id, by a callback
      // of this walk: not this effect any more.
      if (!v.Effect->m_inPlay || v.Effect->m_ID != v.Id) continue;
      if (v.Effect->m_ParticleState == ParticleState::Stop) {
        v.Effect->m_inPlay = false;
        v.Effect->Reset();
        StopIDs.push_back(v.Id);
        IdleParticles.push_back(m_ActiveEffects[v.Id]);
      } else {
        v.Effect->Update(ms);
      }
    }
  } catch (...) {
    m_walking = false;
    m_stoppedInWalk.clear();
    throw;
  }
  m_walking = false;
  m_stoppedInWalk.clear();
  for (int id : StopIDs) m_ActiveEffects.erase(id);
  StopIDs.clear();
}
