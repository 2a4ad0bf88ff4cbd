// Reference-counted loaded assets: each path is loaded once through the
// asset system and kept for as long as one of the engine objects that asked
// for it (its owners) exists. A sweep on an interval timer releases the
// paths whose owners are all gone; nobody releases by hand. Main thread only.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "platform/content/asset_system.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"

namespace AssetCenter {

/// Receives a loaded asset (empty when the load failed).
template <class T>
using ReferenceCompleted = std::function<void(std::shared_ptr<T>)>;
using OwnerRef = std::shared_ptr<engine::Object>;

/// The record of one loaded path.
class Reference {
 public:
  virtual ~Reference() = default;
  /// Whether the asset may be released.
  virtual bool CanClear() { return false; }
  /// Releases the asset.
  virtual void Dispose() {}
  /// Records an owner and a completion callback. `completed` holds a
  /// ReferenceCompleted<T> (or nothing); one of another asset type than the
  /// record's is dropped, while the owner is still recorded.
  virtual void Assignment(const OwnerRef& owner, std::any completed) { (void)owner, (void)completed; }

  template <class T>
  void Assignment(const OwnerRef& owner, ReferenceCompleted<T> completed) {
    Assignment(owner, completed ? std::any(std::move(completed)) : std::any());
  }
};

template <class T>
class ReferenceGather final : public Reference {
 public:
  /// Starts loading `path` as a T.
  static std::shared_ptr<ReferenceGather> Load(const std::string& path);

  bool CanClear() override;
  void Dispose() override;
  void Assignment(const OwnerRef& owner, std::any completed) override;

  /// The owners, each once; gone ones leave the list as sweeps reach them.
  std::vector<std::weak_ptr<engine::Object>> Used;
  /// The callbacks waiting for the load, in the order they were added.
  std::vector<ReferenceCompleted<T>> m_Completed;
  content::AsyncOperationHandle<std::shared_ptr<T>> m_LoadHandle;

 private:
  void CallCompleted();
};

class AddressReferenceMgr : public Singleton<AddressReferenceMgr> {
 public:
  /// Registers the sweep with TimeMgr at AssetTime::updateTime.
  AddressReferenceMgr();

  /// Makes sure `path` is loaded as a T (the first request for a path fixes
  /// its type), records `owner` as a user and calls `completed` with the
  /// asset once loaded: at once when it already is.
  template <class T>
  static void SetReference(const OwnerRef& owner, const std::string& path, ReferenceCompleted<T> completed);

  /// The timer's step: releases the records that may be cleared.
  void UpdateDispose(int, float);

  std::map<std::string, std::shared_ptr<Reference>> References;
  /// Paths released in the current sweep; empty between sweeps.
  std::vector<std::string> RemoveList;
};

// ---- templates ------------------------------------------------------------------------

template <class T>
std::shared_ptr<ReferenceGather<T>> ReferenceGather<T>::Load(const std::string& path) {
  auto record = std::make_shared<ReferenceGather<T>>();
  content::AssetSystem* system = content::AssetSystem::Current();
  if (system == nullptr) throw std::logic_error("no asset system is set up");
  record->m_LoadHandle = system->template LoadAssetAsync<T>(path);
  record->m_LoadHandle.Completed([weak = std::weak_ptr<ReferenceGather<T>>(record)](const auto&) {
    if (auto self = weak.lock()) self->CallCompleted();
  });
  return record;
}

template <class T>
void ReferenceGather<T>::CallCompleted() {
  // A callback may ask for more: it then waits for its own turn.
  std::vector<ReferenceCompleted<T>> waiting = std::move(m_Completed);
  m_Completed.clear();
  const std::shared_ptr<T> asset = m_LoadHandle.Result();
  for (const auto& callback : waiting) callback(asset);
}

template <class T>
void ReferenceGather<T>::Assignment(const OwnerRef& owner, std::any completed) {
  bool known = false;
  for (const auto& used : Used) known = known || (!used.owner_before(owner) && !owner.owner_before(used));
  if (!known) Used.push_back(owner);
  if (auto* callback = std::any_cast<ReferenceCompleted<T>>(&completed)) m_Completed.push_back(std::move(*callback));
  if (m_LoadHandle.IsDone()) CallCompleted();
}

template <class T>
bool ReferenceGather<T>::CanClear() {
  if (!m_LoadHandle.IsDone()) return false;
  // From the newest owner back: a live one keeps the record, and the gone
  // ones below it stay listed until a later sweep reaches them.
  while (!Used.empty()) {
    if (engine::Alive(Used.back())) return false;
    Used.pop_back();
  }
  return true;
}

template <class T>
void ReferenceGather<T>::Dispose() {
  if (m_LoadHandle.IsValid()) m_LoadHandle.Release();
  Used.clear();
}

template <class T>
void AddressReferenceMgr::SetReference(const OwnerRef& owner, const std::string& path, ReferenceCompleted<T> completed) {
  if (!owner) throw std::invalid_argument("SetReference: the owner is nil");
  AddressReferenceMgr& mgr = Instance();
  auto it = mgr.References.find(path);
  if (it == mgr.References.end()) it = mgr.References.emplace(path, ReferenceGather<T>::Load(path)).first;
  // Held here: a callback may make the sweep drop the record meanwhile.
  const std::shared_ptr<Reference> record = it->second;
  record->Assignment<T>(owner, std::move(completed));
}

}  // namespace AssetCenter
