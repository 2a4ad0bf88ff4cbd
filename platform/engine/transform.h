// Transforms: the placement of a scene object relative to its parent, and
// the hierarchy itself (parent, ordered children). World values are worked
// out through the parent chain whenever they are asked for.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/rect.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace engine {

namespace detail {
struct EngineState;
}  // namespace detail

class RectTransform;

class Transform : public Component {
 public:
  Transform();
  ~Transform() override;

  // --- local placement ---------------------------------------------------
  virtual Vector3 LocalPosition() const { return m_localPosition; }
  virtual void SetLocalPosition(const Vector3& p) { m_localPosition = p; }
  Quaternion LocalRotation() const { return m_localRotation; }
  void SetLocalRotation(const Quaternion& q) { m_localRotation = q; }
  Vector3 LocalEulerAngles() const { return m_localRotation.EulerAngles(); }
  void SetLocalEulerAngles(const Vector3& degrees) { m_localRotation = Quaternion::Euler(degrees); }
  Vector3 LocalScale() const { return m_localScale; }
  void SetLocalScale(const Vector3& s) { m_localScale = s; }

  // --- world placement ---------------------------------------------------
  Vector3 Position() const;
  void SetPosition(const Vector3& p);
  Quaternion Rotation() const;
  void SetRotation(const Quaternion& q);
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(const Vector3& degrees) { SetRotation(Quaternion::Euler(degrees)); }
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
  /// The product of the scales up the chain (exact without rotated,
  /// non-uniformly scaled parents).
  Vector3 LossyScale() const;

  Vector3 Right() const { return Rotation() * Vector3::Right; }
  Vector3 Up() const { return Rotation() * Vector3::Up; }
  Vector3 Forward() const { return Rotation() * Vector3::Forward; }

  /// Local point to world point, and back.
  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  /// Directions: rotation only.
  Vector3 TransformDirection(const Vector3& d) const { return Rotation() * d; }
  Vector3 InverseTransformDirection(const Vector3& d) const;
  /// Vectors: rotation and scale, no translation.
  Vector3 TransformVector(const Vector3& v) const;
  Vector3 InverseTransformVector(const Vector3& v) const;

  /// Moves by `translation`, in this transform's own axes or in world axes.
  void Translate(const Vector3& translation, bool worldSpace = false);
  /// Rotates by Euler angles in degrees, about local or world axes.
  void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);

  // --- hierarchy ---------------------------------------------------------
  Transform* Parent() const { return m_parent; }
  /// Null moves the object to the root. With worldPositionStays the world
  /// position, rotation and scale are kept (local values change); otherwise
  /// the local values are kept. A parent inside this object's own subtree
  /// is refused (returns false). The object becomes the last child.
  bool SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* Root();

  int ChildCount() const { return static_cast<int>(m_children.size()); }
  /// Null when out of range.
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& Children() const { return m_children; }
  /// Position among the parent's children (or among the roots).
  int GetSiblingIndex() const;
  /// Clamped to the valid range.
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform* ancestor) const;
  /// A child by name, or a path of names below this transform ("Bar/BarValue").
  /// Inactive children are found too. Null when there is none.
  Transform* Find(std::string_view path) const;
  /// Unparents every child (they keep their world placement).
  void DetachChildren();

  /// This transform as a rect transform; null for a plain one. Interface
  /// code asks this of every element it touches, so it is a flag, not a
  /// dynamic_cast.
  RectTransform* AsRect();
  const RectTransform* AsRect() const;

 protected:
  Vector3 m_localPosition;
  Quaternion m_localRotation;
  Vector3 m_localScale = Vector3::One;

  /// Rect transforms learn here that the parent's rect may have changed.
  virtual void OnParentChanged() {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend struct detail::EngineState;
  friend class RectTransform;

  void DetachFromParent();
  void CopyStateFrom(Transform& other);

  Transform* m_parent = nullptr;
  std::vector<Transform*> m_children;
  bool m_isRect = false;
};

/// A transform that places a rectangle inside its parent's rectangle (for
/// the user interface). anchoredPosition is the pivot's offset from the
/// anchor reference point; the local position's x and y follow from it and
/// from the parent's rect, z is kept as is.
class RectTransform final : public Transform {
 public:
  RectTransform();
  ~RectTransform() override;

  Vector3 LocalPosition() const override;
  void SetLocalPosition(const Vector3& p) override;

  Vector2 AnchoredPosition() const { return m_anchoredPosition; }
  void SetAnchoredPosition(const Vector2& p) { m_anchoredPosition = p; }
  Vector2 SizeDelta() const { return m_sizeDelta; }
  void SetSizeDelta(const Vector2& s);
  Vector2 AnchorMin() const { return m_anchorMin; }
  void SetAnchorMin(const Vector2& a);
  Vector2 AnchorMax() const { return m_anchorMax; }
  void SetAnchorMax(const Vector2& a);
  Vector2 Pivot() const { return m_pivot; }
  /// Keeps anchoredPosition, so the rectangle moves around the new pivot.
  void SetPivot(const Vector2& p);

  /// The rectangle in local space (its origin is the pivot).
  Rect GetRect() const;
  /// Sets the size along one axis (0 x, 1 y) keeping the anchors.
  void SetSizeWithCurrentAnchors(int axis, float size);
  /// World-space corners: bottom-left, top-left, top-right, bottom-right.
  std::array<Vector3, 4> GetWorldCorners() const;
  std::array<Vector3, 4> GetLocalCorners() const;

 protected:
  void OnParentChanged() override { NotifyDimensionsChanged(); }

 private:
  Vector2 ParentSize() const;
  Vector2 AnchorReference() const;
  void NotifyDimensionsChanged();

  Vector2 m_anchoredPosition;
  Vector2 m_sizeDelta{100.0f, 100.0f};
  Vector2 m_anchorMin{0.5f, 0.5f};
  Vector2 m_anchorMax{0.5f, 0.5f};
  Vector2 m_pivot{0.5f, 0.5f};
};

inline RectTransform* Transform::AsRect() { return m_isRect ? static_cast<RectTransform*>(this) : nullptr; }
inline const RectTransform* Transform::AsRect() const {
  return m_isRect ? static_cast<const RectTransform*>(this) : nullptr;
}

}  // namespace engine
