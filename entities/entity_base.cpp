/*
 * Lets an entity be placed, parented and configured before its model exists. InstantiateModel asks
 * the pool; InstantiateSuccess takes the model, raises m_ModelReady, applies the cached writes
 * whose change flags are up and drains the queue. Until then setters only cache and Queue only
 * stores; afterwards both act on the model at once. Reset and Dispose write the rest position and
 * end in Forget, which drops the model so that the entity can ask for another.
 */
#include "entities/entity_base.h"

#include <stdexcept>
#include <typeindex>

#include "host/adaptor_instance.h"
#include "host/scene_roots.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/reflect/reflect.h"

// ---- cached properties ----------------------------------------------------------

int EntityBase::layer() const { return m_ModelReady ? model->Layer : m_CacheLayer; }
// The change flag, not the value, marks a write: an untouched m_CacheLayer of -1 is not applied,
// and the model keeps the layer it came with.
void EntityBase::layer(int value) {
  if (m_ModelReady) model->Layer = value;
  m_CacheLayer = value;
  changeLayer = true;
}

bool EntityBase::isStatic() const { return m_ModelReady ? model->IsStatic : m_CacheisStatic; }
void EntityBase::isStatic(bool value) {
  if (m_ModelReady) model->IsStatic = value;
  m_CacheisStatic = value;
  changeStatic = true;
}

std::string EntityBase::tag() const { return m_ModelReady ? model->Tag : m_Cachetag; }
void EntityBase::tag(const std::string& value) {
  if (m_ModelReady) model->Tag = value;
  m_Cachetag = value;
  changeTag = true;
}

engine::Vector3 EntityBase::position() const { return m_ModelReady ? modelTransform->Position() : m_CachePos; }
// With a ready model the cache holds the last value written here, while the getter reads the
// transform and so sees moves made elsewhere.
void EntityBase::position(const engine::Vector3& value) {
  if (m_ModelReady) modelTransform->SetPosition(value);
  m_CachePos = value;
  changePos = true;
}

engine::Vector3 EntityBase::localPosition() const {
  return m_ModelReady ? modelTransform->LocalPosition() : m_CacheLocalPos;
}
void EntityBase::localPosition(const engine::Vector3& value) {
  if (m_ModelReady) modelTransform->SetLocalPosition(value);
  m_CacheLocalPos = value;
  changeLocalPos = true;
}

engine::Vector3 EntityBase::localScale() const { return m_ModelReady ? modelTransform->LocalScale() : m_CacheLocalScale; }
void EntityBase::localScale(const engine::Vector3& value) {
  if (m_ModelReady) modelTransform->SetLocalScale(value);
  m_CacheLocalScale = value;
  changeLocalScale = true;
}

engine::Quaternion EntityBase::rotation() const { return m_ModelReady ? modelTransform->Rotation() : m_CacheRotation; }
void EntityBase::rotation(const engine::Quaternion& value) {
  if (m_ModelReady) modelTransform->SetRotation(value);
  m_CacheRotation = value;
  changeRotation = true;
}

engine::Vector3 EntityBase::localEulerAngles() const {
  return m_ModelReady ? modelTransform->LocalEulerAngles() : m_CacheLocalEuler;
}
void EntityBase::localEulerAngles(const engine::Vector3& value) {
  if (m_ModelReady) modelTransform->SetLocalEulerAngles(value);
  m_CacheLocalEuler = value;
  changeLocalEuler = true;
}

// ---- the model ----------------------------------------------------------------------

void EntityBase::InstantiateModel(const std::string& path, bool permanent) {
  std::weak_ptr<EntityBase> weak = weak_from_this();
  // The weak pointer is empty for an entity on the stack or still in its constructor, and the
  // callback could never reach it.
  if (weak.expired()) throw std::logic_error("InstantiateModel: an entity must be held by a shared pointer");
  m_AddressGObj = AssetCenter::AddressMgr::InstantiateAsync(
      path,
      [weak](AssetCenter::SceneObjectRef arrived) {
        if (auto self = weak.lock()) self->InstantiateSuccess(arrived);
      },
      permanent);
}

void EntityBase::InstantiateSuccess(const AssetCenter::SceneObjectRef& newModel) {
  model = newModel;
  modelTransform = newModel ? newModel->GetTransform() : nullptr;
  // A null model leaves the entity not ready, with its caches and queue untouched.
  m_ModelReady = modelTransform != nullptr;
  if (!m_ModelReady) return;
  // Parent first, so that the local values below are relative to it.
  SetParent();
  if (changePos) modelTransform->SetPosition(m_CachePos);
  // Comes after the world position and wins when both were written: under a plain root at (10, 0,
  // 0), position (5, 0, 0) and localPosition (1, 0, 0) end at world (11, 0, 0).
  if (changeLocalPos) modelTransform->SetLocalPosition(m_CacheLocalPos);
  if (changeLocalEuler) modelTransform->SetLocalEulerAngles(m_CacheLocalEuler);
  // Applied after the Euler angles, so a written rotation overrides them.
  if (changeRotation) modelTransform->SetRotation(m_CacheRotation);
  if (changeLayer) model->Layer = m_CacheLayer;
  if (changeLocalScale) modelTransform->SetLocalScale(m_CacheLocalScale);
  if (changeStatic) model->IsStatic = m_CacheisStatic;
  if (changeTag) model->Tag = m_Cachetag;
  // Only the actions queued now: one queued from inside an action finds the
  // model ready and runs at once instead.
  for (size_t n = EventQueues.size(); n > 0 && !EventQueues.empty(); --n) {
    // Taken off the queue before it runs: if the action throws, it is gone and the later ones stay
    // queued.
    EntityAction action = std::move(EventQueues.front());
    EventQueues.pop();
    action();
  }
}

