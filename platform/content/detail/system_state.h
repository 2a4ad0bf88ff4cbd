// What one asset system is made of: its options and the rooms that do the
// work, shared by the facade (asset_system.cpp) and the catalog and download
// flows. Main thread only; the rooms hand background work their own
// pieces, never this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/content/asset_system.h"
#include "platform/content/detail/asset_loader.h"
#include "platform/content/detail/bundle_cache.h"
#include "platform/content/detail/bundle_fetcher.h"
#include "platform/content/detail/catalog_store.h"
#include "platform/content/detail/remote.h"

namespace content::detail {

// A catalog hash or signature is a line of hex; anything longer is not one.
constexpr int64_t kMaxHashFileBytes = 4096;

struct SystemState : std::enable_shared_from_this<SystemState> {
  explicit SystemState(AssetSystemOptions options);
  ~SystemState();

  AssetSystemOptions Options;
  ContentAddressHooks Hooks;
  BundleCache Cache;
  CatalogStore Catalogs;
  Remote Net;
  BundleFetcher Fetcher;
  OperationOrigin Origin;
  bool Initialized = false;
  RuntimeSettings Settings;
  std::string RemoteHash;  // seen by the last check, when it differed
  std::shared_ptr<AssetLoader> Loader;

  /// Removes the cached bundles no catalog in force names (and no fetch
  /// is writing).
  void RemoveStaleBundles();
  /// Cancels the downloads; operations still running never complete.
  void Shutdown();
};

// The flows, one room each: catalog_updates.cpp and downloads.cpp.
void CheckForCatalogUpdates(SystemState& state, const std::shared_ptr<TypedOperation<std::vector<std::string>>>& op);
void UpdateCatalogs(SystemState& state, std::vector<std::string> catalogs,
                    const std::shared_ptr<TypedOperation<std::vector<std::shared_ptr<const ResourceLocator>>>>& op);
void GetDownloadSize(SystemState& state, const std::vector<std::string>& keys, TypedOperation<int64_t>& op);
void DownloadDependencies(SystemState& state, const std::vector<std::string>& keys, MergeMode mode,
                          const std::shared_ptr<TypedOperation<void>>& op);

}  // namespace content::detail
