// The typical request end to end from script code: an effect played by
// name, made through the pool under the effect root, over after its life
// time, recycled a tick later, and its instance released after the retain
// time.
#include <gmock/gmock.h>

#include "assets/script_test_support.h"
#include "effects/effects.h"
#include "host/app_layers.h"
#include "host/scene_roots.h"
#include "platform/engine/screen.h"
#include "platform/render/render.h"

namespace {

class EffectsFromScript : public assets_testing::ScriptWorld {
 protected:
  void SetUp() override {
    ScriptWorld::SetUp();
    RootTools::MainScript = engine::SceneObject::Create("MainScript");
    auto cameraObject = engine::SceneObject::Create("Main Camera");
    cameraObject->GetTransform()->SetParent(RootTools::MainScript->GetTransform(), false);
    cameraObject->GetTransform()->SetPosition({0, 0, -10});
    RootTools::MainCamera = cameraObject->AddComponent<engine::Camera>();
    // The main camera does not see the effects' layer: what shows of the
    // effect is drawn by the overlay camera in its stack.
    RootTools::MainCamera->Orthographic = true;
    RootTools::MainCamera->OrthographicSize = 1.2f;
    RootTools::MainCamera->ClearFlags = engine::CameraClearFlags::SolidColor;
    RootTools::MainCamera->BackgroundColor = engine::Color(0.05f, 0.05f, 0.12f, 1);
    RootTools::MainCamera->CullingMask = ~(1 << 8);
    engine::Screen::SetResolution(320, 240);
    MakePoolRoots();
    AppLayers::Effect3D = 8;
  }
  void TearDown() override {
    EffectManager::StopAllEffect();
    RootTools::MainScript.reset();
    RootTools::MainCamera.reset();
    DropPoolRoots();
    AssetTime::SetAssetRetainTime(3.0f);
    ScriptWorld::TearDown();
    engine::Screen::ResetForTests();
  }
};

TEST_F(EffectsFromScript, PlayEffectRunsFromPoolToOverCallbackToRelease) {
  Load(R"(
function Probe.Play()
  AssetTime.SetAssetRetainTime(0.05)
  Probe.root = EffectCameraRoot.Effect3DRoot
  Probe.id = EffectManager.PlayEffect("Burst", Probe.root.Transform, Engine.Vector3(1, 0, 0),
    Engine.Quaternion.Euler(0, 0, 0), Engine.Vector3(1, 1, 1), false, function(id) Probe.over = id end)
  return Probe.id
end
function Probe.Over() return Probe.over or 0 end
function Probe.Missing()
  local ok, err = pcall(function() EffectManager.StopEffect(42) end)
  return tostring(ok) .. " " .. err
end
function Probe.Loop()
  local id = EffectManager.PlayEffect("Ring", Probe.root.Transform, Engine.Vector3(0, 0, 0),
    Engine.Quaternion.Euler(0, 0, 0), Engine.Vector3(1, 1, 1), false, nil)
  EffectManager.StopEffect(id)
  EffectManager.StopAllEffect()
  EffectManager.ChangeTimeSacle(1)
  return id
end
)");
  const int id = static_cast<int>(Run("Play").AsInt());
  EXPECT_EQ(id, 1);
  EffectManager& mgr = EffectManager::Instance();
  const auto effect = mgr.m_ActiveEffects.at(id);
  AwaitUntil([&] { return effect->State() == ParticleState::Playing; });
  const auto instance = effect->Model();
  const auto entry = effect->AddressGObj();
  EXPECT_EQ(instance->GetTransform()->Parent(), EffectCameraRoot::effect3DRoot->GetTransform());
  EXPECT_EQ(instance->GetTransform()->LocalPosition(), engine::Vector3(1, 0, 0));
  EXPECT_EQ(RootTools::MainCamera->Stack().size(), 1u);

  EXPECT_EQ(EffectCameraRoot::effect3DCamera->CullingMask, 1 << 8);

  // One second in, both systems have emitted: the particles show through
  // the overlay camera, over the main camera's background.
  Frames(20, 50.0f);
  render::FrameBuffer frame;
  render::Renderer().Render(frame);
  const render::GoldenResult golden = render::CompareWithGolden(
      frame, std::string(QUILL_SOURCE_DIR) + "/effects/golden/effect_overlay.png",
      std::string(QUILL_BINARY_DIR) + "/golden-out", 8);
  EXPECT_TRUE(golden.Matches) << golden.Message;
  int lit = 0;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) lit += frame.At(x, y).r > 150;
  EXPECT_GT(lit, 50);
  EffectCameraRoot::effect3DCamera->SetEnabled(false);
  render::Renderer().Render(frame);
  lit = 0;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) lit += frame.At(x, y).r > 150;
  EXPECT_EQ(lit, 0);  // without the overlay the main camera shows none of it
  EffectCameraRoot::effect3DCamera->SetEnabled(true);

  Frames(19, 50.0f);
  EXPECT_EQ(Run("Over").AsInt(), 0);
  Frames(1, 50.0f);  // 2,000 ms of smoothed time
  EXPECT_EQ(Run("Over").AsInt(), id);
  EXPECT_EQ(entry->State(), AssetCenter::AssetState::Active);
  Frames(1, 50.0f);  // recycled one tick after the callback
  EXPECT_EQ(entry->State(), AssetCenter::AssetState::Reset);
  EXPECT_EQ(instance->GetTransform()->Position(), engine::Vector3(-5000, -5000, 0));
  EXPECT_TRUE(mgr.m_ActiveEffects.empty());
  Frames(40, 50.0f);  // 2 s: still within the 3 s retain time
  EXPECT_TRUE(engine::Alive(instance));
  Frames(60, 50.0f);  // marked at 3 s of idling, released at the next tick
  EXPECT_FALSE(engine::Alive(instance));

  EXPECT_EQ(Text("Missing"), "false Can't Find Effect by ID42");
  EXPECT_EQ(Run("Loop").AsInt(), 2);
  EXPECT_TRUE(mgr.TimeStop);
}

}  // namespace
