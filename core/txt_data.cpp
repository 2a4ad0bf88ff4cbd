/*
 * Supplies one shared, replaceable loader that fetches a text asset by address and passes it, or
 * null on failure, to a callback.
 */
#include "core/txt_data.h"

#include "platform/content/asset_system.h"

namespace Main::TXTData {

TxtSettings::Loader& TxtSettings::LoadTextAsset() {
  static Loader loader = [](const std::string& address,
                            std::function<void(std::shared_ptr<engine::TextAsset>)> done) {
    content::AssetSystem* system = content::AssetSystem::Current();
    if (!system) {
      // Runs before the loader returns, so callers must allow for a synchronous answer.
      done(nullptr);
      return;
    }
    auto handle = system->LoadAssetAsync<engine::TextAsset>(address);
    handle.Completed([done = std::move(done)](const content::AsyncOperationHandle<std::shared_ptr<engine::TextAsset>>& h) {
      // The table keeps only what it parsed, so the asset goes back at once.
      std::shared_ptr<engine::TextAsset> asset =
          h.Status() == content::AsyncOperationStatus::Succeeded ? h.Result() : nullptr;
      done(asset);
      // Comes last, so the handle is held until the callback has finished.
      h.Release();
    });
  };
  return loader;
}

}  // namespace Main::TXTData
