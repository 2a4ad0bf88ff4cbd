// quillhost run: the demo game, headless. Builds the demo content (catalog
// signed) with its signed, enciphered script assembly, publishes it as a
// release on the embedded loopback content server, loads the start scene
// and lets its Updater bring the content current (the catalog's signature
// checked) and launch the scripts, then runs frames
// on the real clock until the game quits or --frames have run.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/commands.h"
#include "app/service_stand_ins.h"
#include "content_update/message_box.h"
#include "content_update/updater.h"
#include "content_update/updater_view.h"
#include "platform/ui/ui.h"
#include "content_update/version_file.h"
#include "host/encryption.h"
#include "host/host.h"
#include "platform/content/content.h"
#include "platform/engine/engine.h"
#include "platform/quillrun/quillrun.h"
#include "platform/render/render.h"

namespace quillhost {
namespace {

namespace fs = std::filesystem;

struct RunOptions {
  long Frames = 0;  // 0: until the application quits
  int FramesPerSecond = 60;
  std::string Demo = QUILL_SOURCE_DIR "/demo";
  std::string Work;  // empty: <exe dir>/demo-run
  /// Empty: the embedded content server's version file.
  std::string VersionUrl;
  /// The release the demo content is published as.
  std::string ContentVersion = "1";
  /// How a dialog is answered headless: "ok" (its first button) or "quit".
  std::string Answer = "ok";
  render::FrameOutputOptions Output;
  ServiceOptions Services;
};

fs::path ExecutableDir() { return fs::canonical("/proc/self/exe").parent_path(); }

/// Everything the run makes lives in one work folder: the demo's key pair,
/// the content source with the built assembly, the content server's folder
/// (Version.txt and one folder per release), the app's built-in content
/// settings and the persistent data (the download cache), so a run never
/// touches the user's own game data.
struct DemoContent {
  fs::path Work;
  fs::path Served;
  fs::path BuiltIn;
  fs::path VerifyKey;
  fs::path CatalogVerifyKey;
};

fs::path WorkFolder(const RunOptions& options) {
  return options.Work.empty() ? ExecutableDir() / "demo-run" : fs::path(options.Work);
}

/// Builds the demo into <work>/content/<version> and publishes it in the
/// version file there. The app's built-in content settings (what an
/// installed app carries) are taken from the first build and kept, so later
/// builds of a changed demo arrive as a catalog update.
DemoContent BuildDemoContent(const RunOptions& options, const std::string& resUrl) {
  DemoContent demo;
  demo.Work = WorkFolder(options);
  const fs::path keys = demo.Work / "keys";
  // The demo signs with a key pair of its own, made once on this machine;
  // no signing key ships with the project.
  if (!fs::exists(keys / "assembly_sign.pem")) quillrun::GenerateKeyPair(keys);
  demo.VerifyKey = keys / "assembly_verify.pem";
  // The catalog, which names every bundle's hash, is signed as well.
  if (!fs::exists(keys / "catalog_sign.pem")) {
    content::GenerateSigningKeyPair(keys / "catalog_sign.pem", keys / "catalog_verify.pem");
    // Nothing kept from an earlier run was signed with the new key.
    fs::remove_all(demo.Work / "builtin");
    fs::remove_all(demo.Work / "persistent");
  }
  demo.CatalogVerifyKey = keys / "catalog_verify.pem";

  const fs::path source = demo.Work / "content-src";
  fs::remove_all(source);
  fs::create_directories(source);
  fs::copy(fs::path(options.Demo) / "content", source, fs::copy_options::recursive);
  HotDll::WriteReleaseAssembly(fs::path(options.Demo) / "scripts", keys / "assembly_sign.pem",
                               HotDll::Core::CryptoSettings::Current().BuildKey, source);

  demo.Served = demo.Work / "content";
  const fs::path release = demo.Served / options.ContentVersion;
  content::BuildOptions build;
  build.SignKey = keys / "catalog_sign.pem";
  build.TransformTextTable = [](std::string_view, std::string_view text) {
    return Encryption::Encrypt(text);
  };
  content::BuildContent(source, release, build);
  PublishVersionFile(demo.Served / "Version.txt", resUrl, options.ContentVersion);

  demo.BuiltIn = demo.Work / "builtin";
  if (!fs::exists(demo.BuiltIn / "settings.json")) {
    fs::create_directories(demo.BuiltIn);
    for (const auto& entry : fs::directory_iterator(release)) {
      const std::string name = entry.path().filename().string();
      if (name == "settings.json" || name.rfind("catalog.", 0) == 0)
        fs::copy_file(entry.path(), demo.BuiltIn / name, fs::copy_options::overwrite_existing);
    }
  }
  return demo;
}

/// Mirrors the update screen on the terminal: its status line, its bar and
/// each dialog with its buttons. Headless it also answers each dialog as a
/// player would, with a pointer press and release on the dialog's first
/// button (its second with --answer quit) through the input layer.
class UpdateScreenMirror {
 public:
  UpdateScreenMirror(bool answerQuit, bool answer) : m_answerQuit(answerQuit), m_answer(answer) {}

