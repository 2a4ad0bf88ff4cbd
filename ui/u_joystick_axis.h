// UJoystickAxis: a virtual joystick on the toolkit's scroll view. The scroll
// view's content is the knob; dragging moves it as the scroll view does, and
// the joystick keeps it within mRadius of the centre. While dragged, every
// frame reports the knob's direction (length 1, or zero at the centre),
// never how far it is deflected. How the knob comes back on release
// (elastic, coasting, staying) is the scroll view's configuration.
#pragma once

#include <functional>

#include "platform/engine/vector2.h"
#include "platform/ui/scroll_rect.h"

class UJoystickAxis : public ui::ScrollRect {
 public:
  using Vector2Callback = std::function<void(engine::Vector2)>;

  /// Told the pointer's movement since its previous event, in screen pixels.
  Vector2Callback OnJoystickMoveStart;
  /// Told the knob's direction, every frame while dragged.
  Vector2Callback OnJoystickMove;
  /// Told the pointer's last movement, in screen pixels.
  Vector2Callback OnJoystickMoveEnd;

  /// The knob's travel in UI units: half the joystick's own width, set on
  /// its first frame.
  float mRadius = 0;
  bool mIsDragging = false;
  /// The knob's last position relative to the centre (its anchor).
  engine::Vector2 mContentPostion;

  void Start() override;
  void Update() override;

  void OnBeginDrag(ui::PointerEventData& eventData) override;
  void OnDrag(ui::PointerEventData& eventData) override;
  void OnEndDrag(ui::PointerEventData& eventData) override;
};
