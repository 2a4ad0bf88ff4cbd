// The asset system: catalogs of addressable content, the bundle cache under
// the persistent-data path, downloads, and asynchronous loading of assets,
// templates and scenes by address. Main thread only; background work (HTTP,
// hashing) reports back through the engine's main-thread queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/catalog.h"
#include "platform/content/operation.h"
#include "platform/engine/audio_clip.h"
#include "platform/engine/font.h"
#include "platform/engine/material.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/template.h"
#include "platform/engine/text_asset.h"
#include "platform/engine/texture.h"

namespace content {

namespace detail {
struct SystemState;
}  // namespace detail

enum class MergeMode { None = 0, UseFirst = 1, Union = 2, Intersection = 3 };

/// The custom content address: two places where the host may rewrite
/// internal ids. Each hook gets the id and returns the one to use; an unset
/// hook leaves ids as they are. The hooks are asked every time, so a hook
/// that checks whether its override is in force applies only while it is.
struct ContentAddressHooks {
  /// At initialization, for the first catalog location of the settings.
  std::function<std::string(const std::string&)> FirstCatalogLocation;
  /// When a catalog becomes resource locations, for every bundle load path.
  std::function<std::string(const std::string&)> TransformInternalId;
};

struct AssetSystemOptions {
  /// The built-in settings.json; the built-in catalog is found beside it.
  std::filesystem::path SettingsFile;
  /// Empty: "<persistent-data path>/ContentCache".
  std::filesystem::path CacheRoot;
  /// Ed25519 public key (PEM text). When set, every downloaded or cached
  /// catalog must carry a valid signature.
  std::string VerifyKeyPem;
  /// Bundles downloading at once; 0 takes the settings file's value (4).
  int MaxConcurrentDownloads = 0;
  /// Free bytes at a path; unset asks the file system.
  std::function<int64_t(const std::filesystem::path&)> FreeSpace;
  std::string CaFile;
  /// A downloaded catalog longer than this fails the update.
  int64_t MaxCatalogBytes = int64_t{64} << 20;
  std::chrono::milliseconds ConnectTimeout{10000};
  /// A download that moves fewer than LowSpeedLimit bytes a second for
  /// StallTimeout on end fails, and is resumed or retried as any failure.
  std::chrono::seconds StallTimeout{30};
  int64_t LowSpeedLimit = 1024;
  /// Failures are logged (warning level) where they are found.
  bool LogFailures = true;
};

struct SceneInstance {
  engine::Scene Scene;
};

class AssetSystem {
 public:
  explicit AssetSystem(AssetSystemOptions options);
  /// Cancels running downloads; operations still running never complete.
  ~AssetSystem();
  AssetSystem(const AssetSystem&) = delete;
  AssetSystem& operator=(const AssetSystem&) = delete;

  /// The system the host's static facades use; null until one is set.
  static AssetSystem* Current();
  static void SetCurrent(AssetSystem* system);

  ContentAddressHooks& Hooks();

  /// Reads the settings, then the cached catalog (or the built-in one when
  /// there is none or it fails its checks). Succeeds at once once it has.
  AsyncOperationHandle<std::shared_ptr<const ResourceLocator>> InitializeAsync();
  /// Fetches the remote catalog hash (the first catalog location) and
  /// compares it with the catalog in force; the result lists the catalog ids
  /// that differ.
  AsyncOperationHandle<std::vector<std::string>> CheckForCatalogUpdates(bool autoReleaseHandle = true);
  /// Downloads, verifies and stores the listed catalogs (all with updates
  /// when empty) and puts their locators in force.
  AsyncOperationHandle<std::vector<std::shared_ptr<const ResourceLocator>>> UpdateCatalogs(
      std::vector<std::string> catalogs = {}, bool autoReleaseHandle = true);
  std::vector<std::shared_ptr<const ResourceLocator>> ResourceLocators() const;

  /// Bytes of the bundles the keys need that are not in the cache.
  AsyncOperationHandle<int64_t> GetDownloadSizeAsync(std::vector<std::string> keys);
  /// Downloads the bundles the keys need into the cache.
  AsyncOperationHandle<void> DownloadDependenciesAsync(std::vector<std::string> keys,
                                                       MergeMode mode = MergeMode::Union,
                                                       bool autoReleaseHandle = false);

  /// Loads the template at `address` and makes an instance of it under
  /// `parent`. Releasing the handle destroys the instance.
  AsyncOperationHandle<std::shared_ptr<engine::SceneObject>> InstantiateAsync(
      std::string address, engine::Transform* parent = nullptr, bool instantiateInWorldSpace = false,
      bool trackHandle = true);

  /// T: TextAsset, Texture2D, Sprite, Material, AudioClip, Font or Template.
  /// Loads of one address and type share one object while handles hold it.
  template <class T>
  AsyncOperationHandle<std::shared_ptr<T>> LoadAssetAsync(std::string address);

  AsyncOperationHandle<SceneInstance> LoadSceneAsync(std::string address,
                                                     engine::LoadSceneMode mode = engine::LoadSceneMode::Single,
                                                     bool activateOnLoad = true, int priority = 100);

  static void Release(const OperationHandle& handle) { handle.Release(); }

  // --- inspection, for tools and tests -------------------------------------
  const std::filesystem::path& CacheRoot() const;
  std::filesystem::path CachedBundlePath(const BundleLocation& bundle) const;
  /// Distinct loaded assets (by address and type) held by handles now.
  int LoadedAssetCount() const;

 private:
  void StartLoad(std::string address, AssetType type, std::function<void(std::shared_ptr<engine::Object>)> store,
                 std::shared_ptr<detail::Operation> op);
  template <class T>
  static constexpr AssetType TypeOf();

  std::shared_ptr<detail::SystemState> m_state;
};

template <class T>
constexpr AssetType AssetSystem::TypeOf() {
  if constexpr (std::is_same_v<T, engine::TextAsset>) return AssetType::TextAsset;
  else if constexpr (std::is_same_v<T, engine::Texture2D>) return AssetType::Texture2D;
  else if constexpr (std::is_same_v<T, engine::Sprite>) return AssetType::Sprite;
  else if constexpr (std::is_same_v<T, engine::Material>) return AssetType::Material;
  else if constexpr (std::is_same_v<T, engine::AudioClip>) return AssetType::AudioClip;
  else if constexpr (std::is_same_v<T, engine::Font>) return AssetType::Font;
  else if constexpr (std::is_same_v<T, engine::Template>) return AssetType::Template;
  else static_assert(sizeof(T) == 0, "not a loadable asset type");
}

template <class T>
AsyncOperationHandle<std::shared_ptr<T>> AssetSystem::LoadAssetAsync(std::string address) {
  auto op = std::make_shared<detail::TypedOperation<std::shared_ptr<T>>>();
  auto* raw = op.get();
  StartLoad(std::move(address), TypeOf<T>(),
            [raw](std::shared_ptr<engine::Object> asset) { raw->Result = std::static_pointer_cast<T>(asset); },
            op);
  return AsyncOperationHandle<std::shared_ptr<T>>(op);
}

}  // namespace content
