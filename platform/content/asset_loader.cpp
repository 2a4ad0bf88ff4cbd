/*
 * Turns content addresses into loaded assets, template instances and scenes, and reports each
 * result through an operation handle. Load looks the address up in the catalogs, then goes
 * straight to Complete or has the bundle fetched first. Complete finds or creates the shared entry
 * in m_loaded and counts one reference on it, which Unref gives back when the operation is
 * released. Instantiate and LoadScene work in two stages: an inner load made by LoadAs, then a
 * completion callback that finishes the outer operation.
 */
#include "platform/content/detail/asset_loader.h"

#include "platform/engine/instantiate.h"
#include "platform/engine/transform.h"

namespace content::detail {

namespace fs = std::filesystem;

// The initialized flag comes in by reference because the loader is built before initialization
// runs. A copy taken here would never see the change, and Load would go on refusing every address.
AssetLoader::AssetLoader(OperationOrigin origin, const CatalogStore& catalogs, const BundleCache& cache,
                         BundleFetcher& fetcher, const bool& initialized)
    : m_origin(std::move(origin)), m_catalogs(catalogs), m_cache(cache), m_fetcher(fetcher),
      m_initialized(initialized) {}

template <class T>
AsyncOperationHandle<std::shared_ptr<T>> AssetLoader::LoadAs(std::string address, AssetType type,
                                                              Operation* dependent) {
  auto op = m_origin.Make<std::shared_ptr<T>>();
  // Linked before Load is called, because Load can complete or fail the operation before it
  // returns.
  if (dependent) dependent->Prerequisite = op;
  auto* raw = op.get();
  Load(std::move(address), type,
       [raw](std::shared_ptr<engine::Object> asset) { raw->Result = std::static_pointer_cast<T>(asset); }, op);
  return AsyncOperationHandle<std::shared_ptr<T>>(op);
}

void AssetLoader::Complete(const Key& key, const std::function<void(std::shared_ptr<engine::Object>)>& store,
                           Operation& op) {
  try {
    // The key pairs address and requested type, so one image loaded as a texture and as a sprite
    // makes two entries.
    auto it = m_loaded.find(key);
    if (it == m_loaded.end()) {
      // A catalog update while the bundle downloaded may have dropped the
      // address, or moved it to another bundle.
      const ResourceLocator* owner = nullptr;
      const AssetLocation* loc = m_catalogs.FindAsset(key.first, &owner);
      const BundleLocation* bundle = loc ? owner->Bundle(loc->Bundle) : nullptr;
      if (!bundle) throw std::runtime_error("no content location for this address any more");
      fs::path file = m_cache.BundlePath(*bundle);
      // A successful read leaves a reader reference on the bundle file. The new entry takes it
      // over, one per entry however many handles share it, and Unref returns it. If MakeAsset
      // throws there is no entry to do so, hence the Unref in the inner catch.
      auto bytes = m_reader.Read(file, loc->Entry);
      std::shared_ptr<engine::Object> asset;
      try {
        asset = MakeAsset(loc->Type, key.second, key.first, std::move(bytes));
      } catch (...) {
        m_reader.Unref(file);
        throw;
      }
      it = m_loaded.emplace(key, Loaded{asset, 0, file}).first;
    }
    // An entry starts at 0 and gains one per completed load. Two loads of one key give 2; the
    // first release leaves 1, the second reaches 0 and drops the entry.
    ++it->second.Refs;
    store(it->second.Asset);
    op.OnRelease = [self = shared_from_this(), key] { self->Unref(key); };
    op.Succeed();
  } catch (const std::exception& e) {
    op.Fail("loading \"" + key.first + "\" failed: " + e.what());
  }
}

void AssetLoader::Load(std::string address, AssetType type,
                       std::function<void(std::shared_ptr<engine::Object>)> store, std::shared_ptr<Operation> op) {
  op->Begin(false);
  Key key(address, type);
  const ResourceLocator* owner = nullptr;
  const AssetLocation* loc = m_initialized ? m_catalogs.FindAsset(address, &owner) : nullptr;
  if (!loc) {
    op->Fail("loading \"" + address + "\" failed: " +
             (m_initialized ? "no content location for this address" : "the asset system is not initialized"));
    return;
  }
  // Refuses a request for the Scene type, and a scene asset requested as anything but text. The
  // text exception is what lets LoadScene through, since it fetches scene bytes as a TextAsset.
  if (type == AssetType::Scene || (loc->Type == AssetType::Scene && type != AssetType::TextAsset)) {
    op->Fail("loading \"" + address + "\" failed: scenes load through LoadSceneAsync");
    return;
  }
  const BundleLocation* bundle = owner->Bundle(loc->Bundle);
  // An entry already loaded is enough by itself, even if its bundle has left the cache. On this
  // path the operation finishes before Load returns.
  if (m_loaded.contains(key) || m_cache.IsCached(*bundle)) {
    Complete(key, store, *op);
    return;
  }
  // A bundle that is not cached yet is downloaded first.
  auto received = m_fetcher.Fetch(*bundle, [self = shared_from_this(), key, store,
                                            weak = std::weak_ptr<Operation>(op)](const std::string& error) {
    // The callback holds the operation weakly, so a download does not keep an abandoned load
    // alive. If the operation is gone, Complete is not called and no reference is counted that
    // nobody could release.
    auto op = weak.lock();
    if (!op) return;
    if (!error.empty()) return op->Fail("loading \"" + key.first + "\" failed: " + error);
    self->Complete(key, store, *op);
  });
  // Copied out because the catalog entry behind the bundle pointer may be replaced while the
  // download runs.
  int64_t size = bundle->Size;
  op->Percent = [received, size] {
    // Stops at 0.99 because reading the asset still follows the download. With 50 of 200 bytes
    // received it gives 0.2475; a size of 0 gives 0 instead of a division by zero.
    return size > 0 ? static_cast<float>(received->load()) / static_cast<float>(size) * 0.99f : 0.0f;
  };
}

void AssetLoader::Unref(const Key& key) {
  auto it = m_loaded.find(key);
  if (it == m_loaded.end()) return;
  if (--it->second.Refs > 0) return;
  m_reader.Unref(it->second.BundleFile);
  m_loaded.erase(it);
}

AsyncOperationHandle<std::shared_ptr<engine::SceneObject>> AssetLoader::Instantiate(std::string address,
                                                                                    engine::Transform* parent,
                                                                                    bool inWorldSpace) {
  using Result = std::shared_ptr<engine::SceneObject>;
  auto op = m_origin.Start<Result>();
  AsyncOperationHandle<Result> handle(op);
  // The parent may be destroyed before the template arrives: only a weak
  // reference is kept across the wait, and it is checked when the template
  // is there. A parent no shared pointer owns could not be checked.
  std::weak_ptr<engine::Object> parentRef;
  if (parent) {
    // For an object that no shared pointer owns, weak_from_this gives an empty pointer, which
    // already counts as expired.
    parentRef = parent->weak_from_this();
    if (parentRef.expired()) {
      op->Fail("instantiating \"" + address + "\" failed: the parent is not owned by a scene object");
      return handle;
    }
  }
  // The template load is an operation of its own; the instance holds it.
  auto templ = LoadAs<engine::Template>(address, AssetType::Template, op.get());
  op->Percent = [templ] { return templ.PercentComplete(); };
  templ.Completed([weak = std::weak_ptr<TypedOperation<Result>>(op), parentRef, hadParent = parent != nullptr,
                   inWorldSpace](const AsyncOperationHandle<std::shared_ptr<engine::Template>>& t) {
    auto op = weak.lock();
    // An instantiation dropped or released during the wait makes no instance, but the template
    // handle must still be released or its entry would stay in m_loaded.
    if (!op || op->Released) {
      t.Release();
      if (op) op->FailQuietly("instantiation was released before it finished");
      return;
    }
    if (t.Status() != AsyncOperationStatus::Succeeded) {
      // The text is copied before the release and passed on unchanged, so the caller sees the
      // load's own message without a second prefix.
      std::string text = t.OperationException();
      t.Release();
      op->FailQuietly(text);
      return;
    }
    try {
      engine::Transform* parentTransform = nullptr;
      auto parentObj = parentRef.lock();
      // hadParent separates "no parent was given" from "the parent has gone", since the weak
      // pointer locks to null in both cases.
      if (hadParent) {
        if (!engine::Alive(parentObj)) throw std::runtime_error("the parent was destroyed");
        parentTransform = dynamic_cast<engine::Transform*>(parentObj.get());
      }
      auto instance = engine::Instantiate(*t.Result(), parentTransform, inWorldSpace);
      op->Result = instance;
      // Capturing t keeps the template loaded as long as the instance is held. The Alive check
      // covers an instance that was already destroyed by other means.
      op->OnRelease = [t, instance] {
        if (engine::Alive(instance)) engine::Destroy(instance);
        t.Release();
      };
      op->Succeed();
    } catch (const std::exception& e) {
      t.Release();
      op->Fail("instantiating \"" + t.Result()->Source() + "\" failed: " + e.what());
    }
  });
  return handle;
}

AsyncOperationHandle<SceneInstance> AssetLoader::LoadScene(std::string address, engine::LoadSceneMode mode,
                                                           bool activateOnLoad, int priority) {
  auto op = m_origin.Start<SceneInstance>();
  op->Priority = priority;
  AsyncOperationHandle<SceneInstance> handle(op);
  // The scene's bytes load like a text asset; the engine then reads and
  // switches the scene in its own completion step.
  auto bytes = LoadAs<engine::TextAsset>(address, AssetType::TextAsset, op.get());
  // Loading the bytes fills the first half of the progress. This is set before the callback is
  // registered because the callback replaces it with the second half.
  op->Percent = [bytes] { return bytes.PercentComplete() * 0.5f; };
  // The scene is named after the file without folder or extension: "Levels/Demo.json" gives
  // "Demo".
  std::string name = fs::path(address).stem().string();
  bytes.Completed([weak = std::weak_ptr<TypedOperation<SceneInstance>>(op), mode, activateOnLoad, priority,
                   name](const AsyncOperationHandle<std::shared_ptr<engine::TextAsset>>& t) {
    auto op = weak.lock();
    std::string text = t.Status() == AsyncOperationStatus::Succeeded ? t.Result()->Text() : std::string();
    std::string error = t.OperationException();
    // Text and error are copied out above, so the text asset can go now. Releasing before the
    // check on op returns the reference even when the scene operation no longer exists.
    t.Release();
    if (!op) return;
    if (!error.empty()) return op->FailQuietly(error);
    // The engine needs a frame to activate the scene, so a blocking wait cannot finish this
    // operation.
    op->NeedsFrame = true;
    auto load = engine::SceneManager::LoadSceneFromJsonAsync(std::move(text), name, mode);
    load->Priority = priority;
    load->AllowSceneActivation = activateOnLoad;
    // Engine progress of 0.4 shows as 0.7 here.
    op->Percent = [load] { return 0.5f + load->Progress() * 0.5f; };
    load->OnCompleted([weak = std::weak_ptr<TypedOperation<SceneInstance>>(op), name](engine::AsyncOperation& a) {
      auto op = weak.lock();
      if (!op) return;
      auto& scene = static_cast<engine::SceneLoadOperation&>(a);
      if (scene.Failed()) return op->Fail("loading scene \"" + name + "\" failed: " + scene.Error());
      op->Result.Scene = scene.GetScene();
      op->Succeed();
    });
  });
  return handle;
}

}  // namespace content::detail
