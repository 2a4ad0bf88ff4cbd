// quillhost run: loads the start scene from the built-in resources and runs
// frames on the real clock until the application quits or --frames have run.
#include <CLI/CLI.hpp>

#include <chrono>
#include <thread>

#include "app/commands.h"
#include "platform/engine/engine.h"

namespace quillhost {
namespace {

struct RunOptions {
  long Frames = 0;  // 0: until the application quits
  int FramesPerSecond = 60;
  std::string Scene = "Start";
};

int Run(const RunOptions& options) {
  engine::Engine world;
  engine::SceneManager::LoadScene(options.Scene);

  const auto frameTime = std::chrono::nanoseconds(
      options.FramesPerSecond > 0 ? 1'000'000'000 / options.FramesPerSecond : 0);
  auto next = std::chrono::steady_clock::now();
  for (long frame = 0; options.Frames == 0 || frame < options.Frames; ++frame) {
    world.Step();
    if (world.QuitRequested()) break;
    // Headless, the frame rate is kept by sleeping out the rest of each frame.
    next += frameTime;
    std::this_thread::sleep_until(next);
  }
  return 0;
}

const bool kRegistered = RegisterCommand([](CLI::App& app) {
  auto options = std::make_shared<RunOptions>();
  auto* cmd = app.add_subcommand("run", "Load the start scene and run the game's frames");
  cmd->add_option("--frames", options->Frames, "Stop after this many frames (0: until the game quits)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--fps", options->FramesPerSecond, "Frames per second to keep (0: as fast as possible)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--scene", options->Scene, "Built-in scene to start with");
  return [options] { return Run(*options); };
});

}  // namespace
}  // namespace quillhost
