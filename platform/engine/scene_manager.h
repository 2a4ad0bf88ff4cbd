// Scenes: loading scene files into the current engine. A single-mode load
// replaces every object that is not persistent; an additive load adds to
// them. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/async_operation.h"

namespace engine {

class Object;
class SceneObject;

enum class LoadSceneMode { Single = 0, Additive = 1 };

struct Scene {
  std::string Name;
  /// The file it was read from; empty for a scene loaded from a text.
  std::string Path;
  /// Counts loads from 1; 0 is the scene that exists before any load.
  int Handle = 0;

  bool IsLoaded() const { return Handle != 0; }
  /// The objects of the active scene without a parent, in order: every root
  /// that is not persistent. Empty for any other scene.
  std::vector<std::shared_ptr<SceneObject>> GetRootObjects() const;
  bool operator==(const Scene& other) const { return Handle == other.Handle; }
};

/// A scene load that finishes in the frame loop. A file that cannot be
/// read ends the operation with Error() set (and logged); the scene then
/// stays as it was.
class SceneLoadOperation final : public AsyncOperation {
 public:
  const std::string& Error() const { return m_error; }
  bool Failed() const { return !m_error.empty(); }
  /// The loaded scene once done.
  const Scene& GetScene() const { return m_scene; }

  // Internal: made by SceneManager.
  struct Job;
  explicit SceneLoadOperation(std::shared_ptr<Job> job);
  ~SceneLoadOperation() override;
  void Update() override;

 private:
  std::shared_ptr<Job> m_job;
  std::string m_error;
  Scene m_scene;
};

struct SceneManager {
  static Scene GetActiveScene();

  /// A scene by name is the built-in resource "scenes/<name>.scene"; a name
  /// with a '/' or ending in ".scene" is a path of its own.
  static std::filesystem::path ScenePath(std::string_view nameOrPath);

  /// Reads the scene now and throws SerializationError (naming the file
  /// and the place) for a bad one, before anything changes. The switch
  /// happens at once outside a frame; inside a frame it happens at the start
  /// of the next one, as the loop runs its main-thread queue.
  static void LoadScene(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
  /// The same from a scene text (the content system hands scenes over
  /// this way); `sceneName` names the scene and appears in messages.
  static void LoadSceneFromJson(std::string_view jsonText, std::string_view sceneName,
                                LoadSceneMode mode = LoadSceneMode::Single);

  /// Reads and switches in the frame loop's completion step, once
  /// AllowSceneActivation is true (progress waits at 0.9 until then).
  static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view nameOrPath,
                                                            LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<SceneLoadOperation> LoadSceneFromJsonAsync(std::string jsonText, std::string sceneName,
                                                                    LoadSceneMode mode = LoadSceneMode::Single);

  /// Called after each load, once the new objects are awake.
  static int AddSceneLoadedHandler(std::function<void(const Scene&, LoadSceneMode)> handler);
  static void RemoveSceneLoadedHandler(int id);

  /// Forgets the active scene and the handlers. For tests.
  static void ResetForTests();
};

/// Keeps the object's hierarchy (a component: its object's) through
/// single-mode scene loads. The mark belongs to the root of the hierarchy.
void DontDestroyOnLoad(Object* object);
inline void DontDestroyOnLoad(const std::shared_ptr<Object>& object) { DontDestroyOnLoad(object.get()); }

}  // namespace engine
