/*
 * Dragging stores the knob's offset, limited to mRadius, and Update turns that stored offset into
 * a direction, so a pointer held still after a drag keeps reporting.
 */
#include "ui/u_joystick_axis.h"

#include "platform/engine/transform.h"

void UJoystickAxis::Start() {
  ScrollRect::Start();
  if (engine::RectTransform* rect = GetRectTransform()) mRadius = rect->SizeDelta().x * 0.5f;
}

void UJoystickAxis::Update() {
  if (mIsDragging && OnJoystickMove) OnJoystickMove(mContentPostion.Normalized());
}

void UJoystickAxis::OnBeginDrag(ui::PointerEventData& eventData) {
  ScrollRect::OnBeginDrag(eventData);
  if (OnJoystickMoveStart) OnJoystickMoveStart(eventData.Delta);
}

void UJoystickAxis::OnDrag(ui::PointerEventData& eventData) {
  ScrollRect::OnDrag(eventData);
  if (!Content) return;
  mIsDragging = true;
  mContentPostion = Content->AnchoredPosition();
  // With mRadius 50, an offset of (60, 80) has length 100 and is pulled back to (30, 40), its
  // direction unchanged.
  if (mContentPostion.Magnitude() > mRadius) {
    mContentPostion = mContentPostion.Normalized() * mRadius;
    SetContentAnchoredPosition(mContentPostion);
  }
}

void UJoystickAxis::OnEndDrag(ui::PointerEventData& eventData) {
  ScrollRect::OnEndDrag(eventData);
  mIsDragging = false;
  if (OnJoystickMoveEnd) OnJoystickMoveEnd(eventData.Delta);
}
