// Loads assets, template instances and scenes by address from cached
// bundles (fetching a bundle first when it is not cached), and counts the
// loaded assets: loads of one address and type share one object while
// handles hold it, and the last release unloads it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/content/asset_system.h"
#include "platform/content/detail/bundle_cache.h"
#include "platform/content/detail/bundle_fetcher.h"
#include "platform/content/detail/bundle_reader.h"
#include "platform/content/detail/catalog_store.h"

namespace content::detail {

// Shared with the releases of the operations it completes, which may come
// after the system is gone.
class AssetLoader : public std::enable_shared_from_this<AssetLoader> {
 public:
  /// The store, cache and fetcher must outlive every call; `initialized`
  /// says whether a catalog is in force.
  AssetLoader(OperationOrigin origin, const CatalogStore& catalogs, const BundleCache& cache,
              BundleFetcher& fetcher, const bool& initialized);

  /// Completes `op` (made, not begun) with the asset, handed over by `store`.
  void Load(std::string address, AssetType type, std::function<void(std::shared_ptr<engine::Object>)> store,
            std::shared_ptr<Operation> op);
  AsyncOperationHandle<std::shared_ptr<engine::SceneObject>> Instantiate(std::string address,
                                                                         engine::Transform* parent,
                                                                         bool inWorldSpace);
  AsyncOperationHandle<SceneInstance> LoadScene(std::string address, engine::LoadSceneMode mode,
                                                bool activateOnLoad, int priority);

  /// Distinct loaded assets held by handles now.
  int LoadedCount() const { return static_cast<int>(m_loaded.size()); }

 private:
  using Key = std::pair<std::string, AssetType>;
  struct Loaded {
    std::shared_ptr<engine::Object> Asset;
    int Refs = 0;
    std::filesystem::path BundleFile;
  };

  // `dependent`, if any, is the operation whose work starts when this load
  // completes.
  template <class T>
  AsyncOperationHandle<std::shared_ptr<T>> LoadAs(std::string address, AssetType type,
                                                  Operation* dependent = nullptr);
  // Completes a load from the cached bundle, on the main thread.
  void Complete(const Key& key, const std::function<void(std::shared_ptr<engine::Object>)>& store, Operation& op);
  void Unref(const Key& key);

  OperationOrigin m_origin;
  const CatalogStore& m_catalogs;
  const BundleCache& m_cache;
  BundleFetcher& m_fetcher;
  const bool& m_initialized;
  std::map<Key, Loaded> m_loaded;
  BundleReader m_reader;
};

}  // namespace content::detail
