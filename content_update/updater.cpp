/*
 * Runs the update as coroutine steps on the world's frames. SetAddress starts
 * DoUpdateAddressadble, which either enters the game or raises ResourceSize and ends; nothing is
 * downloaded until StartDownLoad is called from outside. Each step writes m_HotState before doing
 * anything else, and TryAgin reads it to choose the step to restart, so a failed step only has to
 * return. Update watches the network and drives the same retry.
 */
#include "content_update/updater.h"

#include <stdexcept>

#include "content_update/catalog_address_override.h"
#include "content_update/cdn_address.h"
#include "host/main_script.h"
#include "platform/content/asset_system.h"
#include "platform/engine/json_utility.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/net/http_client.h"

namespace {

using engine::Debug;
using engine::NetworkReachability;

bool Reachable() {
  return engine::Application::InternetReachability() != NetworkReachability::NotReachable;
}

// An unset callback is skipped; calling an empty std::function would throw std::bad_function_call.
template <class F, class... A>
void Invoke(const F& callback, A&&... args) {
  if (callback) callback(std::forward<A>(args)...);
}

content::AssetSystem& Assets() {
  content::AssetSystem* system = content::AssetSystem::Current();
  if (system == nullptr) throw std::logic_error("Updater: no asset system is current");
  return *system;
}

// The predicate captures its own copy of the handle, so it does not depend on the caller's
// variable.
engine::WaitUntil Done(const content::OperationHandle& handle) {
  return engine::WaitUntil([handle] { return handle.IsDone(); });
}

void AppendKeys(std::vector<std::string>& keys, const content::ResourceLocator& locator) {
  keys.insert(keys.end(), locator.Keys().begin(), locator.Keys().end());
}

}  // namespace

const char* HotStateName(HotState state) {
  switch (state) {
    case HotState::None: return "None";
    case HotState::Version: return "Version";
    case HotState::Hash: return "Hash";
    case HotState::Json: return "Json";
    case HotState::Download: return "Download";
    case HotState::StopDownload: return "StopDownload";
  }
  return "Unknown";
}

// Constructor and destructor are defined here because the header only forward-declares HttpClient,
// and the unique_ptr needs the full type to destroy it.
Updater::Updater() = default;
Updater::~Updater() = default;

net::HttpClient& Updater::Client() {
  if (!m_client) m_client = std::make_unique<net::HttpClient>();
  return *m_client;
}

// Taking the current reachability as the baseline keeps the first Update from seeing a change. A
// start without network is therefore reported by SetAddress, not by Update.
void Updater::Awake() {
  LastNet = engine::Application::InternetReachability();
  Instance = std::static_pointer_cast<Updater>(shared_from_this());
}

void Updater::Start() {
  if (Hot) StartRoutine(SetAddress());
  else EnterGame();
}

// Acts on changes, not on states: LAN to carrier also takes the second branch and retries, though
// the network was never lost. On a loss only a download is stopped; the other steps run on.
void Updater::Update() {
  const NetworkReachability now = engine::Application::InternetReachability();
  if (now == LastNet) return;
  if (now == NetworkReachability::NotReachable) {
    if (m_HotState == HotState::Download) {
      m_HotState = HotState::StopDownload;
      // The routine stops; the download operation itself runs on, neither
      // cancelled nor released, and a new routine starts a new one.
      StopRoutine(IDownLoad);
    }
    Invoke(DisconnectNet);
    Debug::LogError("网络链接未打开");
  } else {
    // Called before the retry, so it cannot hide a dialog that the retry raises.
    Invoke(ReconnectNet);
    TryAgin();
    Debug::Log("流量 OR  WIFI");
  }
  LastNet = engine::Application::InternetReachability();
}

void Updater::StartDownLoad() { IDownLoad = StartRoutine(DownLoad()); }

// Restarts the step named by m_HotState without stopping a routine that is still running. Hash and
// Json share one entry because the update needs a fresh check result; None only logs.
void Updater::TryAgin() {
  Debug::Log(HotStateName(m_HotState));
  switch (m_HotState) {
    case HotState::Version: StartRoutine(SetAddress()); break;
    case HotState::Hash:
    case HotState::Json: StartRoutine(DoUpdateAddressadble()); break;
    case HotState::Download:
    case HotState::StopDownload: IDownLoad = StartRoutine(DownLoad()); break;
    case HotState::None: break;
  }
}

void Updater::Quit() { engine::Application::Quit(); }

