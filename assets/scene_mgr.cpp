#include "assets/scene_mgr.h"

#include <stdexcept>

#include "platform/engine/scene_manager.h"

AddressSceneInst::AddressSceneInst(const std::string& address, SceneInitSuccessCb sceneLoadCb)
    : m_SceneInitSuccessCb(std::move(sceneLoadCb)) {
  LoadScene(address);
}

void AddressSceneInst::LoadScene(const std::string& address) {
  content::AssetSystem* system = content::AssetSystem::Current();
  if (system == nullptr) throw std::logic_error("no asset system is set up");
  m_SceneAssetAsyncRequest = system->LoadSceneAsync(address, engine::LoadSceneMode::Single, true, 100);
}

void SceneMgr::LoadSceneAsync(const std::string& sceneName, SceneInitSuccessCb initCb) {
  std::string address = ScenePathHead;
  address.replace(address.find("{0}"), 3, sceneName);
  auto record = std::make_shared<AddressSceneInst>(address, std::move(initCb));
  // The operation keeps the record until it completes: a load replaced by
  // a later one still tells its caller if it finishes.
  record->m_SceneAssetAsyncRequest.Completed(
      [self = record](const content::AsyncOperationHandle<content::SceneInstance>& h) {
        SceneInitSuccessCb callback = std::move(self->m_SceneInitSuccessCb);
        self->m_SceneInitSuccessCb = nullptr;
        if (!callback) return;
        // A failed load has no scene: the empty name tells the caller so.
        callback(h.Status() == content::AsyncOperationStatus::Succeeded ? h.Result().Scene.Name : std::string());
      });
  m_AddressSceneInst = std::move(record);
}

float SceneMgr::GetProgress() {
  return m_AddressSceneInst ? m_AddressSceneInst->m_SceneAssetAsyncRequest.PercentComplete() : 0.0f;
}
