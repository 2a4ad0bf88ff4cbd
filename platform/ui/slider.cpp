/*
 * Maps a value onto the anchors of the fill and handle, and a pointer position back onto a value.
 * Pointer input becomes a fraction of the range in UpdateDrag, then a value in SetNormalizedValue,
 * and ends in Set, which clamps, stores, redraws and notifies in that order. Axis and Reversed
 * reduce the four directions to a coordinate and a flip, so the rest of the code has no case per
 * direction.
 */
#include "platform/ui/slider.h"

#include <cmath>

#include "platform/engine/mathf.h"
#include "platform/ui/canvas_space.h"

namespace ui {

using engine::Vector2;

namespace {
void SetAxis(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }
float AxisOf(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

Slider::Slider() = default;
Slider::~Slider() = default;

void Slider::SetFillRect(std::shared_ptr<engine::RectTransform> rect) {
  m_fillRect = std::move(rect);
  UpdateVisuals();
}
void Slider::SetHandleRect(std::shared_ptr<engine::RectTransform> rect) {
  m_handleRect = std::move(rect);
  UpdateVisuals();
}
void Slider::SetDirection(Direction direction) {
  m_direction = direction;
  UpdateVisuals();
}
// Set returns early when the value still fits, yet its fraction has moved, so the visuals are
// updated here too: value 5 in 0..10 sits at 0.5, but with a minimum of 4 at about 0.17.
void Slider::SetMinValue(float v) {
  m_minValue = v;
  Set(m_value, true);
  UpdateVisuals();
}
void Slider::SetMaxValue(float v) {
  m_maxValue = v;
  Set(m_value, true);
  UpdateVisuals();
}
void Slider::SetWholeNumbers(bool whole) {
  m_wholeNumbers = whole;
  Set(m_value, true);
  UpdateVisuals();
}

// The ends are sorted first, so a range given as 10..0 still clamps to 0..10.
float Slider::ClampValue(float v) const {
  float c = engine::Mathf::Clamp(v, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
  return m_wholeNumbers ? engine::Mathf::Round(c) : c;
}

float Slider::Value() const { return m_wholeNumbers ? engine::Mathf::Round(m_value) : m_value; }

float Slider::NormalizedValue() const {
  if (engine::Mathf::Approximately(m_minValue, m_maxValue)) return 0;
  return engine::Mathf::InverseLerp(m_minValue, m_maxValue, Value());
}

void Slider::SetNormalizedValue(float v) { SetValue(engine::Mathf::Lerp(m_minValue, m_maxValue, v)); }

// The comparison uses the clamped value, so dragging on past an end notifies nobody. The value is
// stored before the callback, so a listener reads the new one.
void Slider::Set(float value, bool sendCallback) {
  float v = ClampValue(value);
  if (m_value == v) return;
  m_value = v;
  UpdateVisuals();
  if (sendCallback) OnValueChanged.Invoke(v);
}

void Slider::UpdateVisuals() {
  int axis = Axis();
  float n = NormalizedValue();
  if (m_fillRect) {
    Vector2 min{0, 0}, max{1, 1};
    if (Reversed()) SetAxis(min, axis, 1 - n);
    else SetAxis(max, axis, n);
    // Anchors move only when they differ, and each move raises the fill's
    // dimension change.
    if (m_fillRect->AnchorMin() != min) m_fillRect->SetAnchorMin(min);
    if (m_fillRect->AnchorMax() != max) m_fillRect->SetAnchorMax(max);
  }
  if (m_handleRect) {
    Vector2 min{0, 0}, max{1, 1};
    // Both anchors get the same place on the axis and span the other one. At n = 0.25 a reversed
    // slider has its handle at 0.75 and its fill from 0.75 to 1.
    float at = Reversed() ? 1 - n : n;
    SetAxis(min, axis, at);
    SetAxis(max, axis, at);
    if (m_handleRect->AnchorMin() != min) m_handleRect->SetAnchorMin(min);
    if (m_handleRect->AnchorMax() != max) m_handleRect->SetAnchorMax(max);
  }
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // Brings the stored value into range without telling listeners.
  Set(m_value, false);
  UpdateVisuals();
}

void Slider::OnRectTransformDimensionsChange() {
  if (IsActive()) UpdateVisuals();
}

void Slider::UpdateDrag(const PointerEventData& eventData) {
  // The pointer is measured in the rect that holds the handle (or the fill).
  std::shared_ptr<engine::RectTransform> holder = m_handleRect ? m_handleRect : m_fillRect;
  auto* area = holder ? dynamic_cast<engine::RectTransform*>(holder->Parent()) : GetRectTransform();
  if (area == nullptr) return;
  engine::Rect r = area->GetRect();
  int axis = Axis();
  float size = AxisOf(r.Size(), axis);
  if (size <= 0) return;
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(*area, eventData.Position, eventData.PressEventCamera(), local)) return;
  // With a rect from -100 to 100, a local position of 50 gives (50 + 100) / 200 = 0.75, or 0.25
  // when reversed. Positions outside are held to 0..1.
  float n = engine::Mathf::Clamp01((AxisOf(local, axis) - AxisOf(r.Position(), axis)) / size);
  SetNormalizedValue(Reversed() ? 1 - n : n);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
  Selectable::OnPointerDown(eventData);
  if (eventData.Button != InputButton::Left || !IsActive() || !IsInteractable()) return;
  UpdateDrag(eventData);
}

void Slider::OnDrag(PointerEventData& eventData) {
  if (eventData.Button != InputButton::Left || !IsActive() || !IsInteractable()) return;
  UpdateDrag(eventData);
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.UseDragThreshold = false; }

}  // namespace ui