  void AfterFrame() {
    ShowStatus();
    ShowDialog();
  }

 private:
  void ShowStatus() {
    // Once the game runs its own log takes the terminal; the screen stays
    // as it was, so there is nothing more to mirror.
    if (MainScript::Instance != nullptr) {
      if (m_percent >= 0) std::fputc('\n', stderr);
      m_percent = -1;
      return;
    }
    auto object = engine::SceneObject::Find("UIRoot/Canvas/UpdaterView");
    auto view = object ? object->GetComponent<UpdaterView>() : nullptr;
    if (!view) return;
    const std::string status = view->Des ? view->Des->GetText() : std::string();
    const int percent = view->BarValue ? static_cast<int>(view->BarValue->FillAmount() * 100.0f) : 0;
    if (status == m_status && percent == m_percent) return;
    m_status = status;
    m_percent = percent;
    const int filled = std::clamp(percent, 0, 100) / 5;
    // On a terminal the line is redrawn in place; into a file each change is a line.
    static const bool kTerminal = ::isatty(STDERR_FILENO) == 1;
    std::fprintf(stderr, kTerminal ? "\r\033[K%s [%.*s%*s] %3d%%" : "%s [%.*s%*s] %3d%%\n", status.c_str(), filled,
                 "####################", 20 - filled, "", percent);
  }

  void ShowDialog() {
    MessageBox& box = MessageBox::Instance();
    const bool shown = box._visible && engine::Alive(box.dialogObject) && box.dialogObject->ActiveInHierarchy();
    if (!shown) {
      m_dialog.clear();
      return;
    }
    const std::string dialog = box._title->GetText() + "\n" + box._content->GetText() + "\n[" +
                               box._textOk->GetText() + "] [" + box._textNo->GetText() + "]";
    if (dialog != m_dialog) {
      m_dialog = dialog;
      m_clickStep = 0;
      std::fprintf(stderr, "\n%s\n", dialog.c_str());
    }
    if (m_answer) Click(m_answerQuit ? box.NoButton() : box.OkButton());
  }

  // One step a frame: point and press, then release, as a tap does.
  void Click(const std::shared_ptr<ui::Button>& button) {
    if (!button || m_clickStep > 1) return;
    if (m_clickStep == 0) {
      auto image = button->GetSceneObject()->GetComponent<ui::Image>();
      auto canvas = image ? image->GetCanvas() : nullptr;
      if (!canvas) return;
      const engine::Vector2 centre = ui::ScreenRectOf(*canvas, *button->GetRectTransform()).Center();
      std::fprintf(stderr, "-> %s\n", (m_answerQuit ? MessageBox::Instance()._textNo : MessageBox::Instance()._textOk)
                                            ->GetText()
                                            .c_str());
      engine::Input::SetMousePosition({centre.x, centre.y, 0});
      engine::Input::SetMouseButton(0, true);
    } else {
      engine::Input::SetMouseButton(0, false);
    }
    ++m_clickStep;
  }

