// Updater: the start scene's content update. It reads the version file,
// points the asset system at the content folder it names, checks for and
// applies catalog updates, sizes what must be downloaded, lets the screen
// ask the player, downloads with progress and retries, pauses and resumes
// around network loss, and finally hands over to the launch component. It
// reports to its screen only through the seven callbacks. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"

namespace content {
class AssetSystem;
}
namespace net {
class HttpClient;
}

enum class HotState : int32_t {
  None = 0,
  Version = 1,
  Hash = 2,
  Json = 3,
  Download = 4,
  StopDownload = 5,
};

/// "None", "Version", ... as the log shows them.
const char* HotStateName(HotState state);

class Updater final : public engine::Behaviour {
 public:
  HotState m_HotState = HotState::None;
  bool Hot = true;
  /// The version file. The default names a development server on the local
  /// network; the start scene or the app sets the real one.
  std::string VersionURL = "http://192.168.1.100:8081/Version.txt";
  std::string Catalog = "catalog";

  std::function<void(const std::string&)> FirstAddressError;
  std::function<void(const std::string&)> VerionCheckError;
  std::function<void(const std::string&)> VerionUpdateError;
  std::function<void(int64_t)> ResourceSize;
  std::function<void(float)> DowonloadPercent;
  std::function<void()> DisconnectNet;
  std::function<void()> ReconnectNet;

  /// The updater of the start scene, set on creation; gone once it is
  /// destroyed (check with engine::Alive or lock it).
  static inline std::weak_ptr<Updater> Instance;

  /// Grows with every catalog pass and is never cleared, so a second pass
  /// holds repeats (sizing and downloading count each bundle once).
  std::vector<std::string> _updateKeys;
  engine::RoutineHandle IDownLoad;
  engine::NetworkReachability LastNet = engine::NetworkReachability::NotReachable;

  Updater();
  ~Updater() override;

  void StartDownLoad();
  void TryAgin();
  HotState GetHotState() const { return m_HotState; }
  void Quit();

  engine::Routine SetAddress();
  engine::Routine DoUpdateAddressadble();
  engine::Routine DownLoad();
  void EnterGame();

  void Awake() override;
  void Start() override;
  /// The network watch.
  void Update() override;

 private:
  net::HttpClient& Client();

  std::unique_ptr<net::HttpClient> m_client;
};
