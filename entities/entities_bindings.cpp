// The entity base as script code sees it.
#include "entities/entity_base.h"
#include "platform/engine/component_factory.h"
#include "platform/reflect/builder.h"

// Lets the component be made from its registered name, which is how EntityBase::AddComponent asks
// the model for one.
QUILL_ENGINE_COMPONENT(HeroSpriteRendererList, "HeroSpriteRendererList");

QUILL_REFLECT(EntityBase, "EntityBase") {
  // Script code cannot construct an EntityBase itself; it gets one through a derived class.
  t.Abstract();
  using engine::Quaternion;
  using engine::Vector3;
  // Getter and setter share one overloaded name in C++, so lambdas pick the right one for this
  // property and those below. The setters also fill the cache, so script code may write them
  // before the model arrives.
  t.Property("layer", [](const EntityBase& e) { return e.layer(); }, [](EntityBase& e, int v) { e.layer(v); });
  t.Property("isStatic", [](const EntityBase& e) { return e.isStatic(); }, [](EntityBase& e, bool v) { e.isStatic(v); });
  t.Property("tag", [](const EntityBase& e) { return e.tag(); }, [](EntityBase& e, std::string v) { e.tag(v); });
  t.Property("position", [](const EntityBase& e) { return e.position(); },
             [](EntityBase& e, Vector3 v) { e.position(v); });
  t.Property("localPosition", [](const EntityBase& e) { return e.localPosition(); },
             [](EntityBase& e, Vector3 v) { e.localPosition(v); });
  t.Property("localScale", [](const EntityBase& e) { return e.localScale(); },
             [](EntityBase& e, Vector3 v) { e.localScale(v); });
  t.Property("rotation", [](const EntityBase& e) { return e.rotation(); },
             [](EntityBase& e, Quaternion v) { e.rotation(v); });
  t.Property("localEulerAngles", [](const EntityBase& e) { return e.localEulerAngles(); },
             [](EntityBase& e, Vector3 v) { e.localEulerAngles(v); });
  t.Field("StateTimer", &EntityBase::StateTimer);
  t.Field("IsActive", &EntityBase::IsActive);
  // Read-only: only the arrival of a model or its release changes it.
  t.Property("ModelReady", &EntityBase::ModelReady);
  // The short form goes through the one-argument virtual, which passes false for `permanent`.
  t.Method("InstantiateModel", [](EntityBase& e, std::string path) { e.InstantiateModel(path); });
  t.Method("InstantiateModel", [](EntityBase& e, std::string path, bool permanent) { e.InstantiateModel(path, permanent); });
  // Binds only the overload that takes a parent. The one without arguments uses the model's
  // transform directly and is called when a model arrives.
  t.Method("SetParent", [](EntityBase& e, const std::shared_ptr<engine::Transform>& parent, bool worldSpace) {
    e.SetParent(parent, worldSpace);
  });
  t.Method("SetSiblingIndex", &EntityBase::SetSiblingIndex);
  t.Method("AddEvent", &EntityBase::AddEvent);
  // Script code names the component type first, as it would the generic
  // argument: entity:AddComponent(Engine.Camera, entity, "m_Camera").
  t.Method("AddComponent", [](EntityBase& e, const reflect::TypeInfo* type, const std::shared_ptr<EntityBase>& entity,
                              std::string field) {
    // Checked before the pointer is turned into a reference below.
    if (type == nullptr) throw std::invalid_argument("AddComponent: the component type is nil");
    e.AddComponent(*type, entity, field);
  });
  t.Method("GetComponent", [](EntityBase& e, const reflect::TypeInfo* type, const std::shared_ptr<EntityBase>& entity,
                              std::string field) {
    // Nothing is returned to the script: the component lands in the named field, at once or when
    // the model arrives.
    if (type == nullptr) throw std::invalid_argument("GetComponent: the component type is nil");
    e.GetComponent(*type, entity, field);
  });
  t.Method("InverseTransformDirection", &EntityBase::InverseTransformDirection);
  t.Method("GetProgress", &EntityBase::GetProgress);
  // Update, Reset and Dispose are virtual, so a call on a script-derived entity reaches the
  // adaptor's override.
  t.Method("Update", [](EntityBase& e, float ms) { e.Update(ms); });
  t.Method("Reset", [](EntityBase& e) { e.Reset(); });
  t.Method("Dispose", [](EntityBase& e) { e.Dispose(); });
  t.StaticField("ConstRestPos", &EntityBase::ConstRestPos);
}

QUILL_REFLECT(HeroSpriteRendererList, "HeroSpriteRendererList") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  // Script code gets the list itself; AddHero appends without checking for null or duplicates.
  t.Field("heroList", &HeroSpriteRendererList::heroList);
  t.Method("AddHero", &HeroSpriteRendererList::AddHero);
  t.Method("RemoveAll", &HeroSpriteRendererList::RemoveAll);
}
