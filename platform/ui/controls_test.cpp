#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/mathf.h"
#include "platform/engine/time.h"
#include "platform/ui/ui_test_support.h"

namespace ui {
namespace {

using engine::Vector2;

const Vector2 kCentre{400, 300};

class Controls : public testing::UIWorld {
 protected:
  void SetUp() override {
    UIWorld::SetUp();
    canvasObject->AddComponent<GraphicRaycaster>();
    engine::SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  }

  // A 200 x 200 view with a 200 x 1000 content anchored at its top.
  std::shared_ptr<ScrollRect> MakeList() {
    auto view = Rect("View", {0, 0}, {200, 200});
    view->AddComponent<Image>();
    view->AddComponent<RectMask2D>();
    auto content = Rect("Content", {0, 0}, {200, 1000}, view);
    auto& c = RT(content);
    c.SetAnchorMin({0, 1});
    c.SetAnchorMax({1, 1});
    c.SetPivot({0.5f, 1});
    c.SetSizeDelta({0, 1000});
    c.SetAnchoredPosition({0, 0});
    auto scroll = view->AddComponent<ScrollRect>();
    scroll->Content = std::static_pointer_cast<engine::RectTransform>(c.shared_from_this());
    scroll->Horizontal = false;
    return scroll;
  }
};

// Pulling the content 100 below its top and letting go: it springs back by
// critically damped smoothing, frame by frame, with the velocity carried.
TEST_F(Controls, ElasticScrollViewSpringsBackByCriticallyDampedSmoothing) {
  auto scroll = MakeList();
  Frame();
  Press(kCentre);
  MoveTo(kCentre + Vector2{0, -20});
  MoveTo(kCentre + Vector2{0, -100});
  // The drag began 20 px below the press; past the top the content follows
  // the remaining 80 px less and less.
  EXPECT_NEAR(scroll->Content->AnchoredPosition().y, -(1 - 1 / (80 * 0.55f / 200 + 1)) * 200, 1e-3f);
  Release();  // this frame already moves it
  float y = scroll->Content->AnchoredPosition().y;
  float v = scroll->Velocity().y;
  for (int frame = 0; frame < 30; ++frame) {
    Frame(16);
    float dt = 0.016f;
    float speed = v;
    float expected = engine::Mathf::SmoothDamp(y, 0.0f, speed, 0.1f, engine::Mathf::Infinity, dt);
    if (std::fabs(speed) < 1) speed = 0;
    ASSERT_NEAR(scroll->Content->AnchoredPosition().y, expected, 1e-3f) << "frame " << frame;
    ASSERT_NEAR(scroll->Velocity().y, speed, 1e-2f);
    y = expected;
    v = speed;
  }
  EXPECT_NEAR(y, 0, 0.5f);  // back within a few smoothing times
}

TEST_F(Controls, InertiaCoastsAndSlowsByTheDecelerationRatePerSecond) {
  auto scroll = MakeList();
  Frame();
  scroll->SetVelocity({0, 500});
  float y = scroll->Content->AnchoredPosition().y, v = 500;
  for (int frame = 0; frame < 200 && v != 0; ++frame) {
    Frame(20);
    v *= std::pow(0.135f, 0.02f);
    if (std::fabs(v) < 1) v = 0;
    y += v * 0.02f;
    ASSERT_NEAR(scroll->Velocity().y, v, 1e-3f);
    ASSERT_NEAR(scroll->Content->AnchoredPosition().y, y, 1e-2f);
  }
  EXPECT_EQ(scroll->Velocity().y, 0);
  // Close to the continuous coast, 500 / -ln(0.135) units, less the half
  // step a frame-by-frame sum leaves out.
  EXPECT_NEAR(y, 500 / -std::log(0.135f) - 500 * 0.02f / 2, 1.0f);
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1 - y / 800, 1e-4f);
}

TEST_F(Controls, ClampedScrollViewNeverLeavesItsBoundsAndNormalizedPositionMovesIt) {
  auto scroll = MakeList();
  scroll->Movement = ScrollRect::MovementType::Clamped;
  std::vector<Vector2> changes;
  scroll->OnValueChanged.AddListener([&](Vector2 p) { changes.push_back(p); });
  Frame();
  Press(kCentre);
  MoveTo(kCentre + Vector2{0, -20});
  MoveTo(kCentre + Vector2{0, -150});  // dragging down at the top: no movement
  EXPECT_EQ(scroll->Content->AnchoredPosition().y, 0);
  MoveTo(kCentre + Vector2{0, 120});  // 140 above where the drag began
  EXPECT_EQ(scroll->Content->AnchoredPosition().y, 140);
  Release();
  scroll->StopMovement();
  MoveTo(kCentre);
  float before = scroll->Content->AnchoredPosition().y;
  engine::Input::SetMouseScrollDelta({0, -3});  // the wheel down, over the view, shows what is below
  scroll->ScrollSensitivity = 20;
  Frame();
  EXPECT_FLOAT_EQ(scroll->Content->AnchoredPosition().y, before + 60);
  scroll->SetVerticalNormalizedPosition(0);  // the bottom: content moved up by 800
  EXPECT_NEAR(scroll->Content->AnchoredPosition().y, 800, 1e-3f);
  scroll->SetVelocity({0, 5000});
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NEAR(scroll->Content->AnchoredPosition().y, 800, 1e-3f);
  ASSERT_FALSE(changes.empty());
  EXPECT_NEAR(changes.back().y, 0, 1e-4f);
}

// The wheel over an elastic view, through the input layer: a notch moves
// the content its sensitivity (100 by default) the way the wheel turned;
// past the top, notches pull it only a rubber-band's way, less each time,
// and it springs back flush once the wheel rests.
TEST_F(Controls, WheelStepsAnElasticViewAndOnlyStretchesItPastTheEdge) {
  auto scroll = MakeList();
  Frame();
  auto notch = [&](float y) {
    engine::Input::SetMousePosition({kCentre.x, kCentre.y, 0});
    engine::Input::SetMouseScrollDelta({0, y});
    Frame();
    return scroll->Content->AnchoredPosition().y;
  };
  EXPECT_FLOAT_EQ(notch(-1), 100);  // down: the content moves up, what is below shows
  EXPECT_FLOAT_EQ(notch(-2), 300);
  EXPECT_FLOAT_EQ(notch(1), 200);
  EXPECT_FLOAT_EQ(notch(1), 100);
  EXPECT_FLOAT_EQ(notch(1), 0);
  std::vector<float> past;
  for (int i = 0; i < 4; ++i) past.push_back(notch(1));
  EXPECT_LT(past[0], 0);
  for (std::size_t i = 0; i < past.size(); ++i) {
    EXPECT_GT(past[i], -200 * 0.55f) << i;  // within a rubber band's reach of the 200 view
    if (i > 0) {
      EXPECT_LT(past[i], past[i - 1]) << i;
      EXPECT_LT(past[i - 1] - past[i], i == 1 ? -past[0] : past[i - 2] - past[i - 1]) << i;
    }
  }
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_NEAR(scroll->Content->AnchoredPosition().y, 0, 0.5f);

  // Sensitivity 0 makes a view deaf to the wheel (the joystick is one).
  scroll->ScrollSensitivity = 0;
  const float rest = scroll->Content->AnchoredPosition().y;
  EXPECT_NEAR(notch(-3), rest, 1.0f);  // the spring-back still settling, no step
}

// A list of ten rows laid out by a layout group, flicked upwards by a
// pointer drag, let go and left to coast and spring back: on the manual
// clock every frame of it comes out the same in a fresh world, and another
// frame step gives another (but equally fixed) coast.
TEST_F(Controls, ScrollViewDragAndCoastRepeatExactlyOnTheManualClock) {
  auto run = [this](float stepMs) {
    canvasObject.reset();
    canvas.reset();
    world.reset();
    world = engine::Engine::CreateManual();
    engine::Input::ResetForTests();
    canvasObject = engine::SceneObject::CreateRect("Canvas");
    canvas = canvasObject->AddComponent<engine::Canvas>();
    canvasObject->AddComponent<GraphicRaycaster>();
    engine::SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    auto scroll = MakeList();
    auto content = scroll->Content->GetSceneObject()->Shared();
    auto layout = content->AddComponent<VerticalLayoutGroup>();
    layout->SetChildForceExpandHeight(false);
    content->AddComponent<ContentSizeFitter>()->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    for (int i = 0; i < 10; ++i) {
      auto row = Rect("Row" + std::to_string(i), {0, 0}, {200, 110}, content);
      row->AddComponent<Image>();
      row->AddComponent<LayoutElement>()->SetPreferredHeight(110);
    }
    std::vector<float> trace;
    auto frame = [&] {
      world->Step(stepMs);
      trace.push_back(scroll->Content->AnchoredPosition().y);
    };
    frame();
    engine::Input::SetMousePosition({kCentre.x, kCentre.y, 0});
    engine::Input::SetMouseButton(0, true);
    frame();
    for (int i = 1; i <= 8; ++i) {
      engine::Input::SetMousePosition({kCentre.x, kCentre.y + 25.0f * static_cast<float>(i), 0});
      frame();
    }
    engine::Input::SetMouseButton(0, false);
    for (int i = 0; i < 240; ++i) frame();
    EXPECT_FLOAT_EQ(scroll->Velocity().y, 0);
    return trace;
  };
  const std::vector<float> first = run(16.0f);
  ASSERT_EQ(first.size(), 250u);
  // The drag moved the 1100-unit content and it coasted on after the release.
  EXPECT_GT(first[9], 150.0f);
  EXPECT_GT(first[20], first[10] + 10.0f);
  EXPECT_EQ(run(16.0f), first);
  const std::vector<float> other = run(33.0f);
  EXPECT_NE(other, first);
  EXPECT_EQ(run(33.0f), other);
}

// A fill image that hears of its rect's size changes.
class FillProbe : public Image {
 public:
  int Changes = 0;
  void OnRectTransformDimensionsChange() override {
    Image::OnRectTransformDimensionsChange();
    ++Changes;
  }
};

TEST_F(Controls, SliderValueSizesTheFillAndPointerSetsTheValue) {
  auto root = Rect("Slider", {0, 0}, {400, 40});
  root->AddComponent<Image>();
  auto area = Rect("Fill Area", {0, 0}, {400, 40}, root);
  auto fill = Rect("Fill", {0, 0}, {0, 0}, area);
  auto probe = fill->AddComponent<FillProbe>();
  auto slider = root->AddComponent<Slider>();
  slider->SetFillRect(std::static_pointer_cast<engine::RectTransform>(RT(fill).shared_from_this()));
  std::vector<float> values;
  slider->OnValueChanged.AddListener([&](float v) { values.push_back(v); });
  int before = probe->Changes;
  slider->SetValue(0.25f);
  EXPECT_EQ(RT(fill).GetRect().width, 100);
  EXPECT_GT(probe->Changes, before);
  EXPECT_EQ(values, (std::vector<float>{0.25f}));
  slider->SetValue(0.25f);  // no change, no event
  EXPECT_EQ(values.size(), 1u);

  Frame();
  Press(kCentre + Vector2{100, 0});  // three quarters along
  EXPECT_NEAR(slider->Value(), 0.75f, 1e-4f);
  MoveTo(kCentre + Vector2{300, 0});  // dragged past the end
  EXPECT_EQ(slider->Value(), 1.0f);
  Release();
  EXPECT_EQ(RT(fill).GetRect().width, 400);

  slider->SetMaxValue(10);
  slider->SetWholeNumbers(true);
  slider->SetValue(3.4f);
  EXPECT_EQ(slider->Value(), 3);
  slider->SetDirection(Slider::Direction::RightToLeft);
  EXPECT_NEAR(RT(fill).AnchorMin().x, 0.7f, 1e-5f);
  EXPECT_EQ(RT(fill).AnchorMax().x, 1);
}

TEST_F(Controls, TogglesInAGroupKeepOneOnAndClickToggles) {
  auto group = Rect("Group", {0, 0}, {300, 100})->AddComponent<ToggleGroup>();
  std::vector<std::shared_ptr<Toggle>> toggles;
  std::vector<std::string> log;
  for (int i = 0; i < 3; ++i) {
    auto o = Rect("T" + std::to_string(i), {-100.0f + 100.0f * static_cast<float>(i), 0}, {80, 80});
    o->AddComponent<Image>();
    auto t = o->AddComponent<Toggle>();
    t->SetGroup(group);
    t->OnValueChanged.AddListener([&log, i](bool on) { log.push_back(std::to_string(i) + (on ? " on" : " off")); });
    toggles.push_back(t);
  }
  toggles[0]->SetIsOn(true);
  Frame();
  Click(kCentre + Vector2{100, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"0 on", "0 off", "2 on"}));
  Click(kCentre + Vector2{100, 0});  // the last one on stays on
  EXPECT_TRUE(toggles[2]->IsOn());
  group->AllowSwitchOff = true;
  Click(kCentre + Vector2{100, 0});
  EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(Controls, InputFieldTakesTypedTextFilteredAndCutAndEndsTheEdit) {
  auto o = Rect("Field", {0, 0}, {200, 40});
  o->AddComponent<Image>();
  auto label = Rect("Text", {0, 0}, {200, 40}, o)->AddComponent<Text>();
  auto field = o->AddComponent<InputField>();
  field->TextComponent = label;
  field->SetCharacterLimit(4);
  field->SetContentType(InputField::ContentType::IntegerNumber);
  std::vector<std::string> changed, ended;
  field->OnValueChanged.AddListener([&](std::string s) { changed.push_back(s); });
  field->OnEndEdit.AddListener([&](std::string s) { ended.push_back(s); });
  Frame();
  engine::Input::TypeText("12");
  Frame();
  EXPECT_EQ(field->GetText(), "");  // not focused: typing goes nowhere
  Click(kCentre);
  EXPECT_TRUE(field->IsFocused());
  engine::Input::TypeText("-1a2.345");
  Frame();
  EXPECT_EQ(field->GetText(), "-123");  // letters and the point refused, cut at four
  engine::Input::TypeText("\b\b9\n");
  Frame();
  EXPECT_EQ(field->GetText(), "-19");
  EXPECT_FALSE(field->IsFocused());
  EXPECT_EQ(ended, (std::vector<std::string>{"-19"}));
  EXPECT_EQ(changed, (std::vector<std::string>{"-123", "-19"}));
  EXPECT_EQ(label->GetText(), "-19");
  field->SetContentType(InputField::ContentType::Password);
  EXPECT_EQ(label->GetText(), "***");
}

}  // namespace
}  // namespace ui
