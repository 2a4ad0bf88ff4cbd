#include "ui/drag_event.h"

#include "ui/detail/shared_event_data.h"

namespace {

// A callback may unset or replace itself: the call runs on a copy.
void Call(const DragEvent::DragCallBack& callback, ui::PointerEventData& data) {
  if (!callback) return;
  const DragEvent::DragCallBack run = callback;
  run(ui_detail::Shared(data));
}

}  // namespace

void DragEvent::OnBeginDrag(ui::PointerEventData& eventData) { Call(registOnBeginDrag, eventData); }
void DragEvent::OnDrag(ui::PointerEventData& eventData) { Call(registOnDrag, eventData); }
void DragEvent::OnEndDrag(ui::PointerEventData& eventData) { Call(registOnEndDrag, eventData); }
