/*
 * Holds what the program knows about itself as an application: paths, version, frame rate, focus,
 * pause, the wish to quit and network reachability. The Application methods are static and work on
 * two function-local objects, one for main-thread state without locks and one for reachability,
 * which other threads may read. Paths and version fall back to defaults when the host sets none.
 * Quit, focus and pause are recorded here first and then passed to the current engine, if there is
 * one. The block at the end exposes a small part to scripts.
 */
#include "platform/engine/application.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/engine/log.h"
#include "platform/engine/project_settings.h"
#include "platform/engine/world.h"
#include "platform/reflect/builder.h"

namespace engine {
namespace {

struct AppState {
  engine::Platform Platform = engine::Platform::LinuxPlayer;
  // Empty means not set by the host, which is different from a path set to an empty string.
  std::optional<std::string> DataPath, PersistentDataPath, StreamingAssetsPath, TemporaryCachePath;
  std::optional<std::string> Version;
  int TargetFrameRate = -1;
  bool RunInBackground = false;
  bool QuitRequested = false;
  bool Focused = true;
  bool Paused = false;
};

AppState& State() {
  static AppState state;
  return state;
}

// Reachability is read from worker threads (the content download watches
// it), so it lives apart from the main-thread state.
struct ReachabilityState {
  // The answer when no provider is set. It is atomic, so it needs no lock; Mutex guards Provider
  // alone.
  std::atomic<NetworkReachability> Value{NetworkReachability::ViaLocalArea};
  std::mutex Mutex;
  std::function<NetworkReachability()> Provider;
};

ReachabilityState& Reach() {
  static ReachabilityState state;
  return state;
}

std::string Generic(const std::filesystem::path& path) { return path.generic_string(); }

// $<xdgVariable>/quillhost, else ~/<homeFallback>/quillhost, else a folder in
// the system's temporary directory.
std::string UserFolder(const char* xdgVariable, const char* homeFallback, const char* tempLeaf) {
  // A relative value is passed over, as the XDG base directory rules ask. With XDG_DATA_HOME unset
  // and HOME at /home/u, the data folder is /home/u/.local/share/quillhost.
  if (const char* xdg = std::getenv(xdgVariable); xdg != nullptr && xdg[0] == '/')
    return Generic(std::filesystem::path(xdg) / "quillhost");
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return Generic(std::filesystem::path(home) / homeFallback / "quillhost");
  std::error_code ec;
  // Data and cache would share one folder here, hence the extra leaf. The error code keeps a
  // missing temporary directory from throwing.
  return Generic(std::filesystem::temp_directory_path(ec) / "quillhost" / tempLeaf);
}

// Folders that already exist are no error. On failure the path is still returned after logging, so
// a caller finds out when it uses the folder.
const std::string& CreatedOnDemand(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) Debug::LogError("cannot create the folder " + path + ": " + ec.message());
  return path;
}

}  // namespace

