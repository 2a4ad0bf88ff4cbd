// The running application: platform, file locations, identity, quit,
// network reachability and the focus and pause state. Main thread only,
// except where a declaration says otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace engine {

/// Where the application runs. The numbers are part of the interface.
enum class Platform {
  Unknown = 0,
  OSXEditor = 1,
  OSXPlayer = 2,
  WindowsPlayer = 3,
  WindowsEditor = 4,
  IPhonePlayer = 5,
  Android = 6,
  LinuxPlayer = 7,
  LinuxEditor = 8,
  WebPlayer = 9,
};

enum class NetworkReachability {
  NotReachable = 0,
  /// Through a mobile carrier's data network.
  ViaCarrier = 1,
  /// Through Wi-Fi or a cable.
  ViaLocalArea = 2,
};

/// The folder that holds the running executable.
std::filesystem::path ExecutableDirectory();

struct Application {
  /// LinuxPlayer for this host; settable so that platform-dependent code can
  /// be tried as if on another platform.
  static Platform GetPlatform();
  static void SetPlatform(Platform platform);
  /// The editor platforms.
  static bool IsEditor();
  static bool IsMobilePlatform();

  /// The application's own data: "<executable dir>/resources" by default.
  static std::string DataPath();
  static void SetDataPath(std::string path);
  /// Data that survives between runs: $XDG_DATA_HOME/quillhost, else
  /// ~/.local/share/quillhost, else "<temp>/quillhost/data". The folder is
  /// created when read, so callers can write into it at once.
  static std::string PersistentDataPath();
  static void SetPersistentDataPath(std::string path);
  /// Files shipped with the application that are read as plain files:
  /// "<DataPath>/streaming" by default.
  static std::string StreamingAssetsPath();
  static void SetStreamingAssetsPath(std::string path);
  /// $XDG_CACHE_HOME/quillhost, else ~/.cache/quillhost, else
  /// "<temp>/quillhost/cache"; created when read.
  static std::string TemporaryCachePath();
  static void SetTemporaryCachePath(std::string path);

  /// From the project settings unless set.
  static std::string Version();
  static void SetVersion(std::string version);
  static std::string ProductName();
  static std::string CompanyName();
  static std::string Identifier();

  /// Target frames per second; -1 means the platform's default.
  static int TargetFrameRate();
  static void SetTargetFrameRate(int framesPerSecond);
  static bool RunInBackground();
  static void SetRunInBackground(bool run);

  /// Asks the application to end: the current engine delivers
  /// OnApplicationQuit to its behaviours at the end of the frame (at once
  /// outside a frame), and the app's loop stops when it sees the flag.
  static void Quit();
  /// Set by Quit here or on the current engine.
  static bool IsQuitRequested();
  /// Lowers this class's quit flag again (an engine keeps its own), for
  /// tests and for an embedder that reuses the process.
  static void ClearQuit();

  /// Any thread. The provider (for instance a network probe), when set,
  /// answers; otherwise the value last set, ViaLocalArea at start.
  static NetworkReachability InternetReachability();
  static void SetInternetReachability(NetworkReachability reachability);
  static void SetReachabilityProvider(std::function<NetworkReachability()> provider);

  static bool IsFocused();
  static bool IsPaused();
  /// Injects a focus change: a real change reaches every enabled behaviour
  /// on an active object of the current engine as OnApplicationFocus at
  /// once. Setting the current state again delivers nothing.
  static void SetFocus(bool hasFocus);
  /// The same for pausing, delivered as OnApplicationPause(paused).
  static void SetPause(bool paused);

  /// Puts every setting above back to its start-up value. For tests.
  static void ResetForTests();
};

}  // namespace engine
