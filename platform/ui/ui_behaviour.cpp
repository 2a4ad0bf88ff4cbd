/*
 * Finds a component's rect transform and its nearest enabled canvas, and works out which layout
 * interfaces a component implements. Toolkit components answer from a per-instance cache filled on
 * first use; other components are cast afresh on each query.
 */
#include "platform/ui/ui_behaviour.h"

#include "platform/engine/canvas.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/layout_element.h"

namespace ui {

UIBehaviour::UIBehaviour() = default;
UIBehaviour::~UIBehaviour() = default;

engine::RectTransform* UIBehaviour::GetRectTransform() const {
  engine::Transform* t = GetTransform();
  return t ? t->AsRect() : nullptr;
}

bool UIBehaviour::IsDestroyed() const { return !engine::Alive(this) || GetSceneObject() == nullptr; }

std::shared_ptr<engine::Canvas> UIBehaviour::FindCanvas() const {
  for (engine::Transform* t = GetTransform(); t != nullptr; t = t->Parent()) {
    engine::SceneObject* o = t->GetSceneObject();
    // A transform without an object is passed over and the climb goes on to its parent.
    if (o == nullptr) continue;
    // A disabled canvas does not end the search, so an enabled one further up is still found.
    for (const auto& c : o->Components())
      if (auto* canvas = dynamic_cast<engine::Canvas*>(c.get()); canvas && engine::Alive(canvas) && canvas->Enabled())
        return std::static_pointer_cast<engine::Canvas>(c);
  }
  return nullptr;
}

namespace {
LayoutRoles Cast(const engine::Component& c) {
  auto& m = const_cast<engine::Component&>(c);
  return {dynamic_cast<ILayoutElement*>(&m), dynamic_cast<ILayoutController*>(&m),
          dynamic_cast<ILayoutSelfController*>(&m), dynamic_cast<ILayoutGroup*>(&m),
          dynamic_cast<ILayoutIgnorer*>(&m)};
}
}  // namespace

// Must not be called from a constructor: dynamic_cast would see only the part built so far, and
// the incomplete answer would stay cached.
const LayoutRoles& UIBehaviour::Roles() const {
  if (!m_rolesKnown) {
    m_roles = Cast(*this);
    m_rolesKnown = true;
  }
  return m_roles;
}

LayoutRoles UIBehaviour::RolesOf(const engine::Component& component) {
  // A transform is recognised by being its own GetTransform(), which skips the five casts.
  if (static_cast<const engine::Component*>(component.GetTransform()) == &component) return {};
  if (auto* b = dynamic_cast<const UIBehaviour*>(&component)) return b->Roles();
  return Cast(component);
}

LayoutRoles UIBehaviour::ActiveRolesOf(const engine::Component& component) {
  if (static_cast<const engine::Component*>(component.GetTransform()) == &component) return {};
  if (auto* b = dynamic_cast<const UIBehaviour*>(&component)) return b->IsActiveAndEnabled() ? b->Roles() : LayoutRoles{};
  // A component that is no Behaviour has no enabled state to test here and goes straight to the
  // casts.
  if (auto* b = dynamic_cast<const engine::Behaviour*>(&component); b != nullptr && !b->IsActiveAndEnabled()) return {};
  return Cast(component);
}

}  // namespace ui
