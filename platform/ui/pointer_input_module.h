// The pointer input module reads the input layer every frame: the touches
// when there are any, else the mouse's three buttons. It raycasts, and
// sends enter/exit, down, up, click, the drag events (after the event
// system's drag threshold), drop and scroll, then the update event to the
// selected object. A frame in which the pointer neither moved, pressed,
// released nor scrolled, and no button is held, costs no raycast.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/event_data.h"
#include "platform/ui/ui_behaviour.h"

namespace ui {

class EventSystem;

class BaseInputModule : public UIBehaviour {
 public:
  ~BaseInputModule() override;
  /// One frame of input.
  virtual void Process(EventSystem& system) = 0;
  virtual bool IsPointerOverGameObject(int pointerId) const = 0;
};

class PointerInputModule : public BaseInputModule {
 public:
  static constexpr int kMouseLeftId = -1;
  static constexpr int kMouseRightId = -2;
  static constexpr int kMouseMiddleId = -3;

  PointerInputModule();
  ~PointerInputModule() override;

  void Process(EventSystem& system) override;
  bool IsPointerOverGameObject(int pointerId) const override;
  /// The event data of a pointer; null when it has none yet.
  std::shared_ptr<PointerEventData> GetPointerData(int pointerId) const;

 protected:
  void OnDisable() override;

 private:
  std::shared_ptr<PointerEventData>& Data(int id, bool& created);
  void Raycast(EventSystem& system, PointerEventData& data);
  void ProcessMouse(EventSystem& system);
  void ProcessTouches(EventSystem& system);
  void ProcessPress(EventSystem& system, PointerEventData& data, bool pressed, bool released);
  void ProcessMove(PointerEventData& data);
  void ProcessDrag(EventSystem& system, PointerEventData& data);
  void HandlePointerExitAndEnter(PointerEventData& data, const std::shared_ptr<engine::SceneObject>& newEnter);
  void DeselectIfSelectionChanged(EventSystem& system, const std::shared_ptr<engine::SceneObject>& current,
                                  BaseEventData& data);
  void SendUpdateEventToSelectedObject(EventSystem& system);
  void ClearAll();

  std::map<int, std::shared_ptr<PointerEventData>> m_pointers;
  std::vector<RaycastResult> m_raycastCache;
  std::shared_ptr<BaseEventData> m_baseData;
  engine::Vector2 m_lastMouse;
  bool m_mouseSeen = false;
  int m_touchesLastFrame = 0;
};

}  // namespace ui
