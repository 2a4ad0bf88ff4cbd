/*
 * Answers the screen, display, quality and physics getters from three state objects, each a
 * function-local static built on first use. Setters only store a value, limiting some to a valid
 * range, and pass nothing on to a window or device. The quality level and the physics values are
 * optionals: while one is empty its getter reads ProjectSettings::Current() on every call, and
 * once set it hides the settings until the matching reset. The main display is built from the
 * Screen's size on request, so it follows the resolution.
 */
#include "platform/engine/screen.h"

#include <algorithm>
#include <optional>

#include "platform/engine/project_settings.h"

namespace engine {
namespace {

struct ScreenState {
  int Width = 1920;
  int Height = 1080;
  bool FullScreen = true;
  float Dpi = 0.0f;
  engine::ScreenOrientation Orientation = engine::ScreenOrientation::LandscapeLeft;
  // Empty means the safe area is worked out from the current size on each read.
  std::optional<Rect> SafeArea;
  int SleepTimeout = Screen::kSystemSetting;
  std::vector<Display> ExtraDisplays;
};

ScreenState& ScreenData() {
  static ScreenState state;
  return state;
}

// Values that default to the project settings hold nothing until set, so a
// later change of the settings still shows.
struct QualityState {
  std::optional<int> Level;
  int VSyncCount = 0;
  int AntiAliasing = 0;
};

QualityState& Quality() {
  static QualityState state;
  return state;
}

struct PhysicsState {
  std::optional<Vector3> Gravity;
  std::optional<bool> AutoSimulation;
  std::optional<Vector2> Gravity2D;
  std::optional<bool> AutoSimulation2D;
};

PhysicsState& PhysicsData() {
  static PhysicsState state;
  return state;
}

}  // namespace

int Screen::Width() { return ScreenData().Width; }
int Screen::Height() { return ScreenData().Height; }
void Screen::SetResolution(int width, int height, bool fullScreen) {
  auto& s = ScreenData();
  // Negative sizes become 0, so Width and Height never report less than that.
  s.Width = std::max(width, 0);
  s.Height = std::max(height, 0);
  s.FullScreen = fullScreen;
}
bool Screen::FullScreen() { return ScreenData().FullScreen; }
float Screen::Dpi() { return ScreenData().Dpi; }
void Screen::SetDpi(float dpi) { ScreenData().Dpi = dpi; }
ScreenOrientation Screen::Orientation() { return ScreenData().Orientation; }
void Screen::SetOrientation(ScreenOrientation orientation) { ScreenData().Orientation = orientation; }
// With nothing set, 1920 x 1080 gives Rect(0, 0, 1920, 1080), and SetResolution(800, 600) then
// gives Rect(0, 0, 800, 600). An area that was set is returned as stored, even after the size
// changes.
Rect Screen::SafeArea() {
  const auto& s = ScreenData();
  return s.SafeArea ? *s.SafeArea : Rect(0.0f, 0.0f, static_cast<float>(s.Width), static_cast<float>(s.Height));
}
void Screen::SetSafeArea(Rect area) { ScreenData().SafeArea = area; }
int Screen::SleepTimeout() { return ScreenData().SleepTimeout; }
void Screen::SetSleepTimeout(int timeout) { ScreenData().SleepTimeout = timeout; }
// Replaces the whole state, so the extra displays and a set safe area go too.
void Screen::ResetForTests() { ScreenData() = ScreenState{}; }

Display Display::Main() {
  Display d;
  d.RenderingWidth = d.SystemWidth = Screen::Width();
  d.RenderingHeight = d.SystemHeight = Screen::Height();
  return d;
}

std::vector<Display> Display::All() {
  std::vector<Display> all{Main()};
  const auto& extra = ScreenData().ExtraDisplays;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

void Display::SetExtraDisplays(std::vector<Display> displays) { ScreenData().ExtraDisplays = std::move(displays); }

std::vector<std::string> QualitySettings::Names() { return ProjectSettings::Current().QualityLevels; }

// Clamps on reading as well as on setting, because the list of levels may have become shorter
// since the level was stored. With 3 levels a stored 5 reads as 2; with an empty list the upper
// bound is max(-1, 0), so the result is 0.
int QualitySettings::GetQualityLevel() {
  const auto& settings = ProjectSettings::Current();
  int count = static_cast<int>(settings.QualityLevels.size());
  int level = Quality().Level.value_or(settings.QualityLevel);
  return std::clamp(level, 0, std::max(count - 1, 0));
}

void QualitySettings::SetQualityLevel(int index, bool /*applyExpensiveChanges*/) {
  int count = static_cast<int>(ProjectSettings::Current().QualityLevels.size());
  Quality().Level = std::clamp(index, 0, std::max(count - 1, 0));
}

int QualitySettings::VSyncCount() { return Quality().VSyncCount; }
void QualitySettings::SetVSyncCount(int count) { Quality().VSyncCount = std::clamp(count, 0, 4); }
int QualitySettings::AntiAliasing() { return Quality().AntiAliasing; }
// Keeps the largest allowed count that samples reaches: 5 passes 2 and 4 but not 8 and gives 4, 16
// gives 8, and 1 or a negative number gives 0.
void QualitySettings::SetAntiAliasing(int samples) {
  int value = 0;
  for (int allowed : {2, 4, 8})
    if (samples >= allowed) value = allowed;
  Quality().AntiAliasing = value;
}
void QualitySettings::ResetForTests() { Quality() = QualityState{}; }

Vector3 Physics::Gravity() {
  if (auto g = PhysicsData().Gravity) return *g;
  const auto& g = ProjectSettings::Current().Gravity;
  return {g[0], g[1], g[2]};
}
void Physics::SetGravity(Vector3 gravity) { PhysicsData().Gravity = gravity; }
bool Physics::AutoSimulation() {
  return PhysicsData().AutoSimulation.value_or(ProjectSettings::Current().AutoSimulation);
}
void Physics::SetAutoSimulation(bool enabled) { PhysicsData().AutoSimulation = enabled; }
// Clears only the 3D half, since Physics2D keeps its values in the same state object and has its
// own reset.
void Physics::ResetForTests() {
  PhysicsData().Gravity.reset();
  PhysicsData().AutoSimulation.reset();
}

Vector2 Physics2D::Gravity() {
  if (auto g = PhysicsData().Gravity2D) return *g;
  const auto& g = ProjectSettings::Current().Gravity2D;
  return {g[0], g[1]};
}
void Physics2D::SetGravity(Vector2 gravity) { PhysicsData().Gravity2D = gravity; }
bool Physics2D::AutoSimulation() {
  return PhysicsData().AutoSimulation2D.value_or(ProjectSettings::Current().AutoSimulation2D);
}
void Physics2D::SetAutoSimulation(bool enabled) { PhysicsData().AutoSimulation2D = enabled; }
void Physics2D::ResetForTests() {
  PhysicsData().Gravity2D.reset();
  PhysicsData().AutoSimulation2D.reset();
}

}  // namespace engine
