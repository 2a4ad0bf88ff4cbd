// A desktop window (SDL2) that shows rendered frames scaled to its size
// (their shape kept, black bars around) and turns mouse, wheel, touch and
// keyboard input into the input layer's state, pointers in screen pixels of
// the rendered frame (origin bottom left).
#pragma once

#include <memory>
#include <string>

#include "platform/render/frame_buffer.h"

namespace render {

class Window {
 public:
  /// Opens a window of `width` x `height` pixels showing frames of
  /// `screenWidth` x `screenHeight`. A size of 0 picks one: the screen's
  /// shape, as large as fits into the display. Throws
  /// std::runtime_error when no window can be opened (no display).
  Window(const std::string& title, int screenWidth, int screenHeight, int width = 0, int height = 0);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Handles the window's pending events, feeding the input layer. False
  /// once the window has been closed.
  bool PumpEvents();
  /// Shows a frame, scaled to the window.
  void Present(const FrameBuffer& frame);

  /// The size of the frames shown from now on, in pixels.
  void SetScreenSize(int screenWidth, int screenHeight);

  int Width() const;
  int Height() const;
  bool Closed() const { return m_closed; }

 private:
  struct State;
  std::unique_ptr<State> m_state;
  int m_screenWidth;
  int m_screenHeight;
  bool m_closed = false;
};

}  // namespace render
