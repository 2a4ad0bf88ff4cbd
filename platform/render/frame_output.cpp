/*
 * Turns option text into screen sizes and frame numbers, and sends finished frames to PNG files, a
 * window or both. The constructor settles the screen size before any frame is drawn. AfterFrame
 * then runs once per engine step: it reads the engine's frame count, draws into one reused buffer
 * when someone wants the picture, saves it, and shows it.
 */
#include "platform/render/frame_output.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "platform/engine/log.h"
#include "platform/engine/screen.h"
#include "platform/engine/time.h"
#include "platform/render/window.h"

namespace render {
namespace {

// The whole text must be the number: from_chars stops at the first character it cannot use, so "12
// " fails the end check. Overflow sets an error, and zero or a negative fails the last test.
template <typename T>
bool ParsePositive(std::string_view text, T& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out > 0;
}

}  // namespace

std::optional<std::pair<int, int>> ParseScreenSize(std::string_view text) {
  // The UTF-8 sign takes two bytes, hence the skip of 2; a plain x or X takes one.
  std::size_t split = text.find("\xC3\x97");  // ×
  std::size_t skip = 2;
  if (split == std::string_view::npos) {
    split = text.find_first_of("xX");
    skip = 1;
  }
  if (split == std::string_view::npos) return std::nullopt;
  int w = 0, h = 0;
  if (!ParsePositive(text.substr(0, split), w) || !ParsePositive(text.substr(split + skip), h))
    return std::nullopt;
  // Keep a frame buffer's byte count well inside what one allocation may be.
  if (w > 16384 || h > 16384) return std::nullopt;
  return std::pair{w, h};
}

std::optional<std::vector<long>> ParseFrameList(std::string_view text) {
  std::vector<long> frames;
  while (true) {
    const std::size_t comma = text.find(',');
    long frame = 0;
    // Without a comma, substr takes all that is left. After "3," the rest is empty, so a trailing
    // comma rejects the whole list.
    if (!ParsePositive(text.substr(0, comma), frame)) return std::nullopt;
    frames.push_back(frame);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return frames;
}

FrameOutput::FrameOutput(FrameOutputOptions options) : m_options(std::move(options)) {
  if (m_options.Window) {
    m_window = std::make_unique<Window>("quillhost", m_options.ScreenWidth, m_options.ScreenHeight);
    if (!m_options.ScreenSizeGiven) {
      m_options.ScreenWidth = m_window->Width();
      m_options.ScreenHeight = m_window->Height();
      m_window->SetScreenSize(m_options.ScreenWidth, m_options.ScreenHeight);
    }
  }
  engine::Screen::SetResolution(m_options.ScreenWidth, m_options.ScreenHeight);
}

// Defined here, where Window is a complete type, because unique_ptr needs that to delete it.
FrameOutput::~FrameOutput() = default;

bool FrameOutput::WantsScreenshot(long frame) const {
  // The test above 0 also keeps the remainder from dividing by zero.
  if (m_options.ScreenshotEvery > 0 && frame % m_options.ScreenshotEvery == 0) return true;
  return std::find(m_options.ScreenshotFrames.begin(), m_options.ScreenshotFrames.end(), frame) !=
         m_options.ScreenshotFrames.end();
}

bool FrameOutput::AfterFrame() {
  const long frame = static_cast<long>(engine::Time::FrameCount());
  const bool screenshot = WantsScreenshot(frame);
  if (screenshot || m_window) m_renderer.Render(m_frame);
  if (screenshot) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", frame);
    const std::string path = (std::filesystem::path(m_options.ScreenshotDir) / name).string();
    // A failed write is logged and the run goes on; the path is not added to the written list.
    if (m_frame.WritePNG(path)) {
      m_written.push_back(path);
    } else {
      engine::Debug::LogError("cannot write the screenshot " + path);
    }
  }
  if (!m_window) return true;
  m_window->Present(m_frame);
  return m_window->PumpEvents();
}

}  // namespace render
