// UIEventListener: hands the event system's pointer events on its object to
// script callbacks: press, release, click, the pointer coming over and
// leaving, and drag begin, drag and drag end, each with the pointer's event
// data (its position in screen pixels, the objects it pressed, is over and
// drags). An unset callback is skipped.
//
// Events reach it as they reach any handler on the object: a press on the
// object or on a child without its own press handler, every pointer button
// (the data's Button says which). A listener with no drag callback set lets
// drags through to the first object above it that takes them, so one on a
// row of a scroll view hears clicks and leaves the scrolling to the view.
#pragma once

#include <functional>
#include <memory>

#include "platform/engine/scene_object.h"
#include "platform/ui/event_handlers.h"

class UIEventListener : public engine::Behaviour,
                        public ui::IPointerDownHandler,
                        public ui::IPointerUpHandler,
                        public ui::IPointerClickHandler,
                        public ui::IPointerEnterHandler,
                        public ui::IPointerExitHandler,
                        public ui::IInitializePotentialDragHandler,
                        public ui::IBeginDragHandler,
                        public ui::IDragHandler,
                        public ui::IEndDragHandler {
 public:
  /// The event data is the pointer's own, the same object for a whole press.
  using PointerCallBack = std::function<void(std::shared_ptr<ui::PointerEventData>)>;

  PointerCallBack onDown;
  PointerCallBack onUp;
  PointerCallBack onClick;
  PointerCallBack onEnter;
  PointerCallBack onExit;
  PointerCallBack onBeginDrag;
  PointerCallBack onDrag;
  PointerCallBack onEndDrag;

  /// The listener of `object`, added when it has none; null for no object.
  static std::shared_ptr<UIEventListener> Get(const std::shared_ptr<engine::SceneObject>& object);

  void OnPointerDown(ui::PointerEventData& eventData) override;
  void OnPointerUp(ui::PointerEventData& eventData) override;
  void OnPointerClick(ui::PointerEventData& eventData) override;
  void OnPointerEnter(ui::PointerEventData& eventData) override;
  void OnPointerExit(ui::PointerEventData& eventData) override;
  void OnInitializePotentialDrag(ui::PointerEventData& eventData) override;
  void OnBeginDrag(ui::PointerEventData& eventData) override;
  void OnDrag(ui::PointerEventData& eventData) override;
  void OnEndDrag(ui::PointerEventData& eventData) override;

 private:
  bool WantsDrags() const { return onBeginDrag || onDrag || onEndDrag; }

  /// The handler above that takes the current press's drag, chosen when the
  /// press starts; empty while this listener keeps its drags.
  std::weak_ptr<engine::SceneObject> m_passDragTo;
  bool m_passing = false;
};
