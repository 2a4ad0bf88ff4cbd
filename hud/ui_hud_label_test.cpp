#include "hud/ui_hud_label.h"

#include <gtest/gtest.h>

#include <vector>

#include "hud/hud_test_support.h"

namespace {

using engine::Vector2;

class UIHudLabelTest : public hud_testing::HudWorld, public ::testing::WithParamInterface<float> {};

// The timeline of "+12" shown for 0.3 s with a new curve set, on real time:
// the same whether the game runs or is paused.
TEST_P(UIHudLabelTest, RisesScalesFadesAndAsksToBeRecycledEveryFrameUntilReset) {
  engine::Time::SetTimeScale(GetParam());
  auto label = MakeLabel();
  auto entry = std::make_shared<AssetCenter::AddressGObj>("Assets/HotUpdateResources/Prefabs/UI/HudLabel.prefab");
  std::vector<float> calls;
  int resetOnCall = 3;
  label->Show(12, 0.3f, HudCurve(), [&](std::shared_ptr<UIHudLabel> l) {
    EXPECT_EQ(l, label);
    EXPECT_EQ(l->m_Address, entry);  // the handler can give the instance back
    calls.push_back(Now());
    if (static_cast<int>(calls.size()) == resetOnCall) l->OnReset();
  }, entry, parent);
  EXPECT_EQ(label->Label->GetText(), "+12");
  EXPECT_TRUE(label->mEnable);
  EXPECT_FLOAT_EQ(label->mCurveMaxTime, 1.0f);

  const Vector2 base = parent->AnchoredPosition();
  auto labelY = [&] { return label->m_Rect->AnchoredPosition().y - base.y; };
  auto scale = [&] { return label->Label->GetTransform()->LocalScale().x; };
  auto alpha = [&] { return label->Label->Color().a; };

  RunTo(0.25f);
  EXPECT_FLOAT_EQ(scale(), 0.6f);
  EXPECT_EQ(label->m_Rect->AnchoredPosition(), base);
  EXPECT_EQ(alpha(), 1.0f);
  RunTo(0.3f);
  EXPECT_EQ(label->m_Rect->AnchoredPosition(), base);  // waits at the parent for the duration
  RunTo(0.5f);
  EXPECT_GT(labelY(), 0.0f);
  EXPECT_EQ(label->m_Rect->AnchoredPosition().x, base.x);
  RunTo(0.8f);
  EXPECT_NEAR(labelY(), 1500.0f, 0.5f);  // halfway up the eased rise
  EXPECT_EQ(alpha(), 1.0f);              // opaque until here
  RunTo(0.9f);
  EXPECT_LT(alpha(), 1.0f);
  EXPECT_GT(alpha(), 0.0f);
  RunTo(1.3f);
  EXPECT_NEAR(labelY(), 3000.0f, 0.01f);  // 20 x 150 interface units above the parent
  EXPECT_NEAR(alpha(), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(scale(), 0.3f);
  EXPECT_TRUE(calls.empty());

  // The parent moves: the label follows it.
  parent->SetAnchoredPosition({10, 10});
  RunTo(1.33f);
  ASSERT_EQ(calls.size(), 3u);  // the first frame after 1.3 s, and every frame after
  EXPECT_NEAR(calls[0], 1.31f, 1e-4f);
  EXPECT_NEAR(calls[2], 1.33f, 1e-4f);
  EXPECT_NEAR(label->m_Rect->AnchoredPosition().y, 3010.0f, 0.01f);
  // Reset by the third call: idle, no curve, no handler, no more calls.
  EXPECT_FALSE(label->mEnable);
  EXPECT_EQ(label->mCurve, nullptr);
  EXPECT_FALSE(label->mHandler);
  EXPECT_EQ(label->mBeginTime, 0.0f);
  RunTo(1.5f);
  EXPECT_EQ(calls.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(TimeScale, UIHudLabelTest, ::testing::Values(1.0f, 0.0f),
                         [](const auto& info) { return info.param == 0.0f ? "Paused" : "Running"; });

TEST(UIHudLabel, ValueTexts) {
  struct Case {
    double value;
    const char* text;
  };
  const Case kCases[] = {{12, "+12"}, {15, "+15"}, {2.5, "+2.5"}, {-7.5, "-7.5"}, {0, "0"}, {-3, "-3"}, {0.1, "+0.1"}};
  for (const Case& c : kCases) EXPECT_EQ(UIHudLabel::ValueLabel(c.value), c.text) << c.value;
}

using UIHudLabelShow = hud_testing::HudWorld;

// A new show restarts the timeline, and a handler that shows the label again
// keeps its new handler.
TEST_F(UIHudLabelShow, ShowingAgainRestartsTheTimeline) {
  auto label = MakeLabel();
  int first = 0, second = 0;
  label->Show(-7.5, 0, HudCurve(), [&](std::shared_ptr<UIHudLabel> l) {
    ++first;
    l->Show(0, 0, HudCurve(), [&](std::shared_ptr<UIHudLabel>) { ++second; }, nullptr, parent);
  }, nullptr, parent);
  EXPECT_EQ(label->Label->GetText(), "-7.5");
  RunTo(1.01f);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(label->Label->GetText(), "0");
  EXPECT_NEAR(label->mBeginTime, 1.01f, 1e-4f);
  RunTo(1.02f);
  EXPECT_LT(label->m_Rect->AnchoredPosition().y - parent->AnchoredPosition().y, 5.0f);  // back at the start
  RunTo(2.0f);
  EXPECT_EQ(second, 0);
  RunTo(2.05f);
  EXPECT_EQ(first, 1);
  EXPECT_GE(second, 4);
}

// A show by value keeps a copy of its own: the caller's set may change
// after the show, and a set someone still holds from an earlier show is not
// written over by the next one.
TEST_F(UIHudLabelShow, ShownCurveSetsAreCopiesThatLaterShowsLeaveAlone) {
  auto label = MakeLabel();
  HudCurve curve;
  label->Show(1, 0, curve, nullptr, nullptr, parent);
  curve.CurveScale = engine::AnimationCurve{{0, 2}, {2, 2}};
  EXPECT_FLOAT_EQ(label->mCurve->CurveScale.Evaluate(0.25f), 0.6f);

  const std::shared_ptr<const HudCurve> held = label->mCurve;
  label->Show(2, 0, curve, nullptr, nullptr, parent);
  EXPECT_FLOAT_EQ(held->CurveScale.Evaluate(0.25f), 0.6f);
  EXPECT_FLOAT_EQ(label->mCurve->CurveScale.Evaluate(0.25f), 2.0f);
  EXPECT_FLOAT_EQ(label->mCurveMaxTime, 2.0f);

  // Shown again with nobody else holding its set, and after a reset.
  label->Show(3, 0, HudCurve(), nullptr, nullptr, parent);
  EXPECT_FLOAT_EQ(label->mCurve->CurveScale.Evaluate(0.25f), 0.6f);
  EXPECT_FLOAT_EQ(label->mCurveMaxTime, 1.0f);
  label->OnReset();
  label->Show(4, 0, curve, nullptr, nullptr, parent);
  EXPECT_FLOAT_EQ(label->mCurve->CurveScale.Evaluate(0.25f), 2.0f);
  EXPECT_FLOAT_EQ(held->CurveScale.Evaluate(0.25f), 0.6f);
}

// A parent destroyed under a running label, and a label without a text
// element: the frame goes on.
TEST_F(UIHudLabelShow, SurvivesAGoneParentAndAMissingText) {
  auto label = MakeLabel();
  label->Show(5, 0, HudCurve(), nullptr, nullptr, parent);
  RunTo(0.5f);
  engine::DestroyImmediate(parentObject);
  RunTo(1.0f);
  EXPECT_NEAR(label->m_Rect->AnchoredPosition().y, 3000.0f, 0.01f);
  label->Label.reset();
  label->Show(5, 0, HudCurve(), nullptr, nullptr, nullptr);
  RunTo(1.5f);
  EXPECT_GT(label->m_Rect->AnchoredPosition().y, 0.0f);
}

}  // namespace
