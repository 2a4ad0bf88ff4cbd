/*
 * Hands out ids for played effects, keeps them in a table sorted by id and ages them from the
 * timer feed. PlayEffect takes a free id and a free effect object and inserts the pair; Stop
 * removes an entry at once. EffectUpdate walks the table in place, recycles effects that have
 * ended and updates the others, while EndWalk drops the recycled entries afterwards. Callbacks may
 * change the table during a walk, so m_tableVersion must rise with each change to it.
 */
#include "effects/effect_manager.h"

#include <algorithm>
#include <stdexcept>

#include "core/time_mgr.h"

// ---- ActiveEffectTable ----------------------------------------------------------------

bool ActiveEffectTable::InPlay(const Entry& e) { return e.second->m_inPlay && e.second->m_ID == e.first; }

std::vector<ActiveEffectTable::Entry>::iterator ActiveEffectTable::LowerBound(int id) {
  return std::lower_bound(m_entries.begin(), m_entries.end(), id,
                          [](const Entry& e, int key) { return e.first < key; });
}

ActiveEffectTable::const_iterator ActiveEffectTable::find(int id) const {
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                             [](const Entry& e, int key) { return e.first < key; });
  return it != m_entries.end() && it->first == id && InPlay(*it) ? it : m_entries.end();
}

// The reference points into the table, so playing or stopping an effect can invalidate it; copy
// the pointer to hold the effect longer.
const std::shared_ptr<Particle>& ActiveEffectTable::at(int id) const {
  auto it = find(id);
  if (it == end()) throw std::out_of_range("no effect in play with id " + std::to_string(id));
  return it->second;
}

// ---- EffectManager ---------------------------------------------------------------------

EffectManager& EffectManager::Instance() {
  if (instance == nullptr) instance = new EffectManager();
  return *instance;
}

EffectManager::EffectManager() {
  // The lambda holds a bare this, so the manager must outlive its registration.
  TimeMgr::Instance().AddEvent(TimeState::Share, [this](int, float ms) { EffectUpdate(ms); });
}