void EntityBase::SetParent() {
  engine::Transform* root = RootTools::ActivePool ? RootTools::ActivePool->GetTransform() : nullptr;
  modelTransform->SetParent(root, false);
}

void EntityBase::Queue(EntityAction action) {
  // The flag is already up while InstantiateSuccess drains the queue, so an action added then runs
  // ahead of those still waiting.
  if (m_ModelReady) action();
  else EventQueues.push(std::move(action));
}

void EntityBase::SetParent(const std::shared_ptr<engine::Transform>& parent, bool worldSpace) {
  // The shared pointer keeps the parent alive until the action runs; a null parent is passed on as
  // null.
  Queue([this, parent, worldSpace] { modelTransform->SetParent(parent.get(), worldSpace); });
}

void EntityBase::SetSiblingIndex(int index) {
  Queue([this, index] { modelTransform->SetSiblingIndex(index); });
}

void EntityBase::AddEvent(EntityAction action) {
  // An empty function would otherwise throw only when called, perhaps as late as the model's
  // arrival.
  if (!action) throw std::invalid_argument("AddEvent: the action is empty");
  Queue(std::move(action));
}

void EntityBase::AttachComponent(const std::shared_ptr<EntityBase>& entity, const std::string& field,
                                 std::function<std::shared_ptr<engine::Component>(engine::SceneObject&)> make) {
  if (!entity) throw std::invalid_argument("the entity is nil");
  // Weak: the entity may be this one, whose queue holds the action.
  Queue([this, weak = std::weak_ptr<EntityBase>(entity), field, make = std::move(make)] {
    // When the target entity is gone, `make` is not called either, so no component is added for
    // it.
    if (auto target = weak.lock()) SetFieldValue(*target, field, reflect::Value::Object(make(*model)));
  });
}

void EntityBase::AddComponent(const reflect::TypeInfo& type, const std::shared_ptr<EntityBase>& entity,
                              const std::string& field) {
  AttachComponent(entity, field, [name = type.FullName()](engine::SceneObject& o) { return o.AddComponent(name); });
}

void EntityBase::GetComponent(const reflect::TypeInfo& type, const std::shared_ptr<EntityBase>& entity,
                              const std::string& field) {
  AttachComponent(entity, field, [name = type.FullName()](engine::SceneObject& o) { return o.GetComponent(name); });
}

void EntityBase::SetFieldValue(EntityBase& entity, const std::string& field, const reflect::Value& component) {
  std::string typeName;
  // A script class deriving from EntityBase: its own declared fields.
  if (auto* adaptor = dynamic_cast<AdaptorInstance*>(&entity)) {
    // Once a script type is found, the host lookup below is skipped and the error names the script
    // class.
    if (const quillrun::ScriptObject instance = adaptor->ScriptInstance()) {
      for (const quillrun::ScriptField& f : instance.Type().DeclaredFields()) {
        if (!f.IsPublic && f.Name == field) {
          instance.SetField(field, component);
          return;
        }
      }
      typeName = instance.Type().FullName();
    }
  }
  if (typeName.empty()) {
    // typeid on a polymorphic reference gives the run-time class, so the derived class's fields
    // are searched, not EntityBase's.
    const reflect::TypeInfo* type = reflect::FindType(std::type_index(typeid(entity)));
    if (type != nullptr) {
      for (const reflect::FieldInfo& f : type->DeclaredFields()) {
        if (!f.IsPublic() && !f.IsStatic() && f.Name() == field) {
          // The field belongs to the most derived class, whose object starts
          // where dynamic_cast<void*> says.
          f.SetAt(dynamic_cast<void*>(&entity), component);
          return;
        }
      }
      typeName = type->FullName();
    } else {
      typeName = "EntityBase";
    }
  }
  throw MissingFieldError("Cant Find Field " + field + " In " + typeName +
                          " ,Field Need  DeclaredOnly | NonPublic | Instance");
}

engine::Vector3 EntityBase::InverseTransformDirection(const engine::Vector3& dir) const {
  if (!m_ModelReady) throw std::logic_error("InverseTransformDirection: the entity has no model");
  return modelTransform->InverseTransformDirection(dir);
}

float EntityBase::GetProgress() const { return m_AddressGObj ? m_AddressGObj->GetProgress() : 0.0f; }

// ---- reset and release --------------------------------------------------------------

void EntityBase::Forget(bool giveBack) {
  if (m_AddressGObj) {
    if (giveBack) AssetCenter::AddressMgr::ResetAddressGobj(m_AddressGObj);
    else AssetCenter::AddressMgr::DisposeAddressGObj(m_AddressGObj);
    // Only the flags drop; the cached values stay readable. The next model gets just the writes
    // made from here on.
    changeLayer = changeStatic = changeTag = changePos = false;
    changeLocalPos = changeLocalScale = changeRotation = changeLocalEuler = false;
    m_AddressGObj.reset();
    model.reset();
    modelTransform = nullptr;
  } else {
    engine::Debug::LogWarning(giveBack ? "m_AddressGObj  == null  Checking !!!" : "m_AddressGObj  == null  Checking !!! ");
  }
  m_ModelReady = false;
}

void EntityBase::Reset() {
  // Written while the model is still held; after Forget it would reach only the cache and mark a
  // change for the next model.
  position(ConstRestPos);
  std::shared_ptr<engine::Transform> parent;
  if (RootTools::ResetPool) {
    parent = std::static_pointer_cast<engine::Transform>(RootTools::ResetPool->GetTransform()->shared_from_this());
  }
  SetParent(parent, false);
  Forget(true);
}

// Unlike Reset, leaves the parent alone, since the model is released rather than given back.
void EntityBase::Dispose() {
  position(ConstRestPos);
  Forget(false);
}
