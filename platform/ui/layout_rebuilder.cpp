/*
 * Turns a change in one rect into a layout pass over the tree that depends on it. Marking climbs
 * to the layout root and queues a pooled rebuilder for it; when the canvas update reaches its
 * layout step, the rebuilder walks the tree below that root four times. Two recursive walkers do
 * this, one collecting sizes from the bottom up and one setting rects from the top down. Both ask
 * each component for its active roles as they go, so disabled parts drop out without any
 * bookkeeping.
 */
#include "platform/ui/layout_rebuilder.h"

#include <type_traits>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/ui/layout_element.h"

namespace ui {

namespace {

template <class I>
bool HasEnabled(const engine::RectTransform& rect) {
  engine::SceneObject* o = rect.GetSceneObject();
  if (o == nullptr) return false;
  for (const auto& c : o->Components()) {
    LayoutRoles r = UIBehaviour::ActiveRolesOf(*c);
    if constexpr (std::is_same_v<I, ILayoutGroup>) {
      if (r.Group != nullptr) return true;
    } else {
      if (r.Controller != nullptr) return true;
    }
  }
  return false;
}

template <class F>
void PerformLayoutCalculation(engine::RectTransform& rect, F&& action) {
  engine::SceneObject* o = rect.GetSceneObject();
  if (o == nullptr || !o->ActiveInHierarchy()) return;
  bool any = false;
  for (const auto& c : o->Components()) {
    LayoutRoles r = UIBehaviour::ActiveRolesOf(*c);
    if (r.Element != nullptr || r.Group != nullptr) any = true;
  }
  // A rect with no active element or group ends the walk, so nothing below it is calculated from
  // this root.
  if (!any) return;
  // Children report first: a parent's sizes depend on theirs.
  for (engine::Transform* child : rect.Children())
    if (auto* r = dynamic_cast<engine::RectTransform*>(child)) PerformLayoutCalculation(*r, action);
  for (const auto& c : o->Components())
    if (ILayoutElement* e = UIBehaviour::ActiveRolesOf(*c).Element) action(*e);
}

template <class F>
void PerformLayoutControl(engine::RectTransform& rect, F&& action) {
  engine::SceneObject* o = rect.GetSceneObject();
  if (o == nullptr || !o->ActiveInHierarchy()) return;
  bool any = false;
  // A rect sizes itself before it places its children.
  for (const auto& c : o->Components())
    if (ILayoutSelfController* s = UIBehaviour::ActiveRolesOf(*c).SelfController) {
      action(*s);
      any = true;
    }
  // Components that are self controllers have already acted in the loop above; skipping them keeps
  // them from acting twice.
  for (const auto& c : o->Components()) {
    LayoutRoles r = UIBehaviour::ActiveRolesOf(*c);
    if (r.Controller == nullptr || r.SelfController != nullptr) continue;
    action(*r.Controller);
    any = true;
  }
  // Matches the climb in MarkLayoutForRebuild, which stops at a parent without a group: a group
  // below such a rect is a root of its own.
  if (!any) return;
  for (engine::Transform* child : rect.Children())
    if (auto* r = dynamic_cast<engine::RectTransform*>(child)) PerformLayoutControl(*r, action);
}

// Widths are set before heights are calculated, because a height can depend on the final width, as
// with wrapped text. Calculating both axes first would use the old widths.
void LayOut(engine::RectTransform& root) {
  PerformLayoutCalculation(root, [](ILayoutElement& e) { e.CalculateLayoutInputHorizontal(); });
  PerformLayoutControl(root, [](ILayoutController& c) { c.SetLayoutHorizontal(); });
  PerformLayoutCalculation(root, [](ILayoutElement& e) { e.CalculateLayoutInputVertical(); });
  PerformLayoutControl(root, [](ILayoutController& c) { c.SetLayoutVertical(); });
}

}  // namespace

// The weak pointer tells whether the root still lives without keeping it alive; the plain pointer
// gives typed access and is followed only after that check. The root must already be owned by a
// shared pointer.
LayoutRebuilder::LayoutRebuilder(engine::RectTransform& root)
    : m_root(root.shared_from_this()), m_rect(&root) {}

void LayoutRebuilder::MarkLayoutForRebuild(engine::RectTransform& rect) {
  if (rect.GetSceneObject() == nullptr) return;
  engine::RectTransform* root = &rect;
  for (auto* parent = dynamic_cast<engine::RectTransform*>(rect.Parent()); parent != nullptr;
       parent = dynamic_cast<engine::RectTransform*>(parent->Parent())) {
    // With groups on A and B in A > B > rect, the root becomes A. The first parent without an
    // enabled group ends the climb, even if another group sits higher up.
    if (!HasEnabled<ILayoutGroup>(*parent)) break;
    root = parent;
  }
  // No parent group was found, so only a controller on the rect itself could make use of a
  // rebuild.
  if (root == &rect && !HasEnabled<ILayoutController>(rect)) return;
  // An already queued root is found by its transform before anything is
  // made, so marking the same root again costs no allocation.
  const CanvasElementQueue& queue = CanvasUpdateRegistry::Instance().LayoutQueue();
  for (const auto& e : queue.Items())
    if (e->ElementTransform() == root) return;
  // A mark made while layout is being rebuilt is dropped, not kept for later.
  if (CanvasUpdateRegistry::IsRebuildingLayout()) return;
  // Rebuilders are kept and reused once nothing holds them but this pool
  // (the queue lets go after each rebuild step), so that a layout marked
  // dirty every few frames, as a scrolling list's is, allocates nothing.
  static std::vector<std::shared_ptr<LayoutRebuilder>>* pool = new std::vector<std::shared_ptr<LayoutRebuilder>>();
  for (const auto& rebuilder : *pool)
    if (rebuilder.use_count() == 1) {
      // Both pointers must change together, since IsDestroyed checks one and then follows the
      // other.
      rebuilder->m_root = root->shared_from_this();
      rebuilder->m_rect = root;
      CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(rebuilder);
      return;
    }
  // Reached only when every pooled rebuilder is still held elsewhere, so the pool grows to the
  // largest number in use at once and does not shrink.
  pool->push_back(std::make_shared<LayoutRebuilder>(*root));
  CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(pool->back());
}

// Starts at the given rect, without the climb or the queue, so groups above it are not laid out
// again.
void LayoutRebuilder::ForceRebuildLayoutImmediate(engine::RectTransform& rect) { LayOut(rect); }

void LayoutRebuilder::Rebuild(CanvasUpdate executing) {
  if (executing != CanvasUpdate::Layout || IsDestroyed()) return;
  LayOut(*m_rect);
}

engine::Transform* LayoutRebuilder::ElementTransform() const { return IsDestroyed() ? nullptr : m_rect; }

bool LayoutRebuilder::IsDestroyed() const {
  // The locked pointer holds the root until the return, and m_rect is followed only once Alive has
  // passed.
  auto root = m_root.lock();
  return !engine::Alive(root) || m_rect->GetSceneObject() == nullptr;
}

}  // namespace ui
