// The joystick and the drag forwarder through pointer drags from the input
// layer, on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/ui/ui_test_support.h"
#include "ui/ui.h"

namespace {

using engine::Vector2;

const Vector2 kCentre{400, 300};

class DragWidgets : public ui::testing::UIWorld {
 protected:
  void SetUp() override {
    UIWorld::SetUp();
    canvasObject->AddComponent<ui::GraphicRaycaster>();
    engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
  }
};

// A 200-wide joystick (radius 100) with a 60 x 60 knob; the knob stays
// where it is let go (no movement limits, no coasting), so the test sees
// exactly what the joystick did to it.
TEST_F(DragWidgets, JoystickDraggedTwiceItsRadiusReportsUnitDirectionsWithTheKnobOnTheRim) {
  auto base = Rect("Joystick", {0, 0}, {200, 200});
  base->AddComponent<ui::Image>();
  auto knob = Rect("Knob", {0, 0}, {60, 60}, base);
  knob->AddComponent<ui::Image>();
  auto stick = base->AddComponent<UJoystickAxis>();
  stick->Content = std::static_pointer_cast<engine::RectTransform>(RT(knob).shared_from_this());
  stick->Movement = ui::ScrollRect::MovementType::Unrestricted;
  stick->Inertia = false;
  std::vector<Vector2> starts, moves, ends;
  stick->OnJoystickMoveStart = [&](Vector2 d) { starts.push_back(d); };
  stick->OnJoystickMove = [&](Vector2 d) { moves.push_back(d); };
  stick->OnJoystickMoveEnd = [&](Vector2 d) { ends.push_back(d); };
  Frame();
  EXPECT_FLOAT_EQ(stick->mRadius, 100);

  Press(kCentre);
  MoveTo(kCentre + Vector2{12, 16});  // past the drag threshold: the drag begins
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], (Vector2{12, 16}));
  MoveTo(kCentre + Vector2{120, 160});  // 200 from the centre, twice the radius
  EXPECT_TRUE(stick->mIsDragging);
  EXPECT_NEAR(stick->mContentPostion.Magnitude(), 100, 1e-3f);
  EXPECT_NEAR(RT(knob).AnchoredPosition().x, 60, 1e-3f);
  EXPECT_NEAR(RT(knob).AnchoredPosition().y, 80, 1e-3f);
  moves.clear();
  Frame();
  Frame();
  ASSERT_EQ(moves.size(), 2u);
  for (Vector2 d : moves) {
    EXPECT_NEAR(d.Magnitude(), 1, 1e-5f);
    EXPECT_NEAR(d.x, 0.6f, 1e-5f);
    EXPECT_NEAR(d.y, 0.8f, 1e-5f);
  }

  // Far out on the other side: 300 left of where the drag began.
  MoveTo(kCentre + Vector2{12, 16} + Vector2{-300, 0});
  EXPECT_NEAR(RT(knob).AnchoredPosition().x, -100, 1e-3f);
  EXPECT_NEAR(RT(knob).AnchoredPosition().y, 0, 1e-3f);
  Release();
  EXPECT_FALSE(stick->mIsDragging);
  ASSERT_EQ(ends.size(), 1u);
  moves.clear();
  Frame();
  EXPECT_TRUE(moves.empty());
}

// Inside the radius the knob follows the pointer and the direction is still
// of length 1, however small the deflection.
TEST_F(DragWidgets, JoystickReportsOnlyTheDirectionInsideTheRadius) {
  auto base = Rect("Joystick", {0, 0}, {200, 200});
  base->AddComponent<ui::Image>();
  auto knob = Rect("Knob", {0, 0}, {60, 60}, base);
  auto stick = base->AddComponent<UJoystickAxis>();
  stick->Content = std::static_pointer_cast<engine::RectTransform>(RT(knob).shared_from_this());
  stick->Movement = ui::ScrollRect::MovementType::Unrestricted;
  stick->Inertia = false;
  Vector2 last;
  stick->OnJoystickMove = [&](Vector2 d) { last = d; };
  Frame();
  Press(kCentre);
  MoveTo(kCentre + Vector2{0, -15});
  MoveTo(kCentre + Vector2{0, -45});  // the knob lags the threshold: 30 below
  EXPECT_NEAR(RT(knob).AnchoredPosition().y, -30, 1e-3f);
  Frame();
  EXPECT_NEAR(last.x, 0, 1e-6f);
  EXPECT_NEAR(last.y, -1, 1e-6f);
  Release();
}

TEST_F(DragWidgets, DragEventForwardsBeginDragAndEndWithThePointersData) {
  auto handle = Rect("Handle", {0, 0}, {100, 100});
  handle->AddComponent<ui::Image>();
  auto drag = handle->AddComponent<DragEvent>();
  std::vector<std::string> seen;
  std::shared_ptr<ui::PointerEventData> first;
  auto record = [&](const char* what) {
    return [&, what](std::shared_ptr<ui::PointerEventData> data) {
      ASSERT_NE(data, nullptr);
      if (!first) first = data;
      EXPECT_EQ(data, first) << "one pointer, one event data";
      seen.push_back(std::string(what) + " " + std::to_string(static_cast<int>(data->Position.x)) + "," +
                     std::to_string(static_cast<int>(data->Position.y)));
    };
  };
  drag->registOnBeginDrag = record("begin");
  drag->registOnDrag = record("drag");
  drag->registOnEndDrag = record("end");
  Frame();
  Press(kCentre);
  MoveTo(kCentre + Vector2{20, 0});
  MoveTo(kCentre + Vector2{40, 10});
  Release();
  EXPECT_EQ(seen, (std::vector<std::string>{"begin 420,300", "drag 420,300", "drag 440,310", "end 440,310"}));

  // Unset callbacks are skipped.
  drag->registOnDrag = nullptr;
  seen.clear();
  Press(kCentre);
  MoveTo(kCentre + Vector2{20, 0});
  Release();
  EXPECT_EQ(seen, (std::vector<std::string>{"begin 420,300", "end 420,300"}));
}

}  // namespace
