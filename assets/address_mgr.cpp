/*
 * Keeps pools of instantiated scene objects, one pool per address, so that returned instances can
 * be handed out again. InstantiateAsync and Instantiate take the newest idle entry or make a new
 * one; ResetAddressGobj puts an entry back, and a periodic tick ages idle entries until they are
 * released. An entry's state (Loading, Active, Reset, Dispose) links these paths: the load
 * callback, the tick and the hand-out code each read it to decide what may still be done. The
 * m_idle flag must match membership in the pool's idle list.
 */
#include "assets/address_mgr.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/time_mgr.h"
#include "platform/content/asset_system.h"
#include "platform/engine/instantiate.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"

namespace AssetCenter {
namespace {

void LogFailure(const std::string& address, const char* what) {
  engine::Debug::LogError(address + " \r\n " + what);
}

// Callers here use this inside their try blocks, so a missing asset system ends up in the log
// instead of reaching the user of the pool.
content::AssetSystem& Assets() {
  content::AssetSystem* system = content::AssetSystem::Current();
  if (system == nullptr) throw std::logic_error("no asset system is set up");
  return *system;
}

}  // namespace

// ---- AddressGObj --------------------------------------------------------------

float AddressGObj::GetProgress() const {
  return m_LoadHandle.PercentComplete();
}

// Does nothing until an instance exists. An entry returned while still loading is therefore moved
// later, by the load callback.
void AddressGObj::MoveToResetPos() const {
  if (!engine::Alive(_sceneObject)) return;
  if (engine::Transform* t = _sceneObject->GetTransform()) t->SetPosition(m_ResetPos);
}

// ---- AddressGObjs -----------------------------------------------------------------

void AddressGObjs::Append(const AddressGObjRef& entry) {
  entry->m_idle = true;
  IdleObjs.push_back(entry);
}

// The list must not be empty; both callers check first. Taking from the back reuses the most
// recently returned entry, so older ones are left to age out.
AddressGObjRef AddressGObjs::TakeLast() {
  AddressGObjRef entry = std::move(IdleObjs.back());
  IdleObjs.pop_back();
  entry->m_idle = false;
  return entry;
}

// Compares by identity, not by address name. An entry that is handed out is not in the list and
// returns at once, which lets DisposeAddressGObj call this for any entry.
void AddressGObjs::Remove(const AddressGObj& entry) {
  if (!entry.m_idle) return;
  auto it = std::find_if(IdleObjs.begin(), IdleObjs.end(), [&](const AddressGObjRef& e) { return e.get() == &entry; });
  if (it == IdleObjs.end()) return;
  (*it)->m_idle = false;
  IdleObjs.erase(it);
}

// Walks from newest to oldest. With a step of 1 and a retain time of 3, an entry reaches 3 on its
// third tick and is marked Dispose, then is released on the fourth if the walk gets to it.
void AddressGObjs::Age(float step, float retainTime) {
  for (size_t i = IdleObjs.size(); i-- > 0;) {
    AddressGObj& entry = *IdleObjs[i];
    // Ageing stops at the first permanent entry: everything older than it
    // is kept for as long as it stays idle and newer.
    if (entry.Permanent) return;
    if (entry.m_AssetState == AssetState::Dispose) {
      // The local reference keeps the entry alive after the erase, which may drop the pool's last
      // one. With m_idle cleared, the Remove inside DisposeAddressGObj has nothing left to do.
      AddressGObjRef gone = std::move(IdleObjs[i]);
      IdleObjs.erase(IdleObjs.begin() + static_cast<std::ptrdiff_t>(i));
      gone->m_idle = false;
      AddressMgr::DisposeAddressGObj(gone);
      return;  // at most one release per pool and tick
    }
    if (entry.m_AssetState == AssetState::Reset) {
      entry.timer += step;
      if (entry.timer >= retainTime) entry.m_AssetState = AssetState::Dispose;  // released by a later tick
    }
  }
}

// ---- AddressMgr -----------------------------------------------------------------------

AddressMgr& AddressMgr::instance() {
  // Made once and kept for the process, like every manager.
  static AddressMgr* manager = new AddressMgr();
  return *manager;
}

// The registered callback holds a raw this, which relies on the manager never being destroyed.
AddressMgr::AddressMgr() {
  TimeMgr::AddInterEvent([this](int t1, float t2) { UpdateState(t1, t2); }, AssetTime::updateTime, -1);
}

AddressGObjs& AddressMgr::Pool(const std::string& addressName) {
  auto it = m_AllAddress.find(std::string_view(addressName));
  if (it != m_AllAddress.end()) return *it->second;
  // The pool sits behind its own unique_ptr, so its address stays the same as m_order grows. The
  // map and each entry's m_pool hold that raw pointer.
  AddressGObjs* pool = m_order.emplace_back(std::make_unique<AddressGObjs>()).get();
  m_AllAddress.emplace(addressName, pool);
  return *pool;
}

AddressGObjs* AddressMgr::PoolOf(const AddressGObj& entry) {
  if (entry.m_pool != nullptr) return entry.m_pool;
  auto it = m_AllAddress.find(std::string_view(entry.m_AddressName));
  return it != m_AllAddress.end() ? it->second : nullptr;
}

// Unlike Pool, a lookup here never creates a pool for an unknown address.
const AddressGObjs* AddressMgr::Find(std::string_view addressName) const {
  auto it = m_AllAddress.find(addressName);
  return it != m_AllAddress.end() ? it->second : nullptr;
}

// Hands out an entry whose instance is ready, or stores the callback for the load to run when it
// finishes. If an entry is returned while loading and then taken again, only the newer callback is
// kept and told.
void AddressMgr::Reactivate(AddressGObj& entry, bool permanent, AddressInstSuccess<SceneObjectRef> loadSuccess) {
  entry.Permanent = permanent;
  entry.m_AddressInstSuccess = std::move(loadSuccess);
  if (entry.GetProgress() == 1.0f && engine::Alive(entry._sceneObject)) {
    // Loading until the caller has been told, then handed out, unless the
    // callback itself gave the entry back or released it: an entry marked
    // Active while idle would never age.
    entry.m_AssetState = AssetState::Loading;
    entry.m_AddressInstSuccess(entry._sceneObject);
    if (entry.m_AssetState == AssetState::Loading) entry.m_AssetState = AssetState::Active;
  } else {
    entry.m_AssetState = AssetState::Loading;
  }
}

AddressGObjRef AddressMgr::InstantiateAsync(const std::string& addressName,
                                            AddressInstSuccess<SceneObjectRef> loadSuccess, bool permanent) {
  // Refused here rather than failing later inside the frame loop, where
  // the caller could not see it.
  if (!loadSuccess) throw std::invalid_argument("InstantiateAsync: loadSuccess must not be empty");
  AddressMgr& mgr = instance();
  AddressGObjs& pool = mgr.Pool(addressName);
  if (!pool.IdleObjs.empty()) {
    // Taken even when its load is still running; Reactivate then leaves it in Loading.
    AddressGObjRef entry = pool.TakeLast();
    Reactivate(*entry, permanent, std::move(loadSuccess));
    return entry;
  }
  auto entry = std::make_shared<AddressGObj>(addressName);
  entry->m_pool = &pool;
  entry->m_AssetState = AssetState::Loading;
  entry->Permanent = permanent;
  entry->m_AddressInstSuccess = std::move(loadSuccess);
  try {
    entry->m_LoadHandle = Assets().InstantiateAsync(addressName, nullptr, false, true);
    // The weak reference keeps a pending load from holding an entry that everyone else has
    // dropped.
    entry->m_LoadHandle.Completed([weak = std::weak_ptr<AddressGObj>(entry)](
                                      const content::AsyncOperationHandle<SceneObjectRef>& handle) {
      AddressGObjRef self = weak.lock();
      if (!self) return;  // nobody holds the entry any more
      try {
        // Returned before the load finished: the instance is kept and parked, and the caller is
        // not told. An entry in Dispose matches neither branch, so its result is ignored.
        if (self->m_AssetState == AssetState::Reset) {
          self->_sceneObject = handle.Result();
          self->MoveToResetPos();
        } else if (self->m_AssetState == AssetState::Loading) {
          self->_sceneObject = handle.Result();
          // Reactivate takes the callback by value, so it leaves the entry's field before being
          // stored there again.
          Reactivate(*self, self->Permanent, std::move(self->m_AddressInstSuccess));
        }
        self->m_AddressInstSuccess = nullptr;
      } catch (const std::exception& e) {
        LogFailure(self->m_AddressName, e.what());
      }
    });
  } catch (const std::exception& e) {
    LogFailure(addressName, e.what());
  }
  return entry;
}

// Blocks until a new instance is made. Failures are logged, not thrown, and the entry still comes
// back without a scene object, so callers must check for one.
AddressGObjRef AddressMgr::Instantiate(const std::string& addressName, bool permanent) {
  AddressMgr& mgr = instance();
  AddressGObjs& pool = mgr.Pool(addressName);
  // The newest idle entry is handed out only once its making has finished:
  // this call promises a ready instance. One still being made stays idle
  // for the next InstantiateAsync, and a new entry is made instead.
  if (!pool.IdleObjs.empty() && pool.IdleObjs.back()->GetProgress() == 1.0f) {
    AddressGObjRef entry = pool.TakeLast();
    entry->Permanent = permanent;
    entry->m_AssetState = AssetState::Active;
    return entry;
  }
  auto entry = std::make_shared<AddressGObj>(addressName);
  entry->m_pool = &pool;
  entry->m_AssetState = AssetState::Active;
  entry->Permanent = permanent;
  try {
    content::AsyncOperationHandle<SceneObjectRef> made = Assets().InstantiateAsync(addressName, nullptr, false, true);
    if (!made.WaitForCompletion() || made.Status() != content::AsyncOperationStatus::Succeeded) {
      // A failed entry has no instance and no progress, as before the call.
      const std::string text = made.IsDone() ? made.OperationException()
                                             : "the instance could not be made inside this call";
      // The error text has been copied out by now, since it is read through this handle.
      made.Release();
      throw std::runtime_error(text);
    }
    entry->_sceneObject = made.Result();
    // The entry keeps the handle because GetProgress and Release work through it.
    entry->m_LoadHandle = std::move(made);
    entry->MoveToResetPos();
  } catch (const std::exception& e) {
    LogFailure(addressName, e.what());
  }
  return entry;
}

void AddressMgr::ResetAddressGobj(const AddressGObjRef& entry) {
  if (!entry) throw std::invalid_argument("the entry is nil");
  AddressGObjs* pool = instance().PoolOf(*entry);
  if (pool == nullptr) return;
  // A second return would list the entry twice, and two callers could then be given the same
  // instance.
  if (entry->m_idle) {
    engine::Debug::LogError(" BUG _____ 回收了已经存在的资源");
    return;
  }
  // Idle time counts from the latest return, so earlier stays in the pool do not shorten this one.
  entry->timer = 0.0f;
  entry->m_AssetState = AssetState::Reset;
  entry->MoveToResetPos();
  pool->Append(entry);
}

void AddressMgr::Release(AddressGObj& entry) {
  // Set before the handle is released, so a load callback that still arrives, or a Reactivate in
  // progress, sees that the entry is gone and does not make it Active.
  entry.m_AssetState = AssetState::Dispose;
  if (entry.m_LoadHandle.IsValid()) entry.m_LoadHandle.Release();
}

// Accepts both idle and handed-out entries; an idle one leaves its pool first so that it cannot be
// handed out again.
void AddressMgr::DisposeAddressGObj(const AddressGObjRef& entry) {
  if (!entry) throw std::invalid_argument("the entry is nil");
  AddressGObjs* pool = instance().PoolOf(*entry);
  if (pool == nullptr) return;
  pool->Remove(*entry);
  Release(*entry);
}

// Releases every idle entry, permanent ones included, while handed-out entries keep their
// instances. The pools themselves stay, because entries still point to them through m_pool.
void AddressMgr::ClearAssets() {
  for (const auto& pool : m_order) {
    for (size_t i = pool->IdleObjs.size(); i-- > 0;) {
      pool->IdleObjs[i]->m_idle = false;
      Release(*pool->IdleObjs[i]);
    }
    pool->IdleObjs.clear();
  }
}

void AddressMgr::UpdateState(int, float) {
  // Uses the registered interval as the step and ignores the arguments, so timers count ticks of
  // fixed length, not measured time.
  const float step = static_cast<float>(AssetTime::updateTime);
  const float retain = AssetTime::RetainTime();
  for (const auto& pool : m_order) pool->Age(step, retain);
}

}  // namespace AssetCenter
