// UButtonPointer: a long-press repeater placed next to a button. While the
// pointer holds the button, OnLongPressed fires each time more than `delay`
// seconds of scaled game time have passed since the press or the previous
// repeat (so nothing repeats while the time scale is 0); every release
// fires OnLongPressedEnd, also after a short tap. Sliding off the button
// stops the repeats without the end callback.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/event_handlers.h"

class UButtonPointer : public engine::Behaviour,
                       public ui::IPointerDownHandler,
                       public ui::IPointerUpHandler,
                       public ui::IPointerExitHandler {
 public:
  using ButtonCallback = std::function<void(std::shared_ptr<ui::Button>)>;

  ButtonCallback OnLongPressed;
  ButtonCallback OnLongPressedEnd;
  /// Seconds between the press and the first repeat, and between repeats.
  float delay = 0.2f;
  bool isDown = false;
  /// Scaled game time of the press or the last repeat, in seconds.
  float lastIsDownTime = 0;
  /// The button on the same object, found on creation; null when it has none.
  std::shared_ptr<ui::Button> owner;

  void Awake() override;
  void Update() override;

  void OnPointerDown(ui::PointerEventData& eventData) override;
  void OnPointerUp(ui::PointerEventData& eventData) override;
  void OnPointerExit(ui::PointerEventData& eventData) override;
};
