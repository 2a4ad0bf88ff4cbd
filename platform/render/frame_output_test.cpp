/*
 * Checks the two text parsers on good and bad input, then drives FrameOutput with a manually
 * stepped engine, once for screenshots and once for a window. The engine's screen size is shared
 * by the whole process, so the tests that change it reset it at their end.
 */
#include "platform/render/frame_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/engine/engine.h"

namespace render {
namespace {

TEST(FrameOutput, ParsesScreenSizesAndFrameLists) {
  using Size = std::optional<std::pair<int, int>>;
  // The literal for 320×240 is in two pieces because a hex escape takes every hex digit after it,
  // and would swallow the 240. "99999x2" fails on the limit of 16384 per side, "0x10" on its zero
  // width.
  const std::pair<const char*, Size> kSizes[] = {
      {"1080x1920", std::pair{1080, 1920}}, {"320\xC3\x97" "240", std::pair{320, 240}},
      {"640X480", std::pair{640, 480}},     {"0x10", std::nullopt},
      {"10x", std::nullopt},                {"x10", std::nullopt},
      {"10x-5", std::nullopt},              {"12 x 5", std::nullopt},
      {"99999x2", std::nullopt},            {"", std::nullopt},
  };
  for (const auto& [text, expected] : kSizes) EXPECT_EQ(ParseScreenSize(text), expected) << text;

  using Frames = std::optional<std::vector<long>>;
  const std::pair<const char*, Frames> kLists[] = {
      {"7", std::vector<long>{7}}, {"1,5,30", std::vector<long>{1, 5, 30}},
      {"0", std::nullopt},         {"1,,2", std::nullopt},
      {"3,", std::nullopt},        {"a", std::nullopt},
  };
  for (const auto& [text, expected] : kLists) EXPECT_EQ(ParseFrameList(text), expected) << text;
}

TEST(FrameOutput, WritesTheListedFramesAndEveryNth) {
  auto world = engine::Engine::CreateManual();
  const auto dir = std::filesystem::path(QUILL_BINARY_DIR) / "frame-output-test";
  // Pictures left by an earlier run must not stand in for ones this run failed to write.
  std::filesystem::remove_all(dir);
  FrameOutputOptions options;
  options.ScreenshotFrames = {2, 3};
  options.ScreenshotEvery = 4;
  options.ScreenshotDir = dir.string();
  options.ScreenWidth = 48;
  options.ScreenHeight = 32;
  FrameOutput output(options);
  EXPECT_EQ(engine::Screen::Width(), 48);
  auto camera = engine::SceneObject::Create("Main")->AddComponent<engine::Camera>();
  camera->ClearFlags = engine::CameraClearFlags::SolidColor;
  camera->BackgroundColor = engine::Color(1, 0.5f, 0, 1);
  // Frames 1 to 8: the list picks 2 and 3, and every fourth adds 4 and 8, in the order they were
  // written.
  for (int i = 0; i < 8; ++i) {
    world->Step(16.0f);
    ASSERT_TRUE(output.AfterFrame());
  }
  const std::vector<std::string> expected = {(dir / "frame-000002.png").string(), (dir / "frame-000003.png").string(),
                                             (dir / "frame-000004.png").string(), (dir / "frame-000008.png").string()};
  EXPECT_EQ(output.Written(), expected);
  engine::Texture2D shot(1, 1);
  std::ifstream in(expected[0], std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  ASSERT_TRUE(shot.LoadImage(png));
  EXPECT_EQ(shot.Width(), 48);
  // The green of 0.5 is 127.5 out of 255 and is expected to round up to 128.
  EXPECT_EQ(shot.GetPixel32(10, 10), engine::Color32(255, 128, 0, 255));
  engine::Screen::ResetForTests();
}

// In a window (SDL's off-screen driver, whose display is 1024 x 768) the
// screen takes the size of the window opened in its shape, unless a size
// was asked for; either way the window shows it whole.
TEST(FrameOutput, WindowGivesTheScreenItsSizeUnlessOneWasAsked) {
  // Must be set before a FrameOutput opens its window, so that no real display is needed.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto world = engine::Engine::CreateManual();
  for (const bool given : {false, true}) {
    FrameOutputOptions options;
    options.Window = true;
    options.ScreenSizeGiven = given;
    FrameOutput output(options);
    if (given) {
      EXPECT_EQ(engine::Screen::Width(), 1080);
      EXPECT_EQ(engine::Screen::Height(), 1920);
    } else {
      // 1080 x 1920 fitted into nine tenths of 768 rows.
      EXPECT_EQ(engine::Screen::Height(), 691);
      // The width follows from the height: 691.2 x 1080 / 1920 is 388.8, cut to 388.
      EXPECT_EQ(engine::Screen::Width(), 388);
    }
    world->Step(16.0f);
    EXPECT_TRUE(output.AfterFrame());
  }
  engine::Screen::ResetForTests();
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace render
