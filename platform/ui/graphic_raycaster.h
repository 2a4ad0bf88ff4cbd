// GraphicRaycaster: hits on the graphics of the canvas on its object. A
// graphic is hit when it is active, a raycast target, the point is inside
// its rect and inside every mask above it, and the graphic itself agrees
// (Graphic::Raycast). Hits come top-most (drawn last) first.
#pragma once

#include <vector>

#include "platform/ui/event_system.h"

namespace engine {
class Canvas;
}

namespace ui {

class GraphicRaycaster : public BaseRaycaster {
 public:
  GraphicRaycaster();
  ~GraphicRaycaster() override;

  /// Hits on graphics facing away from the camera are skipped.
  bool IgnoreReversedGraphics = true;

  void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) override;
  engine::Camera* EventCamera() const override;
  int SortOrderPriority() const override;
  bool IsOverlay() const override;
  const void* RootKey() const override;

 private:
  engine::Canvas* GetCanvas() const;
  std::vector<Graphic*> m_hits;  // reused between raycasts
};

}  // namespace ui
