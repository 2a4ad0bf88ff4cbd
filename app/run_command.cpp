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
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

#include "app/commands.h"
#include "app/demo_player.h"
#include "app/service_stand_ins.h"
#include "core/message_send.h"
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
  /// Moments of the scripted player to write screenshots of ("update",
  /// "lobby", "battle", "result"), as <moment>.png in the screenshot folder.
  std::set<std::string> Moments;
  /// Milliseconds of game time per frame; 0: the real clock.
  float StepMs = 0.0f;
  /// Headless, the scripted player plays the game; off, nobody does.
  bool Player = true;
  ServiceOptions Services;
};

const std::set<std::string> kMoments = {"update", "lobby", "battle", "result"};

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

/// The run's log: every line, whole, into <work>/run.log with its level;
/// on the terminal the same lines, except that the script stack trace the
/// log bridge appends to a script's information lines is left out there
/// (warnings and errors keep theirs).
class RunLog final : public engine::LogSink {
 public:
  explicit RunLog(const fs::path& file) : m_file(file, std::ios::trunc) {
    engine::Debug::RemoveSink(engine::Debug::Console());
    engine::Debug::AddSink(*this);
  }
  ~RunLog() override {
    engine::Debug::RemoveSink(*this);
    engine::Debug::AddSink(engine::Debug::Console());
  }
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  void Write(engine::LogLevel level, std::string_view text) override {
    static constexpr std::string_view kPrefix[] = {"", "[warning] ", "[error] "};
    const auto index = static_cast<size_t>(level);
    m_file << kPrefix[index] << text << "\n";
    m_file.flush();
    std::string_view shown = text;
    if (level == engine::LogLevel::Info) {
      const size_t trace = shown.find("\n\n==========Quillrun StackTrace==========");
      if (trace != std::string_view::npos) shown = shown.substr(0, trace);
    }
    std::fprintf(stderr, "%.*s%.*s\n", static_cast<int>(kPrefix[index].size()), kPrefix[index].data(),
                 static_cast<int>(shown.size()), shown.data());
    if (level == engine::LogLevel::Error) ++m_errors;
  }
  int Errors() const { return m_errors; }

 private:
  std::ofstream m_file;
  int m_errors = 0;
};

/// Bundles in the download cache, and their bytes.
std::pair<int, std::uintmax_t> CachedBundles(const fs::path& persistent) {
  int count = 0;
  std::uintmax_t bytes = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(persistent / "ContentCache" / "bundles", error)) {
    if (entry.path().extension() != ".bundle") continue;
    ++count;
    bytes += entry.file_size(error);
  }
  return {count, bytes};
}

/// Mirrors the update screen on the terminal: its status line, its bar and
/// each dialog with its buttons. Headless it also answers each dialog as a
/// player would, with a pointer press and release on the dialog's first
/// button (its second with --answer quit) through the input layer.
class UpdateScreenMirror {
 public:
  UpdateScreenMirror(bool answerQuit, bool answer, TakeShot shot)
      : m_answerQuit(answerQuit), m_answer(answer), m_shot(std::move(shot)) {}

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
      // The first question the player sees is the update screen's picture.
      if (m_shot && !m_shotTaken) m_shot("update");
      m_shotTaken = true;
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
  TakeShot m_shot;
  bool m_shotTaken = false;
  std::string m_status;
  int m_percent = -1;
  std::string m_dialog;
  int m_clickStep = 0;
};

