// The typical request end to end from script code: an effect played by
// name, made through the pool under the effect root, over after its life
// time, recycled a tick later, and its instance released after the retain
// time.
#include <gmock/gmock.h>

#include "assets/script_test_support.h"
#include "effects/effects.h"
#include "host/app_layers.h"
#include "host/scene_roots.h"

namespace {

class EffectsFromScript : public assets_testing::ScriptWorld {
 protected:
  void SetUp() override {
    ScriptWorld::SetUp();
    RootTools::MainScript = engine::SceneObject::Create("MainScript");
    auto cameraObject = engine::SceneObject::Create("Main Camera");
    cameraObject->GetTransform()->SetParent(RootTools::MainScript->GetTransform(), false);
    RootTools::MainCamera = cameraObject->AddComponent<engine::Camera>();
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

  Frames(39, 50.0f);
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
