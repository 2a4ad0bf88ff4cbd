// The base of every toolkit component: a behaviour on an object with a
// RectTransform.
#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/transform.h"

namespace engine {
class Canvas;
}

namespace ui {

class ILayoutElement;
class ILayoutController;
class ILayoutSelfController;
class ILayoutGroup;
class ILayoutIgnorer;

/// The layout interfaces a component implements (null where it does not).
struct LayoutRoles {
  ILayoutElement* Element = nullptr;
  ILayoutController* Controller = nullptr;
  ILayoutSelfController* SelfController = nullptr;
  ILayoutGroup* Group = nullptr;
  ILayoutIgnorer* Ignorer = nullptr;
};

class UIBehaviour : public engine::Behaviour {
 public:
  UIBehaviour();
  ~UIBehaviour() override;

  /// The object's rect transform; null when it has a plain transform or the
  /// component is destroyed.
  engine::RectTransform* GetRectTransform() const;
  /// Destroyed, or no longer on an object.
  bool IsDestroyed() const;
  /// Enabled on an object that is active in the hierarchy.
  bool IsActive() const { return IsActiveAndEnabled(); }

  /// The nearest canvas at or above this object that is enabled; null when
  /// there is none.
  std::shared_ptr<engine::Canvas> FindCanvas() const;

  /// The layout interfaces of this component, worked out once: layout
  /// passes ask every component of every object, and side casts to
  /// interfaces are slow.
  const LayoutRoles& Roles() const;
  /// The same for any component; a transform or a component outside the
  /// toolkit without layout interfaces gives all nulls.
  static LayoutRoles RolesOf(const engine::Component& component);
  /// RolesOf for a component that takes part now (a behaviour only while
  /// enabled on an active object); all nulls otherwise.
  static LayoutRoles ActiveRolesOf(const engine::Component& component);

 private:
  mutable LayoutRoles m_roles;
  mutable bool m_rolesKnown = false;
};

}  // namespace ui
