/*
 * Checks the settings classes against the real engine layer: each test sets engine state, calls a
 * setting or path function, and reads the outcome back from the engine or the static fields. That
 * state is process-wide, so the fixture loads the project settings before a test and resets the
 * screen, application, quality and adaptation values after it. The snapshot behind the application
 * constants has no reset, which is why its test compares with values it has just read.
 */
#include "host/app_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"

namespace {

class AppSettingsTest : public ::testing::Test {
 protected:
  // The quality levels come from the project's settings file; each test
  // loads it so none depends on another having run first.
  void SetUp() override { engine::ProjectSettings::Load(QUILL_SOURCE_DIR "/app/resources/project.json"); }
  void TearDown() override {
    // These statics outlive a test; without the reset, a tall screen in one test would leave
    // DownDis at 0 for the next.
    AppSet::IsInfinityDisplay = false;
    AppSet::DownDis = 200.0f;
    engine::Application::ResetForTests();
    engine::Screen::ResetForTests();
    engine::QualitySettings::ResetForTests();
  }
};

// One screen size with the flag and offset expected after InfinityDisplay, given that DownDis
// starts at 200.
struct ScreenCase {
  int Width, Height;
  bool Tall;
  float DownDis;
};

TEST_F(AppSettingsTest, InfinityDisplayMarksScreensFromRatio19AsTall) {
  const ScreenCase kCases[] = {
      {1080, 2160, true, 0.0f},     // 2.0
      {1080, 1920, false, 200.0f},  // 1.78: DownDis left as it was
      {1080, 2052, true, 0.0f},     // exactly 1.9
      {1080, 2051, false, 200.0f},  // just under 1.9
  };
  for (const ScreenCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    AppSet::DownDis = 200.0f;
    // Starting from the opposite of the expected flag makes a call that writes nothing fail.
    AppSet::IsInfinityDisplay = !c.Tall;
    engine::Screen::SetResolution(c.Width, c.Height);
    AppSet::InfinityDisplay();
    EXPECT_EQ(AppSet::IsInfinityDisplay, c.Tall);
    EXPECT_EQ(AppSet::GetIsInfinityDisplay(), c.Tall);
    EXPECT_FLOAT_EQ(AppSet::DownDis, c.DownDis);
  }
}

TEST_F(AppSettingsTest, InfinityDisplayOnShortScreenKeepsAChangedDownDis) {
  // 150 is neither the default 200 nor the 0 of a tall screen, so an overwrite with either value
  // would show.
  AppSet::DownDis = 150.0f;
  engine::Screen::SetResolution(1080, 1920);
  AppSet::InfinityDisplay();
  EXPECT_FLOAT_EQ(AppSet::DownDis, 150.0f);
}

TEST_F(AppSettingsTest, TopAdapterMovesDownByDownDisOnlyOnShortScreens) {
  auto world = engine::Engine::CreateManual();
  auto rect = engine::SceneObject::CreateRect("Top")->GetComponent<engine::RectTransform>();
  rect->SetAnchoredPosition({30.0f, -10.0f});

  engine::Screen::SetResolution(1080, 1920);
  AppSet::InfinityDisplay();
  AppSet::TopAdapter(*rect);
  EXPECT_FLOAT_EQ(rect->AnchoredPosition().x, 30.0f);
  // The start of -10 less the default DownDis of 200 gives -210.
  EXPECT_FLOAT_EQ(rect->AnchoredPosition().y, -210.0f);

  engine::Screen::SetResolution(1080, 2160);
  AppSet::InfinityDisplay();
  AppSet::TopAdapter(*rect);
  // The second call starts from -210 and subtracts 0, because the tall screen has cleared DownDis.
  EXPECT_FLOAT_EQ(rect->AnchoredPosition().y, -210.0f);
}

TEST_F(AppSettingsTest, RunAndQualitySettingsReachTheEngine) {
  auto world = engine::Engine::CreateManual();
  // Vertical sync is switched on first, so the 0 read back below has to come from AppConstSet.
  engine::QualitySettings::SetVSyncCount(1);
  AppSet::AppConstSet(false, 45, true, engine::Screen::kNeverSleep);
  EXPECT_FALSE(AppSet::MultiTouchEnabled());
  EXPECT_EQ(engine::QualitySettings::VSyncCount(), 0);
  EXPECT_EQ(engine::Application::TargetFrameRate(), 45);
  EXPECT_TRUE(engine::Application::RunInBackground());
  EXPECT_EQ(engine::Screen::SleepTimeout(), engine::Screen::kNeverSleep);

  AppSet::QuilatySet(1, 0.05f);
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
  EXPECT_FLOAT_EQ(engine::Time::FixedDeltaTime(), 0.05f);

  AppSet::ChangeTimeScale(3);
  EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 3.0f);
  // A scale of 0 must reach the engine unchanged, not be clamped or ignored.
  AppSet::ChangeTimeScale(0);
  EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 0.0f);
  // The opposite switch shows that the stored value follows the argument. It also puts the switch
  // back to its initial true, which TearDown does not do.
  AppSet::AppConstSet(true, 60, false, 30);
  EXPECT_TRUE(AppSet::MultiTouchEnabled());
}

