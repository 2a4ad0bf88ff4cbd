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
};

}  // namespace ui
