/*
 * Steps a manually driven engine through the behaviour of particle systems, audio sources and
 * canvases, and checks that type look-up by name and scene files set component fields. The tests
 * create the engine before any scene object, since components live in it, and hold it in a local
 * so that it ends with the test. Step takes milliseconds while the components count seconds. Times
 * built up over several steps are compared with a tolerance; clamped or directly assigned values
 * are compared exactly.
 */
#include <gtest/gtest.h>

#include "platform/engine/audio_source.h"
#include "platform/engine/canvas.h"
#include "platform/engine/camera.h"
#include "platform/engine/particle_system.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/text_asset.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/reflect/type_info.h"

namespace engine {
namespace {

TEST(ParticleSystem, DelayLifetimeAndMultipliersDecideWhenItEnds) {
  auto world = Engine::CreateManual();
  auto root = SceneObject::Create("effect");
  auto system = root->AddComponent<ParticleSystem>();
  system->Main.Loop = false;
  system->Main.Duration = 1.0f;
  system->Main.StartDelay = 1.0f;
  system->Main.StartDelayMultiplier = 0.5f;     // waits 0.5 s
  system->Main.StartLifetime = 2.0f;
  system->Main.StartLifetimeMultiplier = 0.25f;  // particles live 0.5 s
  system->Main.SimulationSpeed = 2.0f;           // everything twice as fast
  // The system started playing when it was added, before these settings were made. Stopping with a
  // clear drops that run, so that Play begins again with the delay ahead of it.
  system->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  system->Play();
  // Effect time runs twice as fast: delay to 0.5, emission to 1.5, the last
  // particles gone at 2.0, which is 1 s of game time.
  for (int i = 0; i < 4; ++i) world->Step(50.0f);  // 0.4 effect seconds
  // A system waiting out its start delay already counts as playing, but not as emitting, and its
  // time stays at zero.
  EXPECT_TRUE(system->IsPlaying());
  EXPECT_FALSE(system->IsEmitting());
  EXPECT_EQ(system->Time(), 0.0f);
  for (int i = 0; i < 4; ++i) world->Step(50.0f);  // 0.8
  EXPECT_TRUE(system->IsEmitting());
  // Time is counted from the end of the delay: 0.8 - 0.5 = 0.3.
  EXPECT_NEAR(system->Time(), 0.3f, 1e-4f);
  for (int i = 0; i < 8; ++i) world->Step(50.0f);  // 1.6
  EXPECT_TRUE(system->IsPlaying());
  EXPECT_FALSE(system->IsEmitting());
  // Without looping the time stops at Duration, so at 1.6 it reads exactly 1.0 and not 1.1.
  EXPECT_EQ(system->Time(), 1.0f);
  for (int i = 0; i < 2; ++i) world->Step(50.0f);  // 1.8
  EXPECT_TRUE(system->IsPlaying());
  for (int i = 0; i < 4; ++i) world->Step(50.0f);  // 2.2
  EXPECT_TRUE(system->IsStopped());
}

// Pause, Play, Stop and Clear on the parent act on the child through the transform hierarchy, so
// SetParent has to come before the first control call.
TEST(ParticleSystem, ControlsReachChildSystems) {
  auto world = Engine::CreateManual();
  auto root = SceneObject::Create("root");
  auto child = SceneObject::Create("child");
  child->GetTransform()->SetParent(root->GetTransform());
  auto parentSystem = root->AddComponent<ParticleSystem>();
  auto childSystem = child->AddComponent<ParticleSystem>();
  EXPECT_TRUE(childSystem->IsPlaying());  // play on awake
  parentSystem->Pause();
  EXPECT_TRUE(childSystem->IsPaused());
  world->Step(100.0f);
  // The paused child must not take up the 100 ms step, or the sum checked further down would be
  // 0.35 instead of 0.25.
  EXPECT_EQ(childSystem->Time(), 0.0f);
  parentSystem->Play();
  world->Step(100.0f);
  world->Step(150.0f);
  EXPECT_NEAR(childSystem->Time(), 0.25f, 1e-4f);
  parentSystem->Stop();  // lets particles die out
  // After a plain Stop the system goes on playing until its last particle is gone; only emission
  // ends.
  EXPECT_TRUE(childSystem->IsPlaying());
  EXPECT_FALSE(childSystem->IsEmitting());
  parentSystem->Clear();
  // With emission over and the particles removed, nothing is left to wait for, so both systems
  // turn to stopped without another step.
  EXPECT_TRUE(childSystem->IsStopped());
  EXPECT_TRUE(parentSystem->IsStopped());
  // Stopping before the start delay is over ends it at once.
  childSystem->Main.StartDelay = 3.0f;
  childSystem->Play(false);
  // No particle exists yet during the delay, so there is nothing to die out and no step is needed
  // before the check.
  childSystem->Stop(false);
  EXPECT_TRUE(childSystem->IsStopped());
}

// Playback time advances by step time times pitch. At pitch 2 two steps of 200 ms reach 0.8 s of
// the 1 s clip, and the third would reach 1.2 s, so it ends the playback.
TEST(AudioSource, PlaysForTheClipLengthAtItsPitch) {
  auto world = Engine::CreateManual();
  auto object = SceneObject::Create("speaker");
  auto clip = AudioClip::Create("beep", 44100, 1, 44100);  // 1 s
  auto source = object->AddComponent<AudioSource>();
  EXPECT_FALSE(source->IsPlaying());  // no clip when it awoke
  source->Clip = clip;
  source->Pitch = 2.0f;
  source->Play();
  world->Step(200.0f);
  world->Step(200.0f);
  EXPECT_NEAR(source->Time(), 0.8f, 1e-4f);
  EXPECT_TRUE(source->IsPlaying());
  world->Step(200.0f);
  EXPECT_FALSE(source->IsPlaying());
  // A one-shot counts as playing by itself, even though the source's own clip has ended, and keeps
  // its own volume.
  source->PlayOneShot(clip, 0.5f);
  EXPECT_TRUE(source->IsPlaying());
  // An assertion rather than an expectation, because the next line indexes the first entry.
  ASSERT_EQ(source->OneShots().size(), 1u);
  EXPECT_EQ(source->OneShots()[0].Volume, 0.5f);
  // Stop ends the one-shots as well as the main clip.
  source->Stop();
  EXPECT_FALSE(source->IsPlaying());
}

TEST(Canvas, RebuildCallbacksRunInTheFrameAfterLateUpdate) {
  auto world = Engine::CreateManual();
  std::vector<std::string> order;
  int first = Canvas::AddWillRenderCanvases([&] { order.push_back("first"); });
  // The lambda must capture by reference: the id is assigned only after the call returns, and the
  // callback reads it later, during Step.
  int second = Canvas::AddWillRenderCanvases([&] {
    order.push_back("second");
    Canvas::RemoveWillRenderCanvases(second);  // removing itself mid-run is safe
  });
  world->Step(16.0f);
  world->Step(16.0f);
  // The first frame runs both callbacks in the order they were added; the second runs just the one
  // that is left.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first"}));
  Canvas::RemoveWillRenderCanvases(first);

  // A new engine gets the step installed again when a canvas awakes.
  world.reset();
  // The old engine is released first because a plain assignment would create the new one while the
  // old one still existed.
  world = Engine::CreateManual();
  int count = 0;
  // Added before any canvas exists in this engine, so the count also shows that the callback is
  // kept until a canvas awakes.
  int id = Canvas::AddWillRenderCanvases([&] { ++count; });
  auto ui = SceneObject::CreateRect("Canvas");
  auto canvas = ui->AddComponent<Canvas>();
  auto nested = SceneObject::CreateRect("Panel");
  nested->GetTransform()->SetParent(ui->GetTransform());
  auto inner = nested->AddComponent<Canvas>();
  world->Step(16.0f);
  EXPECT_EQ(count, 1);  // once per frame, however many canvases
  EXPECT_TRUE(canvas->IsRootCanvas());
  EXPECT_FALSE(inner->IsRootCanvas());
  EXPECT_EQ(inner->RootCanvas(), canvas);
  // The callback refers to a local of this test, so it has to be removed before the test returns.
  Canvas::RemoveWillRenderCanvases(id);
}

TEST(EngineAssets, TextAssetAndRegisteredTypes) {
  const std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF, 'h', 'i'};
  auto asset = TextAsset::FromBytes({std::begin(kBom), std::end(kBom)}, "greeting");
  // The text leaves out the three-byte UTF-8 byte order mark, while the raw bytes keep it: 3 + 2 =
  // 5.
  EXPECT_EQ(asset->Text(), "hi");
  EXPECT_EQ(asset->Bytes().size(), 5u);
  EXPECT_EQ(asset->Name(), "greeting");
  for (const char* name : {"Engine.Camera", "Engine.Canvas", "Engine.ParticleSystem",
                           "Engine.AudioSource", "Engine.AudioClip", "Engine.Texture2D",
                           "Engine.Sprite", "Engine.SpriteRenderer", "Engine.TextAsset",
                           "Engine.Font", "Engine.Material", "Engine.Vector3",
                           "Engine.AnimationCurve"}) {
    EXPECT_NE(reflect::FindType(name), nullptr) << name;
  }
  // A nested settings struct can be set field by field, as a scene file does.
  auto world = Engine::CreateManual();
  auto system = SceneObject::Create("fx")->AddComponent<ParticleSystem>();
  const reflect::TypeInfo* type = reflect::FindType("Engine.ParticleSystem");
  reflect::Value main = type->FindField("Main")->Get(reflect::Value::Object(system));
  main.HeldInfo()->FindField("StartDelayMultiplier")->Set(main, reflect::Value::Double(0.25));
  // The changed struct is written back to the component, so the result does not depend on whether
  // the value read above was a copy.
  type->FindField("Main")->Set(reflect::Value::Object(system), main);
  // 0.25 has an exact float form, so the double given above survives the narrowing and can be
  // compared exactly.
  EXPECT_EQ(system->Main.StartDelayMultiplier, 0.25f);
}

// The first scene's shape: a tagged main camera, a UI camera stacked on it
// and a canvas drawn by the UI camera, all from a scene file.
TEST(EngineAssets, SceneFileSetsComponentFields) {
  auto world = Engine::CreateManual();
  SceneManager::ResetForTests();
  // The text covers several loader rules at once: a field name may start in lower case, a type may
  // use its short name, enum values are given by name, and the main camera refers to id 2 before
  // that component appears, so references must be resolved after the components are made.
  SceneManager::LoadSceneFromJson(R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [
      {"type": "Engine.Camera", "id": 1, "fields": {
        "fieldOfView": 40, "ClearFlags": "SolidColor", "BackgroundColor": [0, 0, 0, 1],
        "CameraStack": [{"ref": 2}]}}]},
    {"name": "UI Camera", "components": [
      {"type": "Camera", "id": 2, "fields": {
        "Orthographic": true, "RenderType": "Overlay", "CullingMask": 32}}]},
    {"name": "Canvas", "rectTransform": {}, "components": [
      {"type": "Engine.Canvas", "fields": {
        "RenderMode": "ScreenSpaceCamera", "WorldCamera": {"ref": 2}, "SortingOrder": 3}}]},
    {"name": "Fx", "components": [
      {"type": "Engine.ParticleSystem", "fields": {"Main": {"Loop": false, "StartDelay": 2}}}]}
  ]})", "Boot");
  auto main = Camera::Main();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->FieldOfView, 40.0f);
  EXPECT_EQ(main->ClearFlags, CameraClearFlags::SolidColor);
  auto ui = SceneObject::Find("UI Camera")->GetComponent<Camera>();
  EXPECT_TRUE(ui->Orthographic);
  EXPECT_EQ(ui->CullingMask, 32);
  // Compares shared pointers, so the stack must hold the very camera found by name, not an equal
  // one.
  EXPECT_EQ(main->Stack(), (std::vector<std::shared_ptr<Camera>>{ui}));
  auto canvas = SceneObject::Find("Canvas")->GetComponent<Canvas>();
  EXPECT_EQ(canvas->RenderMode, RenderMode::ScreenSpaceCamera);
  EXPECT_EQ(canvas->WorldCamera, ui);
  EXPECT_EQ(canvas->SortingOrder, 3);
  auto fx = SceneObject::Find("Fx")->GetComponent<ParticleSystem>();
  EXPECT_FALSE(fx->Main.Loop);
  EXPECT_EQ(fx->Main.StartDelay, 2.0f);
  EXPECT_EQ(fx->Main.Duration, 5.0f);  // untouched fields keep their defaults
  // Clears the scene state again, so that later tests do not find these objects.
  SceneManager::ResetForTests();
}

}  // namespace
}  // namespace engine