TEST_F(AppSettingsTest, ConstantsAreTakenAtFirstUse) {
  // The expected values are read, not written as constants, because an earlier test in the same
  // process may already have fixed the snapshot.
  const int width = AppConstant::ScreenWidth();
  const int height = AppConstant::ScreenHeight();
  const std::string version = AppConstant::Version();
  // The added 7 and 9 make the new size differ from the captured one in both directions.
  engine::Screen::SetResolution(width + 7, height + 9);
  engine::Application::SetVersion(version + ".changed");
  EXPECT_EQ(AppConstant::ScreenWidth(), width);
  EXPECT_EQ(AppConstant::ScreenHeight(), height);
  EXPECT_EQ(AppConstant::Version(), version);
  // Half of the 1920 x 1080 reference size; the resolution set above has no influence on it.
  EXPECT_FLOAT_EQ(AppConstant::CenterPoint().x, 960.0f);
  EXPECT_FLOAT_EQ(AppConstant::CenterPoint().y, 540.0f);
}

// One platform with its folder name and the two paths expected before the closing slash. The data
// path needs no column, as it does not vary with the platform.
struct PathCase {
  engine::Platform Platform;
  const char* Folder;
  std::string Streaming, Persistent;
};

TEST_F(AppSettingsTest, PathsFollowThePlatform) {
  engine::Application::SetDataPath("/app/data");
  engine::Application::SetStreamingAssetsPath("/app/streaming");
  engine::Application::SetPersistentDataPath("/home/p");
  using engine::Platform;
  const PathCase kCases[] = {
      {Platform::OSXEditor, "OSX", "/app/streaming", "/home/p"},
      {Platform::OSXPlayer, "OSX", "/app/streaming", "/home/p"},
      {Platform::WindowsPlayer, "StandaloneWindows64", "/app/streaming", "/home/p"},
      {Platform::WindowsEditor, "StandaloneWindows64", "/app/streaming", "/home/p"},
      {Platform::IPhonePlayer, "IOS", "/app/dataRaw", "file:///home/p"},
      {Platform::Android, "Android", "/app/streaming", "file:///home/p"},
      {Platform::LinuxPlayer, "", "/app/streaming", "/home/p"},
      {Platform::WebPlayer, "", "/app/streaming", "/home/p"},
  };
  for (const PathCase& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.Platform));
    engine::Application::SetPlatform(c.Platform);
    EXPECT_EQ(PlatformPath::GetPlatformPath(), c.Folder);
    EXPECT_EQ(AppConstant::GetStreamingAsset(), c.Streaming);
    EXPECT_EQ(AppConstant::StreamingAsset(), c.Streaming + "/");
    EXPECT_EQ(AppPath::StreamingAsset(), c.Streaming + "/");
    EXPECT_EQ(AppConstant::GetPersistentDataPath(), c.Persistent);
    EXPECT_EQ(AppConstant::PersistentDataPath(), c.Persistent + "/");
    EXPECT_EQ(AppConstant::GetDataPath(), "file:///app/data");
    EXPECT_EQ(AppConstant::DataPath(), "file:///app/data/");
    // Unlike the AppConstant version, this one carries the scheme on every platform in the table.
    EXPECT_EQ(AppPath::PersistentDataPath(), "file:///home/p/");
  }
}

TEST_F(AppSettingsTest, AppPathNeverDoublesTheFileScheme) {
  engine::Application::SetPersistentDataPath("file:///already/url");
  // AppConstant would add the scheme on the first platform and not on the second; AppPath must
  // give the same URL on both.
  for (auto platform : {engine::Platform::Android, engine::Platform::OSXEditor}) {
    engine::Application::SetPlatform(platform);
    EXPECT_EQ(AppPath::PersistentDataPath(), "file:///already/url/");
  }
}

}  // namespace
