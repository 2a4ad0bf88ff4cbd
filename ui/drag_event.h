// DragEvent: hands an object's drag begin, drag and drag end to script
// callbacks, with the pointer's event data.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/event_handlers.h"

class DragEvent : public engine::Behaviour,
                  public ui::IBeginDragHandler,
                  public ui::IDragHandler,
                  public ui::IEndDragHandler {
 public:
  /// The event data is the pointer's own, live for the whole press.
  using DragCallBack = std::function<void(std::shared_ptr<ui::PointerEventData>)>;

  DragCallBack registOnBeginDrag;
  DragCallBack registOnDrag;
  DragCallBack registOnEndDrag;

  void OnBeginDrag(ui::PointerEventData& eventData) override;
  void OnDrag(ui::PointerEventData& eventData) override;
  void OnEndDrag(ui::PointerEventData& eventData) override;
};
