/*
 * Makes deep copies by building new objects from a detail::Hierarchy, which is either captured
 * from a live object or taken from a template's content. The overloads differ in the BuildOptions
 * they fill in, and they all end in BuildOne, which adds the name suffix and picks out the root.
 * Copying a component copies its whole owner and then finds the counterpart by position.
 */
#include "platform/engine/instantiate.h"

#include "platform/engine/detail/hierarchy.h"
#include "platform/engine/transform.h"

namespace engine {
namespace {

constexpr const char* kCloneSuffix = "(Clone)";

// The options are taken by value, so setting the suffix does not reach the caller's. Only the
// first root is returned, and null when the build yields none.
std::shared_ptr<SceneObject> BuildOne(const detail::Hierarchy& hierarchy, detail::BuildOptions options) {
  options.RootSuffix = kCloneSuffix;
  auto roots = detail::Build(hierarchy, options);
  return roots.empty() ? nullptr : roots.front();
}

/// A copy placed at a world position and rotation, under `parent`.
detail::BuildOptions PlacedAt(const Vector3& position, const Quaternion& rotation, Transform* parent) {
  detail::BuildOptions options;
  options.Parent = parent;
  options.WorldPositionStays = true;
  options.RootPosition = position;
  options.RootRotation = rotation;
  return options;
}

}  // namespace

std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, Transform* parent, bool worldPositionStays) {
  detail::BuildOptions options;
  options.Parent = parent;
  options.WorldPositionStays = worldPositionStays;
  // Say the original is at x = 5 in the world and x = 2 under its parent. Under a new, unrotated
  // and unscaled parent at x = 10, the copy lands at 5 with the flag and at 12 without it.
  if (worldPositionStays) {
    // Captured values are local to the original's parent; the copy starts
    // where the original is in the world and keeps that under `parent`.
    const Transform& t = *original.GetTransform();
    options.RootPosition = t.Position();
    options.RootRotation = t.Rotation();
    options.RootScale = t.LossyScale();
  }
  return BuildOne(detail::Capture(original), options);
}

std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, const Vector3& position,
                                         const Quaternion& rotation, Transform* parent) {
  return BuildOne(detail::Capture(original), PlacedAt(position, rotation, parent));
}

std::shared_ptr<SceneObject> Instantiate(const Template& original, Transform* parent, bool worldSpace) {
  detail::BuildOptions options;
  options.Parent = parent;
  options.WorldPositionStays = worldSpace;
  return BuildOne(original.Content(), options);
}

std::shared_ptr<SceneObject> Instantiate(const Template& original, const Vector3& position,
                                         const Quaternion& rotation, Transform* parent) {
  return BuildOne(original.Content(), PlacedAt(position, rotation, parent));
}

std::shared_ptr<Component> InstantiateComponent(const Component& original, Transform* parent,
                                                bool worldPositionStays) {
  SceneObject* owner = original.GetSceneObject();
  if (owner == nullptr) return nullptr;
  // The copy has the original's living components in the same order.
  size_t index = 0;
  bool found = false;
  for (const auto& c : owner->Components()) {
    if (c.get() == &original) {
      found = true;
      break;
    }
    // With components A, a destroyed one and C, the index for C is 1, its slot in a copy that
    // holds only A and C.
    if (Alive(c)) ++index;
  }
  if (!found) return nullptr;
  auto copy = Instantiate(*owner, parent, worldPositionStays);
  // Covers both a null copy and a component list shorter than expected.
  return copy && index < copy->Components().size() ? copy->Components()[index] : nullptr;
}

}  // namespace engine
