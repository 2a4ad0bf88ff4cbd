// What the player sees of the update: the screen mid-download and the size
// question, rendered from the built-in start scene and compared with golden
// pictures (content_update/golden; failures leave theirs in <build>/golden-out).
#include <gtest/gtest.h>

#include "content_update/message_box.h"
#include "content_update/updater.h"
#include "content_update/updater_view.h"
#include "platform/engine/input.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/render/golden.h"
#include "platform/render/renderer.h"

namespace {

using namespace engine;

TEST(UpdateScreenPicture, MidDownloadAndTheSizeQuestion) {
  auto world = Engine::CreateManual();
  Input::ResetForTests();
  // A quarter of the portrait reference resolution: the canvas scaler keeps
  // the layout, the picture stays small.
  Screen::SetResolution(270, 480);
  Resources::SetRoot(std::filesystem::path(QUILL_SOURCE_DIR) / "app/resources/builtin");
  SceneManager::LoadScene("Start");
  DestroyImmediate(SceneObject::Find("MainScript"));
  auto updater = SceneObject::Find("Updater")->GetComponent<Updater>();
  updater->Hot = false;
  world->Step(16.0f);

  auto expect = [](const render::FrameBuffer& frame, const char* name) {
    const render::GoldenResult result =
        render::CompareWithGolden(frame, std::string(QUILL_SOURCE_DIR) + "/content_update/golden/" + name + ".png",
                                  std::string(QUILL_BINARY_DIR) + "/golden-out", 8);
    EXPECT_TRUE(result.Matches) << result.Message;
  };
  render::Renderer renderer;
  render::FrameBuffer frame;

  updater->ResourceSize(24 * 1048576);
  MessageBox::Hide();  // the player said yes
  updater->m_HotState = HotState::Download;
  updater->DowonloadPercent(0.4f);
  for (int i = 0; i < 63; ++i) world->Step(16.0f);
  renderer.Render(frame);
  expect(frame, "update_download");

  updater->ResourceSize(24 * 1048576);
  world->Step(16.0f);
  renderer.Render(frame);
  expect(frame, "update_question");
  Screen::ResetForTests();
}

}  // namespace
