// Registers the engine's core types with the type registry, so that scene
// files, the script bindings and the JSON mapper reach them by name.
// Transforms are held by their scene objects; the registry hands them out as
// shared pointers that share that ownership.
#include <memory>

#include "platform/engine/application.h"
#include "platform/engine/component.h"
#include "platform/engine/enumerator.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/reflect/reflect.h"

namespace {

// Turns a raw pointer into a shared one that joins the existing ownership; building a new
// shared_ptr from it would delete the object twice. The cast is needed because shared_from_this is
// typed for the base that declares it. The object must already be owned by a shared pointer, or
// the call throws. Null gives null.
template <class T>
std::shared_ptr<T> SharedOf(T* p) {
  if (p == nullptr) return nullptr;
  return std::static_pointer_cast<T>(p->shared_from_this());
}

// Used by both the Transform property and the GetTransform method, so the two return the same
// object with the same ownership.
std::shared_ptr<engine::Transform> TransformOf(const engine::SceneObject& o) {
  return SharedOf(o.GetTransform());
}

}  // namespace

// Marked abstract, so it serves as the base of the types below and is not itself made by name.
QUILL_REFLECT(engine::Object, "Engine.Object") {
  t.Abstract();
  t.Property("Name", [](const engine::Object& o) { return o.Name(); },
             [](engine::Object& o, std::string name) { o.SetName(std::move(name)); });
  t.Method("GetInstanceID", &engine::Object::GetInstanceID);
  // The free functions are wrapped in lambdas that take a shared pointer, which holds the object
  // for the length of the call.
  t.StaticMethod("Destroy", [](std::shared_ptr<engine::Object> o) { engine::Destroy(o); });
  t.StaticMethod("DestroyImmediate",
                 [](std::shared_ptr<engine::Object> o) { engine::DestroyImmediate(o); });
  t.StaticMethod("Alive", [](std::shared_ptr<engine::Object> o) { return engine::Alive(o); });
}

QUILL_REFLECT(engine::SceneObject, "Engine.SceneObject") {
  t.Base<engine::Object>();
  t.Field("Tag", &engine::SceneObject::Tag);
  t.Field("Layer", &engine::SceneObject::Layer);
  t.Field("IsStatic", &engine::SceneObject::IsStatic);
  // No setter is given: scripts change the state through SetActive, and ActiveInHierarchy cannot
  // be assigned directly.
  t.Property("ActiveSelf", &engine::SceneObject::ActiveSelf);
  t.Property("ActiveInHierarchy", &engine::SceneObject::ActiveInHierarchy);
  t.Property("Transform", [](const engine::SceneObject& o) { return TransformOf(o); });
  t.Method("SetActive", &engine::SceneObject::SetActive);
  t.Method("CompareTag", &engine::SceneObject::CompareTag);
  t.Method("SetPersistent", &engine::SceneObject::SetPersistent);
  t.Method("IsPersistent", &engine::SceneObject::IsPersistent);
  t.Method("GetTransform", [](const engine::SceneObject& o) { return TransformOf(o); });
  // The lambda selects the look-up by type name, as a script has no C++ type to pass. GetComponent
  // and GetComponents below do the same.
  t.Method("AddComponent", [](engine::SceneObject& o, std::string typeName) {
    return o.AddComponent(typeName);
  });
  t.Method("GetComponent", [](const engine::SceneObject& o, std::string typeName) {
    return o.GetComponent(typeName);
  });
  t.Method("GetComponents", [](const engine::SceneObject& o, std::string typeName) {
    return o.GetComponents(typeName);
  });
  // The lambdas for these static calls fix the parameter to one string, whatever further forms or
  // defaults the C++ functions have.
  t.StaticMethod("Create", [](std::string name) { return engine::SceneObject::Create(name); });
  t.StaticMethod("CreateRect",
                 [](std::string name) { return engine::SceneObject::CreateRect(name); });
  t.StaticMethod("Find", [](std::string name) { return engine::SceneObject::Find(name); });
  t.StaticMethod("FindWithTag",
                 [](std::string tag) { return engine::SceneObject::FindWithTag(tag); });
}

