/*
 * Passes run, quality and time settings straight on to the engine, and works out screen adaptation
 * and file locations. InfinityDisplay leaves its outcome in shared static fields and TopAdapter
 * reads the offset from there, so the screen check has to run before a rectangle is adapted.
 * Screen size and version come from one snapshot frozen at first use, while paths and platform are
 * asked from the engine on each call.
 */
#include "host/app_settings.h"

#include "platform/engine/application.h"
#include "platform/engine/screen.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

void AppSet::AppConstSet(bool multiTouch, int targetFrameRate, bool runInBackground,
                         int sleepTimeout) {
  s_multiTouch = multiTouch;
  // The target frame rate only governs the loop while vertical sync is off.
  engine::QualitySettings::SetVSyncCount(0);
  engine::Application::SetTargetFrameRate(targetFrameRate);
  engine::Application::SetRunInBackground(runInBackground);
  engine::Screen::SetSleepTimeout(sleepTimeout);
}

void AppSet::QuilatySet(int qualityIndex, float fixedDeltaTime) {
  engine::QualitySettings::SetQualityLevel(qualityIndex);
  engine::Time::SetFixedDeltaTime(fixedDeltaTime);
}

void AppSet::InfinityDisplay() {
  const float ratio =
      static_cast<float>(engine::Screen::Height()) / static_cast<float>(engine::Screen::Width());
  // A screen whose ratio is exactly 1.9 (1080 x 2052) must count as tall. Its
  // single-precision quotient is 1.9f, which lies just below the double 1.9,
  // so the threshold is taken in single precision too.
  if (static_cast<double>(ratio) >= static_cast<double>(1.9f)) {
    IsInfinityDisplay = true;
    DownDis = 0.0f;
  } else {
    // Only the flag changes here: after an earlier tall result DownDis stays 0 until it is
    // assigned again.
    IsInfinityDisplay = false;
  }
}

void AppSet::TopAdapter(engine::RectTransform& rect) {
  engine::Vector2 p = rect.AnchoredPosition();
  // The offset is taken from the current position, so calls add up: with DownDis at 200, y goes
  // from -10 to -210 and then to -410.
  p.y -= DownDis;
  rect.SetAnchoredPosition(p);
}

void AppSet::ChangeTimeScale(int scale) { engine::Time::SetTimeScale(static_cast<float>(scale)); }

namespace {

struct FirstUse {
  int ScreenWidth;
  int ScreenHeight;
  std::string Version;
};

// Captured together on the first use of any AppConstant member, as the
// screen and version were then.
const FirstUse& Captured() {
  // A function-local static is initialised on the first pass only and then lives until the program
  // ends, which lets Version return a reference into it.
  static const FirstUse values{engine::Screen::Width(), engine::Screen::Height(),
                               engine::Application::Version()};
  return values;
}

}  // namespace

int AppConstant::ScreenWidth() { return Captured().ScreenWidth; }
int AppConstant::ScreenHeight() { return Captured().ScreenHeight; }
const std::string& AppConstant::Version() { return Captured().Version; }

engine::Vector2 AppConstant::CenterPoint() {
  // The result needs nothing from the snapshot; the call makes this member count as a first use
  // too.
  Captured();
  return {ResolutionWidth * 0.5f, ResolutionHeight * 0.5f};
}

std::string AppConstant::GetStreamingAsset() {
  Captured();
  // No separator goes in before the suffix: /app/data gives /app/dataRaw.
  if (engine::Application::GetPlatform() == engine::Platform::IPhonePlayer)
    return engine::Application::DataPath() + "Raw";
  return engine::Application::StreamingAssetsPath();
}

std::string AppConstant::GetPersistentDataPath() {
  Captured();
  const engine::Platform platform = engine::Application::GetPlatform();
  if (platform == engine::Platform::Android || platform == engine::Platform::IPhonePlayer)
    return "file://" + engine::Application::PersistentDataPath();
  return engine::Application::PersistentDataPath();
}

std::string AppConstant::GetDataPath() {
  Captured();
  return "file://" + engine::Application::DataPath();
}

std::string AppPath::PersistentDataPath() {
  constexpr std::string_view kScheme = "file://";
  std::string path = engine::Application::PersistentDataPath();
  if (!path.starts_with(kScheme)) path.insert(0, kScheme);
  return path + "/";
}

std::string PlatformPath::GetPlatformPath() {
  switch (engine::Application::GetPlatform()) {
    case engine::Platform::OSXEditor:
    case engine::Platform::OSXPlayer:
      return "OSX";
    case engine::Platform::WindowsPlayer:
    case engine::Platform::WindowsEditor:
      return "StandaloneWindows64";
    case engine::Platform::IPhonePlayer:
      return "IOS";
    case engine::Platform::Android:
      return "Android";
    default:
      return "";
  }
}
