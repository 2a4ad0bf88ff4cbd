// quillhost run: the demo game, headless. Builds the demo content with its
// signed, enciphered script assembly, serves it on loopback, brings the
// content current, loads the start scene and launches the scripts, then runs
// frames on the real clock until the game quits or --frames have run.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/commands.h"
#include "host/encryption.h"
#include "host/host.h"
#include "platform/content/content.h"
#include "platform/engine/engine.h"
#include "platform/quillrun/quillrun.h"

namespace quillhost {
namespace {

namespace fs = std::filesystem;

struct RunOptions {
  long Frames = 0;  // 0: until the application quits
  int FramesPerSecond = 60;
  std::string Demo = QUILL_SOURCE_DIR "/demo";
  std::string Work;  // empty: <exe dir>/demo-run
};

fs::path ExecutableDir() { return fs::canonical("/proc/self/exe").parent_path(); }

/// Everything the run makes lives in one work folder: the demo's key pair,
/// the content source with the built assembly, the built content and the
/// persistent data (the download cache), so a run never touches the user's
/// own game data.
struct DemoContent {
  fs::path Work;
  fs::path Built;
  fs::path VerifyKey;
};

DemoContent BuildDemoContent(const RunOptions& options) {
  DemoContent demo;
  demo.Work = options.Work.empty() ? ExecutableDir() / "demo-run" : fs::path(options.Work);
  const fs::path keys = demo.Work / "keys";
  // The demo signs with a key pair of its own, made once on this machine;
  // no signing key ships with the project.
  if (!fs::exists(keys / "assembly_sign.pem")) quillrun::GenerateKeyPair(keys);
  demo.VerifyKey = keys / "assembly_verify.pem";

  const fs::path source = demo.Work / "content-src";
  fs::remove_all(source);
  fs::create_directories(source);
  fs::copy(fs::path(options.Demo) / "content", source, fs::copy_options::recursive);
  HotDll::WriteReleaseAssembly(fs::path(options.Demo) / "scripts", keys / "assembly_sign.pem",
                               HotDll::Core::CryptoSettings::Current().BuildKey, source);

  demo.Built = demo.Work / "content";
  content::BuildOptions build;
  build.TransformTextTable = [](std::string_view, std::string_view text) {
    return Encryption::Encrypt(text);
  };
  content::BuildContent(source, demo.Built, build);
  return demo;
}

/// Steps frames until the handle is done, drawing a progress bar when asked.
void StepUntilDone(engine::Engine& world, const content::OperationHandle& handle,
                   const char* progressLabel = nullptr) {
  int lastShown = -1;
  while (!handle.IsDone()) {
    world.Step();
    if (progressLabel != nullptr) {
      const int percent = static_cast<int>(handle.GetDownloadStatus().Percent() * 100.0f);
      if (percent != lastShown) {
        lastShown = percent;
        const int filled = percent / 5;
        std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", progressLabel, filled, "####################",
                     20 - filled, "", percent);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (progressLabel != nullptr) std::fprintf(stderr, "\r%s [####################] 100%%\n", progressLabel);
  if (handle.Status() == content::AsyncOperationStatus::Failed)
    throw std::runtime_error(handle.OperationException());
}

int Run(const RunOptions& options) {
  const DemoContent demo = BuildDemoContent(options);
  auto server = content::Serve(demo.Built, 0);
  const std::string base = server->BaseUrl();

  engine::Engine world;
  engine::Application::SetPersistentDataPath((demo.Work / "persistent").string());

  content::AssetSystemOptions assetOptions;
  assetOptions.SettingsFile = demo.Built / "settings.json";
  content::AssetSystem assets(assetOptions);
  // The content's remote paths carry the fixed placeholder; this run's
  // server stands in for it.
  assets.Hooks().FirstCatalogLocation = [base](const std::string& id) {
    return content::ReplacePlaceholder(id, base);
  };
  assets.Hooks().TransformInternalId = [base](const std::string& id) {
    return content::ReplacePlaceholder(id, base);
  };
  content::AssetSystem::SetCurrent(&assets);

  StepUntilDone(world, assets.InitializeAsync());
  std::vector<std::string> keys;
  for (const auto& locator : assets.ResourceLocators())
    keys.insert(keys.end(), locator->Keys().begin(), locator->Keys().end());
  auto download = assets.DownloadDependenciesAsync(keys);
  StepUntilDone(world, download, "downloading content");
  download.Release();

  engine::SceneManager::LoadScene("Start");
  auto root = engine::SceneObject::Find("MainScript");
  if (!root) throw std::runtime_error("the start scene has no MainScript object");
  auto launcher = root->GetComponent<MainScript>();
  if (!launcher) launcher = root->AddComponent<MainScript>();
  launcher->key = HotDll::Core::CryptoSettings::Current().BuildKey;
  launcher->Development = false;
  launcher->isLog = true;
  launcher->VerifyKeyPem = HotDll::ReadKeyFile(demo.VerifyKey);
  launcher->Launch();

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
  content::AssetSystem::SetCurrent(nullptr);
  return 0;
}

const bool kRegistered = RegisterCommand([](CLI::App& app) {
  auto options = std::make_shared<RunOptions>();
  auto* cmd = app.add_subcommand(
      "run", "Build and serve the demo content, bring it current, launch the scripts and run frames");
  cmd->add_option("--frames", options->Frames, "Stop after this many frames (0: until the game quits)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--fps", options->FramesPerSecond, "Frames per second to keep (0: as fast as possible)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--demo", options->Demo, "Demo folder with scripts/ and content/")
      ->check(CLI::ExistingDirectory);
  cmd->add_option("--work", options->Work, "Folder for what the run builds (default: beside the executable)");
  return [options] { return Run(*options); };
});

}  // namespace
}  // namespace quillhost
