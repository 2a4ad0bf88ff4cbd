// The window under a virtual X server: it opens, shows frames, and a real X
// pointer click on a button reaches the button through the input layer and
// the event system.
#include "platform/render/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui.h"

extern char** environ;

namespace render {
namespace {

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int RunProgram(std::vector<std::string> args) {
  const pid_t pid = Spawn(std::move(args));
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A private X server for the test's lifetime.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    for (int n = 90 + getpid() % 50; n < 200 && m_pid < 0; ++n) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
      m_display = ":" + std::to_string(n);
      m_pid = Spawn({"Xvfb", m_display, "-screen", "0", "640x480x24", "-nolisten", "tcp"});
      if (m_pid < 0) return;
      const auto socket = "/tmp/.X11-unix/X" + std::to_string(n);
      for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!std::filesystem::exists(socket)) Stop();
    }
    if (m_pid > 0) setenv("DISPLAY", m_display.c_str(), 1);
  }
  ~VirtualDisplay() { Stop(); }
  bool Running() const { return m_pid > 0; }

 private:
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  std::string m_display;
  pid_t m_pid = -1;
};

// A manual-clock world on a 320 x 240 screen: a green background and an
// overlay canvas with one button, 80 x 40 around screen point (100, 180),
// that counts its clicks.
struct ButtonScene {
  ButtonScene() {
    engine::Screen::SetResolution(320, 240);
    auto cameraObject = engine::SceneObject::Create("Main");
    auto camera = cameraObject->AddComponent<engine::Camera>();
    camera->ClearFlags = engine::CameraClearFlags::SolidColor;
    camera->BackgroundColor = engine::Color(0.2f, 0.6f, 0.3f, 1);
    engine::Input::ResetForTests();
    auto canvasObject = engine::SceneObject::CreateRect("Canvas");
    canvasObject->AddComponent<engine::Canvas>();
    canvasObject->AddComponent<ui::GraphicRaycaster>();
    engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
    auto buttonObject = engine::SceneObject::CreateRect("Button");
    auto* rect = static_cast<engine::RectTransform*>(buttonObject->GetTransform());
    rect->SetParent(canvasObject->GetTransform(), false);
    rect->SetSizeDelta({80, 40});
    rect->SetAnchoredPosition({-60, 60});
    auto image = buttonObject->AddComponent<ui::Image>();
    image->SetColor(engine::Color(0.9f, 0.5f, 0.1f, 1));
    auto button = buttonObject->AddComponent<ui::Button>();
    button->OnClick.AddListener([this] { ++Clicks; });
  }
  ~ButtonScene() {
    engine::Input::ResetForTests();
    engine::Screen::ResetForTests();
  }
  // One frame: the world steps (the text typed for it kept), the window
  // shows it and hands over the input for the next frame.
  void ShowFrame(Window& window) {
    World->Step(16.0f);
    Typed += engine::Input::InputString();
    renderer.Render(Frame);
    window.Present(Frame);
    window.PumpEvents();
  }

  std::unique_ptr<engine::Engine> World = engine::Engine::CreateManual();
  Renderer renderer;
  FrameBuffer Frame;
  int Clicks = 0;
  std::string Typed;
};

