/*
 * Turns a scene file or a JSON text into objects of the current engine and swaps them in. Each
 * load has two halves: ReadFile or ReadText parses into a ReadScene, then Switch builds the
 * objects, destroys the old roots in single mode, wakes the new ones and calls the handlers. The
 * immediate loads parse in the caller and may postpone only the switch; the asynchronous ones do
 * both halves in SceneLoadOperation::Update. The active scene, the counters and the handlers share
 * one state without a lock.
 */
#include "platform/engine/scene_manager.h"

#include <map>

#include "platform/engine/component.h"
#include "platform/engine/detail/hierarchy.h"
#include "platform/engine/detail/json_read.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"

namespace engine {
namespace {

struct SceneState {
  Scene Active;
  int LastHandle = 0;
  int NextHandlerId = 0;
  std::map<int, std::function<void(const Scene&, LoadSceneMode)>> Handlers;
};

SceneState& State() {
  static SceneState state;
  return state;
}

struct ReadScene {
  detail::Hierarchy Content;
  std::string Name;
  std::string Path;
};

ReadScene ReadFile(std::string_view nameOrPath) {
  std::filesystem::path path = SceneManager::ScenePath(nameOrPath);
  ReadScene scene;
  scene.Path = path.generic_string();
  scene.Name = path.stem().string();
  scene.Content = detail::ParseHierarchy(detail::ReadFile(path), scene.Path);
  return scene;
}

ReadScene ReadText(std::string_view jsonText, std::string_view sceneName) {
  ReadScene scene;
  scene.Name = std::string(sceneName);
  scene.Content = detail::ParseHierarchy(jsonText, sceneName);
  return scene;
}

// The new objects are made (inactive, members set) before the old ones go,
// so a scene that fails to build leaves the current one untouched; they
// wake only once the old ones are destroyed.
Scene Switch(const ReadScene& scene, LoadSceneMode mode) {
  Engine& engine = Engine::Require("loading a scene");
  detail::BuildOptions options;
  options.Activate = false;
  std::vector<std::shared_ptr<SceneObject>> roots = detail::Build(scene.Content, options);
  if (mode == LoadSceneMode::Single) {
    for (const auto& old : engine.RootObjects()) {
      if (!Alive(old) || old->IsPersistent()) continue;
      // Build has already put the new roots into the engine, so they turn up in this loop too and
      // must be passed over.
      if (std::find(roots.begin(), roots.end(), old) != roots.end()) continue;
      DestroyImmediate(old);
    }
  }
  detail::Activate(scene.Content, roots);

  auto& state = State();
  // Every successful switch takes a new handle, but only a single-mode load becomes active. A
  // single load followed by an additive one gives handles 1 and 2, and the active scene keeps
  // handle 1.
  Scene loaded{scene.Name, scene.Path, ++state.LastHandle};
  if (mode == LoadSceneMode::Single) state.Active = loaded;
  // Copied: a handler may add or remove handlers.
  auto handlers = state.Handlers;
  // Handlers run in the order of their ids. One that is removed by an earlier handler during this
  // loop still gets this call, because the copy holds it.
  for (auto& [id, handler] : handlers) handler(loaded, mode);
  return loaded;
}

// Outside a frame, a failed build throws to the caller. Inside a frame the switch is queued so
// that objects are not replaced while the frame is using them; the caller has returned by then, so
// a failure is logged instead.
void SwitchNowOrNextFrame(ReadScene scene, LoadSceneMode mode) {
  Engine* engine = Engine::Current();
  if (engine == nullptr || !engine->InFrame()) {
    Switch(scene, mode);
    return;
  }
  MainThread::Post([scene = std::move(scene), mode] {
    try {
      Switch(scene, mode);
    } catch (const std::exception& e) {
      Debug::LogError(std::string("cannot load the scene ") + scene.Name + ": " + e.what());
    }
  });
}

}  // namespace

std::vector<std::shared_ptr<SceneObject>> Scene::GetRootObjects() const {
  std::vector<std::shared_ptr<SceneObject>> roots;
  Engine* engine = Engine::Current();
  // Roots are not recorded per scene: the active scene reports the roots of additive loads as
  // well, and an additive scene's own handle yields an empty list.
  if (engine == nullptr || Handle != State().Active.Handle) return roots;
  for (auto& root : engine->RootObjects())
    if (Alive(root) && !root->IsPersistent()) roots.push_back(root);
  return roots;
}

struct SceneLoadOperation::Job {
  // Exactly one of the two is used.
  std::string Path;
  // Having a value, not its length, selects ReadText, so an empty text is still parsed as a text.
  std::optional<std::string> Text;
  std::string Name;
  LoadSceneMode Mode = LoadSceneMode::Single;
};

SceneLoadOperation::SceneLoadOperation(std::shared_ptr<Job> job) : m_job(std::move(job)) {}
SceneLoadOperation::~SceneLoadOperation() = default;

void SceneLoadOperation::Update() {
  if (!m_job) return;
  if (!AllowSceneActivation) {
    SetProgress(0.9f);
    return;
  }
  // Taking the job out first makes any further Update return at once, so the load runs only once,
  // even if a handler updates this operation again.
  auto job = std::move(m_job);
  try {
    ReadScene scene = job->Text ? ReadText(*job->Text, job->Name) : ReadFile(job->Path);
    m_scene = Switch(scene, job->Mode);
  } catch (const std::exception& e) {
    m_error = e.what();
    Debug::LogError(std::string("cannot load the scene ") + job->Name + ": " + m_error);
  }
  // Reached after a failure too, so that a routine waiting on the operation goes on.
  Complete();
}

Scene SceneManager::GetActiveScene() { return State().Active; }

std::filesystem::path SceneManager::ScenePath(std::string_view nameOrPath) {
  std::string_view extension = ".scene";
  // "cave" becomes scenes/cave.scene under the resource root, while "maps/cave" and "cave.scene"
  // are used as given. The size test makes a bare ".scene" count as a name.
  bool isPath = nameOrPath.find('/') != std::string_view::npos ||
                (nameOrPath.size() > extension.size() && nameOrPath.ends_with(extension));
  if (isPath) return std::filesystem::path(std::string(nameOrPath));
  return Resources::Root() / "scenes" / (std::string(nameOrPath) + std::string(extension));
}

void SceneManager::LoadScene(std::string_view nameOrPath, LoadSceneMode mode) {
  SwitchNowOrNextFrame(ReadFile(nameOrPath), mode);
}

void SceneManager::LoadSceneFromJson(std::string_view jsonText, std::string_view sceneName, LoadSceneMode mode) {
  SwitchNowOrNextFrame(ReadText(jsonText, sceneName), mode);
}

namespace {

std::shared_ptr<SceneLoadOperation> Start(std::shared_ptr<SceneLoadOperation::Job> job) {
  auto op = std::make_shared<SceneLoadOperation>(std::move(job));
  // Without an engine no frame loop would drive the operation, so it is updated once here.
  if (Engine::Current() != nullptr) op->Track();
  else op->Update();
  return op;
}

}  // namespace

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view nameOrPath, LoadSceneMode mode) {
  auto job = std::make_shared<SceneLoadOperation::Job>();
  job->Path = std::string(nameOrPath);
  job->Name = ScenePath(nameOrPath).stem().string();
  job->Mode = mode;
  return Start(std::move(job));
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneFromJsonAsync(std::string jsonText, std::string sceneName,
                                                                         LoadSceneMode mode) {
  auto job = std::make_shared<SceneLoadOperation::Job>();
  job->Text = std::move(jsonText);
  job->Name = std::move(sceneName);
  job->Mode = mode;
  return Start(std::move(job));
}

int SceneManager::AddSceneLoadedHandler(std::function<void(const Scene&, LoadSceneMode)> handler) {
  auto& state = State();
  int id = ++state.NextHandlerId;
  state.Handlers.emplace(id, std::move(handler));
  return id;
}

void SceneManager::RemoveSceneLoadedHandler(int id) { State().Handlers.erase(id); }

// The two counters keep running, so a handler id or scene handle from before the reset cannot
// match a later one.
void SceneManager::ResetForTests() {
  auto& state = State();
  state.Active = Scene{};
  state.Handlers.clear();
}

void DontDestroyOnLoad(Object* object) {
  if (!Alive(object)) return;
  if (auto* sceneObject = dynamic_cast<SceneObject*>(object)) {
    sceneObject->SetPersistent(true);
  } else if (auto* component = dynamic_cast<Component*>(object)) {
    if (SceneObject* owner = component->GetSceneObject()) owner->SetPersistent(true);
  }
}

}  // namespace engine
