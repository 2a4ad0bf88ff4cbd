// The event system: each frame its input module turns the input layer's
// pointer state into pointer events, routed by raycasts over the canvases'
// graphics to the handler components (event_handlers.h). It also keeps the
// selected object, which receives typed text.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/ui/event_data.h"
#include "platform/ui/ui_behaviour.h"

namespace engine {
class Camera;
}

namespace ui {

/// Finds what lies under a pointer; GraphicRaycaster does it for a canvas.
class BaseRaycaster : public UIBehaviour {
 public:
  ~BaseRaycaster() override;
  /// Appends the hits under the event's position.
  virtual void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) = 0;
  /// The camera events reach this raycaster through; null for overlays.
  virtual engine::Camera* EventCamera() const = 0;
  /// Overlay canvases sort above everything seen through cameras, by this.
  virtual int SortOrderPriority() const { return -2147483647 - 1; }
  virtual bool IsOverlay() const { return false; }
  /// The root canvas's raycaster object, to know when two hits share one
  /// drawing order.
  virtual const void* RootKey() const { return this; }

  /// The enabled raycasters, in the order they were enabled.
  static const std::vector<BaseRaycaster*>& All();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class BaseInputModule;

class EventSystem : public UIBehaviour {
 public:
  EventSystem();
  ~EventSystem() override;

  /// The event system that processes input: the one enabled last.
  static EventSystem* Current();

  /// Pixels a pressed pointer must move before a drag begins.
  int PixelDragThreshold = 10;
  bool SendNavigationEvents = true;
  std::shared_ptr<engine::SceneObject> FirstSelectedGameObject;

  const std::shared_ptr<engine::SceneObject>& CurrentSelectedGameObject() const { return m_selected; }
  /// Deselects the old object and selects the new one (their select and
  /// deselect handlers run). Ignored while a selection change runs.
  void SetSelectedGameObject(const std::shared_ptr<engine::SceneObject>& selected, BaseEventData* data = nullptr);
  bool AlreadySelecting() const { return m_selecting; }

  /// Every hit under the event's position over all raycasters, top-most
  /// first.
  void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results);
  /// Whether a pointer (any, or one by id) is over an object with a
  /// raycast target.
  bool IsPointerOverGameObject(int pointerId = -1) const;

  void Update() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  std::shared_ptr<engine::SceneObject> m_selected;
  bool m_selecting = false;
};

/// Orders hits top-most first: overlay canvases (by sorting order) above
/// camera canvases (by camera depth), then sorting layer and order, drawing
/// order within one canvas, distance, and the order raycasters found them.
bool RaycastComparer(const RaycastResult& a, const RaycastResult& b);

}  // namespace ui