TEST(Window, ShowsFramesAndDeliversAnXClickToAButton) {
  VirtualDisplay display;
  ASSERT_TRUE(display.Running()) << "Xvfb is needed (./dev installs it)";
  ButtonScene scene;
  FrameBuffer& frame = scene.Frame;
  int& clicks = scene.Clicks;

  {
    // Twice the screen's size, so window points are scaled back to pixels.
    Window window("quillhost window test", 320, 240, 640, 480);
    EXPECT_EQ(window.Width(), 640);
    auto showFrames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        scene.ShowFrame(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    showFrames(5);
    EXPECT_EQ(frame.At(10, 10), engine::Color32(51, 153, 77, 255));
    const engine::Color32 shown = frame.At(100, 180);  // the button, as the window shows it
    EXPECT_GT(shown.r, 150);
    EXPECT_LT(shown.b, 80);

    const std::string id = Output("xdotool search --sync --name 'quillhost window test' | head -1");
    ASSERT_FALSE(id.empty()) << "the window is not on the X server";
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--window", id, "200", "120"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "mousedown", "1"}), 0);
    bool pressed = false;
    for (int i = 0; i < 100 && !pressed; ++i) {
      showFrames(1);
      pressed = engine::Input::GetMouseButton(0);
    }
    ASSERT_TRUE(pressed);
    // 200, 120 from the window's top-left is 100, 60 from the screen's, so
    // 100, 180 from its bottom-left.
    EXPECT_NEAR(engine::Input::MousePosition().x, 100.0f, 1.0f);
    EXPECT_NEAR(engine::Input::MousePosition().y, 180.0f, 1.0f);
    ASSERT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
    for (int i = 0; i < 100 && (engine::Input::GetMouseButton(0) || clicks == 0); ++i) showFrames(1);
    EXPECT_FALSE(engine::Input::GetMouseButton(0));
    EXPECT_EQ(clicks, 1);

    // A quick click: press and release reach the window together, between
    // two frames, and still make a click.
    ASSERT_EQ(RunProgram({"xdotool", "click", "1"}), 0);
    for (int i = 0; i < 100 && clicks == 1; ++i) showFrames(1);
    EXPECT_EQ(clicks, 2);

    // Typed keys arrive as text, a backspace as "\b".
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "0", "ab"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "key", "BackSpace"}), 0);
    for (int i = 0; i < 100 && scene.Typed.size() < 3; ++i) showFrames(1);
    EXPECT_EQ(scene.Typed, "ab\b");
    EXPECT_FALSE(window.Closed());
  }
}

// With no desktop SDL would fall back to a driver that shows nothing; the
// window says so instead of waiting, unseen, for clicks.
TEST(Window, WithoutADesktopDisplayRefusesToOpen) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
  try {
    Window window("quillhost window test", 320, 240);
    ADD_FAILURE() << "a window opened without a display";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no desktop display"), std::string::npos) << e.what();
  }
}

// SDL's events as the desktop hands them over, pushed into the queue of a
// window on SDL's off-screen driver, which needs no display.
class OffscreenWindow : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
  void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }

  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  static SDL_Event Button(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  static SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }

  ButtonScene scene;
};

// A window of another shape than the screen shows the whole frame, its
// shape kept, between black bars, and window points map through the
// picture to screen pixels.
TEST_F(OffscreenWindow, WindowOfAnotherShapeShowsTheFrameBetweenBarsAndMapsPointsThroughIt) {
  Window window("quillhost offscreen", 320, 240, 640, 240);
  ASSERT_EQ(window.Width(), 640);
  scene.ShowFrame(window);
  SDL_Renderer* renderer = SDL_GetRenderer(SDL_GetWindowFromID(1));
  ASSERT_NE(renderer, nullptr);
  auto windowPixel = [&](int x, int y) {
    Uint32 p = 0;
    const SDL_Rect one{x, y, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &p, 4), 0) << SDL_GetError();
    return engine::Color32((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, 255);
  };
  EXPECT_EQ(windowPixel(80, 120), engine::Color32(0, 0, 0, 255));   // left bar
  EXPECT_EQ(windowPixel(560, 120), engine::Color32(0, 0, 0, 255));  // right bar
  EXPECT_EQ(windowPixel(170, 120), engine::Color32(51, 153, 77, 255));
  const engine::Color32 button = windowPixel(160 + 100, 60);
  EXPECT_GT(button.r, 150);
  EXPECT_LT(button.b, 80);

  // The button's centre in the picture, pressed and released between two
  // frames, clicks it once.
  Push(Motion(160 + 100, 60));
  Push(Button(SDL_MOUSEBUTTONDOWN, 160 + 100, 60));
  Push(Button(SDL_MOUSEBUTTONUP, 160 + 100, 60));
  scene.ShowFrame(window);
  EXPECT_NEAR(engine::Input::MousePosition().x, 100.0f, 0.5f);
  EXPECT_NEAR(engine::Input::MousePosition().y, 180.0f, 0.5f);
  EXPECT_TRUE(engine::Input::GetMouseButton(0));
  scene.ShowFrame(window);
  EXPECT_FALSE(engine::Input::GetMouseButton(0));
  scene.ShowFrame(window);
  EXPECT_EQ(scene.Clicks, 1);

  // Resized to a tall window the bars are above and below.
  SDL_SetWindowSize(SDL_GetWindowFromID(1), 160, 480);
  ASSERT_EQ(window.Height(), 480);
  Push(Motion(0, 180));  // the picture is 160 x 120 from y = 180
  scene.ShowFrame(window);
  EXPECT_NEAR(engine::Input::MousePosition().x, 0.0f, 0.5f);
  EXPECT_NEAR(engine::Input::MousePosition().y, 240.0f, 0.5f);
  EXPECT_EQ(windowPixel(80, 100), engine::Color32(0, 0, 0, 255));
  EXPECT_EQ(windowPixel(5, 200), engine::Color32(51, 153, 77, 255));
}