int EffectManager::PlayEffect(const std::string& name, const std::shared_ptr<engine::Transform>& parent,
                              const engine::Vector3& position, const engine::Quaternion& rotation,
                              const engine::Vector3& localScale, bool isLoop, PlayOverCB playOverCB) {
  EffectManager& mgr = Instance();
  auto path = mgr.GCPath.find(name);
  if (path == mgr.GCPath.end()) {
    std::string address = EffectHeadPath;
    // The address pattern must contain {0}; without it find returns npos and replace throws. The
    // finished address is cached per name.
    address.replace(address.find("{0}"), 3, name);
    path = mgr.GCPath.emplace(name, std::move(address)).first;
  }
  int id;
  if (!mgr.ResetIDs.empty()) {
    id = mgr.ResetIDs.front();
    mgr.ResetIDs.pop_front();
  } else {
    // Incremented first, so fresh ids start at 1.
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
  // Outside a walk the mark is 0, which matches no walk, since m_walks is raised before a walk
  // visits anything.
  effect->m_playedInWalk = mgr.m_walking ? mgr.m_walks : 0;
  effect->PlayEffect(id, path->second, parent, position, rotation, localScale, isLoop, std::move(playOverCB));
  mgr.Insert(id, std::move(effect));
  return id;
}

void EffectManager::Insert(int id, std::shared_ptr<Particle> effect) {
  auto& entries = m_ActiveEffects.m_entries;
  auto it = m_ActiveEffects.LowerBound(id);
  // An id is taken anew only once its old entry is out of play; the entry
  // itself may still wait for the end of the walk that recycled it.
  if (it != entries.end() && it->first == id) {
    it->second = std::move(effect);
  } else {
    entries.emplace(it, id, std::move(effect));
  }
  ++m_tableVersion;
}

void EffectManager::Stop(int id) {
  auto& entries = m_ActiveEffects.m_entries;
  auto it = m_ActiveEffects.LowerBound(id);
  if (it == entries.end() || it->first != id || !ActiveEffectTable::InPlay(*it))
    throw std::out_of_range("Can't Find Effect by ID" + std::to_string(id));
  // Moving the pointer out keeps the effect alive past the erase, so it can still be shut down
  // below.
  std::shared_ptr<Particle> effect = std::move(it->second);
  entries.erase(it);
  ++m_tableVersion;
  effect->m_inPlay = false;
  // A stopped effect gives back its id but not its object; one recycled by EffectUpdate gives back
  // its object but not its id.
  ResetIDs.push_back(id);
  effect->StopSystems();
  effect->Reset();
  if (m_walking) m_stoppedInWalk.push_back(std::move(effect));
}

void EffectManager::StopEffect(int id) { Instance().Stop(id); }

void EffectManager::StopAllEffect() {
  if (instance == nullptr) return;
  // Ids are collected first because Stop erases from the table, which would invalidate the
  // iterators of a direct loop.
  std::vector<int> ids;
  ids.reserve(instance->m_ActiveEffects.size());
  for (const auto& entry : instance->m_ActiveEffects)
    if (ActiveEffectTable::InPlay(entry)) ids.push_back(entry.first);
  for (int id : ids) instance->Stop(id);
}

void EffectManager::ChangeTimeSacle(float timeScale) {
  EffectManager& mgr = Instance();
  // Set whatever the scale, even 1. Effects that have ended but are not yet recycled then stay in
  // the table until they are stopped.
  mgr.TimeStop = true;
  for (const auto& entry : mgr.m_ActiveEffects)
    if (ActiveEffectTable::InPlay(entry)) entry.second->SetSimulationSpeed(timeScale);
}

void EffectManager::EffectUpdate(float ms) {
  // The m_walking test also turns away a nested call made from a callback.
  if (TimeStop || m_walking) return;
  m_walking = true;
  ++m_walks;
  // The destructor ends the walk even when a callback throws; otherwise m_walking would stay set
  // and block later ticks.
  struct Finish {
    EffectManager* Mgr;
    ~Finish() { Mgr->EndWalk(); }
  } finish{this};
  auto& entries = m_ActiveEffects.m_entries;
  for (size_t i = 0; i < entries.size();) {
    const int id = entries[i].first;
    Particle* effect = entries[i].second.get();
    // The id is compared too, because a recycled object may already be playing again: if the
    // object of id 3 now runs as id 5, entry 3 must still be passed over.
    if (!effect->m_inPlay || effect->m_ID != id || effect->m_playedInWalk == m_walks) {
      ++i;
      continue;
    }
    if (effect->m_ParticleState == ParticleState::Stop) {
      effect->m_inPlay = false;
      StopIDs.push_back(id);
      const uint64_t version = m_tableVersion;
      effect->Reset();
      IdleParticles.push_back(entries[i].second);
      i = version == m_tableVersion ? i + 1 : static_cast<size_t>(m_ActiveEffects.LowerBound(id + 1) - entries.begin());
      continue;
    }
    // Say id 2 at index 1 stops 1 and 2 and plays a new 1. The table goes from 1, 2, 3, 4 to 1, 3,
    // 4, and searching for id 3 resumes at index 1, where i + 1 would have skipped it.
    const uint64_t version = m_tableVersion;
    effect->Update(ms);
    // The over-callback played or stopped effects: the table moved.
    i = version == m_tableVersion ? i + 1 : static_cast<size_t>(m_ActiveEffects.LowerBound(id + 1) - entries.begin());
  }
}

void EffectManager::EndWalk() {
  m_walking = false;
  m_stoppedInWalk.clear();
  if (StopIDs.empty()) return;
  // StopIDs is in walk order, ascending like the table: one merging pass.
  auto& entries = m_ActiveEffects.m_entries;
  size_t next = 0;
  auto kept = entries.begin();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    while (next < StopIDs.size() && StopIDs[next] < it->first) ++next;
    // An entry goes only if its id was recycled and it is still out of play. With StopIDs 3, 5 and
    // entries 2, 3, 4, 5, entries 2 and 4 are moved to the front and the rest is erased.
    const bool recycled = next < StopIDs.size() && StopIDs[next] == it->first && !ActiveEffectTable::InPlay(*it);
    if (!recycled) {
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
  }
  entries.erase(kept, entries.end());
  ++m_tableVersion;
  StopIDs.clear();
}
