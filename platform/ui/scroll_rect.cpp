/*
 * Moves Content inside the view rect in answer to drags, the wheel and its own velocity.
 * UpdateBounds expresses both rectangles in the view's local space, and CalculateOffset uses them
 * to tell how far a proposed move would overrun, so bounds must be fresh before offsets are taken.
 * The pointer handlers place the content directly, while LateUpdate does the spring-back and
 * coasting, measures the drag's speed and reports changes to listeners.
 */
#include "platform/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/mathf.h"
#include "platform/engine/time.h"
#include "platform/ui/canvas_space.h"
#include "platform/ui/layout_rebuilder.h"

namespace ui {

using engine::Mathf;
using engine::Vector2;

namespace {
// Axis 0 is x and any other value is y. The reference lets the per-axis loops write through it.
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

ScrollRect::ScrollRect() = default;
ScrollRect::~ScrollRect() = default;

engine::RectTransform* ScrollRect::ViewRect() const {
  if (Viewport && engine::Alive(Viewport)) return Viewport.get();
  return GetRectTransform();
}

// Forgetting the previous values makes the next LateUpdate that has content notify listeners, even
// if nothing moved.
void ScrollRect::OnEnable() { m_havePrev = false; }

void ScrollRect::OnDisable() {
  m_dragging = false;
  m_scrolling = false;
  m_velocity = {};
}

void ScrollRect::UpdateBounds() {
  engine::RectTransform* view = ViewRect();
  if (view == nullptr) return;
  engine::Rect vr = view->GetRect();
  m_viewBounds = {vr.Min(), vr.Max()};
  if (!Content || !engine::Alive(Content)) {
    m_contentBounds = {};
    return;
  }
  // Going through world corners brings the content's own scale and rotation into the view's space.
  auto corners = Content->GetWorldCorners();
  Vector2 min{1e30f, 1e30f}, max{-1e30f, -1e30f};
  for (const auto& c : corners) {
    engine::Vector3 p = view->InverseTransformPoint(c);
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
  // Content smaller than the view behaves as if it filled the view, placed
  // by its pivot.
  Vector2 size = max - min, centre = (min + max) * 0.5f, pivot = Content->Pivot();
  Vector2 excess = m_viewBounds.Size() - size;
  for (int axis = 0; axis < 2; ++axis)
    if (At(excess, axis) > 0) {
      // Take a view from -200 to 200 and content from 100 to 200 with pivot y = 1. The excess is
      // 300, the centre moves from 150 to 0 and the size becomes 400, so the box equals the view
      // and no offset arises.
      At(centre, axis) -= At(excess, axis) * (At(pivot, axis) - 0.5f);
      At(size, axis) = At(m_viewBounds.Size(), axis);
    }
  m_contentBounds = {centre - size * 0.5f, centre + size * 0.5f};
}

// `delta` is relative to where the content was at the last UpdateBounds. With a view of 0 to 100
// and content of -20 to 180, a delta of 30 puts the left edge at 10, so the offset is -10. Gaps up
// to 0.001 are ignored as rounding noise.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset;
  if (Movement == MovementType::Unrestricted) return offset;
  Vector2 min = m_contentBounds.Min, max = m_contentBounds.Max;
  if (Horizontal) {
    min.x += delta.x;
    max.x += delta.x;
    float maxOffset = m_viewBounds.Max.x - max.x, minOffset = m_viewBounds.Min.x - min.x;
    if (minOffset < -0.001f) offset.x = minOffset;
    else if (maxOffset > 0.001f) offset.x = maxOffset;
  }
  if (Vertical) {
    min.y += delta.y;
    max.y += delta.y;
    float maxOffset = m_viewBounds.Max.y - max.y, minOffset = m_viewBounds.Min.y - min.y;
    if (maxOffset > 0.001f) offset.y = maxOffset;
    else if (minOffset < -0.001f) offset.y = minOffset;
  }
  return offset;
}

// Maps an overrun to the shorter distance actually shown, with the same sign and always below
// viewSize. An overrun of 100 in a view of 400 gives about 48. An empty view returns 0, which
// avoids dividing by zero.
float ScrollRect::RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  return (1 - (1 / ((std::fabs(overStretching) * 0.55f / viewSize) + 1))) * viewSize * Mathf::Sign(overStretching);
}

// Dragging, scrolling and LateUpdate all move the content through here, so an override sees each
// of those moves. An axis that is switched off keeps its current value, and bounds are refreshed
// after a real change.
void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  if (!Content) return;
  Vector2 current = Content->AnchoredPosition();
  if (!Horizontal) position.x = current.x;
  if (!Vertical) position.y = current.y;
  if (position.x != current.x || position.y != current.y) {
    Content->SetAnchoredPosition(position);
    UpdateBounds();
  }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
  if (eventData.Button != InputButton::Left) return;
  // Pressing stops any coasting at once, before it is known whether a drag will follow.
  m_velocity = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
  if (eventData.Button != InputButton::Left || !IsActive() || !Content) return;
  UpdateBounds();
  m_pointerStartLocalCursor = {};
  if (engine::RectTransform* view = ViewRect())
    ScreenPointToLocalPointInRectangle(*view, eventData.Position, eventData.PressEventCamera(),
                                       m_pointerStartLocalCursor);
  m_contentStartPosition = Content->AnchoredPosition();
  m_dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
  if (!m_dragging || eventData.Button != InputButton::Left || !IsActive() || !Content) return;
  engine::RectTransform* view = ViewRect();
  Vector2 local;
  if (view == nullptr ||
      !ScreenPointToLocalPointInRectangle(*view, eventData.Position, eventData.PressEventCamera(), local))
    return;
  UpdateBounds();
  // The position is worked out from the drag's start rather than by adding up deltas. Clamping or
  // rubber-banding thus leaves no lasting error, and a pointer returning to its start brings the
  // content back too.
  Vector2 position = m_contentStartPosition + (local - m_pointerStartLocalCursor);
  Vector2 offset = CalculateOffset(position - Content->AnchoredPosition());
  // This puts the content exactly on the edge, which is final for a clamped view; an elastic one
  // is then pulled out again by the rubber distance.
  position = position + offset;
  if (Movement == MovementType::Elastic) {
    // Past the edge the content follows the pointer less and less.
    if (offset.x != 0) position.x -= RubberDelta(offset.x, m_viewBounds.Size().x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, m_viewBounds.Size().y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
  if (eventData.Button != InputButton::Left) return;
  // m_velocity is left as LateUpdate last measured it, and that is what the content coasts with.
  m_dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& eventData) {
  // A drag holds the content where the pointer puts it; a notch meanwhile
  // would be undone by the drag's next move.
  if (!IsActive() || !Content || m_dragging) return;
  UpdateBounds();
  Vector2 delta = eventData.ScrollDelta;
  delta.y *= -1;  // wheel up shows what is above
  if (Vertical && !Horizontal) {
    // A view that scrolls one way takes the stronger component: in a vertical view a delta of (3,
    // 1) becomes (0, 3), so sideways wheels work as well.
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (Horizontal && !Vertical) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  // Makes the next spring-back three times slower, for example 0.3 s instead of 0.1 s. LateUpdate
  // clears the flag when it finishes.
  if (eventData.IsScrolling()) m_scrolling = true;
  Vector2 position = Content->AnchoredPosition() + delta * ScrollSensitivity;
  Vector2 offset = CalculateOffset(position - Content->AnchoredPosition());
  position = position + offset;
  if (Movement == MovementType::Elastic) {
    // Past the edge a notch goes only as far as a drag would have pulled
    // the content there, and the view springs back after it: turning the
    // wheel on at the end leaves the content a short way past the edge
    // instead of one whole step per notch.
    if (offset.x != 0) position.x -= RubberDelta(offset.x, m_viewBounds.Size().x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, m_viewBounds.Size().y);
  }
  SetContentAnchoredPosition(position);
  UpdateBounds();
}

void ScrollRect::LateUpdate() {
  if (!Content || !engine::Alive(Content)) return;
  UpdateBounds();
  float dt = engine::Time::UnscaledDeltaTime();
  Vector2 offset = CalculateOffset({});
  if (dt > 0 && !m_dragging && (offset != Vector2{} || m_velocity != Vector2{})) {
    Vector2 position = Content->AnchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
      // The spring comes before inertia on an overrun axis. The two axes are handled separately,
      // so one can spring back while the other coasts.
      if (Movement == MovementType::Elastic && At(offset, axis) != 0) {
        float speed = At(m_velocity, axis);
        float smoothTime = m_scrolling ? Elasticity * 3.0f : Elasticity;
        float from = At(Content->AnchoredPosition(), axis);
        // SmoothDamp reads and updates `speed`, so it must be stored back for the spring to
        // continue smoothly next frame.
        At(position, axis) = Mathf::SmoothDamp(from, from + At(offset, axis), speed, smoothTime, Mathf::Infinity, dt);
        if (std::fabs(speed) < 1) speed = 0;
        At(m_velocity, axis) = speed;
      } else if (Inertia) {
        // Raising the rate to dt makes the decay independent of frame rate: at 0.135, two steps of
        // 0.5 s each multiply by about 0.367, together the same as one step of 1 s.
        At(m_velocity, axis) *= std::pow(DecelerationRate, dt);
        if (std::fabs(At(m_velocity, axis)) < 1) At(m_velocity, axis) = 0;
        At(position, axis) += At(m_velocity, axis) * dt;
      } else {
        At(m_velocity, axis) = 0;
      }
    }
    if (Movement == MovementType::Clamped) position = position + CalculateOffset(position - Content->AnchoredPosition());
    SetContentAnchoredPosition(position);
  }
  if (m_dragging && Inertia && dt > 0) {
    Vector2 newVelocity = (Content->AnchoredPosition() - m_prevPosition) / dt;
    // Blending smooths out single jerky frames. At dt = 0.02 the weight is 0.2, so content that
    // starts moving at 500 units per second raises the velocity from 0 to 100 in the first frame.
    // Holding the pointer still lets it fall again.
    m_velocity = Vector2::Lerp(m_velocity, newVelocity, dt * 10);
  }
  if (!m_havePrev || !(m_viewBounds == m_prevViewBounds) || !(m_contentBounds == m_prevContentBounds) ||
      Content->AnchoredPosition() != m_prevPosition) {
    OnValueChanged.Invoke(NormalizedPosition());
    // Saved after the listeners run, so a move they make through SetNormalizedPosition is recorded
    // here and not reported again next frame.
    UpdatePrevData();
  }
  m_scrolling = false;
}

void ScrollRect::UpdatePrevData() {
  m_prevPosition = Content ? Content->AnchoredPosition() : Vector2{};
  m_prevViewBounds = m_viewBounds;
  m_prevContentBounds = m_contentBounds;
  m_havePrev = true;
}

float ScrollRect::HorizontalNormalizedPosition() {
  UpdateBounds();
  float content = m_contentBounds.Size().x, view = m_viewBounds.Size().x;
  // Nothing is hidden here, so the division below would be by zero or a negative size; the answer
  // is one of the two ends.
  if (content <= view || Mathf::Approximately(content, view)) return m_viewBounds.Min.x > m_contentBounds.Min.x ? 1 : 0;
  return (m_viewBounds.Min.x - m_contentBounds.Min.x) / (content - view);
}

float ScrollRect::VerticalNormalizedPosition() {
  UpdateBounds();
  float content = m_contentBounds.Size().y, view = m_viewBounds.Size().y;
  if (content <= view || Mathf::Approximately(content, view)) return m_viewBounds.Min.y > m_contentBounds.Min.y ? 1 : 0;
  // With a view of 0 to 100 and content of -50 to 250, 50 of the 200 hidden units lie below, which
  // gives 0.25.
  return (m_viewBounds.Min.y - m_contentBounds.Min.y) / (content - view);
}

Vector2 ScrollRect::NormalizedPosition() { return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()}; }

void ScrollRect::SetNormalizedPosition(Vector2 p) {
  SetNormalizedPositionOnAxis(p.x, 0);
  SetNormalizedPositionOnAxis(p.y, 1);
}

// The inverse of the normalized getters: 0.25 with 200 hidden units puts the content's lower edge
// 50 below the view's. It writes to Content directly, so it also works on an axis closed to
// dragging and bypasses SetContentAnchoredPosition.
void ScrollRect::SetNormalizedPositionOnAxis(float value, int axis) {
  if (!Content) return;
  UpdateBounds();
  float hidden = At(m_contentBounds.Size(), axis) - At(m_viewBounds.Size(), axis);
  float contentMin = At(m_viewBounds.Min, axis) - value * hidden;
  Vector2 anchored = Content->AnchoredPosition();
  float target = At(anchored, axis) + contentMin - At(m_contentBounds.Min, axis);
  if (std::fabs(At(anchored, axis) - target) > 0.01f) {
    At(anchored, axis) = target;
    Content->SetAnchoredPosition(anchored);
    // Without this, leftover coasting would carry the content away from the requested place.
    At(m_velocity, axis) = 0;
    UpdateBounds();
  }
}

}  // namespace ui
