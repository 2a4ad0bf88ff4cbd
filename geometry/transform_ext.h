// Helpers on scene objects and their transforms: get-or-add of components,
// rounded readings of placement, and resetting a local placement.
#pragma once

#include <memory>

#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/vector3.h"

class TransformExt {
 public:
  /// The object's first component of type T, or a new one when it has none.
  template <class T>
  static std::shared_ptr<T> GetOrAddComponent(engine::SceneObject& object) {
    if (auto found = object.GetComponent<T>()) return found;
    return object.AddComponent<T>();
  }
  template <class T>
  static std::shared_ptr<T> GetOrAddComponent(engine::Transform& transform) {
    return GetOrAddComponent<T>(*transform.GetSceneObject());
  }

  /// World position, local and world Euler angles, each coordinate rounded
  /// to two decimals (in double precision, halves to even).
  static engine::Vector3 RoundPos(const engine::Transform& transform);
  static engine::Vector3 RoundLoacAngle(const engine::Transform& transform);
  static engine::Vector3 RoundAngle(const engine::Transform& transform);

  /// Local scale one, local position zero, no local rotation.
  static void Normalization(engine::Transform& transform);
};
