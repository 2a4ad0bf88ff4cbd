// The screen, the displays, the quality settings and the physics settings.
// A headless host has no real screen: these hold the values the rest of the
// engine reads, settable by the app and by tests. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/rect.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace engine {

enum class ScreenOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5,
};

struct Screen {
  /// Sleep timeouts with a special meaning.
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;

  /// Pixels; 1920 x 1080 at start.
  static int Width();
  static int Height();
  /// Changes the size. A safe area that was never set follows the size.
  static void SetResolution(int width, int height, bool fullScreen = true);
  static bool FullScreen();

  /// Dots per inch; 0 means unknown, as on a desktop without the figure.
  static float Dpi();
  static void SetDpi(float dpi);

  static ScreenOrientation Orientation();
  static void SetOrientation(ScreenOrientation orientation);

  /// The part of the screen free of notches and rounded corners, in pixels;
  /// the whole screen until set.
  static Rect SafeArea();
  static void SetSafeArea(Rect area);

  /// Seconds without input before the screen dims, or kNeverSleep /
  /// kSystemSetting.
  static int SleepTimeout();
  static void SetSleepTimeout(int timeout);

  /// Puts every setting back to its start-up value. For tests.
  static void ResetForTests();
};

struct Display {
  int RenderingWidth = 0;
  int RenderingHeight = 0;
  int SystemWidth = 0;
  int SystemHeight = 0;

  /// The main display mirrors the Screen.
  static Display Main();
  /// The main display, then any added ones.
  static std::vector<Display> All();
  static void SetExtraDisplays(std::vector<Display> displays);
};

struct QualitySettings {
  /// From the project settings.
  static std::vector<std::string> Names();
  static int GetQualityLevel();
  /// An index outside the list is clamped into it.
  static void SetQualityLevel(int index, bool applyExpensiveChanges = true);
  /// 0 (off) to 4 frames between swaps; values outside are clamped.
  static int VSyncCount();
  static void SetVSyncCount(int count);
  /// 0, 2, 4 or 8 samples; other values round down to one of them.
  static int AntiAliasing();
  static void SetAntiAliasing(int samples);
  static void ResetForTests();
};

struct Physics {
  /// From the project settings unless set.
  static Vector3 Gravity();
  static void SetGravity(Vector3 gravity);
  /// Whether the fixed step simulates physics by itself.
  static bool AutoSimulation();
  static void SetAutoSimulation(bool enabled);
  static void ResetForTests();
};

struct Physics2D {
  static Vector2 Gravity();
  static void SetGravity(Vector2 gravity);
  static bool AutoSimulation();
  static void SetAutoSimulation(bool enabled);
  static void ResetForTests();
};

}  // namespace engine