std::filesystem::path ExecutableDirectory() {
  std::error_code ec;
  // On Linux this link names the running binary, so the result doesn't depend on the directory the
  // program was started from. That directory only serves when the link can't be read.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

Platform Application::GetPlatform() { return State().Platform; }
void Application::SetPlatform(Platform platform) { State().Platform = platform; }

bool Application::IsEditor() {
  Platform p = GetPlatform();
  return p == Platform::OSXEditor || p == Platform::WindowsEditor || p == Platform::LinuxEditor;
}

bool Application::IsMobilePlatform() {
  Platform p = GetPlatform();
  return p == Platform::Android || p == Platform::IPhonePlayer;
}

std::string Application::DataPath() {
  const auto& set = State().DataPath;
  // The default is worked out on each call and not stored, so a path set later takes effect at
  // once.
  return set ? *set : Generic(ExecutableDirectory() / "resources");
}
void Application::SetDataPath(std::string path) { State().DataPath = std::move(path); }

std::string Application::PersistentDataPath() {
  auto& state = State();
  // Unlike DataPath, the default is stored on first use, so later changes to the environment don't
  // move the folder in mid-run. The folder itself is checked on every call and made again if it
  // was deleted.
  if (!state.PersistentDataPath) state.PersistentDataPath = UserFolder("XDG_DATA_HOME", ".local/share", "data");
  return CreatedOnDemand(*state.PersistentDataPath);
}
void Application::SetPersistentDataPath(std::string path) { State().PersistentDataPath = std::move(path); }

std::string Application::StreamingAssetsPath() {
  const auto& set = State().StreamingAssetsPath;
  // Goes through DataPath, so setting only the data path moves this folder too: "/a" gives
  // "/a/streaming".
  return set ? *set : DataPath() + "/streaming";
}
void Application::SetStreamingAssetsPath(std::string path) { State().StreamingAssetsPath = std::move(path); }

std::string Application::TemporaryCachePath() {
  auto& state = State();
  if (!state.TemporaryCachePath) state.TemporaryCachePath = UserFolder("XDG_CACHE_HOME", ".cache", "cache");
  return CreatedOnDemand(*state.TemporaryCachePath);
}
void Application::SetTemporaryCachePath(std::string path) { State().TemporaryCachePath = std::move(path); }

std::string Application::Version() {
  const auto& set = State().Version;
  // Without an override the project settings are asked each time, so a change there shows up here.
  return set ? *set : ProjectSettings::Current().Version;
}
void Application::SetVersion(std::string version) { State().Version = std::move(version); }
std::string Application::ProductName() { return ProjectSettings::Current().ProductName; }
std::string Application::CompanyName() { return ProjectSettings::Current().CompanyName; }
std::string Application::Identifier() { return ProjectSettings::Current().Identifier; }

int Application::TargetFrameRate() { return State().TargetFrameRate; }
void Application::SetTargetFrameRate(int framesPerSecond) { State().TargetFrameRate = framesPerSecond; }
bool Application::RunInBackground() { return State().RunInBackground; }
void Application::SetRunInBackground(bool run) { State().RunInBackground = run; }

// The engine owns the delivery of OnApplicationQuit (at the end of the
// current frame); the flag here keeps the request when no engine runs.
void Application::Quit() {
  State().QuitRequested = true;
  if (Engine* engine = Engine::Current()) engine->Quit();
}
bool Application::IsQuitRequested() {
  Engine* engine = Engine::Current();
  // Either source is enough, so a quit asked of the engine directly is seen here as well.
  return State().QuitRequested || (engine != nullptr && engine->QuitRequested());
}
// Clears the flag kept here only. While a current engine still reports a quit, IsQuitRequested
// stays true.
void Application::ClearQuit() { State().QuitRequested = false; }

NetworkReachability Application::InternetReachability() {
  auto& reach = Reach();
  std::function<NetworkReachability()> provider;
  {
    std::lock_guard lock(reach.Mutex);
    // Copied under the lock, so another thread may replace the provider while this copy is being
    // called.
    provider = reach.Provider;
  }
  // Called outside the lock: a probe may take its time.
  return provider ? provider() : reach.Value.load();
}
void Application::SetInternetReachability(NetworkReachability reachability) { Reach().Value.store(reachability); }
// Passing an empty function removes the provider and brings the stored value back.
void Application::SetReachabilityProvider(std::function<NetworkReachability()> provider) {
  std::lock_guard lock(Reach().Mutex);
  Reach().Provider = std::move(provider);
}

bool Application::IsFocused() { return State().Focused; }
bool Application::IsPaused() { return State().Paused; }

void Application::SetFocus(bool hasFocus) {
  // Repeating the current state sends nothing, so the engine hears of changes only. Focus starts
  // as true, so a first SetFocus(true) is silent.
  if (State().Focused == hasFocus) return;
  // Stored before the engine is told, so code that runs from the notification and asks IsFocused
  // gets the new value. SetPause keeps the same order.
  State().Focused = hasFocus;
  if (Engine* engine = Engine::Current()) engine->SendApplicationFocus(hasFocus);
}

void Application::SetPause(bool paused) {
  if (State().Paused == paused) return;
  State().Paused = paused;
  if (Engine* engine = Engine::Current()) engine->SendApplicationPause(paused);
}

void Application::ResetForTests() {
  // Replaces the state without telling the engine, so no focus or pause messages go out. The
  // reachability object holds an atomic and a mutex, which can't be assigned, so its parts are
  // reset one by one.
  State() = AppState{};
  Reach().Value.store(NetworkReachability::ViaLocalArea);
  SetReachabilityProvider(nullptr);
}

}  // namespace engine

// What game scripts read of the application, and the way they end it. The
// paths and settings the host sets stay host-side.
QUILL_REFLECT(engine::Application, "Engine.Application") {
  using engine::Application;
  t.Static();
  t.StaticProperty("Version", &Application::Version);
  t.StaticProperty("ProductName", &Application::ProductName);
  // Reading this from a script has the same side effect as in C++: the folder is created if it is
  // missing.
  t.StaticProperty("PersistentDataPath", &Application::PersistentDataPath);
  t.StaticProperty("IsMobilePlatform", &Application::IsMobilePlatform);
  t.StaticProperty("IsFocused", &Application::IsFocused);
  t.StaticMethod("Quit", &Application::Quit);
}
