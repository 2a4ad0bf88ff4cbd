// The window under a virtual X server: it opens, shows frames, and a real X
// pointer click on a button reaches the button through the input layer and
// the event system.
#include "platform/render/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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

TEST(Window, ShowsFramesAndDeliversAnXClickToAButton) {
  VirtualDisplay display;
  ASSERT_TRUE(display.Running()) << "Xvfb is needed (./dev installs it)";
  auto world = engine::Engine::CreateManual();
  engine::Screen::SetResolution(320, 240);
  auto cameraObject = engine::SceneObject::Create("Main");
  auto camera = cameraObject->AddComponent<engine::Camera>();
  camera->ClearFlags = engine::CameraClearFlags::SolidColor;
  camera->BackgroundColor = engine::Color(0.2f, 0.6f, 0.3f, 1);
  engine::Input::ResetForTests();

  // An overlay canvas with one button, 80 x 40 around screen point (100, 180).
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
  int clicks = 0;
  button->OnClick.AddListener([&clicks] { ++clicks; });

  {
#if defined(__SANITIZE_ADDRESS__)
    // The X and session-bus libraries that SDL loads keep allocations for
    // the life of the process and are unloaded before leaks are checked, so
    // no suppression could name them; what the window allocates is checked
    // by the frames the other tests render.
    __lsan::ScopedDisabler outsideLibraries;
#endif
    // Twice the screen's size, so window points are scaled back to pixels.
    Window window("quillhost window test", 320, 240, 640, 480);
    EXPECT_EQ(window.Width(), 640);
    Renderer renderer;
    FrameBuffer frame;
    auto showFrames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        world->Step(16.0f);
        renderer.Render(frame);
        window.Present(frame);
        window.PumpEvents();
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
    EXPECT_FALSE(window.Closed());
  }
  engine::Input::ResetForTests();
  engine::Screen::ResetForTests();
}

}  // namespace
}  // namespace render