// What a hand does between two frames reaches the input layer in order, a
// frame per change: a press stays where it was pressed, the moves after it
// come in the next frame, and the release after them in the one after.
TEST_F(OffscreenWindow, ChangesBetweenTwoFramesReachTheInputLayerOneFrameEach) {
  Window window("quillhost offscreen", 320, 240, 320, 240);
  scene.ShowFrame(window);
  Push(Button(SDL_MOUSEBUTTONDOWN, 100, 60));
  Push(Motion(120, 60));
  Push(Motion(150, 60));
  Push(Button(SDL_MOUSEBUTTONUP, 150, 60));
  Push(Button(SDL_MOUSEBUTTONDOWN, 150, 60));
  struct Seen {
    bool Down, Held, Up;
    float X;
  };
  std::vector<Seen> seen;
  for (int i = 0; i < 4; ++i) {
    window.PumpEvents();
    scene.World->Step(16.0f);
    seen.push_back({engine::Input::GetMouseButtonDown(0), engine::Input::GetMouseButton(0),
                    engine::Input::GetMouseButtonUp(0), engine::Input::MousePosition().x});
  }
  EXPECT_TRUE(seen[0].Down);
  EXPECT_FLOAT_EQ(seen[0].X, 100.0f);
  EXPECT_TRUE(seen[1].Held && !seen[1].Down);
  EXPECT_FLOAT_EQ(seen[1].X, 150.0f);
  EXPECT_TRUE(seen[2].Up);
  EXPECT_TRUE(seen[3].Down);
}

// A tap on a touch screen: finger down and up arrive together, at shares of
// the window's size, and still tap the button (Began in one frame, Ended
// in the next).
TEST_F(OffscreenWindow, TouchTapBetweenTwoFramesTapsTheButton) {
  Window window("quillhost offscreen", 320, 240, 640, 480);
  scene.ShowFrame(window);
  SDL_Event finger{};
  finger.tfinger.touchId = 1;
  finger.tfinger.fingerId = 7;
  finger.tfinger.x = 200.0f / 640.0f;  // screen point (100, 180)
  finger.tfinger.y = 120.0f / 480.0f;
  finger.type = SDL_FINGERDOWN;
  Push(finger);
  finger.type = SDL_FINGERUP;
  Push(finger);
  scene.ShowFrame(window);
  ASSERT_EQ(engine::Input::TouchCount(), 1);
  EXPECT_EQ(engine::Input::GetTouch(0).Phase, engine::TouchPhase::Began);
  EXPECT_NEAR(engine::Input::GetTouch(0).Position.x, 100.0f, 0.5f);
  EXPECT_NEAR(engine::Input::GetTouch(0).Position.y, 180.0f, 0.5f);
  scene.ShowFrame(window);
  EXPECT_EQ(engine::Input::GetTouch(0).Phase, engine::TouchPhase::Ended);
  scene.ShowFrame(window);
  EXPECT_EQ(engine::Input::TouchCount(), 0);
  EXPECT_EQ(scene.Clicks, 1);
}

// The wheel, typed text with the editing keys, and the close button.
TEST_F(OffscreenWindow, WheelTextAndCloseReachTheHost) {
  Window window("quillhost offscreen", 320, 240, 320, 240);
  scene.ShowFrame(window);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  Push(wheel);
  wheel.wheel.y = 1;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Push(wheel);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "张三");
  Push(text);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_BACKSPACE;
  Push(key);
  key.key.keysym.sym = SDLK_RETURN;
  Push(key);
  window.PumpEvents();
  scene.World->Step(16.0f);
  EXPECT_EQ(engine::Input::MouseScrollDelta().y, 1.0f);  // 2 up, 1 flipped
  EXPECT_EQ(engine::Input::InputString(), "张三\b\n");
  EXPECT_TRUE(engine::Input::GetKey("Return"));

  EXPECT_TRUE(window.PumpEvents());
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(close);
  EXPECT_FALSE(window.PumpEvents());
  EXPECT_TRUE(window.Closed());
}

}  // namespace
}  // namespace render
