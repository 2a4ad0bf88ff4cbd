// The start-up camera fit: its report lines and the main camera's
// orthographic size for screens and displays of several shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/scene_roots.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/log.h"
#include "platform/engine/screen.h"
#include "platform/engine/texture.h"
#include "platform/engine/world.h"
#include "ui/ui.h"

namespace {

class SizeExt : public ::testing::Test {
 protected:
  void SetUp() override {
    RootTools::MainCamera = engine::SceneObject::Create("Main Camera")->AddComponent<engine::Camera>();
    RootTools::MainCamera->Orthographic = true;
    UIRoot::UICanvas = engine::SceneObject::CreateRect("Canvas")->AddComponent<engine::Canvas>();
  }
  void TearDown() override {
    RootTools::MainCamera.reset();
    UIRoot::UICanvas.reset();
    engine::Display::SetExtraDisplays({});
    engine::Screen::ResetForTests();
  }
  /// The background object with a 108 x 192 sprite, as the first scene has it.
  void MakeBackground() {
    auto bg = engine::SceneObject::Create("BG");
    auto renderer = bg->AddComponent<engine::SpriteRenderer>();
    renderer->Sprite = engine::Sprite::Create(engine::Texture2D::Create(108, 192), engine::Rect(0, 0, 108, 192),
                                              {0.5f, 0.5f});
    ext = bg->AddComponent<UISizeExt>();
  }

  std::unique_ptr<engine::Engine> world = engine::Engine::CreateManual();
  std::shared_ptr<UISizeExt> ext;
};

TEST_F(SizeExt, ReportsTheScaleAndFitsTheCameraToTheScreensShape) {
  struct Case {
    int Width, Height;
    int Display;  // the UI canvas's target display
    std::vector<std::string> Lines;
    float OrthographicSize;
  };
  // One extra display, 2160 x 3840, is connected in every case.
  const Case kCases[] = {
      {1080, 1920, 0, {"displayIndex0", "logWidth = 0 + logHeight = 0", "scaleFactor = 1 + logWeightedAverage = 0"},
       9.612f},
      {1080, 2340, 0,
       {"displayIndex0", "logWidth = 0 + logHeight = 0.2854022", "scaleFactor = 1 + logWeightedAverage = 0"},
       11.718f},
      {720, 1280, 0,
       {"displayIndex0", "logWidth = -0.5849625 + logHeight = -0.5849625",
        "scaleFactor = 0.6666667 + logWeightedAverage = -0.5849625"},
       9.612f},
      // The report follows the display; the camera still the screen.
      {1080, 2340, 1, {"displayIndex1", "logWidth = 1 + logHeight = 1", "scaleFactor = 2 + logWeightedAverage = 1"},
       11.718f},
      // No display 2: the screen's size counts.
      {1080, 1920, 2, {"displayIndex2", "logWidth = 0 + logHeight = 0", "scaleFactor = 1 + logWeightedAverage = 0"},
       9.612f},
      // 1800 / 1600 is 1.125 exactly: the half goes to the even 1.12.
      {1600, 1800, 0,
       {"displayIndex0", "logWidth = 0.56704056 + logHeight = -0.09310941",
        "scaleFactor = 1.4814814 + logWeightedAverage = 0.56704056"},
       6.048f},
  };
  engine::Display::SetExtraDisplays({{2160, 3840, 2160, 3840}});
  for (const Case& c : kCases) {
    engine::Screen::SetResolution(c.Width, c.Height);
    UIRoot::UICanvas->TargetDisplay = c.Display;
    engine::CaptureSink log;
    MakeBackground();
    std::vector<engine::LogLine> expected;
    expected.push_back({engine::LogLevel::Error, c.Lines[0]});
    expected.push_back(
        {engine::LogLevel::Error, "_BG.sprite.texture.width = 108 + _BG.sprite.texture.height = 192"});
    expected.push_back({engine::LogLevel::Error, c.Lines[1]});
    expected.push_back({engine::LogLevel::Error, c.Lines[2]});
    EXPECT_EQ(log.Lines(), expected) << c.Width << " x " << c.Height << " on display " << c.Display;
    EXPECT_FLOAT_EQ(RootTools::MainCamera->OrthographicSize, c.OrthographicSize) << c.Width << " x " << c.Height;
    EXPECT_EQ(ext->_BG, ext->GetSceneObject()->GetComponent<engine::SpriteRenderer>());
  }
}

// Without a sprite on the background, or without the scene roots, the fit
// still happens where it can and nothing fails.
TEST_F(SizeExt, MissingPartsAreReportedAsZeroAndSkipped) {
  engine::Screen::SetResolution(1080, 1920);
  UIRoot::UICanvas.reset();
  engine::CaptureSink log;
  auto ext = engine::SceneObject::Create("BG")->AddComponent<UISizeExt>();
  EXPECT_EQ(ext->_BG, nullptr);
  ASSERT_EQ(log.Texts().size(), 4u);
  EXPECT_EQ(log.Texts()[0], "displayIndex0");
  EXPECT_EQ(log.Texts()[1], "_BG.sprite.texture.width = 0 + _BG.sprite.texture.height = 0");
  EXPECT_FLOAT_EQ(RootTools::MainCamera->OrthographicSize, 9.612f);
  RootTools::MainCamera.reset();
  engine::SceneObject::Create("BG")->AddComponent<UISizeExt>();
}

}  // namespace