  bool m_answerQuit;
  bool m_answer;
  std::string m_status;
  int m_percent = -1;
  std::string m_dialog;
  int m_clickStep = 0;
};

int Run(const RunOptions& options) {
  const fs::path work = WorkFolder(options);
  fs::create_directories(work / "content");
  ServiceStandIns services(options.Services, work);
  // The embedded content server serves the work folder's content; with
  // --version-url the update goes to that server instead.
  auto server = content::Serve(work / "content", 0);
  const DemoContent demo = BuildDemoContent(options, server->BaseUrl());
  const std::string versionUrl =
      options.VersionUrl.empty() ? server->BaseUrl() + "/Version.txt" : options.VersionUrl;

  engine::Engine world;
  render::FrameOutput output(options.Output);
  // The version file has rows for the phone and desktop platforms the game
  // ships on; this host plays the Android build's content.
  engine::Application::SetPlatform(engine::Platform::Android);
  engine::Application::SetPersistentDataPath((demo.Work / "persistent").string());

  content::AssetSystemOptions assetOptions;
  assetOptions.SettingsFile = demo.BuiltIn / "settings.json";
  assetOptions.VerifyKeyPem = content::ReadFileText(demo.CatalogVerifyKey);
  content::AssetSystem assets(assetOptions);
  content::AssetSystem::SetCurrent(&assets);

  engine::SceneManager::LoadScene("Start");
  auto updaterObject = engine::SceneObject::Find("Updater");
  std::shared_ptr<Updater> updater = updaterObject ? updaterObject->GetComponent<Updater>() : nullptr;
  auto root = engine::SceneObject::Find("MainScript");
  std::shared_ptr<MainScript> launcher = root ? root->GetComponent<MainScript>() : nullptr;
  if (!updater || !launcher) throw std::runtime_error("the start scene lacks its Updater or MainScript");
  updater->VersionURL = versionUrl;
  // In a window the player answers the dialogs; headless the mirror does.
  UpdateScreenMirror mirror(options.Answer == "quit", !options.Output.Window);
  launcher->key = HotDll::Core::CryptoSettings::Current().BuildKey;
  launcher->Development = false;
  launcher->isLog = true;
  launcher->VerifyKeyPem = HotDll::ReadKeyFile(demo.VerifyKey);

  const auto frameTime = std::chrono::nanoseconds(
      options.FramesPerSecond > 0 ? 1'000'000'000 / options.FramesPerSecond : 0);
  auto next = std::chrono::steady_clock::now();
  for (long frame = 0; options.Frames == 0 || frame < options.Frames; ++frame) {
    world.Step();
    mirror.AfterFrame();
    if (!output.AfterFrame() || world.QuitRequested()) break;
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
  cmd->add_option("--version-url", options->VersionUrl,
                  "Version file of another content server (default: the embedded one's)");
  cmd->add_option("--content-version", options->ContentVersion, "Release name the demo content is published as")
      ->capture_default_str();
  cmd->add_option("--answer", options->Answer, "How dialogs are answered headless")
      ->check(CLI::IsMember({"ok", "quit"}))
      ->capture_default_str();
  cmd->add_option("--screenshot", [options](const CLI::results_t& values) {
        for (const auto& value : values) {
          auto frames = render::ParseFrameList(value);
          if (!frames) return false;
          options->Output.ScreenshotFrames.insert(options->Output.ScreenshotFrames.end(), frames->begin(), frames->end());
        }
        return true;
      }, "Write a PNG of each listed frame (FRAME[,FRAME...], counted from 1)")->type_name("FRAMES");
  cmd->add_option("--screenshot-every", options->Output.ScreenshotEvery, "Also write every Nth frame")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--screenshot-dir", options->Output.ScreenshotDir, "Folder of the screenshots (default: screenshots)");
  cmd->add_option("--screen", [options](const CLI::results_t& values) {
        auto size = render::ParseScreenSize(values.back());
        if (!size) return false;
        options->Output.ScreenWidth = size->first;
        options->Output.ScreenHeight = size->second;
        return true;
      }, "Screen size in pixels, WxH (default 1080x1920)")->type_name("WxH");
  cmd->add_flag("--window", options->Output.Window, "Show the frames in a window and take the mouse and touch");
  cmd->add_option("--telemetry-url", options->Services.TelemetryUrl,
                  "Base address of a real telemetry data server (default: a local stand-in)");
  cmd->add_option("--idcheck-host", options->Services.IdcheckHost,
                  "https address of a real identity-check service (default: a local stand-in)");
  cmd->add_option("--service-settings", options->Services.SettingsFile,
                  "JSON file of service settings (credentials may also come from QUILL_* variables)")
      ->check(CLI::ExistingFile);
  return [options] { return Run(*options); };
});

}  // namespace
}  // namespace quillhost
