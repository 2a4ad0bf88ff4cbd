#include "effects/effect_manager.h"

#include <gmock/gmock.h>

#include "assets/test_support.h"
#include "effects/effect_camera_root.h"
#include "host/app_layers.h"
#include "host/scene_roots.h"
#include "platform/engine/camera.h"

namespace {

using engine::Quaternion;
using engine::Vector3;
using ::testing::ElementsAre;

class Effects : public assets_testing::PoolWorld {
 protected:
  void SetUp() override {
    PoolWorld::SetUp();
    MakePoolRoots();
    parent = engine::SceneObject::Create("FxRoot");
    parentTransform = std::static_pointer_cast<engine::Transform>(parent->GetTransform()->shared_from_this());
  }
  void TearDown() override {
    EffectManager::StopAllEffect();
    DropPoolRoots();
    PoolWorld::TearDown();
  }
  int Play(const std::string& name, bool loop = false) {
    return EffectManager::PlayEffect(name, parentTransform, {1, 2, 3}, Quaternion::Identity, {1, 1, 1}, loop,
                                     [this](int id) { over.push_back(id); });
  }
  Particle& Effect(int id) { return *EffectManager::Instance().m_ActiveEffects.at(id); }
  void AwaitPlaying(int id) {
    AwaitUntil([&] { return Effect(id).State() == ParticleState::Playing; });
  }

