/*
 * Computes a padded rectangle in local space, then its bounding box on the screen, and tests
 * pointer positions against that box.
 */
#include "platform/ui/rect_mask_2d.h"

#include <algorithm>

#include "platform/engine/transform.h"
#include "platform/ui/canvas_space.h"

namespace ui {

RectMask2D::RectMask2D() = default;
RectMask2D::~RectMask2D() = default;

engine::Rect RectMask2D::CanvasRect() const {
  auto* rect = GetRectTransform();
  if (rect == nullptr) return {};
  engine::Rect r = rect->GetRect();
  float xMin = r.XMin() + Padding.x, yMin = r.YMin() + Padding.y;
  // The far edges never pass the near ones. A width of 100 with 60 of padding on both sides gives
  // 60 to 60, an empty clip rather than an inverted one.
  float xMax = std::max(xMin, r.XMax() - Padding.z), yMax = std::max(yMin, r.YMax() - Padding.w);
  return engine::Rect::MinMaxRect(xMin, yMin, xMax, yMax);
}

engine::Rect RectMask2D::ScreenRect(const engine::Canvas& canvas) const {
  auto* rect = GetRectTransform();
  if (rect == nullptr) return {};
  engine::Rect local = CanvasRect();
  engine::Vector3 corners[4] = {{local.XMin(), local.YMin(), 0}, {local.XMin(), local.YMax(), 0},
                                {local.XMax(), local.YMax(), 0}, {local.XMax(), local.YMin(), 0}};
  engine::Vector2 min{0, 0}, max{0, 0};
  for (int i = 0; i < 4; ++i) {
    engine::Vector2 p = CanvasWorldToScreen(canvas, rect->TransformPoint(corners[i]));
    // The first corner seeds both limits, so the origin is not drawn into the box. A rotated rect
    // yields its axis-aligned bounds.
    if (i == 0) min = max = p;
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
  return engine::Rect::MinMaxRect(min.x, min.y, max.x, max.y);
}

bool RectMask2D::IsRaycastLocationValid(engine::Vector2 screenPoint, const engine::Canvas& canvas) const {
  // A disabled mask rejects no point.
  if (!IsActive()) return true;
  return ScreenRect(canvas).Contains(screenPoint);
}

}  // namespace ui
