// The renderer: draws, for one frame, what the cameras see into a frame
// buffer of the screen's size.
//
// Order: base cameras by increasing depth, each followed by the overlay
// cameras of its stack in stack order; then the screen-space overlay
// canvases. Within one camera, sprites, particle systems and the canvases it
// sees are sorted by sorting layer, then order in layer, then distance (the
// farthest first), and drawn with alpha blending. There is no depth buffer:
// clearing "depth only" or "nothing" keeps the colours drawn so far, and a
// skybox clears to the background colour.
#pragma once

#include <memory>

#include "platform/engine/camera.h"
#include "platform/render/frame_buffer.h"

namespace render {

/// The pixels of a camera's viewport on a target of the given size.
PixelRect ViewportPixels(const engine::Camera& camera, int width, int height);

class Renderer {
 public:
  /// Resizes the target to the screen when it differs, then draws a frame.
  void Render(FrameBuffer& target);
  /// Draws one camera into its viewport (clearing as its flags say).
  void RenderCamera(FrameBuffer& target, const engine::Camera& camera, const PixelRect& viewport);
};

}  // namespace render
