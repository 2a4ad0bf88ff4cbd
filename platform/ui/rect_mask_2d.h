// RectMask2D: clips the graphics below it to its own rectangle (less the
// padding), for drawing and for pointer events alike. Graphics ask for the
// clip themselves (Graphic::ScreenClipRect), so a mask costs nothing while
// nobody draws or points.
#pragma once

#include "platform/engine/rect.h"
#include "platform/engine/vector4.h"
#include "platform/ui/ui_behaviour.h"

namespace engine {
class Canvas;
}

namespace ui {

class RectMask2D : public UIBehaviour {
 public:
  RectMask2D();
  ~RectMask2D() override;

  /// Insets from the rect's edges in interface units: left, bottom, right,
  /// top (negative values widen the clip).
  engine::Vector4 Padding;

  /// The clip in the rect's local space.
  engine::Rect CanvasRect() const;
  /// The clip on the screen as seen through `canvas`.
  engine::Rect ScreenRect(const engine::Canvas& canvas) const;
  /// Whether a screen point lies inside the clip.
  bool IsRaycastLocationValid(engine::Vector2 screenPoint, const engine::Canvas& canvas) const;
};

}  // namespace ui
