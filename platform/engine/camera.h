// Cameras: projection settings, the viewport on the screen, conversions
// between world, viewport and screen points, and the base/overlay camera
// stack. Headless: nothing is drawn, but every figure a renderer would use
// is worked out here.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/matrix4x4.h"
#include "platform/engine/rect.h"
#include "platform/engine/vector3.h"

namespace engine {

enum class CameraClearFlags {
  Skybox = 1,
  SolidColor = 2,
  Depth = 3,
  Nothing = 4,
};

/// A base camera renders on its own and may carry a stack of overlay
/// cameras drawn over it; an overlay camera renders only through a stack.
enum class CameraRenderType {
  Base = 0,
  Overlay = 1,
};

class Camera : public Behaviour {
 public:
  Camera();
  ~Camera() override;

  bool Orthographic = false;
  /// Half the view's height in world units, for orthographic cameras.
  float OrthographicSize = 5.0f;
  /// Vertical field of view in degrees, for perspective cameras.
  float FieldOfView = 60.0f;
  float NearClipPlane = 0.3f;
  float FarClipPlane = 1000.0f;
  /// Bit n set: objects on layer n are drawn. -1 draws everything.
  int CullingMask = -1;
  CameraClearFlags ClearFlags = CameraClearFlags::Skybox;
  /// Cameras draw in increasing depth order.
  float Depth = 0.0f;
  Color BackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
  CameraRenderType RenderType = CameraRenderType::Base;
  /// The part of the screen the camera draws to, in [0, 1] viewport units.
  Rect ViewportRect{0.0f, 0.0f, 1.0f, 1.0f};

  /// Whether the culling mask includes `layer` (0..31; other numbers never).
  bool DrawsLayer(int layer) const { return LayerInMask(CullingMask, layer); }
  static bool LayerInMask(int mask, int layer) {
    return layer >= 0 && layer < 32 && (static_cast<unsigned>(mask) >> layer & 1u) != 0;
  }

  // --- the overlay stack of a base camera ----------------------------------

  /// Cameras that draw over this one, in drawing order: the stacked
  /// cameras that are alive and currently Overlay cameras. A stacked camera
  /// that is (or becomes) a base camera stays in the list but does not draw
  /// through it, so a scene may stack a camera before its render type is set.
  std::vector<std::shared_ptr<Camera>> Stack() const;
  /// Appends a camera. Refused (false) for a missing or destroyed camera,
  /// for this camera itself and for one already in the stack.
  bool AddToStack(const std::shared_ptr<Camera>& overlay);
  bool InsertIntoStack(int index, const std::shared_ptr<Camera>& overlay);
  bool RemoveFromStack(const Camera* overlay);
  bool StackContains(const Camera* overlay) const;
  void ClearStack() { m_stack.clear(); }

  // --- viewport ----------------------------------------------------------

  /// ViewportRect on the current screen, in pixels.
  Rect PixelRect() const;
  int PixelWidth() const;
  int PixelHeight() const;
  /// Width over height of the pixel rect (1 for an empty one).
  float Aspect() const;

  // --- matrices ----------------------------------------------------------

  /// World to view space: the camera at the origin looking down -Z (the
  /// transform's scale is ignored).
  Matrix4x4 WorldToCameraMatrix() const;
  Matrix4x4 CameraToWorldMatrix() const;
  Matrix4x4 ProjectionMatrix() const;

  // --- conversions -------------------------------------------------------
  //
  // Screen points are pixels from the bottom-left of the screen, viewport
  // points run from (0, 0) bottom-left to (1, 1) top-right of the camera's
  // viewport. In both, z is the distance in front of the camera in world
  // units (negative behind it).

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;

  // --- finding -----------------------------------------------------------

  /// The first enabled camera on an active object tagged "MainCamera", in
  /// the order the objects were created; null when there is none.
  static std::shared_ptr<Camera> Main();
  /// Every enabled camera on an active object, by increasing Depth (ties
  /// keep creation order).
  static std::vector<std::shared_ptr<Camera>> AllCameras();

 private:
  std::vector<std::weak_ptr<Camera>> m_stack;
};

}  // namespace engine
