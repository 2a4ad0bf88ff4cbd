// Drawing of the UI toolkit's canvases for the renderer.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/render/frame_buffer.h"

namespace render {

/// A canvas that sorts on its own, with what it sorts by.
struct CanvasItem {
  std::shared_ptr<engine::Canvas> Canvas;
  int SortingLayerValue = 0;
  int SortingOrder = 0;
  float Distance = 0.0f;
};

/// The canvases that sort on their own and are seen through `camera` (null:
/// the screen overlay).
std::vector<CanvasItem> CollectCanvases(const engine::Camera* camera);
/// A canvas with its nested canvases that sort with it, clipped to `clip`.
void DrawCanvas(FrameBuffer& target, const engine::Canvas& canvas, const engine::Camera* camera,
                const PixelRect& clip);

}  // namespace render