QUILL_REFLECT(engine::Component, "Engine.Component") {
  t.Base<engine::Object>();
  // Goes through SharedOf, so a component without an owner reads as null instead of failing.
  t.Property("SceneObject",
             [](const engine::Component& c) { return SharedOf(c.GetSceneObject()); });
  t.Property("Transform",
             [](const engine::Component& c) { return SharedOf(c.GetTransform()); });
  t.Method("GetComponent", [](const engine::Component& c, std::string typeName) {
    auto* owner = c.GetSceneObject();
    // The owner is checked first, so a look-up on a component that belongs to no object gives
    // null.
    return owner != nullptr ? owner->GetComponent(typeName) : nullptr;
  });
}

QUILL_REFLECT(engine::Behaviour, "Engine.Behaviour") {
  t.Base<engine::Component>();
  // Enabled is the behaviour's own switch and can be set; IsActiveAndEnabled has no setter.
  t.Property("Enabled", &engine::Behaviour::Enabled, &engine::Behaviour::SetEnabled);
  t.Property("IsActiveAndEnabled", &engine::Behaviour::IsActiveAndEnabled);
  t.Method("StopAllRoutines", &engine::Behaviour::StopAllRoutines);
  // Returns nothing to the script, so the enumerator itself is the handle for stopping the routine
  // later. Moving it hands over this reference without an extra count.
  t.Method("StartCoroutine", [](engine::Behaviour& b, std::shared_ptr<engine::IEnumerator> e) {
    engine::StartCoroutine(b, std::move(e));
  });
  // The routine is identified by the enumerator's address, so the script must pass the same object
  // it started, not a second enumerator of the same kind.
  t.Method("StopCoroutine", [](engine::Behaviour& b, std::shared_ptr<engine::IEnumerator> e) {
    engine::StopCoroutine(b, e.get());
  });
}

// Related transforms are raw pointers in C++, so every member here that returns one wraps it with
// SharedOf.
QUILL_REFLECT(engine::Transform, "Engine.Transform") {
  t.Base<engine::Component>();
  t.Property("LocalPosition", &engine::Transform::LocalPosition,
             &engine::Transform::SetLocalPosition);
  t.Property("LocalRotation", &engine::Transform::LocalRotation,
             &engine::Transform::SetLocalRotation);
  t.Property("LocalEulerAngles", &engine::Transform::LocalEulerAngles,
             &engine::Transform::SetLocalEulerAngles);
  t.Property("LocalScale", &engine::Transform::LocalScale, &engine::Transform::SetLocalScale);
  t.Property("Position", &engine::Transform::Position, &engine::Transform::SetPosition);
  t.Property("Rotation", &engine::Transform::Rotation, &engine::Transform::SetRotation);
  t.Property("EulerAngles", &engine::Transform::EulerAngles, &engine::Transform::SetEulerAngles);
  // This and the three directions after it are read-only; scripts turn or scale the transform
  // through the settable properties above.
  t.Property("LossyScale", &engine::Transform::LossyScale);
  t.Property("Right", &engine::Transform::Right);
  t.Property("Up", &engine::Transform::Up);
  t.Property("Forward", &engine::Transform::Forward);
  // Null for a transform without a parent. Moving to another parent goes through SetParent, which
  // is why there is no setter.
  t.Property("Parent", [](const engine::Transform& tr) { return SharedOf(tr.Parent()); });
  t.Property("ChildCount", &engine::Transform::ChildCount);
  t.Method("TransformPoint", &engine::Transform::TransformPoint);
  t.Method("InverseTransformPoint", &engine::Transform::InverseTransformPoint);
  t.Method("TransformDirection", &engine::Transform::TransformDirection);
  t.Method("InverseTransformDirection", &engine::Transform::InverseTransformDirection);
  // Translate is registered twice under one name and the forms differ in the number of arguments.
  // Leaving out the flag uses the default of the C++ method.
  t.Method("Translate", [](engine::Transform& tr, engine::Vector3 v) { tr.Translate(v); });
  t.Method("Translate", [](engine::Transform& tr, engine::Vector3 v, bool world) {
    tr.Translate(v, world);
  });
  t.Method("Rotate", [](engine::Transform& tr, engine::Vector3 v) { tr.Rotate(v); });
  // An empty pointer from a script arrives as nullptr. The result of the C++ call is passed on, so
  // a script can see it.
  t.Method("SetParent", [](engine::Transform& tr, std::shared_ptr<engine::Transform> parent) {
    return tr.SetParent(parent.get());
  });
  // The longer form lets the script choose worldPositionStays; the shorter one leaves it to the
  // C++ default.
  t.Method("SetParent", [](engine::Transform& tr, std::shared_ptr<engine::Transform> parent,
                           bool worldPositionStays) {
    return tr.SetParent(parent.get(), worldPositionStays);
  });
  // When the C++ call gives no child, the script receives null, since SharedOf passes null
  // through. Find below behaves alike for a path.
  t.Method("GetChild",
           [](const engine::Transform& tr, int index) { return SharedOf(tr.GetChild(index)); });
  t.Method("Find", [](const engine::Transform& tr, std::string path) {
    return SharedOf(tr.Find(path));
  });
  t.Method("GetSiblingIndex", &engine::Transform::GetSiblingIndex);
  t.Method("SetSiblingIndex", &engine::Transform::SetSiblingIndex);
  t.Method("SetAsFirstSibling", &engine::Transform::SetAsFirstSibling);
  t.Method("SetAsLastSibling", &engine::Transform::SetAsLastSibling);
}

