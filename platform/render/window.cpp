#include "platform/render/window.h"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/input.h"

namespace render {

namespace {

// Where a frame of screenW x screenH sits inside an area of outW x outH:
// as large as fits with its shape kept, centred, the rest left black.
struct Placement {
  float X = 0, Y = 0, W = 1, H = 1;
};

Placement Fit(int screenW, int screenH, int outW, int outH) {
  const float scale = std::min(static_cast<float>(outW) / static_cast<float>(screenW),
                               static_cast<float>(outH) / static_cast<float>(screenH));
  Placement p;
  p.W = std::max(1.0f, static_cast<float>(screenW) * scale);
  p.H = std::max(1.0f, static_cast<float>(screenH) * scale);
  p.X = (static_cast<float>(outW) - p.W) * 0.5f;
  p.Y = (static_cast<float>(outH) - p.H) * 0.5f;
  return p;
}

int MouseButtonIndex(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

}  // namespace

struct Window::State {
  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Texture = nullptr;
  int TextureWidth = 0;
  int TextureHeight = 0;
  std::vector<engine::Touch> Touches;
  // Events read from SDL but held for a later frame (see PumpEvents).
  std::deque<SDL_Event> Queue;
};

Window::Window(const std::string& title, int screenWidth, int screenHeight, int width, int height)
    : m_state(std::make_unique<State>()), m_screenWidth(std::max(1, screenWidth)),
      m_screenHeight(std::max(1, screenHeight)) {
  // Touches arrive as touch events; the mouse events SDL would make from
  // them would press the pointer twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // The frames are drawn on the CPU already; showing one is an upload and a
  // stretch, which the CPU does as well. So the window asks for no GPU
  // driver: it looks the same on every desktop, and no driver is loaded
  // (and unloaded at shutdown with allocations of its own still held).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  // Without a desktop SDL falls back to a driver that shows nothing: a
  // window nobody can see would wait for clicks forever. Such a driver is
  // used only when asked for by name (SDL_VIDEODRIVER), as tests do.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (SDL_WasInit(0) == 0) SDL_Quit();
    throw std::runtime_error(
        "cannot open a window: no desktop display to open it on (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  if (width <= 0 || height <= 0) {
    SDL_Rect usable{0, 0, 1280, 720};
    SDL_GetDisplayUsableBounds(0, &usable);
    // The screen's shape, as large as fits into nine tenths of the
    // display, never larger than the screen itself.
    const float fit = std::min({1.0f, 0.9f * static_cast<float>(usable.w) / static_cast<float>(m_screenWidth),
                                0.9f * static_cast<float>(usable.h) / static_cast<float>(m_screenHeight)});
    width = std::max(1, static_cast<int>(static_cast<float>(m_screenWidth) * fit));
    height = std::max(1, static_cast<int>(static_cast<float>(m_screenHeight) * fit));
  }
  m_state->Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, SDL_WINDOW_RESIZABLE);
  if (m_state->Window != nullptr)
    m_state->Renderer = SDL_CreateRenderer(m_state->Window, -1, SDL_RENDERER_SOFTWARE);
  if (m_state->Renderer == nullptr) {
    const std::string error = SDL_GetError();
    if (m_state->Window != nullptr) SDL_DestroyWindow(m_state->Window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error("cannot open a window: " + error);
  }
  // Typed text arrives as text events, composed by the desktop's input
  // method (Chinese names in the identity form, say).
  SDL_StartTextInput();
}

Window::~Window() {
  SDL_StopTextInput();
  if (m_state->Texture != nullptr) SDL_DestroyTexture(m_state->Texture);
  SDL_DestroyRenderer(m_state->Renderer);
  SDL_DestroyWindow(m_state->Window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // The last user shuts SDL down whole, which also lets go of its session
  // bus connection.
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

void Window::SetScreenSize(int screenWidth, int screenHeight) {
  m_screenWidth = std::max(1, screenWidth);
  m_screenHeight = std::max(1, screenHeight);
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
  // Window points (top-left origin) to screen pixels (bottom-left origin),
  // through the part of the window the frame is shown in.
  const Placement shown = Fit(m_screenWidth, m_screenHeight, std::max(1, Width()), std::max(1, Height()));
  const float sx = static_cast<float>(m_screenWidth) / shown.W;
  const float sy = static_cast<float>(m_screenHeight) / shown.H;
  auto toScreen = [&](float x, float y) {
    return engine::Vector3((x - shown.X) * sx, static_cast<float>(m_screenHeight) - (y - shown.Y) * sy, 0.0f);
  };
  auto& touches = m_state->Touches;
  // Touches that ended last frame are gone (and the input layer must hear
  // that they are); the rest stand still until moved.
  const bool hadTouches = !touches.empty();
  std::erase_if(touches, [](const engine::Touch& t) {
    return t.Phase == engine::TouchPhase::Ended || t.Phase == engine::TouchPhase::Canceled;
  });
  for (auto& t : touches) {
    t.Phase = engine::TouchPhase::Stationary;
    t.DeltaPosition = {};
  }
  bool touched = false;

  // The input layer keeps one state per frame: a press and its release
  // handed over together would be seen as a release alone, a move after a
  // press would move the press, and a release after moves would end a drag
  // before it has followed them. So within the events of one frame a
  // button (or finger) changes once, pointer moves come before a release
  // and after no press; from the first event that breaks this on, the
  // events wait, in order, for the next frame. A quick click, which a
  // touch pad can deliver between two frames, is then a press in one frame
  // and a release in the next.
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) m_state->Queue.push_back(event);
  bool buttonChanged = false;
  bool pointerMoved = false;
  std::vector<SDL_Keycode> keysChanged;
  std::vector<SDL_FingerID> fingersChanged;
  std::vector<SDL_FingerID> fingersMoved;
  auto listed = [](const auto& list, auto id) { return std::ranges::find(list, id) != list.end(); };
  auto& queue = m_state->Queue;
  for (; !queue.empty(); queue.pop_front()) {
    const SDL_Event& e = queue.front();
    bool wait = false;
    switch (e.type) {
      case SDL_MOUSEMOTION:
        wait = e.motion.which != SDL_TOUCH_MOUSEID && buttonChanged;
        break;
      case SDL_MOUSEBUTTONDOWN:
        wait = e.button.which != SDL_TOUCH_MOUSEID && buttonChanged;
        break;
      case SDL_MOUSEBUTTONUP:
        wait = e.button.which != SDL_TOUCH_MOUSEID && (buttonChanged || pointerMoved);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        wait = e.key.repeat == 0 && listed(keysChanged, e.key.keysym.sym);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
        wait = listed(fingersChanged, e.tfinger.fingerId);
        break;
      case SDL_FINGERUP:
        wait = listed(fingersChanged, e.tfinger.fingerId) || listed(fingersMoved, e.tfinger.fingerId);
        break;
      default:
        break;
    }
    if (wait) break;

    switch (e.type) {
      case SDL_QUIT:
        m_closed = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) m_closed = true;
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        engine::Input::SetMousePosition(toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        pointerMoved = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        engine::Input::SetMousePosition(toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        const int button = MouseButtonIndex(e.button.button);
        if (button < 0) break;
        engine::Input::SetMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
        buttonChanged = true;
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        engine::Input::SetMouseScrollDelta(
            {flip * static_cast<float>(e.wheel.x), flip * static_cast<float>(e.wheel.y)});
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        touched = true;
        // Finger positions are shares of the window's size.
        const engine::Vector3 p = toScreen(e.tfinger.x * static_cast<float>(Width()),
                                           e.tfinger.y * static_cast<float>(Height()));
        const int id = static_cast<int>(e.tfinger.fingerId);
        auto it = std::find_if(touches.begin(), touches.end(),
                               [&](const engine::Touch& t) { return t.FingerId == id; });
        if (e.type == SDL_FINGERDOWN || it == touches.end()) {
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
        if (e.type == SDL_FINGERUP) it->Phase = engine::TouchPhase::Ended;
        else if (e.type == SDL_FINGERMOTION && it->Phase != engine::TouchPhase::Began)
          it->Phase = engine::TouchPhase::Moved;
        (e.type == SDL_FINGERMOTION ? fingersMoved : fingersChanged).push_back(e.tfinger.fingerId);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat == 0) {
          engine::Input::SetKey(SDL_GetKeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
          keysChanged.push_back(e.key.keysym.sym);
        }
        // The keys that edit text come as key presses, not as text; held,
        // they repeat as typing does.
        if (e.type == SDL_KEYDOWN) {
          const SDL_Keycode key = e.key.keysym.sym;
          if (key == SDLK_BACKSPACE) engine::Input::TypeText("\b");
          else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) engine::Input::TypeText("\n");
        }
        break;
      }
      case SDL_TEXTINPUT:
        engine::Input::TypeText(e.text.text);
        break;
      default:
        break;
    }
  }
  if (touched || hadTouches) engine::Input::SetTouches(touches);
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
  // The frame keeps its shape in a window of another shape: as large as
  // fits, centred, with black bars beside or above it. The renderer's
  // output may have more pixels than the window has points.
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(s.Renderer, &outW, &outH) != 0 || outW <= 0 || outH <= 0) return;
  const Placement shown = Fit(m_screenWidth, m_screenHeight, outW, outH);
  const SDL_Rect target{static_cast<int>(shown.X + 0.5f), static_cast<int>(shown.Y + 0.5f),
                        static_cast<int>(shown.W + 0.5f), static_cast<int>(shown.H + 0.5f)};
  SDL_SetRenderDrawColor(s.Renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.Renderer);
  // The frame's rows run upwards; the window's run downwards.
  SDL_RenderCopyEx(s.Renderer, s.Texture, nullptr, &target, 0.0, nullptr, SDL_FLIP_VERTICAL);
  SDL_RenderPresent(s.Renderer);
}

}  // namespace render
