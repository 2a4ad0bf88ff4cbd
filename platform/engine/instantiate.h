// Instantiate: deep copies of scene objects and templates. A copy has its
// own objects and components with the same member values; references
// between parts of the original point to the matching parts of the copy,
// references to anything else are kept. Awake and OnEnable of the copy run
// once it is complete. Main thread, with a current Engine.
#pragma once

#include <concepts>
#include <memory>

#include "platform/engine/quaternion.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/template.h"
#include "platform/engine/vector3.h"

namespace engine {

class Transform;

/// Copies `original` and its hierarchy; the copy's root is named
/// "<name>(Clone)" and becomes the last child of `parent` (a root when
/// null). With worldPositionStays the copy keeps the original's world
/// placement, otherwise its local values become local to `parent`.
/// Throws SerializationError when a component's type is not registered.
std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, Transform* parent = nullptr,
                                         bool worldPositionStays = false);
/// The same at a world position and rotation.
std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, const Vector3& position,
                                         const Quaternion& rotation, Transform* parent = nullptr);

/// Makes a hierarchy from a template; the root is named "<name>(Clone)".
/// The template root's placement is taken as world placement when
/// `worldSpace`, else as local to `parent`.
std::shared_ptr<SceneObject> Instantiate(const Template& original, Transform* parent = nullptr,
                                         bool worldSpace = false);
std::shared_ptr<SceneObject> Instantiate(const Template& original, const Vector3& position,
                                         const Quaternion& rotation, Transform* parent = nullptr);

/// Copies the component's object and returns the copy's component at the
/// same place.
std::shared_ptr<Component> InstantiateComponent(const Component& original, Transform* parent = nullptr,
                                                bool worldPositionStays = false);
template <class T>
  requires std::derived_from<T, Component>
std::shared_ptr<T> Instantiate(const T& original, Transform* parent = nullptr, bool worldPositionStays = false) {
  return std::dynamic_pointer_cast<T>(InstantiateComponent(original, parent, worldPositionStays));
}

}  // namespace engine
