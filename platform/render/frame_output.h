// Where the app's frames go: PNG screenshots of chosen frames, and
// optionally a desktop window. Frames are numbered from 1, as the engine
// counts them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/frame_buffer.h"
#include "platform/render/renderer.h"

namespace render {

class Window;

struct FrameOutputOptions {
  /// Frames to write as PNG files.
  std::vector<long> ScreenshotFrames;
  /// Also every Nth frame (0: none).
  long ScreenshotEvery = 0;
  /// Folder of the PNG files (made when needed), named frame-NNNNNN.png.
  std::string ScreenshotDir = "screenshots";
  /// The screen's size in pixels; portrait by default, the widgets'
  /// reference resolution.
  int ScreenWidth = 1080;
  int ScreenHeight = 1920;
  /// Whether the size above was asked for. In a window it otherwise only
  /// gives the shape: the screen takes the size of the window opened for
  /// it, so frames are drawn at the pixels shown (a quarter of the work of
  /// drawing 1080 x 1920 on a common desktop) and not scaled down.
  bool ScreenSizeGiven = false;
  bool Window = false;
};

/// "1080x1920" (or with "×"): width and height above 0, else nothing.
std::optional<std::pair<int, int>> ParseScreenSize(std::string_view text);
/// "1,5,30": frame numbers above 0, else nothing.
std::optional<std::vector<long>> ParseFrameList(std::string_view text);

class FrameOutput {
 public:
  /// Sets the screen size; opens the window when asked (throws
  /// std::runtime_error when it cannot).
  explicit FrameOutput(FrameOutputOptions options);
  ~FrameOutput();

  /// After each frame: takes the window's input for the next frame, and
  /// renders when a screenshot or the window wants this frame. False once
  /// the window has been closed.
  bool AfterFrame();
  /// Paths of the screenshots written so far.
  const std::vector<std::string>& Written() const { return m_written; }

 private:
  bool WantsScreenshot(long frame) const;

  FrameOutputOptions m_options;
  Renderer m_renderer;
  FrameBuffer m_frame;
  std::unique_ptr<Window> m_window;
  std::vector<std::string> m_written;
};

}  // namespace render
