#include "ui/ui_event_listener.h"

#include "platform/engine/transform.h"
#include "ui/detail/shared_event_data.h"

namespace {

// A callback may unset or replace itself: the call runs on a copy.
void Call(const UIEventListener::PointerCallBack& callback, ui::PointerEventData& data) {
  if (!callback) return;
  const UIEventListener::PointerCallBack run = callback;
  run(ui_detail::Shared(data));
}

}  // namespace

std::shared_ptr<UIEventListener> UIEventListener::Get(const std::shared_ptr<engine::SceneObject>& object) {
  if (!engine::Alive(object)) return nullptr;
  if (auto listener = object->GetComponent<UIEventListener>()) return listener;
  return object->AddComponent<UIEventListener>();
}

void UIEventListener::OnPointerDown(ui::PointerEventData& eventData) { Call(onDown, eventData); }
void UIEventListener::OnPointerUp(ui::PointerEventData& eventData) { Call(onUp, eventData); }
void UIEventListener::OnPointerClick(ui::PointerEventData& eventData) { Call(onClick, eventData); }
void UIEventListener::OnPointerEnter(ui::PointerEventData& eventData) { Call(onEnter, eventData); }
void UIEventListener::OnPointerExit(ui::PointerEventData& eventData) { Call(onExit, eventData); }

// The event system picks the drag handler once, at the press, by the kinds
// of handler an object has; whether this listener keeps the drag is decided
// then too, by the callbacks set at that moment.
void UIEventListener::OnInitializePotentialDrag(ui::PointerEventData& eventData) {
  m_passDragTo.reset();
  m_passing = !WantsDrags();
  if (!m_passing) return;
  engine::Transform* parent = GetTransform() != nullptr ? GetTransform()->Parent() : nullptr;
  if (parent == nullptr || parent->GetSceneObject() == nullptr) return;
  auto target = ui::ExecuteEvents::GetEventHandler<ui::IDragHandler>(parent->GetSceneObject()->Shared());
  m_passDragTo = target;
  ui::ExecuteEvents::Execute(target, eventData, &ui::IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

void UIEventListener::OnBeginDrag(ui::PointerEventData& eventData) {
  if (!m_passing) return Call(onBeginDrag, eventData);
  auto target = m_passDragTo.lock();
  if (target == nullptr) return;
  // A drag handed on is the other object's, as a press on a control inside
  // a scroll view is: it no longer ends in a click here. With nobody to hand
  // it to, the press may still click, as on an object without a listener.
  eventData.EligibleForClick = false;
  ui::ExecuteEvents::Execute(target, eventData, &ui::IBeginDragHandler::OnBeginDrag);
}

void UIEventListener::OnDrag(ui::PointerEventData& eventData) {
  if (!m_passing) return Call(onDrag, eventData);
  ui::ExecuteEvents::Execute(m_passDragTo.lock(), eventData, &ui::IDragHandler::OnDrag);
}

void UIEventListener::OnEndDrag(ui::PointerEventData& eventData) {
  if (!m_passing) return Call(onEndDrag, eventData);
  m_passing = false;
  ui::ExecuteEvents::Execute(m_passDragTo.lock(), eventData, &ui::IEndDragHandler::OnEndDrag);
  m_passDragTo.reset();
}
