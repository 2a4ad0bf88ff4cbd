// The asset system's facade: it owns one SystemState and hands each call to
// the room that does the work (catalog store, catalog updates, downloads,
// asset loader); the rooms are listed in detail/system_state.h.
#include "platform/content/asset_system.h"

#include "platform/content/detail/system_state.h"
#include "platform/content/signing.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"

namespace content {

namespace fs = std::filesystem;

namespace detail {

namespace {
fs::path CacheRootOf(const AssetSystemOptions& options) {
  return options.CacheRoot.empty() ? fs::path(engine::Application::PersistentDataPath()) / "ContentCache"
                                   : options.CacheRoot;
}
}  // namespace

// Members are initialized in the order the struct declares them, not the order of this list.
// Catalogs needs Cache, Fetcher needs Net and Cache, and Loader needs nearly all of them, so the
// declarations must keep that order. The hook lambda captures this, so the state must not move in
// memory.
SystemState::SystemState(AssetSystemOptions options)
    : Options(std::move(options)),
      Cache(CacheRootOf(Options), Options.FreeSpace),
      // The hooks are asked every time a catalog is put in force.
      Catalogs(Cache.Root() / "catalogs", Options.VerifyKeyPem,
               [this](const std::string& id) { return Hooks.TransformInternalId ? Hooks.TransformInternalId(id) : id; }),
      Net(RemoteOptions{Options.CaFile, Options.ConnectTimeout, Options.StallTimeout, Options.LowSpeedLimit}),
      Fetcher(Net, Cache),
      Origin{Net.Token(), Options.LogFailures},
      Loader(std::make_shared<AssetLoader>(Origin, Catalogs, Cache, Fetcher, Initialized)) {}

// The facade's destructor calls Shutdown as well, so it can run twice on one state and each of its
// steps must bear repeating.
SystemState::~SystemState() { Shutdown(); }

// Keeps the bundles named by the catalogs in force plus those the fetcher is busy with. With
// catalogs naming a and b, and b and c busy, the set is a, b, c and everything else is removed.
void SystemState::RemoveStaleBundles() {
  std::set<std::string> keep = Catalogs.BundleHashes();
  keep.merge(Fetcher.Busy());
  Cache.RemoveAllBut(keep);
}

// The order matters: the fetcher stops before the network it runs on is shut down, and verifying
// stops last.
void SystemState::Shutdown() {
  Fetcher.Stop();
  Net.Shutdown();
  Fetcher.StopVerifying();
}

}  // namespace detail

namespace {
// Not owned. Whoever sets it keeps the system alive, and the destructor clears it.
AssetSystem* g_current = nullptr;
}  // namespace

AssetSystem::AssetSystem(AssetSystemOptions options)
    : m_state(std::make_shared<detail::SystemState>(std::move(options))) {}

AssetSystem::~AssetSystem() {
  // Cleared only if it points here, so destroying a second system leaves the current one in place.
  if (g_current == this) g_current = nullptr;
  // The state is shared, so dropping m_state need not destroy it. Shutting down explicitly stops
  // the downloads now, whoever else still holds it.
  m_state->Shutdown();
}

AssetSystem* AssetSystem::Current() { return g_current; }
void AssetSystem::SetCurrent(AssetSystem* system) { g_current = system; }
ContentAddressHooks& AssetSystem::Hooks() { return m_state->Hooks; }
const fs::path& AssetSystem::CacheRoot() const { return m_state->Cache.Root(); }
fs::path AssetSystem::CachedBundlePath(const BundleLocation& bundle) const {
  return m_state->Cache.BundlePath(bundle);
}
int AssetSystem::LoadedAssetCount() const { return m_state->Loader->LoadedCount(); }

std::vector<std::shared_ptr<const ResourceLocator>> AssetSystem::ResourceLocators() const {
  return m_state->Catalogs.Locators();
}

// All the work happens inside the call, so the handle is already finished when it is returned. A
// failure leaves Initialized false, and a later call starts again from the settings file.
AsyncOperationHandle<std::shared_ptr<const ResourceLocator>> AssetSystem::InitializeAsync() {
  auto& s = *m_state;
  auto op = s.Origin.Start<std::shared_ptr<const ResourceLocator>>();
  AsyncOperationHandle<std::shared_ptr<const ResourceLocator>> handle(op);
  if (s.Initialized) {
    op->Result = s.Catalogs.Locators().front();
    op->Succeed();
    return handle;
  }
  try {
    const fs::path& file = s.Options.SettingsFile;
    s.Settings = RuntimeSettings::Parse(ReadFileText(file), file.string());
    auto& first = s.Settings.CatalogLocations.front();
    // Every attempt parses the settings afresh, so after a failure the hook gets the id from the
    // file again and not one it has already rewritten.
    if (s.Hooks.FirstCatalogLocation) first.InternalId = s.Hooks.FirstCatalogLocation(first.InternalId);
    // A negative option counts like 0 and takes the settings value: an option of 2 gives 2, while
    // 0 or -1 with 4 in the settings gives 4.
    s.Fetcher.SetLimit(s.Options.MaxConcurrentDownloads > 0 ? s.Options.MaxConcurrentDownloads
                                                            : s.Settings.MaxConcurrentDownloads);
    auto warn = [&s](const std::string& text) {
      if (s.Options.LogFailures) engine::Debug::LogWarning("content: " + text);
    };
    if (!s.Catalogs.LoadStored(warn)) {
      // Entry 0 is the remote location and entry 1 the built-in one. A settings file with a single
      // entry is therefore enough as long as a stored catalog loads.
      if (s.Settings.CatalogLocations.size() < 2) throw CatalogError(file.string() + ": no built-in catalog location");
      // The id is resolved against the settings file's folder: "conf/settings.json" with
      // "catalog.json" gives "conf/catalog.json".
      fs::path builtIn = file.parent_path() / s.Settings.CatalogLocations[1].InternalId;
      std::string text = ReadFileText(builtIn);
      // The hash is taken from the same text that is parsed, so a later update check compares the
      // remote hash with exactly what is in force.
      s.Catalogs.PutInForce(Catalog::Parse(text, builtIn.string()), Sha256Hex(text));
    }
    // Set only once a catalog is in force: the early return above takes the front locator, and the
    // loader starts looking up addresses as soon as this is true.
    s.Initialized = true;
    op->Result = s.Catalogs.Locators().front();
    op->Succeed();
  } catch (const std::exception& e) {
    op->Fail(std::string("initialization failed: ") + e.what());
  }
  return handle;
}

AsyncOperationHandle<std::vector<std::string>> AssetSystem::CheckForCatalogUpdates(bool autoReleaseHandle) {
  auto op = m_state->Origin.Start<std::vector<std::string>>(autoReleaseHandle);
  // The helper shares the operation that the handle wraps, so a result arriving after this call
  // has returned still reaches the caller.
  detail::CheckForCatalogUpdates(*m_state, op);
  return AsyncOperationHandle<std::vector<std::string>>(op);
}

AsyncOperationHandle<std::vector<std::shared_ptr<const ResourceLocator>>> AssetSystem::UpdateCatalogs(
    std::vector<std::string> catalogs, bool autoReleaseHandle) {
  auto op = m_state->Origin.Start<std::vector<std::shared_ptr<const ResourceLocator>>>(autoReleaseHandle);
  detail::UpdateCatalogs(*m_state, std::move(catalogs), op);
  return AsyncOperationHandle<std::vector<std::shared_ptr<const ResourceLocator>>>(op);
}

AsyncOperationHandle<int64_t> AssetSystem::GetDownloadSizeAsync(std::vector<std::string> keys) {
  auto op = m_state->Origin.Start<int64_t>();
  detail::GetDownloadSize(*m_state, keys, *op);
  return AsyncOperationHandle<int64_t>(op);
}

AsyncOperationHandle<void> AssetSystem::DownloadDependenciesAsync(std::vector<std::string> keys, MergeMode mode,
                                                                  bool autoReleaseHandle) {
  auto op = m_state->Origin.Start<void>(autoReleaseHandle);
  detail::DownloadDependencies(*m_state, keys, mode, op);
  return AsyncOperationHandle<void>(op);
}

void AssetSystem::StartLoad(std::string address, AssetType type,
                            std::function<void(std::shared_ptr<engine::Object>)> store,
                            std::shared_ptr<detail::Operation> op) {
  // LoadAssetAsync creates its operation directly and not through Origin, so these fields are
  // filled in here. That has to come before Load, which may fail the operation at once.
  op->Source = m_state->Origin.Source;
  op->LogFailures = m_state->Origin.LogFailures;
  m_state->Loader->Load(std::move(address), type, std::move(store), std::move(op));
}

AsyncOperationHandle<std::shared_ptr<engine::SceneObject>> AssetSystem::InstantiateAsync(
    std::string address, engine::Transform* parent, bool instantiateInWorldSpace, bool /*trackHandle*/) {
  // Initialization is not checked here: the loader's inner load fails when it is missing, and that
  // failure is passed on to this handle.
  return m_state->Loader->Instantiate(std::move(address), parent, instantiateInWorldSpace);
}

AsyncOperationHandle<SceneInstance> AssetSystem::LoadSceneAsync(std::string address, engine::LoadSceneMode mode,
                                                                bool activateOnLoad, int priority) {
  return m_state->Loader->LoadScene(std::move(address), mode, activateOnLoad, priority);
}

}  // namespace content