// Builds on Transform, so position, parent and child members are reached through the base and only
// the rectangle's own are listed.
QUILL_REFLECT(engine::RectTransform, "Engine.RectTransform") {
  t.Base<engine::Transform>();
  t.Property("AnchoredPosition", &engine::RectTransform::AnchoredPosition,
             &engine::RectTransform::SetAnchoredPosition);
  t.Property("SizeDelta", &engine::RectTransform::SizeDelta, &engine::RectTransform::SetSizeDelta);
  t.Property("AnchorMin", &engine::RectTransform::AnchorMin, &engine::RectTransform::SetAnchorMin);
  t.Property("AnchorMax", &engine::RectTransform::AnchorMax, &engine::RectTransform::SetAnchorMax);
  t.Property("Pivot", &engine::RectTransform::Pivot, &engine::RectTransform::SetPivot);
  // Read-only and registered as Rect although the C++ getter is GetRect; scripts change the
  // rectangle through the anchors, size and pivot.
  t.Property("Rect", &engine::RectTransform::GetRect);
}

// Has no instances, so everything is a static property. Writes go through the C++ setters and keep
// their limits: a script that sets TimeScale to 250 reads back 100.
QUILL_REFLECT(engine::Time, "Engine.Time") {
  t.Static();
  t.StaticProperty("DeltaTime", &engine::Time::DeltaTime);
  t.StaticProperty("UnscaledDeltaTime", &engine::Time::UnscaledDeltaTime);
  // Registered as Time but bound to ScaledTime, so it follows TimeScale; UnscaledTime is the one
  // that does not.
  t.StaticProperty("Time", &engine::Time::ScaledTime);
  t.StaticProperty("UnscaledTime", &engine::Time::UnscaledTime);
  t.StaticProperty("RealtimeSinceStartup", &engine::Time::RealtimeSinceStartup);
  t.StaticProperty("FrameCount", &engine::Time::FrameCount);
  t.StaticProperty("TimeScale", &engine::Time::TimeScale, &engine::Time::SetTimeScale);
  t.StaticProperty("FixedDeltaTime", &engine::Time::FixedDeltaTime,
                   &engine::Time::SetFixedDeltaTime);
}

// The lambdas narrow each log call to a single string, so a script has to turn other values into
// text first.
QUILL_REFLECT(engine::Debug, "Engine.Debug") {
  t.Static();
  t.StaticMethod("Log", [](std::string text) { engine::Debug::Log(text); });
  t.StaticMethod("LogWarning", [](std::string text) { engine::Debug::LogWarning(text); });
  t.StaticMethod("LogError", [](std::string text) { engine::Debug::LogError(text); });
  t.StaticProperty("Enabled", &engine::Debug::IsEnabled, &engine::Debug::SetEnabled);
}
