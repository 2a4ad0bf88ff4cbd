// The built-in start scene, read with every host type known: the first-scene
// contract the update and the launch rely on.
#include <gtest/gtest.h>

#include "content_update/updater.h"
#include "host/main_script.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/project_settings.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace {

using namespace engine;

// The scene is checked exactly as loaded: no frame is stepped, so nothing that waits for the first
// frame, such as the updater's Start with its network requests, gets to run.
TEST(StartScene, CarriesTheUpdaterTheLauncherAndTheUiRoot) {
  auto world = Engine::CreateManual();
  Resources::SetRoot(std::filesystem::path(QUILL_SOURCE_DIR) / "app/resources/builtin");
  SceneManager::LoadScene("Start");
  EXPECT_EQ(SceneManager::GetActiveScene().Name, "Start");

  auto updater = SceneObject::Find("Updater");
  // ASSERT rather than EXPECT, because the next line dereferences the component and a missing one
  // would crash the test program instead of failing this test.
  ASSERT_TRUE(updater && updater->GetComponent<Updater>());
  EXPECT_TRUE(updater->GetComponent<Updater>()->Hot);
  auto launcher = SceneObject::Find("MainScript");
  ASSERT_TRUE(launcher && launcher->GetComponent<MainScript>());

  auto mainCamera = SceneObject::Find("MainScript/Main Camera");
  ASSERT_TRUE(mainCamera);
  EXPECT_EQ(mainCamera->Tag, "MainCamera");
  EXPECT_TRUE(mainCamera->GetComponent<Camera>());

  auto canvas = SceneObject::Find("UIRoot/Canvas");
  auto uiCamera = SceneObject::Find("UIRoot/UI Camera");
  ASSERT_TRUE(canvas && uiCamera);
  // The cast gives null for a plain Transform, so this proves the canvas object carries the
  // rectangle kind.
  EXPECT_NE(dynamic_cast<RectTransform*>(canvas->GetTransform()), nullptr);
  EXPECT_EQ(canvas->Layer, LayerMask::NameToLayer("UI"));
  auto ui = uiCamera->GetComponent<Camera>();
  ASSERT_TRUE(ui);
  EXPECT_TRUE(ui->Orthographic);
  // Equality, not a bit test: the UI camera must draw the UI layer and no other layer.
  EXPECT_EQ(ui->CullingMask, LayerMask::GetMask("UI"));
  EXPECT_EQ(canvas->GetComponent<Canvas>()->WorldCamera, ui);
}

}  // namespace
