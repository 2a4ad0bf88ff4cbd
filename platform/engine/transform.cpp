/*
 * Maintains the tree of transforms, converts between local and world space, and lays out
 * rectangles against their parents. World values are not stored: they are worked out on each call
 * by walking up the parents. A placed transform is listed either among its parent's children or in
 * the engine's root list, and m_parent has to change together with that list. Local positions are
 * read and set through LocalPosition and SetLocalPosition, because a RectTransform derives its own
 * from anchors and the parent's rect.
 */
#include "platform/engine/transform.h"

#include <algorithm>

#include "platform/engine/component_factory.h"
#include "platform/engine/detail/engine_state.h"
#include "platform/engine/scene_object.h"

namespace engine {

QUILL_ENGINE_COMPONENT(engine::Transform, "Engine.Transform");
QUILL_ENGINE_COMPONENT(engine::RectTransform, "Engine.RectTransform");
QUILL_ENGINE_COMPONENT(engine::Behaviour, "Engine.Behaviour");
QUILL_ENGINE_COMPONENT(engine::Component, "Engine.Component");

namespace {
// Division that leaves a zero scale axis at zero instead of producing
// infinities, so a collapsed parent does not poison its children.
Vector3 SafeDivide(Vector3 a, Vector3 b) {
  // (2, 3, 4) divided by (2, 0, 1) gives (1, 0, 4).
  return {b.x != 0.0f ? a.x / b.x : 0.0f, b.y != 0.0f ? a.y / b.y : 0.0f,
          b.z != 0.0f ? a.z / b.z : 0.0f};
}

// Null when there is no engine state, so callers test the result before using it.
std::vector<Transform*>* RootList() {
  detail::EngineState* s = detail::CurrentState();
  return s ? &s->Roots : nullptr;
}
}  // namespace

Transform::Transform() = default;
Transform::~Transform() = default;

Vector3 Transform::Position() const {
  return m_parent ? m_parent->TransformPoint(LocalPosition()) : LocalPosition();
}

void Transform::SetPosition(const Vector3& p) {
  SetLocalPosition(m_parent ? m_parent->InverseTransformPoint(p) : p);
}

Quaternion Transform::Rotation() const {
  return m_parent ? m_parent->Rotation() * m_localRotation : m_localRotation;
}

void Transform::SetRotation(const Quaternion& q) {
  // World rotation is parent times local, so the parent's inverse goes on the left.
  m_localRotation = m_parent ? Quaternion::Inverse(m_parent->Rotation()) * q : q;
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  SetRotation(q);
  SetPosition(p);
}

// Multiplies scales axis by axis and leaves rotations out, so below a rotated child of an unevenly
// scaled parent it only approximates the true shape.
Vector3 Transform::LossyScale() const {
  return m_parent ? Vector3::Scale(m_parent->LossyScale(), m_localScale) : m_localScale;
}

// Scales, rotates, then moves, and passes the result up to the parent. With local position (1, 0,
// 0), scale 2 and no rotation, (3, 0, 0) becomes (7, 0, 0).
Vector3 Transform::TransformPoint(const Vector3& p) const {
  Vector3 r = LocalPosition() + m_localRotation * Vector3::Scale(m_localScale, p);
  return m_parent ? m_parent->TransformPoint(r) : r;
}

// Undoes TransformPoint in reverse: the recursion runs first, so the root's step is removed before
// this one. In that example (7 - 1) / 2 gives 3 again. An axis with scale 0 comes back as 0.
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  Vector3 q = m_parent ? m_parent->InverseTransformPoint(p) : p;
  return SafeDivide(Quaternion::Inverse(m_localRotation) * (q - LocalPosition()), m_localScale);
}

// Uses rotation only, so lengths stay the same; the vector versions below also apply scale.
Vector3 Transform::InverseTransformDirection(const Vector3& d) const {
  return Quaternion::Inverse(Rotation()) * d;
}

Vector3 Transform::TransformVector(const Vector3& v) const {
  Vector3 r = m_localRotation * Vector3::Scale(m_localScale, v);
  return m_parent ? m_parent->TransformVector(r) : r;
}

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
  Vector3 q = m_parent ? m_parent->InverseTransformVector(v) : v;
  return SafeDivide(Quaternion::Inverse(m_localRotation) * q, m_localScale);
}

void Transform::Translate(const Vector3& translation, bool worldSpace) {
  SetPosition(Position() + (worldSpace ? translation : TransformDirection(translation)));
}

void Transform::Rotate(const Vector3& eulerDegrees, bool worldSpace) {
  Quaternion r = Quaternion::Euler(eulerDegrees);
  // A world rotation multiplies on the left of the world rotation, a local one on the right of the
  // local rotation; swapping the sides would turn about the wrong axes.
  if (worldSpace) SetRotation(r * Rotation());
  else m_localRotation = m_localRotation * r;
}