  std::shared_ptr<engine::SceneObject> parent;
  std::shared_ptr<engine::Transform> parentTransform;
  std::vector<int> over;
};

TEST_F(Effects, IdsCountFromOneAndAStoppedIdIsReusedButAnEndedOneIsNot) {
  EXPECT_EQ(Play("Burst"), 1);
  EXPECT_EQ(Play("Burst"), 2);
  EXPECT_EQ(Play("Empty"), 3);
  EffectManager::StopEffect(2);
  EXPECT_EQ(Play("Burst"), 2);
  AwaitPlaying(3);
  Frames(2, 16.0f);  // ends in the first tick, recycled in the next
  EXPECT_THAT(over, ElementsAre(3));
  EXPECT_EQ(EffectManager::Instance().m_ActiveEffects.count(3), 0u);
  EXPECT_EQ(Play("Burst"), 4);
  EXPECT_EQ(EffectManager::Instance().GCPath.at("Burst"), "Assets/HotUpdateResources/Prefabs/Effects/Burst.prefab");
  try {
    EffectManager::StopEffect(3);
    ADD_FAILURE();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Can't Find Effect by ID3");
  }
}

TEST_F(Effects, LifeTimeIsTheLongestDelayPlusLifetimeOnTheSmoothedFeed) {
  const int id = Play("Burst");
  AwaitPlaying(id);
  Particle& fx = Effect(id);
  EXPECT_FLOAT_EQ(fx.LifeTime(), 2000.0f);  // 0.5 s + 1.5 s beats 0.2 s + 0.3 s
  EXPECT_FALSE(fx.Loop());
  // Placement local to the parent, as it was to the active root.
  EXPECT_EQ(fx.Model()->GetTransform()->Parent(), parent->GetTransform());
  EXPECT_EQ(fx.Model()->GetTransform()->LocalPosition(), Vector3(1, 2, 3));
  Frames(39, 50.0f);
  EXPECT_TRUE(over.empty());
  Frames(1, 50.0f);
  EXPECT_THAT(over, ElementsAre(id));
  EXPECT_EQ(fx.State(), ParticleState::Stop);
  const auto entry = fx.AddressGObj();
  Frames(1, 50.0f);  // recycled one tick later: the model goes back to the pool
  EXPECT_EQ(entry->State(), AssetCenter::AssetState::Reset);
  EXPECT_EQ(EffectManager::Instance().IdleParticles.back().get(), &fx);
}

TEST_F(Effects, ALoopingEffectNeverEnds) {
  const int byFlag = Play("Burst", true), bySystem = Play("Ring");
  AwaitPlaying(bySystem);
  AwaitPlaying(byFlag);
  EXPECT_TRUE(Effect(bySystem).Loop());
  Frames(200, 50.0f);
  EXPECT_TRUE(over.empty());
  EXPECT_EQ(Effect(byFlag).State(), ParticleState::Playing);
}

TEST_F(Effects, AnEffectStoppedWhileLoadingNeverPlays) {
  const int id = Play("Burst");
  const auto effect = EffectManager::Instance().m_ActiveEffects.at(id);
  const auto entry = effect->AddressGObj();
  EffectManager::StopEffect(id);
  AwaitUntil([&] { return entry->sceneObject() != nullptr; });
  Frames(60, 50.0f);
  EXPECT_EQ(effect->State(), ParticleState::Stop);
  EXPECT_FALSE(effect->ModelReady());
  EXPECT_EQ(entry->State(), AssetCenter::AssetState::Reset);
  EXPECT_TRUE(over.empty());
}

TEST_F(Effects, ChangeTimeSacleSetsTheSpeedAndFreezesAgeingForGood) {
  const int id = Play("Burst");
  AwaitPlaying(id);
  EffectManager::ChangeTimeSacle(0.5f);
  for (const auto& s : Effect(id).Model()->GetComponentsInChildren<engine::ParticleSystem>())
    EXPECT_EQ(s->Main.SimulationSpeed, 0.5f);
  Frames(100, 50.0f);
  EXPECT_TRUE(over.empty());
  EXPECT_EQ(Effect(id).State(), ParticleState::Playing);
  EffectManager::StopEffect(id);
  EXPECT_EQ(EffectManager::Instance().m_ActiveEffects.count(id), 0u);
}

TEST_F(Effects, TheOverCallbackMayStopAndPlayEffectsDuringTheWalk) {
  // Both end in the same tick. The first one's callback stops the second
  // (later in the walk) and plays a new effect, which takes the freed id:
  // the stopped one is passed over, not taken for ended and recycled.
  int third = 0;
  const int first = EffectManager::PlayEffect("Burst", parentTransform, {}, Quaternion::Identity, {1, 1, 1}, false,
                                              [&](int id) {
                                                over.push_back(id);
                                                EffectManager::StopEffect(2);
                                                third = Play("Burst");
                                              });
  const int second = Play("Burst");
  const auto stopped = EffectManager::Instance().m_ActiveEffects.at(second);
  AwaitUntil([&] { return Effect(first).State() == ParticleState::Playing && stopped->State() == ParticleState::Playing; });
  Frames(40, 50.0f);
  EXPECT_THAT(over, ElementsAre(first));
  EXPECT_EQ(third, second);
  EXPECT_NE(EffectManager::Instance().m_ActiveEffects.at(second), stopped);
  EXPECT_EQ(stopped->State(), ParticleState::Stop);
  EXPECT_TRUE(EffectManager::Instance().IdleParticles.empty());
  Frames(1, 50.0f);  // the first is recycled; the stopped one never is
  ASSERT_EQ(EffectManager::Instance().IdleParticles.size(), 1u);
  EXPECT_EQ(EffectManager::Instance().IdleParticles.front()->ID(), first);
  EXPECT_TRUE(EffectManager::Instance().ResetIDs.empty());
}

TEST_F(Effects, AWalkVisitsEachEffectOnceWhileACallbackReshapesTheTable) {
  // Four effects end in one tick. The second one's callback stops the
  // first (already visited) and itself, and plays a new effect that takes
  // the first freed id, in front of the walk's place: the third and fourth
  // are still told in this tick, and the new one waits for the next.
  int played = 0;
  for (int i = 0; i < 4; ++i) {
    EffectManager::PlayEffect("Burst", parentTransform, {}, Quaternion::Identity, {1, 1, 1}, false, [&](int id) {
      over.push_back(id);
      if (id != 2) return;
      EffectManager::StopEffect(1);
      EffectManager::StopEffect(2);
      played = Play("Burst");
    });
  }
  AwaitUntil([&] { return Effect(4).State() == ParticleState::Playing; });
  for (int id = 1; id <= 4; ++id) ASSERT_EQ(Effect(id).State(), ParticleState::Playing);
  Frames(40, 50.0f);
  EXPECT_THAT(over, ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(played, 1);
  EXPECT_EQ(Effect(played).State(), ParticleState::Playing);  // a pool hit: playing at once
  EXPECT_EQ(Effect(played).timer, 0.0f);
  EXPECT_THAT(EffectManager::Instance().ResetIDs, ElementsAre(2));
  Frames(1, 50.0f);  // 3 and 4 recycled; the new one aged once
  EXPECT_EQ(Effect(played).timer, 50.0f);
  EXPECT_EQ(EffectManager::Instance().m_ActiveEffects.size(), 1u);
  EXPECT_EQ(EffectManager::Instance().IdleParticles.size(), 2u);
}

TEST_F(Effects, AnIdRecycledEarlierInTheWalkIsUnknownToACallback) {
  const int warm = Play("Empty");  // leaves an idle model of "Empty" in the pool
  AwaitPlaying(warm);
  Frames(2, 16.0f);
  const int freed = Play("Burst");
  std::string error;
  const int late = EffectManager::PlayEffect("Burst", parentTransform, {}, Quaternion::Identity, {1, 1, 1}, false,
                                             [&](int) {
                                               try {
                                                 EffectManager::StopEffect(freed);
                                               } catch (const std::out_of_range& e) {
                                                 error = e.what();
                                               }
                                             });
  AwaitPlaying(late);
  AwaitPlaying(freed);
  EffectManager::StopEffect(freed);
  Frames(38, 50.0f);
  // Takes the freed id, ahead of `late` in the walk; ends at the next tick
  // and is recycled in the tick where `late` ends and calls back.
  const int early = Play("Empty");
  ASSERT_EQ(early, freed);
  Frames(2, 50.0f);
  EXPECT_EQ(error, "Can't Find Effect by ID" + std::to_string(early));
  EXPECT_TRUE(EffectManager::Instance().ResetIDs.empty());
  EXPECT_EQ(EffectManager::Instance().m_ActiveEffects.count(early), 0u);
}

TEST_F(Effects, CamerasAreOverlaysInTheMainCamerasStack) {
  AppLayers::Effect3D = 8;
  AppLayers::Effect2D = 9;
  RootTools::MainScript = engine::SceneObject::Create("MainScript");
  auto mainObject = engine::SceneObject::Create("Main Camera");
  mainObject->GetTransform()->SetParent(RootTools::MainScript->GetTransform(), false);
  mainObject->GetTransform()->SetPosition({0, 0, -10});
  RootTools::MainCamera = mainObject->AddComponent<engine::Camera>();
  RootTools::MainCamera->Orthographic = true;
  RootTools::MainCamera->FieldOfView = 50;
  auto uiObject = engine::SceneObject::Create("UI Camera");
  uiObject->GetTransform()->SetPosition({100, 0, 0});
  UIRoot::UICamera = uiObject->AddComponent<engine::Camera>();
  UIRoot::UICamera->OrthographicSize = 7;
  UIRoot::UICamera->NearClipPlane = 0.5f;
  UIRoot::UICamera->FarClipPlane = 90;

  const auto root3d = EffectCameraRoot::Effect3DRoot();
  const auto cam3d = EffectCameraRoot::Effec3DCamera();
  const auto cam2d = EffectCameraRoot::Effec2DCamera();
  EXPECT_EQ(root3d->GetTransform()->Parent(), RootTools::MainScript->GetTransform());
  EXPECT_EQ(EffectCameraRoot::Effec3DCamera(), cam3d);  // made once
  EXPECT_THAT(RootTools::MainCamera->Stack(), ElementsAre(cam3d, cam2d));
  EXPECT_EQ(cam3d->GetTransform()->Parent(), mainObject->GetTransform());
  EXPECT_EQ(cam3d->GetTransform()->Position(), Vector3(0, 0, -10));
  EXPECT_EQ(cam3d->ClearFlags, engine::CameraClearFlags::Depth);
  EXPECT_EQ(cam3d->CullingMask, 1 << 8);
  EXPECT_EQ(cam3d->RenderType, engine::CameraRenderType::Overlay);
  EXPECT_TRUE(cam3d->Orthographic);
  EXPECT_EQ(cam3d->FieldOfView, 50);
  EXPECT_EQ(cam2d->GetTransform()->Parent(), uiObject->GetTransform());
  EXPECT_EQ(cam2d->GetTransform()->LocalPosition(), Vector3(0, 0, 0));
  EXPECT_EQ(cam2d->CullingMask, 1 << 9);
  EXPECT_EQ(cam2d->OrthographicSize, 7);
  EXPECT_EQ(cam2d->NearClipPlane, 0.5f);
  EXPECT_EQ(cam2d->FarClipPlane, 90);
  EXPECT_FALSE(cam2d->Orthographic);
  // The 2D root makes a new 2D camera first, even though one exists.
  const auto root2d = EffectCameraRoot::Effect2DRoot();
  EXPECT_EQ(RootTools::MainCamera->Stack().size(), 3u);
  EXPECT_NE(EffectCameraRoot::Effec2DCamera(), cam2d);
  EXPECT_EQ(root2d->GetTransform()->Parent(), RootTools::MainScript->GetTransform());
  RootTools::MainCamera.reset();
  UIRoot::UICamera.reset();
  RootTools::MainScript.reset();
}

}  // namespace
