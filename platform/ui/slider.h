// Slider: a value between MinValue and MaxValue, shown by a fill rect that
// stretches from the start to the value and a handle placed at it. Moving
// the value moves the fill's anchors, so the fill's rect changes size and
// its components hear of it (OnRectTransformDimensionsChange). Pressing or
// dragging inside the slider sets the value under the pointer.
#pragma once

#include <memory>

#include "platform/engine/transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace ui {

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  Slider();
  ~Slider() override;

  UIEvent<float> OnValueChanged;

  const std::shared_ptr<engine::RectTransform>& FillRect() const { return m_fillRect; }
  void SetFillRect(std::shared_ptr<engine::RectTransform> rect);
  const std::shared_ptr<engine::RectTransform>& HandleRect() const { return m_handleRect; }
  void SetHandleRect(std::shared_ptr<engine::RectTransform> rect);
  Direction GetDirection() const { return m_direction; }
  void SetDirection(Direction direction);
  float MinValue() const { return m_minValue; }
  void SetMinValue(float v);
  float MaxValue() const { return m_maxValue; }
  void SetMaxValue(float v);
  bool WholeNumbers() const { return m_wholeNumbers; }
  void SetWholeNumbers(bool whole);

  /// Clamped to [MinValue, MaxValue], rounded when WholeNumbers.
  float Value() const;
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  /// The value as 0..1 of the range.
  float NormalizedValue() const;
  void SetNormalizedValue(float v);

  void OnPointerDown(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnInitializePotentialDrag(PointerEventData& eventData) override;

 protected:
  void OnEnable() override;
  void OnRectTransformDimensionsChange() override;
  virtual void Set(float value, bool sendCallback);
  void UpdateVisuals();

 private:
  float ClampValue(float v) const;
  int Axis() const { return m_direction == Direction::LeftToRight || m_direction == Direction::RightToLeft ? 0 : 1; }
  bool Reversed() const { return m_direction == Direction::RightToLeft || m_direction == Direction::TopToBottom; }
  void UpdateDrag(const PointerEventData& eventData);

  std::shared_ptr<engine::RectTransform> m_fillRect;
  std::shared_ptr<engine::RectTransform> m_handleRect;
  Direction m_direction = Direction::LeftToRight;
  float m_minValue = 0;
  float m_maxValue = 1;
  bool m_wholeNumbers = false;
  float m_value = 0;
};

}  // namespace ui
