// Conversions between screen, world and interface coordinates on the game's
// two cameras: the main camera of the scene roots and the camera of the
// interface root.
#pragma once

#include <functional>
#include <memory>

#include "platform/engine/camera.h"
#include "platform/engine/transform.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

class RectTransformTool {
 public:
  using CameraSource = std::function<std::shared_ptr<engine::Camera>()>;

  /// Where the two cameras come from. The scene roots are built above this
  /// layer, so they plug themselves in here when they start (the main
  /// camera as RootTools::MainCamera, the interface camera as
  /// UIRoot::UICamera). Until then the main camera is engine::Camera::Main()
  /// and there is no interface camera.
  static inline CameraSource MainCameraSource;
  static inline CameraSource UICameraSource;

  /// The main camera; throws std::logic_error when there is none.
  static std::shared_ptr<engine::Camera> MainCamera();
  /// The interface camera, or null (an overlay interface: screen points are
  /// its world points).
  static std::shared_ptr<engine::Camera> UICamera();

  /// The main camera's world point under screen point (x, y) at depth _dis.
  static engine::Vector3 ScreenToWorldPos(engine::Vector2 _screenPos, float _dis);
  /// The interface camera's screen point of rect's world position (or of
  /// (x, y, 0)), then ScreenToWorldPos of it at depth _z. Throws
  /// std::logic_error without an interface camera.
  static engine::Vector3 UIToWorldPos(const engine::Transform& rect, float _z);
  static engine::Vector3 UIToWorldPos(engine::Vector2 rect, float _z);
  /// The main camera's screen point of _worldPos as a local point of
  /// _rectTrans seen through the interface camera, as (x, y, 0).
  static engine::Vector3 WorldPosToUI(engine::Vector3 _worldPos, const engine::RectTransform& _rectTrans);
  /// The local point of _rectTrans under screen point _mousePos.
  static engine::Vector2 ScreenPosToUI(const engine::RectTransform& _rectTrans, engine::Vector2 _mousePos);
  /// _screenPos taken as a world point, projected to the screen by the
  /// interface camera and turned back into a world point at depth 0. Throws
  /// std::logic_error without an interface camera.
  static engine::Vector3 ScreenToWorldPosUICamera(engine::Vector3 _screenPos);

  /// The point of the rectangle's plane under a screen point, in the
  /// rectangle's local space; false when the view ray runs parallel to the
  /// plane (the point is then left as it was). A null camera stands for an
  /// overlay interface.
  static bool ScreenPointToLocalPointInRectangle(const engine::RectTransform& rect,
                                                 engine::Vector2 screenPoint,
                                                 const engine::Camera* camera, engine::Vector2& localPoint);
};
