/*
 * A press starts the timer and Update alone fires repeats, at most one per call however long the
 * frame was.
 */
#include "ui/u_button_pointer.h"

#include "platform/engine/time.h"

void UButtonPointer::Awake() {
  if (auto* object = GetSceneObject()) owner = object->GetComponent<ui::Button>();
}

void UButtonPointer::Update() {
  if (!isDown) return;
  const float now = engine::Time::ScaledTime();
  if (now - lastIsDownTime > delay) {
    // Counting from now drops the overshoot: with delay 0.2, a repeat at 0.25 puts the next one
    // past 0.45.
    lastIsDownTime = now;
    if (OnLongPressed) OnLongPressed(owner);
  }
}

void UButtonPointer::OnPointerDown(ui::PointerEventData&) {
  isDown = true;
  lastIsDownTime = engine::Time::ScaledTime();
}

void UButtonPointer::OnPointerUp(ui::PointerEventData&) {
  isDown = false;
  if (OnLongPressedEnd) OnLongPressedEnd(owner);
}

void UButtonPointer::OnPointerExit(ui::PointerEventData&) { isDown = false; }
