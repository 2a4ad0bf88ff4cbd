/*
 * Turns the frame's touches or mouse state into events on scene objects. Each pointer id owns one
 * PointerEventData in m_pointers, and that object carries hover, press, click and drag state from
 * frame to frame. A pass refreshes position and raycast hit first, because ProcessPress,
 * ProcessMove and ProcessDrag then read them from the data rather than from the input layer. Press
 * runs before move and drag, so a new press has its targets and start position set before any
 * movement is judged against them.
 */
#include "platform/ui/pointer_input_module.h"

#include <algorithm>

#include "platform/engine/input.h"
#include "platform/engine/time.h"
#include "platform/ui/event_handlers.h"
#include "platform/ui/event_system.h"

namespace ui {

namespace {

using ObjectPtr = std::shared_ptr<engine::SceneObject>;

// The gap is measured from press to press, since ClickTime is stored when the pointer goes down.
constexpr float kDoubleClickSeconds = 0.3f;

// The result points into `results`, so it must be copied before that vector is cleared or changed.
const RaycastResult* FirstRaycast(const std::vector<RaycastResult>& results) {
  for (const RaycastResult& r : results)
    if (r.GameObject != nullptr) return &r;
  return nullptr;
}

// Finds the nearest shared ancestor by testing each ancestor of `a`, nearest first, against the
// whole chain of `b`. Both chains start at the objects themselves, so for a button and the panel
// holding it the answer is the panel. Objects in separate trees give null.
ObjectPtr CommonRoot(const ObjectPtr& a, const ObjectPtr& b) {
  if (a == nullptr || b == nullptr) return nullptr;
  for (engine::Transform* ta = a->GetTransform(); ta != nullptr; ta = ta->Parent())
    for (engine::Transform* tb = b->GetTransform(); tb != nullptr; tb = tb->Parent())
      if (ta == tb) return ta->GetSceneObject() ? ta->GetSceneObject()->Shared() : nullptr;
  return nullptr;
}

// Compares squares to avoid a square root. With a threshold of 10, a move of (6, 8) gives 36 + 64
// = 100 and just starts the drag.
bool ShouldStartDrag(engine::Vector2 press, engine::Vector2 now, float threshold, bool useThreshold) {
  if (!useThreshold) return true;
  return (press - now).SqrMagnitude() >= threshold * threshold;
}

}  // namespace

BaseInputModule::~BaseInputModule() = default;

PointerInputModule::PointerInputModule() = default;
PointerInputModule::~PointerInputModule() = default;

// The returned reference is to the map's own slot: adding other pointers leaves it valid, erasing
// this id does not.
std::shared_ptr<PointerEventData>& PointerInputModule::Data(int id, bool& created) {
  auto& slot = m_pointers[id];
  created = slot == nullptr;
  if (created) {
    slot = std::make_shared<PointerEventData>();
    slot->PointerId = id;
  }
  return slot;
}

std::shared_ptr<PointerEventData> PointerInputModule::GetPointerData(int pointerId) const {
  auto it = m_pointers.find(pointerId);
  return it == m_pointers.end() ? nullptr : it->second;
}

// Id -1 stands for the mouse as a whole and matches every negative id, while other ids must match
// exactly.
bool PointerInputModule::IsPointerOverGameObject(int pointerId) const {
  for (const auto& [id, data] : m_pointers)
    if ((pointerId == -1 && id < 0) || id == pointerId)
      if (data->PointerEnter != nullptr) return true;
  return false;
}

void PointerInputModule::OnDisable() { ClearAll(); }

void PointerInputModule::ClearAll() {
  // Hovered objects get their exit events while the data still exists; clearing the map first
  // would lose the list of whom to tell.
  for (auto& [id, data] : m_pointers) HandlePointerExitAndEnter(*data, nullptr);
  m_pointers.clear();
}

void PointerInputModule::Raycast(EventSystem& system, PointerEventData& data) {
  system.RaycastAll(data, m_raycastCache);
  const RaycastResult* first = FirstRaycast(m_raycastCache);
  // The hit is copied before the cache is cleared, since `first` points into it. Without a hit an
  // empty result replaces last frame's, so no stale target remains.
  data.PointerCurrentRaycast = first ? *first : RaycastResult{};
  m_raycastCache.clear();
}

void PointerInputModule::Process(EventSystem& system) {
  // After the last touch is gone one more touch pass runs with a count of 0. It resets
  // m_touchesLastFrame, and the mouse is read again from the following frame.
  if (engine::Input::TouchCount() > 0 || m_touchesLastFrame > 0) ProcessTouches(system);
  else ProcessMouse(system);
  SendUpdateEventToSelectedObject(system);
}

void PointerInputModule::ProcessMouse(EventSystem& system) {
  engine::Vector3 m = engine::Input::MousePosition();
  engine::Vector2 position{m.x, m.y};
  engine::Vector2 scroll = engine::Input::MouseScrollDelta();
  bool anyChange = !m_mouseSeen || !(position.x == m_lastMouse.x && position.y == m_lastMouse.y) ||
                   scroll.SqrMagnitude() > 0.0f;
  static constexpr int kIds[3] = {kMouseLeftId, kMouseRightId, kMouseMiddleId};
  for (int b = 0; b < 3 && !anyChange; ++b)
    anyChange = engine::Input::GetMouseButton(b) || engine::Input::GetMouseButtonUp(b);
  if (!anyChange) return;  // a still mouse: nothing to route
  // The first reading has no earlier position to compare with, so it counts as no movement instead
  // of a jump.
  engine::Vector2 delta = m_mouseSeen ? position - m_lastMouse : engine::Vector2{};
  m_lastMouse = position;
  m_mouseSeen = true;

  bool created = false;
  PointerEventData& left = *Data(kMouseLeftId, created);
  left.Position = position;
  left.Delta = delta;
  left.Button = InputButton::Left;
  // Cleared so that press, move and drag events carry no scroll; the amount is filled in again
  // just before OnScroll.
  left.ScrollDelta = {};
  Raycast(system, left);
  for (int b = 0; b < 3; ++b) {
    PointerEventData& data = *Data(kIds[b], created);
    if (b > 0) {
      // The other buttons share the left button's position and hit.
      data.Position = position;
      data.Delta = delta;
      data.Button = static_cast<InputButton>(b);
      data.PointerCurrentRaycast = left.PointerCurrentRaycast;
      // By now the left button has gone through ProcessMove, so its PointerEnter is this frame's
      // hit. Copying it keeps ProcessPress from sending enter and exit a second time for the other
      // buttons.
      data.PointerEnter = left.PointerEnter;
    }
    ProcessPress(system, data, engine::Input::GetMouseButtonDown(b), engine::Input::GetMouseButtonUp(b));
    // Hover is tracked through the left button's data alone, because the three buttons are one
    // cursor.
    if (b == 0) ProcessMove(left);
    if (engine::Input::GetMouseButton(b)) ProcessDrag(system, data);
  }
  if (scroll.SqrMagnitude() > 0.0f) {
    left.ScrollDelta = scroll;
    ExecuteEvents::ExecuteHierarchy(left.PointerCurrentRaycast.GameObject, left, &IScrollHandler::OnScroll);
  }
}

void PointerInputModule::ProcessTouches(EventSystem& system) {
  int count = engine::Input::TouchCount();
  for (int i = 0; i < count; ++i) {
    engine::Touch touch = engine::Input::GetTouch(i);
    bool pressed = touch.Phase == engine::TouchPhase::Began;
    bool released = touch.Phase == engine::TouchPhase::Ended || touch.Phase == engine::TouchPhase::Canceled;
    bool created = false;
    // The local shared_ptr keeps the data alive to the end of the loop body, even after its map
    // entry is erased.
    std::shared_ptr<PointerEventData> keep = Data(touch.FingerId, created);
    PointerEventData& data = *keep;
    // A new touch has no previous position of its own, so its delta is zero. Otherwise a finger
    // going from (100, 200) to (104, 197) gives (4, -3).
    data.Delta = created || pressed ? engine::Vector2{} : touch.Position - data.Position;
    data.Position = touch.Position;
    data.Button = InputButton::Left;
    if (pressed) data.PressPosition = touch.Position;
    Raycast(system, data);
    ProcessPress(system, data, pressed, released);
    if (!released) {
      ProcessMove(data);
      ProcessDrag(system, data);
    } else {
      // A lifted finger hovers over nothing, so exits are sent before the entry goes. A later
      // touch with the same finger id then starts from fresh data.
      HandlePointerExitAndEnter(data, nullptr);
      m_pointers.erase(touch.FingerId);
    }
  }
  m_touchesLastFrame = count;
}

// Handles both edges of a press. `pressed` and `released` may both be true in one frame; the press
// half then runs first and fills the targets that the release half uses, so a quick tap can still
// click.
void PointerInputModule::ProcessPress(EventSystem& system, PointerEventData& data, bool pressed, bool released) {
  ObjectPtr current = data.PointerCurrentRaycast.GameObject;
  if (pressed) {
    data.EligibleForClick = true;
    data.Delta = {};
    data.Dragging = false;
    // Set before OnInitializePotentialDrag is sent below, so a handler there can turn the
    // threshold off and let the drag begin with the first movement.
    data.UseDragThreshold = true;
    data.PressPosition = data.Position;
    data.PointerPressRaycast = data.PointerCurrentRaycast;
    // The old selection is dropped before the down event, because a down handler may select its
    // own object and that choice must survive.
    DeselectIfSelectionChanged(system, current, data);
    // A touch has had no move step yet, so the enter event is sent here to arrive before the down
    // event.
    if (data.PointerEnter != current) HandlePointerExitAndEnter(data, current);
    ObjectPtr newPressed = ExecuteEvents::ExecuteHierarchy(current, data, &IPointerDownHandler::OnPointerDown);
    ObjectPtr newClick = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
    // An object that handles clicks but not pointer-down still becomes the pressed object, which
    // lets repeated clicks on it be counted.
    if (newPressed == nullptr) newPressed = newClick;
    float now = engine::Time::UnscaledTime();
    if (newPressed != nullptr && newPressed == data.LastPress) {
      // Presses on one object at 1.00 s and 1.25 s count 1, then 2. A third at 1.60 s comes 0.35 s
      // after the second and starts again at 1.
      data.ClickCount = now - data.ClickTime < kDoubleClickSeconds ? data.ClickCount + 1 : 1;
    } else {
      data.ClickCount = 1;
    }
    data.PointerPress = newPressed;
    data.RawPointerPress = current;
    data.PointerClick = newClick;
    data.ClickTime = now;
    data.LastPress = newPressed;
    data.PointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(current);
    if (data.PointerDrag)
      ExecuteEvents::Execute(data.PointerDrag, data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
  }
  if (released) {
    ExecuteEvents::Execute(data.PointerPress, data, &IPointerUpHandler::OnPointerUp);
    ObjectPtr clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
    // A click needs the same click handler under the pointer at press and at release. It also
    // needs EligibleForClick, which ProcessDrag clears when a drag takes the press away from its
    // object.
    if (data.PointerClick != nullptr && data.PointerClick == clickHandler && data.EligibleForClick)
      ExecuteEvents::Execute(data.PointerClick, data, &IPointerClickHandler::OnPointerClick);
    // The drop is sent while PointerDrag and Dragging are still set, so the receiver can see what
    // was dragged. The end-drag event follows, and only then are both reset.
    if (data.PointerDrag != nullptr && data.Dragging)
      ExecuteEvents::ExecuteHierarchy(current, data, &IDropHandler::OnDrop);
    data.EligibleForClick = false;
    data.PointerPress = nullptr;
    data.RawPointerPress = nullptr;
    data.PointerClick = nullptr;
    if (data.PointerDrag != nullptr && data.Dragging)
      ExecuteEvents::Execute(data.PointerDrag, data, &IEndDragHandler::OnEndDrag);
    data.Dragging = false;
    data.PointerDrag = nullptr;
    if (current != data.PointerEnter) {
      HandlePointerExitAndEnter(data, nullptr);
      HandlePointerExitAndEnter(data, current);
    }
  }
}

void PointerInputModule::ProcessMove(PointerEventData& data) {
  HandlePointerExitAndEnter(data, data.PointerCurrentRaycast.GameObject);
}

// Runs after ProcessPress, which picks PointerDrag and sets PressPosition. The frame that passes
// the threshold sends both begin-drag and the first drag event.
void PointerInputModule::ProcessDrag(EventSystem& system, PointerEventData& data) {
  if (!data.IsPointerMoving() || data.PointerDrag == nullptr) return;
  if (!data.Dragging && ShouldStartDrag(data.PressPosition, data.Position,
                                        static_cast<float>(system.PixelDragThreshold), data.UseDragThreshold)) {
    // During OnBeginDrag the data still reports Dragging as false; it turns true once the handler
    // returns.
    ExecuteEvents::Execute(data.PointerDrag, data, &IBeginDragHandler::OnBeginDrag);
    data.Dragging = true;
  }
  if (!data.Dragging) return;
  // The press belonged to something else (a button inside a scroll view):
  // it is released now and will not click.
  if (data.PointerPress != data.PointerDrag) {
    ExecuteEvents::Execute(data.PointerPress, data, &IPointerUpHandler::OnPointerUp);
    data.EligibleForClick = false;
    data.PointerPress = nullptr;
    data.RawPointerPress = nullptr;
  }
  ExecuteEvents::Execute(data.PointerDrag, data, &IDragHandler::OnDrag);
}

// Moves the hover from the old target to `newEnter` and keeps Hovered in step with the enter
// events sent. Going from one button to its sibling exits the first and enters the second, while
// the panel holding both hears nothing. A null `newEnter` exits everything.
void PointerInputModule::HandlePointerExitAndEnter(PointerEventData& data, const ObjectPtr& newEnter) {
  if (newEnter == nullptr || data.PointerEnter == nullptr) {
    // The list is moved out first, so the loop does not walk a vector that a handler could change
    // through `data`.
    std::vector<ObjectPtr> hovered = std::move(data.Hovered);
    data.Hovered.clear();
    for (const ObjectPtr& o : hovered) ExecuteEvents::Execute(o, data, &IPointerExitHandler::OnPointerExit);
    if (newEnter == nullptr) {
      data.PointerEnter = nullptr;
      return;
    }
  }
  if (data.PointerEnter == newEnter) return;
  ObjectPtr root = CommonRoot(data.PointerEnter, newEnter);
  if (data.PointerEnter != nullptr) {
    for (engine::Transform* t = data.PointerEnter->GetTransform(); t != nullptr; t = t->Parent()) {
      // The common ancestor and everything above it stay hovered, so the exits stop here.
      if (root != nullptr && root->GetTransform() == t) break;
      engine::SceneObject* o = t->GetSceneObject();
      if (o == nullptr) continue;
      ObjectPtr shared = o->Shared();
      ExecuteEvents::Execute(shared, data, &IPointerExitHandler::OnPointerExit);
      data.Hovered.erase(std::remove(data.Hovered.begin(), data.Hovered.end(), shared), data.Hovered.end());
    }
  }
  data.PointerEnter = newEnter;
  for (engine::Transform* t = newEnter->GetTransform(); t != nullptr; t = t->Parent()) {
    engine::SceneObject* o = t->GetSceneObject();
    // Stops at the common ancestor, which is already entered. When the pointer moves from a child
    // to its own parent, that ancestor is `newEnter` itself and no enter event is sent.
    if (o == nullptr || o == root.get()) break;
    ObjectPtr shared = o->Shared();
    ExecuteEvents::Execute(shared, data, &IPointerEnterHandler::OnPointerEnter);
    data.Hovered.push_back(shared);
  }
}

// Compares the select handler found for the hit with the current selection. Pressing something
// that yields no select handler therefore clears the selection, while pressing the selected object
// keeps it.
void PointerInputModule::DeselectIfSelectionChanged(EventSystem& system, const ObjectPtr& current,
                                                    BaseEventData& data) {
  ObjectPtr selectHandler = ExecuteEvents::GetEventHandler<ISelectHandler>(current);
  if (selectHandler != system.CurrentSelectedGameObject()) system.SetSelectedGameObject(nullptr, &data);
}

void PointerInputModule::SendUpdateEventToSelectedObject(EventSystem& system) {
  const ObjectPtr& selected = system.CurrentSelectedGameObject();
  if (selected == nullptr) return;
  if (!m_baseData) m_baseData = std::make_shared<BaseEventData>();
  // The same event object serves every frame, so a Used mark left by an earlier handler must be
  // removed.
  m_baseData->Used = false;
  // This copy holds the object through the call, even if its handler changes the selection.
  ObjectPtr keep = selected;
  ExecuteEvents::Execute(keep, *m_baseData, &IUpdateSelectedHandler::OnUpdateSelected);
}

}  // namespace ui