// Leaves the transform in no list at all; the caller has to enter it in a new one.
void Transform::DetachFromParent() {
  std::vector<Transform*>* list = m_parent ? &m_parent->m_children : RootList();
  if (list) std::erase(*list, this);
  m_parent = nullptr;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (IsDestroyed() || GetSceneObject() == nullptr) return false;
  // IsChildOf catches a parent taken from this transform's own subtree, which would close a loop
  // and make every walk up the tree endless.
  if (parent != nullptr && (!Alive(parent) || parent == this || parent->IsChildOf(this)))
    return false;
  // Nothing happens for the same parent, so the place among the siblings is kept.
  if (parent == m_parent) return true;

  // Taken before detaching, because these values depend on the old parent chain.
  Vector3 worldPosition = Position();
  Quaternion worldRotation = Rotation();
  Vector3 worldScale = LossyScale();

  DetachFromParent();
  m_parent = parent;
  if (parent) parent->m_children.push_back(this);
  else if (auto* roots = RootList()) roots->push_back(this);

  // Otherwise the local values stay and the object moves with its new parent. A world scale of 6
  // under a parent scaled by 2 becomes a local 3.
  if (worldPositionStays) {
    m_localRotation = parent ? Quaternion::Inverse(parent->Rotation()) * worldRotation : worldRotation;
    m_localScale = parent ? SafeDivide(worldScale, parent->LossyScale()) : worldScale;
    SetPosition(worldPosition);
  }
  OnParentChanged();
  const SceneObject* parentObject = parent ? parent->GetSceneObject() : nullptr;
  // Done once the new link is in place; a root object has nothing above it to switch it off, hence
  // true.
  GetSceneObject()->UpdateActiveInHierarchy(parentObject ? parentObject->ActiveInHierarchy() : true);
  return true;
}

Transform* Transform::Root() {
  Transform* t = this;
  while (t->m_parent) t = t->m_parent;
  return t;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return m_children[static_cast<std::size_t>(index)];
}

// Also 0 when the transform is in no list, so 0 alone does not prove it is first.
int Transform::GetSiblingIndex() const {
  const std::vector<Transform*>* list = m_parent ? &m_parent->m_children : RootList();
  if (list == nullptr) return 0;
  auto it = std::find(list->begin(), list->end(), this);
  return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void Transform::SetSiblingIndex(int index) {
  std::vector<Transform*>* list = m_parent ? &m_parent->m_children : RootList();
  if (list == nullptr) return;
  auto it = std::find(list->begin(), list->end(), this);
  if (it == list->end()) return;
  // Removed before clamping, so the index counts positions among the other siblings: in A B C D,
  // moving B to 2 gives A C B D.
  list->erase(it);
  index = std::clamp(index, 0, static_cast<int>(list->size()));
  list->insert(list->begin() + index, this);
}

// Any index past the end works, as SetSiblingIndex clamps it.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// A transform counts as a child of itself, and null is never an ancestor.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t != nullptr; t = t->m_parent)
    if (t == ancestor) return true;
  return false;
}

// Follows names separated by slashes through direct children, taking the first match at each level
// without going back: with two children "a", "a/b" searches only the first. A trailing slash is
// ignored, while a leading one asks for a child with an empty name.
Transform* Transform::Find(std::string_view path) const {
  if (path.empty()) return nullptr;
  const Transform* at = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const Transform* next = nullptr;
    for (Transform* c : at->m_children)
      if (c->GetSceneObject() && c->GetSceneObject()->Name() == name) {
        next = c;
        break;
      }
    if (next == nullptr) return nullptr;
    at = next;
  }
  return const_cast<Transform*>(at);
}

void Transform::DetachChildren() {
  // Copied because each SetParent call erases the child from m_children.
  std::vector<Transform*> children = m_children;
  for (Transform* c : children) c->SetParent(nullptr, true);
}

// Puts this transform in the other's place in the tree: replacing the list entry keeps the sibling
// order, and the children are pointed here. It expects a transform not yet in the tree, since its
// own parent and children are overwritten.
void Transform::CopyStateFrom(Transform& other) {
  m_parent = other.m_parent;
  std::vector<Transform*>* list = m_parent ? &m_parent->m_children : RootList();
  if (list) std::replace(list->begin(), list->end(), &other, this);
  m_children = std::move(other.m_children);
  other.m_children.clear();
  for (Transform* c : m_children) c->m_parent = this;
  other.m_parent = nullptr;
  m_localRotation = other.m_localRotation;
  m_localScale = other.m_localScale;
  SetLocalPosition(other.LocalPosition());
}

