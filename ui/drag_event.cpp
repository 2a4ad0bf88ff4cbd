#include "ui/drag_event.h"

namespace {

// The input module keeps each pointer's data in a shared owner; data made
// elsewhere on the stack is handed on as a copy.
std::shared_ptr<ui::PointerEventData> Shared(ui::PointerEventData& data) {
  if (auto owner = data.weak_from_this().lock()) return std::static_pointer_cast<ui::PointerEventData>(owner);
  return std::make_shared<ui::PointerEventData>(data);
}

void Call(const DragEvent::DragCallBack& callback, ui::PointerEventData& data) {
  if (callback) callback(Shared(data));
}

}  // namespace

void DragEvent::OnBeginDrag(ui::PointerEventData& eventData) { Call(registOnBeginDrag, eventData); }
void DragEvent::OnDrag(ui::PointerEventData& eventData) { Call(registOnDrag, eventData); }
void DragEvent::OnEndDrag(ui::PointerEventData& eventData) { Call(registOnEndDrag, eventData); }
