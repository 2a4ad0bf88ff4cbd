// Where a canvas is on the screen, and which graphics belong to it.
//
// Screen points are pixels from the bottom-left of the screen. A root
// screen-space canvas is placed by the rebuild step every frame so that its
// rect covers the screen: an overlay canvas (or a camera canvas without a
// camera) sits at the screen's centre with world units equal to screen
// pixels; a camera canvas faces its camera at PlaneDistance, scaled so that
// one interface unit times ScaleFactor covers one pixel. Its rect is the
// screen size divided by ScaleFactor. A world-space canvas is placed by its
// scene and seen through its WorldCamera.
//
// Renderers read from here: a graphic's world corners (RectTransform)
// mapped with WorldToScreen give its quad on the screen; ScreenClipRect on
// the graphic gives the mask that clips it; Graphics(canvas) lists what a
// canvas draws in drawing order (see Graphic::Depth).
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/rect.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace engine {
class Canvas;
class Camera;
class RectTransform;
}  // namespace engine

namespace ui {

class Graphic;

/// The camera through which a canvas is seen and events reach it: null for
/// an overlay canvas and a camera canvas without camera.
engine::Camera* EventCamera(const engine::Canvas& canvas);

/// The point of the canvas's plane under a screen point, in world space.
/// False when the ray misses the plane (it runs parallel or points away).
bool ScreenToCanvasWorld(const engine::Canvas& canvas, engine::Vector2 screen, engine::Vector3& world);
/// A world point on the canvas (root or nested) to screen pixels.
engine::Vector2 CanvasWorldToScreen(const engine::Canvas& canvas, engine::Vector3 world);
/// The screen-space bounding rectangle of a rect transform's world corners.
engine::Rect ScreenRectOf(const engine::Canvas& canvas, const engine::RectTransform& rect);

/// A screen point in a rect's local space, seen through `camera` (null for
/// overlay canvases). False when the point's ray misses the rect's plane.
bool ScreenPointToLocalPointInRectangle(const engine::RectTransform& rect, engine::Vector2 screen,
                                        const engine::Camera* camera, engine::Vector2& local);
/// Whether a screen point lies inside the rect.
bool RectangleContainsScreenPoint(const engine::RectTransform& rect, engine::Vector2 screen,
                                  const engine::Camera* camera);

/// Places every root screen-space canvas that has graphics to cover the
/// screen (see above); sets nothing that is already right.
void PlaceScreenSpaceCanvases();

/// Graphics register with the canvas they draw on while they are enabled.
struct GraphicRegistry {
  static void Register(const std::shared_ptr<engine::Canvas>& canvas, Graphic* graphic);
  static void Unregister(const engine::Canvas* canvas, Graphic* graphic);
  /// The graphics of a canvas in registration order; empty for an unknown
  /// canvas. Pointers stay valid while the graphics are enabled.
  static const std::vector<Graphic*>& Graphics(const engine::Canvas* canvas);
  /// Canvases with at least one graphic, in the order they were first seen.
  static std::vector<std::shared_ptr<engine::Canvas>> Canvases();
};

}  // namespace ui
