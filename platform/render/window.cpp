#include "platform/render/window.h"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/engine/input.h"

namespace render {

struct Window::State {
  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Texture = nullptr;
  int TextureWidth = 0;
  int TextureHeight = 0;
  std::vector<engine::Touch> Touches;
};

Window::Window(const std::string& title, int screenWidth, int screenHeight, int width, int height)
    : m_state(std::make_unique<State>()), m_screenWidth(std::max(1, screenWidth)),
      m_screenHeight(std::max(1, screenHeight)) {
  // Touches arrive as touch events; the mouse events SDL would make from
  // them would press the pointer twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  if (width <= 0 || height <= 0) {
    SDL_Rect usable{0, 0, 1280, 720};
    SDL_GetDisplayUsableBounds(0, &usable);
    width = m_screenWidth;
    height = m_screenHeight;
    while ((width > usable.w * 9 / 10 || height > usable.h * 9 / 10) && width > 64 && height > 64) {
      width /= 2;
      height /= 2;
    }
  }
  m_state->Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, SDL_WINDOW_RESIZABLE);
  if (m_state->Window != nullptr)
    m_state->Renderer = SDL_CreateRenderer(m_state->Window, -1, 0);
  if (m_state->Renderer == nullptr) {
    const std::string error = SDL_GetError();
    if (m_state->Window != nullptr) SDL_DestroyWindow(m_state->Window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error("cannot open a window: " + error);
  }
}

Window::~Window() {
  if (m_state->Texture != nullptr) SDL_DestroyTexture(m_state->Texture);
  SDL_DestroyRenderer(m_state->Renderer);
  SDL_DestroyWindow(m_state->Window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // The last user shuts SDL down whole, which also lets go of its session
  // bus connection.
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

int Window::Width() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(m_state->Window, &w, &h);
  return w;
}

int Window::Height() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(m_state->Window, &w, &h);
  return h;
}

bool Window::PumpEvents() {
  // Window points (top-left origin) to screen pixels (bottom-left origin).
  const float sx = static_cast<float>(m_screenWidth) / static_cast<float>(std::max(1, Width()));
  const float sy = static_cast<float>(m_screenHeight) / static_cast<float>(std::max(1, Height()));
  auto toScreen = [&](float x, float y) {
    return engine::Vector3(x * sx, static_cast<float>(m_screenHeight) - y * sy, 0.0f);
  };
  auto& touches = m_state->Touches;
  // Touches that ended last frame are gone; the rest stand still until moved.
  std::erase_if(touches, [](const engine::Touch& t) {
    return t.Phase == engine::TouchPhase::Ended || t.Phase == engine::TouchPhase::Canceled;
  });
  for (auto& t : touches) {
    t.Phase = engine::TouchPhase::Stationary;
    t.DeltaPosition = {};
  }
  bool touched = false;

  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        m_closed = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) m_closed = true;
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;
        engine::Input::SetMousePosition(toScreen(static_cast<float>(event.motion.x),
                                                 static_cast<float>(event.motion.y)));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID) break;
        engine::Input::SetMousePosition(toScreen(static_cast<float>(event.button.x),
                                                 static_cast<float>(event.button.y)));
        const int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                           : event.button.button == SDL_BUTTON_RIGHT ? 1
                           : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                      : -1;
        if (button >= 0) engine::Input::SetMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        touched = true;
        const engine::Vector3 p = toScreen(event.tfinger.x * static_cast<float>(Width()),
                                           event.tfinger.y * static_cast<float>(Height()));
        const int id = static_cast<int>(event.tfinger.fingerId);
        auto it = std::find_if(touches.begin(), touches.end(),
                               [&](const engine::Touch& t) { return t.FingerId == id; });
        if (event.type == SDL_FINGERDOWN || it == touches.end()) {
          engine::Touch t;
          t.FingerId = id;
          t.Position = {p.x, p.y};
          t.Phase = engine::TouchPhase::Began;
          touches.push_back(t);
          it = touches.end() - 1;
        }
        const engine::Vector2 now{p.x, p.y};
        it->DeltaPosition = now - it->Position;
        it->Position = now;
        if (event.type == SDL_FINGERUP) it->Phase = engine::TouchPhase::Ended;
        else if (event.type == SDL_FINGERMOTION && it->Phase != engine::TouchPhase::Began)
          it->Phase = engine::TouchPhase::Moved;
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (event.key.repeat == 0)
          engine::Input::SetKey(SDL_GetKeyName(event.key.keysym.sym), event.type == SDL_KEYDOWN);
        break;
      default:
        break;
    }
  }
  if (touched || !touches.empty()) engine::Input::SetTouches(touches);
  return !m_closed;
}

void Window::Present(const FrameBuffer& frame) {
  State& s = *m_state;
  if (frame.Width() <= 0 || frame.Height() <= 0) return;
  if (s.Texture == nullptr || s.TextureWidth != frame.Width() || s.TextureHeight != frame.Height()) {
    if (s.Texture != nullptr) SDL_DestroyTexture(s.Texture);
    s.Texture = SDL_CreateTexture(s.Renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                  frame.Width(), frame.Height());
    s.TextureWidth = frame.Width();
    s.TextureHeight = frame.Height();
    if (s.Texture == nullptr) return;
  }
  SDL_UpdateTexture(s.Texture, nullptr, frame.Pixels().data(), frame.Width() * 4);
  SDL_RenderClear(s.Renderer);
  // The frame's rows run upwards; the window's run downwards.
  SDL_RenderCopyEx(s.Renderer, s.Texture, nullptr, nullptr, 0.0, nullptr, SDL_FLIP_VERTICAL);
  SDL_RenderPresent(s.Renderer);
}

}  // namespace render
