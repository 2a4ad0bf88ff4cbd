// The application's run settings, screen adaptation and file locations:
// small static classes that script code reads and sets at start-up and when
// the player changes settings. Main thread only.
#pragma once

#include <string>

#include "platform/engine/vector2.h"

namespace engine {
class RectTransform;
}  // namespace engine

class AppSet {
 public:
  /// The device is treated as a low-end phone; set and read by script code.
  static inline bool lowPhone = false;
  /// A device score kept for script code.
  static inline float Score = 0.0f;
  /// The screen is tall; worked out by InfinityDisplay.
  static inline bool IsInfinityDisplay = false;
  /// Downward offset, in interface units, that TopAdapter applies.
  static inline float DownDis = 200.0f;

  /// Multi-touch input on or off, vertical sync off, the target frame rate,
  /// whether the application keeps running in the background, and the
  /// screen-sleep timeout in seconds (or engine::Screen::kNeverSleep).
  static void AppConstSet(bool multiTouch, int targetFrameRate, bool runInBackground,
                          int sleepTimeout);
  /// The quality level by index and the physics step length in seconds.
  static void QuilatySet(int qualityIndex, float fixedDeltaTime);
  /// Height over width at or above 1.9 marks a tall screen and drops
  /// DownDis to 0; a shorter screen leaves DownDis as it is.
  static void InfinityDisplay();
  /// Moves the rectangle's anchored position down by DownDis.
  static void TopAdapter(engine::RectTransform& rect);
  static void ChangeTimeScale(int scale);

  static bool GetLowPhone() { return lowPhone; }
  static void SetLowPhone(bool low) { lowPhone = low; }
  static float GetScore() { return Score; }
  static void SetScore(float score) { Score = score; }
  static bool GetIsInfinityDisplay() { return IsInfinityDisplay; }

  /// The multi-touch switch last set by AppConstSet. The engine layer has no
  /// input module yet, so the switch is kept here for the one that comes.
  static bool MultiTouchEnabled() { return s_multiTouch; }

 private:
  static inline bool s_multiTouch = true;
};

class AppConstant {
 public:
  /// Reference size of the user-interface design.
  static constexpr int ResolutionWidth = 1920;
  static constexpr int ResolutionHeight = 1080;

  /// The screen's size in pixels and the application's version, read once
  /// when first asked for.
  static int ScreenWidth();
  static int ScreenHeight();
  static const std::string& Version();

  /// The middle of the reference resolution: (960, 540).
  static engine::Vector2 CenterPoint();

  /// The application's data path followed by "Raw" on the iOS player, the
  /// streaming-assets path elsewhere.
  static std::string GetStreamingAsset();
  static std::string StreamingAsset() { return GetStreamingAsset() + "/"; }
  /// "file://" and the persistent-data path on the Android and iOS players,
  /// the path itself elsewhere.
  static std::string GetPersistentDataPath();
  static std::string PersistentDataPath() { return GetPersistentDataPath() + "/"; }
  /// "file://" and the application's data path.
  static std::string GetDataPath();
  static std::string DataPath() { return GetDataPath() + "/"; }
};

class AppPath {
 public:
  static std::string StreamingAsset() { return AppConstant::StreamingAsset(); }
  /// The persistent-data folder as a URL ending in "/", with exactly one
  /// "file://" in front on every platform.
  static std::string PersistentDataPath();
};

class PlatformPath {
 public:
  /// The content folder name of the running platform ("Android", "IOS",
  /// "OSX", "StandaloneWindows64"); empty for any other platform.
  static std::string GetPlatformPath();
};
