// What an event carries: the pointer's state for pointer events, and the
// raycast hits they were routed by.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace engine {
class Camera;
}

namespace ui {

class BaseRaycaster;
class Graphic;

class BaseEventData : public std::enable_shared_from_this<BaseEventData> {
 public:
  virtual ~BaseEventData() = default;
  /// A handler that uses the event may say so; later handlers can check.
  bool Used = false;
  void Use() { Used = true; }
};

/// One object under a screen point.
struct RaycastResult {
  std::shared_ptr<engine::SceneObject> GameObject;
  BaseRaycaster* Module = nullptr;
  /// The graphic hit, for graphic raycasters.
  Graphic* HitGraphic = nullptr;
  /// From the event camera to the hit, in world units (0 for overlays).
  float Distance = 0;
  int Index = 0;
  /// Higher is drawn later (on top) within one canvas.
  int Depth = 0;
  int SortingLayer = 0;
  int SortingOrder = 0;
  engine::Vector3 WorldPosition;
  engine::Vector2 ScreenPosition;
  bool IsValid() const { return GameObject != nullptr && Module != nullptr; }
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

class PointerEventData : public BaseEventData {
 public:
  /// Mouse buttons have negative ids (-1 left, -2 right, -3 middle); touches
  /// their finger id.
  int PointerId = -1;
  InputButton Button = InputButton::Left;
  /// Screen pixels, origin bottom left.
  engine::Vector2 Position;
  /// Movement since the previous event of this pointer, in pixels.
  engine::Vector2 Delta;
  engine::Vector2 PressPosition;
  engine::Vector2 ScrollDelta;

  std::shared_ptr<engine::SceneObject> PointerEnter;
  /// The object that took the press (a down or click handler), and the one
  /// the press actually landed on.
  std::shared_ptr<engine::SceneObject> PointerPress;
  std::shared_ptr<engine::SceneObject> RawPointerPress;
  std::shared_ptr<engine::SceneObject> LastPress;
  std::shared_ptr<engine::SceneObject> PointerClick;
  std::shared_ptr<engine::SceneObject> PointerDrag;
  /// Objects the pointer is over, innermost first.
  std::vector<std::shared_ptr<engine::SceneObject>> Hovered;

  RaycastResult PointerCurrentRaycast;
  RaycastResult PointerPressRaycast;

  bool EligibleForClick = false;
  int ClickCount = 0;
  /// Unscaled seconds of the last press.
  float ClickTime = 0;
  bool Dragging = false;
  bool UseDragThreshold = true;

  /// The camera of the canvas the press landed on; null for overlays.
  engine::Camera* PressEventCamera() const;
  engine::Camera* EnterEventCamera() const;
  bool IsPointerMoving() const { return Delta.SqrMagnitude() > 0.0f; }
  bool IsScrolling() const { return ScrollDelta.SqrMagnitude() > 0.0f; }
};

}  // namespace ui