// --- RectTransform ---------------------------------------------------------

RectTransform::RectTransform() { m_isRect = true; }
RectTransform::~RectTransform() = default;

// Zero without a rect parent, so the anchors then add nothing and the size is m_sizeDelta alone.
Vector2 RectTransform::ParentSize() const {
  const RectTransform* parent = Parent() ? Parent()->AsRect() : nullptr;
  return parent ? parent->GetRect().Size() : Vector2{};
}

Vector2 RectTransform::AnchorReference() const {
  const RectTransform* parent = Parent() ? Parent()->AsRect() : nullptr;
  if (parent == nullptr) return {};
  Rect pr = parent->GetRect();
  Vector2 size = pr.Size();
  // The pivot picks a point between the two anchors. In a 200 x 100 parent with a centred pivot,
  // whose rect starts at (-100, -50), anchors (0, 0) and (1, 1) with pivot 0.5 give (0, 0).
  Vector2 anchor = m_anchorMin + (m_anchorMax - m_anchorMin) * m_pivot;
  return pr.Position() + size * anchor;
}

Vector3 RectTransform::LocalPosition() const {
  Vector2 p = AnchorReference() + m_anchoredPosition;
  // Only z comes from m_localPosition; x and y follow the parent's rect and are worked out anew on
  // each call.
  return {p.x, p.y, m_localPosition.z};
}

void RectTransform::SetLocalPosition(const Vector3& p) {
  m_anchoredPosition = Vector2{p.x, p.y} - AnchorReference();
  m_localPosition.z = p.z;
}

// m_sizeDelta is added to the span between the anchors: fully stretched in a parent 200 wide, -20
// gives 180. The rect is placed so that the pivot lies at the local origin.
Rect RectTransform::GetRect() const {
  Vector2 size = m_sizeDelta + (m_anchorMax - m_anchorMin) * ParentSize();
  return Rect(Vector2{-m_pivot.x * size.x, -m_pivot.y * size.y}, size);
}

void RectTransform::SetSizeDelta(const Vector2& s) {
  // Spares the whole subtree a round of notifications when nothing changes.
  if (s == m_sizeDelta) return;
  m_sizeDelta = s;
  NotifyDimensionsChanged();
}

void RectTransform::SetAnchorMin(const Vector2& a) {
  m_anchorMin = a;
  NotifyDimensionsChanged();
}

void RectTransform::SetAnchorMax(const Vector2& a) {
  m_anchorMax = a;
  NotifyDimensionsChanged();
}

void RectTransform::SetPivot(const Vector2& p) {
  m_pivot = p;
  NotifyDimensionsChanged();
}

// Solves GetRect for m_sizeDelta: a width of 180 stretched over a parent of 200 needs -20. Axis 0
// is x, any other value y.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  Vector2 parent = ParentSize();
  Vector2 delta = m_sizeDelta;
  if (axis == 0) delta.x = size - parent.x * (m_anchorMax.x - m_anchorMin.x);
  else delta.y = size - parent.y * (m_anchorMax.y - m_anchorMin.y);
  SetSizeDelta(delta);
}

// The order is minimum corner, then up, across and down, which is clockwise with y pointing up.
std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  Rect r = GetRect();
  return {Vector3{r.XMin(), r.YMin(), 0.0f}, Vector3{r.XMin(), r.YMax(), 0.0f},
          Vector3{r.XMax(), r.YMax(), 0.0f}, Vector3{r.XMax(), r.YMin(), 0.0f}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  std::array<Vector3, 4> corners = GetLocalCorners();
  for (Vector3& c : corners) c = TransformPoint(c);
  return corners;
}

// Tells this object's behaviours first, then descends into rect children. An inactive object skips
// its handlers but still passes the call on. A child that is not a rect ends the descent, since
// rects below it see a parent size of zero.
void RectTransform::NotifyDimensionsChanged() {
  SceneObject* owner = GetSceneObject();
  if (owner == nullptr) return;
  if (owner->ActiveInHierarchy()) {
    detail::EngineState* s = detail::CurrentState();
    detail::ForEachBehaviour(*owner, [&](Behaviour& b) {
      if (!b.IsActiveAndEnabled()) return;
      if (s) s->Guarded([&] { b.OnRectTransformDimensionsChange(); });
      else b.OnRectTransformDimensionsChange();
    });
  }
  // Children measure themselves against this rect. Walked by index over the
  // live list, which a handler may change (a child re-parented is simply
  // not reached); a copy per call made every moved rect allocate.
  for (std::size_t i = 0; i < m_children.size(); ++i)
    if (RectTransform* rc = m_children[i] ? m_children[i]->AsRect() : nullptr) rc->NotifyDimensionsChanged();
}

}  // namespace engine
