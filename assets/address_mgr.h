// The asset instance pool: scene objects made from templates under string
// addresses, kept per address after callers give them back and handed out
// again last-in first-out. An idle instance is moved far out of view rather
// than hidden, and released once nobody asked for its address within the
// retain time (AssetTime) of scaled game time. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/asset_time.h"
#include "platform/content/operation.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/vector3.h"

namespace AssetCenter {

enum class AssetState : int32_t {
  None = 0,
  /// Being made, or made while its caller has not yet been told.
  Loading = 1,
  /// Handed out.
  Active = 2,
  /// Given back: idle in its pool and ageing.
  Reset = 3,
  /// Released, or due for release.
  Dispose = 4,
};

/// Receives a finished instance.
template <class T>
using AddressInstSuccess = std::function<void(T)>;
using SceneObjectRef = std::shared_ptr<engine::SceneObject>;

class AddressGObjs;
class AddressMgr;

/// One instance made from one address. Shared between the pool and whoever
/// holds it; the instance itself belongs to the asset system and goes when
/// m_LoadHandle is released.
class AddressGObj {
 public:
  explicit AddressGObj(std::string addressName) : m_AddressName(std::move(addressName)) {}
  AddressGObj(const AddressGObj&) = delete;
  AddressGObj& operator=(const AddressGObj&) = delete;

  const std::string& AddressName() const { return m_AddressName; }
  AssetState State() const { return m_AssetState; }
  const SceneObjectRef& sceneObject() const { return _sceneObject; }
  /// The instantiate operation's percent complete, 0 to 1 (0 before it
  /// started, 1 once it finished or was released).
  float GetProgress() const;

  /// Where an idle instance is put.
  engine::Vector3 m_ResetPos{-5000.0f, -5000.0f, 0.0f};
  /// Idle milliseconds counted so far.
  float timer = 0.0f;
  /// Never released by ageing; an idle permanent entry also shields every
  /// entry given back before it.
  bool Permanent = false;
  AddressInstSuccess<SceneObjectRef> m_AddressInstSuccess;
  content::AsyncOperationHandle<SceneObjectRef> m_LoadHandle;

 private:
  friend class AddressMgr;
  friend class AddressGObjs;
  void MoveToResetPos() const;

  std::string m_AddressName;
  AssetState m_AssetState = AssetState::None;
  SceneObjectRef _sceneObject;
  // The pool this entry was made for; pools live as long as the manager.
  AddressGObjs* m_pool = nullptr;
  // Whether the entry is in its pool's IdleObjs: the double give-back check
  // in constant time.
  bool m_idle = false;
};

using AddressGObjRef = std::shared_ptr<AddressGObj>;

/// The pool of one address.
class AddressGObjs {
 public:
  /// Idle entries in the order they were given back, the newest last.
  std::vector<AddressGObjRef> IdleObjs;

 private:
  friend class AddressMgr;
  void Append(const AddressGObjRef& entry);
  AddressGObjRef TakeLast();
  void Remove(const AddressGObj& entry);
  // One ageing step; releases at most one entry.
  void Age(float step, float retainTime);
};

class AddressMgr {
 public:
  /// The one manager, made on first use; making it registers the ageing
  /// timer with TimeMgr at AssetTime::updateTime.
  static AddressMgr& instance();

  /// Returns an entry at once; `loadSuccess` gets the instance when it is
  /// ready, before this returns when a finished idle instance is reused.
  /// `loadSuccess` must not be empty.
  static AddressGObjRef InstantiateAsync(const std::string& addressName,
                                         AddressInstSuccess<SceneObjectRef> loadSuccess, bool permanent);
  /// Returns an entry whose instance is ready (the call waits for the asset
  /// system), placed at the entry's reset position when newly made.
  static AddressGObjRef Instantiate(const std::string& addressName, bool permanent);
  /// Gives an entry back to its pool; its instance stays in the scene,
  /// moved to m_ResetPos.
  static void ResetAddressGobj(const AddressGObjRef& entry);
  /// Releases an entry now, destroying its instance.
  static void DisposeAddressGObj(const AddressGObjRef& entry);

  /// Releases every idle entry of every pool.
  void ClearAssets();
  /// The timer's step: ages each pool's idle entries, newest first.
  void UpdateState(int, float);

  /// The pool of an address, or null when it was never requested.
  const AddressGObjs* Find(std::string_view addressName) const;

 private:
  AddressMgr();
  AddressGObjs& Pool(const std::string& addressName);
  AddressGObjs* PoolOf(const AddressGObj& entry);
  static void Reactivate(AddressGObj& entry, bool permanent, AddressInstSuccess<SceneObjectRef> loadSuccess);
  static void Release(AddressGObj& entry);

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // m_AllAddress: the address's pool, found by text; m_order keeps the
  // pools in the order their addresses were first requested, which is the
  // ageing order. Pools are never removed.
  std::unordered_map<std::string, AddressGObjs*, Hash, std::equal_to<>> m_AllAddress;
  std::vector<std::unique_ptr<AddressGObjs>> m_order;
};

}  // namespace AssetCenter
