// EntityBase: a host object that shows a model made through the asset
// instance pool. The model arrives later, yet callers place, parent and
// configure the entity at once: property writes are cached and applied in a
// fixed order when the model arrives, and actions that need the model are
// queued to run right after. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <queue>
#include <string>

#include "assets/address_mgr.h"
#include "platform/engine/component.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/transform.h"
#include "platform/engine/vector3.h"

namespace reflect {
class TypeInfo;
class Value;
}  // namespace reflect

using EntityAction = std::function<void()>;

/// Held by std::shared_ptr: the pool's callback reaches the entity weakly.
class EntityBase : public std::enable_shared_from_this<EntityBase> {
 public:
  virtual ~EntityBase() = default;
  EntityBase(const EntityBase&) = delete;
  EntityBase& operator=(const EntityBase&) = delete;

  // Cached properties: a write goes to the model when it is ready and is
  // always cached; a read comes from the model when ready, else the cache.
  int layer() const;
  void layer(int value);
  bool isStatic() const;
  void isStatic(bool value);
  std::string tag() const;
  void tag(const std::string& value);
  /// World position.
  engine::Vector3 position() const;
  void position(const engine::Vector3& value);
  engine::Vector3 localPosition() const;
  void localPosition(const engine::Vector3& value);
  engine::Vector3 localScale() const;
  void localScale(const engine::Vector3& value);
  /// World rotation.
  engine::Quaternion rotation() const;
  void rotation(const engine::Quaternion& value);
  /// Degrees.
  engine::Vector3 localEulerAngles() const;
  void localEulerAngles(const engine::Vector3& value);

  virtual void InstantiateModel(const std::string& path) { InstantiateModel(path, false); }
  /// Asks the pool for the model.
  virtual void InstantiateModel(const std::string& path, bool permanent);
  /// The model has arrived: default parent, cached writes, queued actions.
  virtual void InstantiateSuccess(const AssetCenter::SceneObjectRef& newModel);
  /// Puts a newly arrived model under its default parent, the pool's active
  /// root.
  virtual void SetParent();
  /// Per-tick work of derived classes.
  virtual void Update(float milliseconds) { (void)milliseconds; }
  /// Gives the model back to the pool and forgets it.
  virtual void Reset();
  /// Releases the model and forgets it.
  virtual void Dispose();

  // Run now when the model is ready, else queued for its arrival.
  void SetParent(const std::shared_ptr<engine::Transform>& parent, bool worldSpace);
  void SetSiblingIndex(int index);
  void AddEvent(EntityAction action);

  /// Adds a component of T to the model (now, or when it arrives) and
  /// stores it in `entity`'s own non-public field `field`.
  template <class T>
  void AddComponent(const std::shared_ptr<EntityBase>& entity, const std::string& field);
  /// The same with the model's existing component of T (none if it has none).
  template <class T>
  void GetComponent(const std::shared_ptr<EntityBase>& entity, const std::string& field);
  /// The same by registered component type, for script code.
  void AddComponent(const reflect::TypeInfo& type, const std::shared_ptr<EntityBase>& entity, const std::string& field);
  void GetComponent(const reflect::TypeInfo& type, const std::shared_ptr<EntityBase>& entity, const std::string& field);

  /// Sets `entity`'s field `field` declared by its own class (not
  /// inherited), non-public, instance; throws MissingFieldError otherwise.
  static void SetFieldValue(EntityBase& entity, const std::string& field, const reflect::Value& component);

  /// `dir` in the model's local space (rotation only); throws
  /// std::logic_error without a model.
  engine::Vector3 InverseTransformDirection(const engine::Vector3& dir) const;
  /// The model request's percent complete; 0 without one.
  float GetProgress() const;

  bool ModelReady() const { return m_ModelReady; }
  const AssetCenter::AddressGObjRef& AddressGObj() const { return m_AddressGObj; }
  const AssetCenter::SceneObjectRef& Model() const { return model; }
  /// Actions waiting for the model.
  size_t QueuedEvents() const { return EventQueues.size(); }

  /// Free timer and flag for derived classes.
  float StateTimer = 0.0f;
  bool IsActive = false;

  /// Where a reset or disposed entity is put.
  static inline const engine::Vector3 ConstRestPos{-5000.0f, -5000.0f, 0.0f};

 protected:
  EntityBase() = default;
  /// Base of Reset and Dispose: the warning when there is no pool entry.
  void Forget(bool giveBack);

  std::queue<EntityAction> EventQueues;
  bool changeLayer = false;
  int m_CacheLayer = -1;
  bool changeStatic = false;
  bool m_CacheisStatic = false;
  bool changeTag = false;
  std::string m_Cachetag;
  bool changePos = false;
  engine::Vector3 m_CachePos{};
  bool changeLocalPos = false;
  engine::Vector3 m_CacheLocalPos{};
  bool changeLocalScale = false;
  engine::Vector3 m_CacheLocalScale{1.0f, 1.0f, 1.0f};
  bool changeRotation = false;
  engine::Quaternion m_CacheRotation = engine::Quaternion::Identity;
  bool changeLocalEuler = false;
  engine::Vector3 m_CacheLocalEuler{};
  bool m_ModelReady = false;
  AssetCenter::AddressGObjRef m_AddressGObj;
  AssetCenter::SceneObjectRef model;
  engine::Transform* modelTransform = nullptr;

 private:
  void Queue(EntityAction action);
  void AttachComponent(const std::shared_ptr<EntityBase>& entity, const std::string& field,
                       std::function<std::shared_ptr<engine::Component>(engine::SceneObject&)> make);
};

/// A field that SetFieldValue cannot find.
class MissingFieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Keeps 2D sprite renderers for script code.
class HeroSpriteRendererList final : public engine::Behaviour {
 public:
  std::vector<std::shared_ptr<engine::SpriteRenderer>> heroList;
  void AddHero(const std::shared_ptr<engine::SpriteRenderer>& hero) { heroList.push_back(hero); }
  /// Leaves the list as it is: script code relies on the entries staying.
  void RemoveAll() {}
};

template <class T>
void EntityBase::AddComponent(const std::shared_ptr<EntityBase>& entity, const std::string& field) {
  AttachComponent(entity, field, [](engine::SceneObject& o) -> std::shared_ptr<engine::Component> {
    return o.AddComponent<T>();
  });
}

template <class T>
void EntityBase::GetComponent(const std::shared_ptr<EntityBase>& entity, const std::string& field) {
  AttachComponent(entity, field, [](engine::SceneObject& o) -> std::shared_ptr<engine::Component> {
    return o.GetComponent<T>();
  });
}
