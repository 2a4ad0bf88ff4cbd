// ScrollRect: a content rect moved inside a viewport by dragging and
// scrolling. After a drag it coasts (inertia: the speed falls to
// DecelerationRate of itself per second, and stops below 1 unit per
// second); past the content's edge an elastic view springs back by
// critically damped smoothing with Elasticity as smoothing time, a clamped
// one never leaves its bounds. Positions are the content's anchored
// position; velocity is in units per second of unscaled time. The drag,
// scroll and frame handlers are virtual, for derived views that run their
// own code around them.
#pragma once

#include <memory>

#include "platform/engine/transform.h"
#include "platform/engine/vector2.h"
#include "platform/ui/event_handlers.h"
#include "platform/ui/ui_behaviour.h"
#include "platform/ui/ui_event.h"

namespace ui {

class ScrollRect : public UIBehaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  ScrollRect();
  ~ScrollRect() override;

  std::shared_ptr<engine::RectTransform> Content;
  /// Null means the scroll rect's own rect.
  std::shared_ptr<engine::RectTransform> Viewport;
  bool Horizontal = true;
  bool Vertical = true;
  MovementType Movement = MovementType::Elastic;
  /// Smoothing time of the spring-back, seconds.
  float Elasticity = 0.1f;
  bool Inertia = true;
  /// The share of the speed left after one second of coasting.
  float DecelerationRate = 0.135f;
  /// Units the content moves per wheel notch (the input layer counts the
  /// wheel in notches). 100 is about two and a half lines of body text on a
  /// canvas laid out for 1920 units of height, near what a desktop list
  /// scrolls per notch; 0 makes the view ignore the wheel.
  float ScrollSensitivity = 100.0f;
  /// Told the normalized position whenever the content or the bounds moved.
  UIEvent<engine::Vector2> OnValueChanged;

  engine::Vector2 Velocity() const { return m_velocity; }
  void SetVelocity(engine::Vector2 v) { m_velocity = v; }
  /// 0 at the left/bottom end, 1 at the right/top end of the content.
  engine::Vector2 NormalizedPosition();
  void SetNormalizedPosition(engine::Vector2 p);
  float HorizontalNormalizedPosition();
  void SetHorizontalNormalizedPosition(float v) { SetNormalizedPositionOnAxis(v, 0); }
  float VerticalNormalizedPosition();
  void SetVerticalNormalizedPosition(float v) { SetNormalizedPositionOnAxis(v, 1); }
  bool IsDragging() const { return m_dragging; }
  void StopMovement() { m_velocity = {}; }

  engine::RectTransform* ViewRect() const;

  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnScroll(PointerEventData& eventData) override;

  void Start() override {}
  void LateUpdate() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  virtual void SetContentAnchoredPosition(engine::Vector2 position);
  /// How far the content must move (with `delta` added) to be back inside
  /// the view; zero when unrestricted.
  engine::Vector2 CalculateOffset(engine::Vector2 delta) const;
  void UpdateBounds();
  void UpdatePrevData();

  struct Box {
    engine::Vector2 Min, Max;
    engine::Vector2 Size() const { return Max - Min; }
    friend bool operator==(const Box& a, const Box& b) { return a.Min == b.Min && a.Max == b.Max; }
  };
  Box m_viewBounds, m_contentBounds;

 private:
  void SetNormalizedPositionOnAxis(float value, int axis);
  static float RubberDelta(float overStretching, float viewSize);

  engine::Vector2 m_velocity;
  bool m_dragging = false;
  bool m_scrolling = false;
  engine::Vector2 m_pointerStartLocalCursor;
  engine::Vector2 m_contentStartPosition;
  engine::Vector2 m_prevPosition;
  Box m_prevViewBounds, m_prevContentBounds;
  bool m_havePrev = false;
};

}  // namespace ui