int Run(const RunOptions& options) {
  const fs::path work = WorkFolder(options);
  fs::create_directories(work / "content");
  RunLog log(work / "run.log");
  ServiceStandIns services(options.Services, work);
  // The embedded content server serves the work folder's content; with
  // --version-url the update goes to that server instead.
  auto server = content::Serve(work / "content", 0);
  const DemoContent demo = BuildDemoContent(options, server->BaseUrl());
  const std::string versionUrl =
      options.VersionUrl.empty() ? server->BaseUrl() + "/Version.txt" : options.VersionUrl;
  const auto cachedBefore = CachedBundles(demo.Work / "persistent");

  std::unique_ptr<engine::Engine> world =
      options.StepMs > 0 ? engine::Engine::CreateManual() : std::make_unique<engine::Engine>();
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

  // Screenshots of the player's moments, as <moment>.png.
  std::vector<std::string> shots;
  render::Renderer renderer;
  render::FrameBuffer shotFrame;
  TakeShot shot = [&](const std::string& moment) {
    if (!options.Moments.contains(moment)) return;
    fs::create_directories(options.Output.ScreenshotDir);
    const std::string path = (fs::path(options.Output.ScreenshotDir) / (moment + ".png")).string();
    renderer.Render(shotFrame);
    if (shotFrame.WritePNG(path)) {
      shots.push_back(path);
      std::fprintf(stderr, "screenshot: %s\n", path.c_str());
    }
  };
  // In a window the player answers the dialogs; headless the mirror does.
  UpdateScreenMirror mirror(options.Answer == "quit", !options.Output.Window, shot);
  launcher->key = HotDll::Core::CryptoSettings::Current().BuildKey;
  launcher->Development = false;
  launcher->isLog = true;
  launcher->VerifyKeyPem = HotDll::ReadKeyFile(demo.VerifyKey);

  DemoEvents events;
  std::unique_ptr<DemoPlayer> player;
  if (options.Player && !options.Output.Window) player = std::make_unique<DemoPlayer>(events, shot);
  bool greeted = false;

  const auto frameTime = std::chrono::nanoseconds(
      options.FramesPerSecond > 0 ? 1'000'000'000 / options.FramesPerSecond : 0);
  auto next = std::chrono::steady_clock::now();
  long frames = 0;
  for (long frame = 1; options.Frames == 0 || frame <= options.Frames; ++frame) {
    events.SetFrame(frame);
    if (options.StepMs > 0) world->Step(options.StepMs);
    else world->Step();
    frames = frame;
    mirror.AfterFrame();
    // The host's word to the game, once its lobby is up: who is playing.
    if (!greeted && events.Find("screen", "lobby") >= 0) {
      greeted = true;
      MessageSend::Send(demo_messages::HostSays,
                        reflect::Value::Array({reflect::Value::String(
                            player ? "自动演示：脚本玩家在操作" : "请用鼠标操作")}));
    }
    if (player) player->AfterFrame(frame);
    if (!output.AfterFrame() || world->QuitRequested()) break;
    // On the real clock the frame rate is kept by sleeping out the rest of
    // each frame; on a fixed step frames run as fast as they can, except in
    // a window, where a person watches the game at its frame rate.
    if (options.StepMs > 0 && !options.Output.Window) continue;
    next += frameTime;
    // A frame that ran long (a load, a window being dragged) is not made up
    // for by a burst of unpaced frames after it: pacing restarts from now.
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }

  // Uploads and checks still under way finish before the counts are read.
  services.WaitIdle();
  const auto cachedAfter = CachedBundles(demo.Work / "persistent");
  const int downloaded = cachedAfter.first - cachedBefore.first;
  std::string flows;
  for (const GameEvent& e : events.Events()) flows += (flows.empty() ? "" : ", ") + e.Name + (e.Detail.empty() ? "" : " " + e.Detail);
  std::string used;
  for (const auto& [service, count] : events.ServicesUsed()) used += (used.empty() ? "" : ", ") + service + " " + std::to_string(count);
  std::string modules;
  for (const std::string& m : services.TelemetryModules()) modules += (modules.empty() ? "" : " ") + m;
  std::fprintf(stderr, "\n---- summary ----\n");
  std::fprintf(stderr, "frames: %ld%s\n", frames, world->QuitRequested() ? " (the game quit)" : "");
  std::fprintf(stderr, "downloads: %d bundles, %ju bytes\n", downloaded,
               cachedAfter.second >= cachedBefore.second ? cachedAfter.second - cachedBefore.second : 0);
  if (services.TelemetryAccepted() >= 0)
    std::fprintf(stderr, "telemetry: %d records accepted, %d rejected (%s)\n", services.TelemetryAccepted(),
                 services.TelemetryRejected(), modules.c_str());
  if (services.IdentityChecks() >= 0) std::fprintf(stderr, "identity checks: %d\n", services.IdentityChecks());
  std::fprintf(stderr, "screenshots: %zu written\n", shots.size() + output.Written().size());
  std::fprintf(stderr, "game events: %s\n", flows.c_str());
  std::fprintf(stderr, "services used: %s\n", used.c_str());
  if (player) std::fprintf(stderr, "player: %s\n", player->Finished() ? "done" : ("stopped " + player->Doing()).c_str());
  std::fprintf(stderr, "errors logged: %d\n", log.Errors());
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
          // Frame numbers and the player's moments may be mixed.
          std::string frameList;
          for (size_t start = 0; start <= value.size();) {
            const size_t end = std::min(value.find(',', start), value.size());
            const std::string item = value.substr(start, end - start);
            if (kMoments.contains(item)) options->Moments.insert(item);
            else frameList += (frameList.empty() ? "" : ",") + item;
            start = end + 1;
          }
          if (frameList.empty()) continue;
          auto frames = render::ParseFrameList(frameList);
          if (!frames) return false;
          options->Output.ScreenshotFrames.insert(options->Output.ScreenshotFrames.end(), frames->begin(), frames->end());
        }
        return true;
      }, "Write a PNG of each listed frame (counted from 1) or moment of the scripted player "
         "(update, lobby, battle, result): ITEM[,ITEM...]")->type_name("FRAMES|MOMENTS");
  cmd->add_option("--step-ms", options->StepMs,
                  "Advance game time by this many milliseconds each frame, as fast as frames run (0: the real clock)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_flag("!--no-player", options->Player, "Headless, leave the game to itself instead of the scripted player");
  cmd->add_option("--screenshot-every", options->Output.ScreenshotEvery, "Also write every Nth frame")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--screenshot-dir", options->Output.ScreenshotDir, "Folder of the screenshots (default: screenshots)");
  cmd->add_option("--screen", [options](const CLI::results_t& values) {
        auto size = render::ParseScreenSize(values.back());
        if (!size) return false;
        options->Output.ScreenWidth = size->first;
        options->Output.ScreenHeight = size->second;
        options->Output.ScreenSizeGiven = true;
        return true;
      }, "Screen size in pixels, WxH (default 1080x1920; with --window, the window's size in that shape)")
      ->type_name("WxH");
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
