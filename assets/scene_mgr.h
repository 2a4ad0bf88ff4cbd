// Scene loading by name: a scene of the content tree replaces every loaded
// scene. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/content/asset_system.h"

using SceneInitSuccessCb = std::function<void(std::string)>;

/// One scene load.
class AddressSceneInst {
 public:
  /// Stores the callback and starts the load at once.
  AddressSceneInst(const std::string& address, SceneInitSuccessCb sceneLoadCb);

  /// Told the loaded scene's name once, then cleared.
  SceneInitSuccessCb m_SceneInitSuccessCb;
  content::AsyncOperationHandle<content::SceneInstance> m_SceneAssetAsyncRequest;

 private:
  void LoadScene(const std::string& address);
};

class SceneMgr {
 public:
  /// {0} is the scene name.
  static inline const std::string ScenePathHead = "Assets/HotUpdateResources/Scene/{0}.scene";
  /// The most recent load; null before the first.
  static inline std::shared_ptr<AddressSceneInst> m_AddressSceneInst;

  /// Starts loading the scene in place of every loaded one and returns at
  /// once; `initCb` gets the scene's name when it is loaded, or an empty
  /// name when the load failed. A load replaced by a later one still calls
  /// back if it finishes.
  static void LoadSceneAsync(const std::string& sceneName, SceneInitSuccessCb initCb);
  /// The most recent load's percent complete, 0 to 1; 0 before the first.
  static float GetProgress();
};
