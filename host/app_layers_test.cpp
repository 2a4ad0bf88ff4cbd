/*
 * Covers the layer lookup against the project's settings file, then the camera controls on cameras
 * built in code. The camera pointers are static, so the fixture clears them after each test and a
 * test sets up the ones it needs.
 */
#include "host/app_layers.h"

#include <gtest/gtest.h>

#include "host/errors.h"
#include "host/scene_roots.h"
#include "platform/engine/engine.h"

namespace {

TEST(AppLayers, InitLayersReadsNumbersAndMasksFromTheProject) {
  // Must come before InitLayers, which takes its numbers from the project's settings.
  engine::ProjectSettings::Load(QUILL_SOURCE_DIR "/app/resources/project.json");
  AppLayers::InitLayers();
  EXPECT_EQ(AppLayers::Default, 0);
  EXPECT_EQ(AppLayers::UI, 5);
  EXPECT_EQ(AppLayers::HideUI, 8);
  EXPECT_EQ(AppLayers::Effect3D, 9);
  EXPECT_EQ(AppLayers::Effect2D, 10);
  EXPECT_EQ(AppLayers::Entity, 11);
  EXPECT_EQ(AppLayers::NameRole, 12);
  EXPECT_EQ(AppLayers::RayEntity, 1 << 11);
  EXPECT_EQ(AppLayers::Role, 1 << 12);

  // The names the host relies on exist in the project.
  for (const std::string& name : {AppSortLayers::Default, AppSortLayers::Hud, AppSortLayers::Role})
    EXPECT_EQ(engine::SortingLayer::IDToName(engine::SortingLayer::NameToID(name)), name);
  EXPECT_TRUE(engine::Tags::Exists(AppTag::Ball));
  EXPECT_TRUE(engine::Tags::Exists(AppTag::Obstacle));
}

class CameraControlTest : public ::testing::Test {
 protected:
  // Runs before m_world is destroyed, so the static pointers are cleared while the engine still
  // exists, and the next test starts with no camera.
  void TearDown() override {
    UIRoot::UICamera = nullptr;
    RootTools::MainCamera = nullptr;
  }
  std::unique_ptr<engine::Engine> m_world = engine::Engine::CreateManual();
};

TEST_F(CameraControlTest, UICameraLayersAddAndRemoveArithmetically) {
  UIRoot::UICamera = engine::SceneObject::Create("UI Camera")->AddComponent<engine::Camera>();
  UIRoot::UICamera->CullingMask = 1 << 5;

  LayerUtil::UICameraAddLayer(1 << 8);
  EXPECT_EQ(UIRoot::UICamera->CullingMask, (1 << 5) | (1 << 8));
  // A layer already in the mask carries into the next bit.
  LayerUtil::UICameraAddLayer(1 << 5);
  // 32 + 256 + 32 is 320, which is bits 6 and 8. Taking 32 off again gives 288, bits 5 and 8.
  EXPECT_EQ(UIRoot::UICamera->CullingMask, (1 << 6) | (1 << 8));
  LayerUtil::UICameraRemoveLayer(1 << 5);
  EXPECT_EQ(UIRoot::UICamera->CullingMask, (1 << 5) | (1 << 8));
  LayerUtil::UICameraRemoveLayer(1 << 8);
  EXPECT_EQ(UIRoot::UICamera->CullingMask, 1 << 5);

  // "Everything" plus the top bit wraps instead of overflowing.
  UIRoot::UICamera->CullingMask = -1;
  // From -1 the mask goes to 1073741823 and then to 2147483647; the two removals retrace those
  // steps.
  LayerUtil::UICameraAddLayer(1 << 30);
  LayerUtil::UICameraAddLayer(1 << 30);
  LayerUtil::UICameraRemoveLayer(1 << 30);
  LayerUtil::UICameraRemoveLayer(1 << 30);
  EXPECT_EQ(UIRoot::UICamera->CullingMask, -1);
}

TEST_F(CameraControlTest, CameraMgrPlacesTheMainCamera) {
  auto root = engine::SceneObject::Create("MainScript");
  root->GetTransform()->SetPosition({10.0f, 0.0f, 0.0f});
  auto cameraObject = engine::SceneObject::Create("Main Camera");
  cameraObject->GetTransform()->SetParent(root->GetTransform());
  RootTools::MainCamera = cameraObject->AddComponent<engine::Camera>();
  engine::Transform* t = cameraObject->GetTransform();

  CameraMgr::SetPosition(1.0f, 2.0f, 3.0f);
  EXPECT_NEAR(t->Position().x, 1.0f, 1e-5f);
  // The root stands at x = 10, so world 1 is local -9, and the local 1 set next is world 11.
  EXPECT_NEAR(t->LocalPosition().x, -9.0f, 1e-5f);
  CameraMgr::SetlocalPosition(1.0f, 2.0f, 3.0f);
  EXPECT_NEAR(t->Position().x, 11.0f, 1e-5f);
  EXPECT_NEAR(t->Position().z, 3.0f, 1e-5f);

  root->GetTransform()->SetEulerAngles({0.0f, 90.0f, 0.0f});
  CameraMgr::SetRotation(0.0f, 30.0f, 0.0f);
  EXPECT_NEAR(t->EulerAngles().y, 30.0f, 1e-3f);
  // Under a root turned by 90 degrees, world 30 is local -60, read back as 300. Local 30 then
  // gives world 120.
  EXPECT_NEAR(t->LocalEulerAngles().y, 300.0f, 1e-3f);
  CameraMgr::SetLocalRotation(0.0f, 30.0f, 0.0f);
  EXPECT_NEAR(t->EulerAngles().y, 120.0f, 1e-3f);
}

TEST_F(CameraControlTest, MissingCamerasAreMissingObjectErrors) {
  // No camera has been set at this point, so both controls must refuse.
  EXPECT_THROW(LayerUtil::UICameraAddLayer(1), HotDll::Core::MissingObjectError);
  EXPECT_THROW(CameraMgr::SetPosition(0, 0, 0), HotDll::Core::MissingObjectError);
  auto camera = engine::SceneObject::Create("Gone")->AddComponent<engine::Camera>();
  RootTools::MainCamera = camera;
  // Destroys the object while RootTools::MainCamera still points at its component: a pointer that
  // is set is not enough, the camera must be alive.
  engine::DestroyImmediate(camera->SharedSceneObject());
  EXPECT_THROW(CameraMgr::SetRotation(0, 0, 0), HotDll::Core::MissingObjectError);
}

}  // namespace
