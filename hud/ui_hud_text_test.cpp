/*
 * Checks world texts from the curve data up to the completion action. The text tests fill
 * CurveHash, show a number and step the manual clock to chosen times, comparing position, scale,
 * opacity and the count of completions. The remaining tests cover the default curves, the rebuild
 * of the dictionary's map from its lists, and the loading of those lists from a template.
 */
#include "hud/ui_hud_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "hud/hud_test_support.h"
#include "platform/engine/instantiate.h"
#include "platform/engine/template.h"

namespace {

using engine::Vector3;

void ExpectNear(Vector3 actual, Vector3 expected, float eps = 0.01f) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

class UIHudTextTest : public hud_testing::HudWorld, public ::testing::WithParamInterface<float> {};

// A kind without its own set animates with EHT_Default's, from the start
// position to 150 units further on each axis over one second, and calls its
// action once; a paused game holds up none of it.
TEST_P(UIHudTextTest, MissingKindUsesTheDefaultSetMovesAndCallsOnce) {
  engine::Time::SetTimeScale(GetParam());
  auto text = MakeWorldText();
  text->CurveHash.Set(EHudType::EHT_Default, HudCurve());
  HudCurve gold;
  // Only the X curve is longer than the default, which is enough to make this set last 2 s.
  gold.CurveX = engine::AnimationCurve{{0, 0}, {2, -300}};
  text->CurveHash.Set(EHudType::EHT_DropGold, gold);

  int completed = 0;
  const Vector3 start{10, 20, 30};
  text->ShowText(EHudType::EHT_MonsterBehurt_Critical, 345, start, [&] { ++completed; });
  EXPECT_EQ(text->Label->GetText(), "345");
  EXPECT_TRUE(text->mEnable);
  EXPECT_FLOAT_EQ(text->mCurveMaxTime, 1.0f);
  EXPECT_EQ(text->mDuration, 0.0f);

  RunTo(0.25f);
  EXPECT_FLOAT_EQ(text->Label->GetTransform()->LocalScale().y, 0.6f);
  RunTo(0.5f);
  // Halfway through the second the eased curve is at half its height: 150 / 2 = 75.
  ExpectNear(text->GetTransform()->Position(), start + Vector3(75, 75, 75));
  RunTo(1.0f);
  ExpectNear(text->GetTransform()->Position(), start + Vector3(150, 150, 150));
  EXPECT_NEAR(text->Label->Color().a, 0.0f, 1e-6f);
  // The curve time equals the maximum here, and completion needs it to be greater, so the action
  // waits for the next frame at 1.01 s.
  EXPECT_EQ(completed, 0);
  RunTo(1.01f);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(text->mEnable);
  RunTo(1.5f);
  EXPECT_EQ(completed, 1);
  // Once disabled, Update returns early and the text stays where the curves left it.
  ExpectNear(text->GetTransform()->Position(), start + Vector3(150, 150, 150));

  // A kind with its own set takes it.
  text->ShowText(EHudType::EHT_DropGold, -8, {}, nullptr);
  EXPECT_EQ(text->Label->GetText(), "-8");
  EXPECT_FLOAT_EQ(text->mCurveMaxTime, 2.0f);
  RunTo(2.5f);
  // Shown at 1.5 s from the origin, the text is 1 s into its 2 s X curve, so it is halfway to
  // -300.
  EXPECT_NEAR(text->GetTransform()->Position().x, -150.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(TimeScale, UIHudTextTest, ::testing::Values(1.0f, 0.0f),
                         [](const auto& info) { return info.param == 0.0f ? "Paused" : "Running"; });

using UIHudTextShow = hud_testing::HudWorld;

TEST_F(UIHudTextShow, WithoutADefaultSetAMissingKindIsASetUpError) {
  auto text = MakeWorldText();
  text->CurveHash.Set(EHudType::EHT_PlayerBehurt, HudCurve());
  EXPECT_THROW(text->ShowText(EHudType::EHT_DropGold, 1, {}, nullptr), std::out_of_range);
  // The exception came before any member was written, so the text is still idle.
  EXPECT_FALSE(text->mEnable);
  // A kind with its own set never consults EHT_Default, so the missing default does no harm here.
  text->ShowText(EHudType::EHT_PlayerBehurt, 1, {}, nullptr);
  EXPECT_TRUE(text->mEnable);
}

// An action that shows the text again starts a new timeline that runs.
TEST_F(UIHudTextShow, CompletionActionMayShowAgain) {
  auto text = MakeWorldText();
  text->CurveHash.Set(EHudType::EHT_Default, HudCurve());
  int completed = 0;
  // A named std::function, because the lambda has to refer to itself. It captures by reference, so
  // `again` and `completed` must stay in scope for as long as the clock is stepped.
  std::function<void()> again = [&] {
    if (++completed == 1) text->ShowText(EHudType::EHT_Default, 2, {0, 0, 0}, again);
  };
  text->ShowText(EHudType::EHT_Default, 1, {0, 0, 0}, again);
  RunTo(1.01f);
  EXPECT_EQ(completed, 1);
  // Still enabled, because Update clears mEnable before it calls the action and not after.
  EXPECT_TRUE(text->mEnable);
  EXPECT_EQ(text->Label->GetText(), "2");
  // The second timeline began at about 1.01 s and so ends just after 2.01 s. That completion shows
  // nothing new, and the text goes idle.
  RunTo(2.1f);
  EXPECT_EQ(completed, 2);
  EXPECT_FALSE(text->mEnable);
}

TEST(HudCurve, NewSetDefaults) {
  const HudCurve c;
  EXPECT_FLOAT_EQ(c.MaxTime(), 1.0f);
  struct Case {
    const engine::AnimationCurve& curve;
    float time, value;
  };
  // Times outside the keys give the nearest key's value: opacity is 1 at 0 s although its first
  // key is at 0.5 s, and scale stays 0.3 at 5 s.
  const Case kCases[] = {
      {c.CurveX, 0, 0},      {c.CurveX, 1, 150},      {c.CurveY, 0.5f, 75}, {c.CurveZ, 2, 150},
      {c.CurveAlpha, 0, 1},  {c.CurveAlpha, 0.5f, 1}, {c.CurveAlpha, 1, 0}, {c.CurveAlpha, 0.75f, 0.5f},
      {c.CurveScale, 0, 0},  {c.CurveScale, 0.25f, 0.6f}, {c.CurveScale, 1, 0.3f}, {c.CurveScale, 5, 0.3f},
  };
  for (const Case& k : kCases) EXPECT_NEAR(k.curve.Evaluate(k.time), k.value, 1e-5f) << k.time;
  // Flat tangents at every key give the easing, and make the halfway values above exact halves.
  for (const auto* curve : {&c.CurveX, &c.CurveY, &c.CurveZ, &c.CurveAlpha, &c.CurveScale})
    for (const engine::Keyframe& key : curve->Keys()) {
      EXPECT_EQ(key.inTangent, 0.0f);
      EXPECT_EQ(key.outTangent, 0.0f);
    }
  HudCurve longer;
  // One longer curve is enough to extend the whole set, here opacity from 1 s to 2.5 s.
  longer.CurveAlpha.AddKey(2.5f, 0);
  EXPECT_FLOAT_EQ(longer.MaxTime(), 2.5f);
}

TEST(HudCurveDictionary, RebuiltFromThePairsOfTheShorterListAfterLoading) {
  HudCurveDictionary d;
  HudCurve gold;
  // The key at 3 s marks this set, so the look-up below can tell it from the default one, which
  // lasts 1 s.
  gold.CurveY.AddKey(3, 10);
  d._keys = {EHudType::EHT_Default, EHudType::EHT_DropGold, EHudType::EHT_PlayerBehurt};
  // Two sets for three keys: EHT_PlayerBehurt has no partner and must not reach the map.
  d._values = {HudCurve(), gold};
  EXPECT_EQ(d.Count(), 0);  // nothing until the rebuild
  d.OnAfterDeserialize();
  EXPECT_EQ(d.Count(), 2);
  ASSERT_NE(d.Find(EHudType::EHT_DropGold), nullptr);
  EXPECT_FLOAT_EQ(d.Find(EHudType::EHT_DropGold)->MaxTime(), 3.0f);
  EXPECT_EQ(d.Find(EHudType::EHT_PlayerBehurt), nullptr);
  // Rebuilding clears what the lists no longer hold.
  d._keys.resize(1);
  // With one key left against two sets, only the first pair counts.
  d.OnAfterDeserialize();
  EXPECT_EQ(d.Count(), 1);
  EXPECT_EQ(d.Find(EHudType::EHT_DropGold), nullptr);
}

// A world text made from a template file: its dictionary's lists come from
// the file and the map is rebuilt from them.
TEST_F(UIHudTextShow, CurveSetsLoadFromATemplate) {
  // The keys mix a name with numbers: 6 is EHT_DropGold and 3 is EHT_MonsterBehurt_Critical. With
  // two sets for three keys, the last key is left out and Count is 2.
  auto tpl = engine::Template::FromJson(R"({"objects": [{"name": "HudText", "components": [
      {"type": "UIHudText", "fields": {"CurveHash": {"_keys": ["EHT_Default", 6, 3], "_values": [{}, {}]}}}]}]})",
                                        "HudText.prefab");
  auto made = engine::Instantiate(*tpl, nullptr, false);
  auto text = made->GetComponent<UIHudText>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->CurveHash.Count(), 2);
  // Kind 3 was the unpaired key, so this show succeeds only through the loaded EHT_Default set.
  text->ShowText(EHudType::EHT_MonsterBehurt_Critical, 7, {}, nullptr);
  EXPECT_TRUE(text->mEnable);
}

}  // namespace