engine::Routine Updater::SetAddress() {
  m_HotState = HotState::Version;
  if (!Reachable()) {
    Invoke(DisconnectNet);
    co_return;
  }
  net::HttpRequest request;
  request.Url = VersionURL;
  const net::RequestHandle pending = Client().SendAsync(std::move(request));
  // Awaiters are named locals: temporaries inside a co_await expression
  // that hold shared state are not destroyed reliably by this compiler.
  engine::WaitUntil answered([pending] { return pending.IsDone(); });
  // Yields to the frame loop until the request is done, so the Wait below has nothing left to
  // block on.
  co_await answered;
  const net::HttpResponse response = pending.Wait();
  if (!response.Ok()) {
    const std::string text = response.Describe("GET", VersionURL);
    Invoke(FirstAddressError, text);
    Debug::LogError("配置地址出错:" + text);
    co_return;
  }
  std::string base;
  try {
    base = engine::JsonUtility::FromJson<CDNAddress>(response.Body, VersionURL).GetAddressURL();
  } catch (const std::exception& e) {
    // No dialog: the step ends here, and only a later change of the
    // network's reachability (which retries it) repeats it.
    Debug::LogError(e.what());
    co_return;
  }
  CatalogAddressOverride::SetCustomAddress(base + "/" + Catalog + ".hash", base);
  StartRoutine(DoUpdateAddressadble());
}

engine::Routine Updater::DoUpdateAddressadble() {
  m_HotState = HotState::Hash;
  if (!Reachable()) {
    Invoke(DisconnectNet);
    co_return;
  }
  content::AssetSystem& assets = Assets();
  // Attached before InitializeAsync, so the override is in place when initialization begins.
  CatalogAddressOverride::Attach(assets);
  const auto init = assets.InitializeAsync();
  engine::WaitUntil initDone = Done(init);
  co_await initDone;

  // The false leaves the handle to this routine, which reads status, error and result after
  // completion and releases it on every path.
  const auto check = assets.CheckForCatalogUpdates(false);
  engine::WaitUntil checkDone = Done(check);
  co_await checkDone;
  if (check.Status() != content::AsyncOperationStatus::Succeeded) {
    const std::string text = check.OperationException();
    Invoke(VerionCheckError, text);
    Debug::LogError("版本检测失败:" + text);
    check.Release();
    co_return;
  }
  // No newer catalog does not mean nothing to fetch: bundles may still be missing from the cache,
  // so the keys of the present locators are sized too. The state stays Hash on this path.
  if (check.Result().empty()) {
    for (const auto& locator : assets.ResourceLocators()) AppendKeys(_updateKeys, *locator);
    check.Release();
  } else {
    m_HotState = HotState::Json;
    const auto update = assets.UpdateCatalogs(check.Result(), false);
    engine::WaitUntil updateDone = Done(update);
    co_await updateDone;
    if (update.Status() != content::AsyncOperationStatus::Succeeded) {
      const std::string text = update.OperationException();
      Debug::LogError("版本更新失败:" + text);
      Invoke(VerionUpdateError, text);
      check.Release();
      update.Release();
      co_return;
    }
    for (const auto& locator : update.Result()) AppendKeys(_updateKeys, *locator);
    check.Release();
    update.Release();
  }

  const auto size = assets.GetDownloadSizeAsync(_updateKeys);
  engine::WaitUntil sizeDone = Done(size);
  co_await sizeDone;
  const int64_t bytes = size.Result();
  Debug::Log("热更资源总大小:" + std::to_string(bytes));
  // Zero bytes goes straight into the game. Otherwise the routine ends here and the answer to the
  // size question decides what follows.
  if (bytes <= 0) {
    Debug::Log("没有检测到更新 - 无需下载");
    EnterGame();
  } else {
    Invoke(ResourceSize, bytes);
  }
  size.Release();
}

engine::Routine Updater::DownLoad() {
  m_HotState = HotState::Download;
  if (!Reachable()) {
    Invoke(DisconnectNet);
    co_return;
  }
  const auto download = Assets().DownloadDependenciesAsync(_updateKeys, content::MergeMode::Union, false);
  // Reports once a frame while running and not after completion, so a final 1.0 is not promised
  // and a download already done reports nothing.
  while (!download.IsDone()) {
    Invoke(DowonloadPercent, download.GetDownloadStatus().Percent());
    co_await engine::NextFrame{};
  }
  if (download.Status() == content::AsyncOperationStatus::Succeeded) {
    download.Release();
    EnterGame();
  } else {
    Debug::LogError("下载失败 - 重新尝试下载");
    // Starts over in a new routine, without a dialog. If the network is gone by then, that
    // routine's own reachability check ends the chain with DisconnectNet.
    StartDownLoad();
    download.Release();
  }
}

// Logs first, so the line appears even when no launcher is found. It returns right after Launch,
// so the loop never continues over an object list that Launch may have changed.
void Updater::EnterGame() {
  Debug::Log("进入游戏");
  engine::Engine* world = engine::Engine::Current();
  if (world != nullptr) {
    for (const auto& object : world->Objects()) {
      if (auto launcher = object->GetComponent<MainScript>()) {
        launcher->Launch();
        return;
      }
    }
  }
  Debug::LogError("进入游戏: the scene has no MainScript to launch");
}
