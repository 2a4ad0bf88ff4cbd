/*
 * Finds the first scene's fixed objects by name, keeps them in static fields and creates the
 * helper objects that hang below them. RootTools must be set up first, because the pools and the
 * audio sources are parented to MainScript. The UI part does not use MainScript, but its layers
 * need the canvas rectangle that InitUIRoot stores. After that, UI layers are made on demand, one
 * for an order, and looked up in m_UIOrders.
 */
#include "host/scene_roots.h"

#include "host/app_layers.h"
#include "host/errors.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"

using HotDll::Core::MissingObjectError;

namespace {

// Passes null through, so a child that Find did not return ends in the caller's single null check.
std::shared_ptr<engine::SceneObject> ObjectOf(engine::Transform* transform) {
  return transform ? transform->SharedSceneObject() : nullptr;
}

// Tests with Alive because the static reference can still be set after its object was destroyed.
// The caller's name opens the error text, which shows which step ran too early.
engine::Transform& RequireRoot(const char* user) {
  if (!engine::Alive(RootTools::MainScript))
    throw MissingObjectError(std::string(user) +
                             ": RootTools.MainScript is not set: run RootTools.InitMain first");
  return *RootTools::MainScript->GetTransform();
}

}  // namespace

// ---- RootTools ----------------------------------------------------------------

void RootTools::InitRoot() {
  InitMain();
  UIRoot::InitUIRoot();
  AudioSourRoot::InitAuioSour();
}

void RootTools::InitMain() {
  auto root = engine::SceneObject::Find("MainScript");
  if (!root) throw MissingObjectError("No scene object named MainScript");
  // Stored before the camera check and before CreatePool, which reads it through RequireRoot. A
  // missing camera therefore throws with MainScript already set.
  MainScript = root;
  auto cameraObject = ObjectOf(root->GetTransform()->Find("Main Camera"));
  if (!cameraObject) throw MissingObjectError("Create Main Camera Under MainScript");
  MainCamera = cameraObject->GetComponent<engine::Camera>();
  root->SetPersistent(true);
  CreatePool();
}

void RootTools::CreatePool() {
  engine::Transform& root = RequireRoot("RootTools.CreatePool");
  auto pool = engine::SceneObject::Create();
  auto active = engine::SceneObject::Create();
  auto reset = engine::SceneObject::Create();
  // Passing true keeps the world position: under a root at x = 100 the pool gets local x = -100
  // and stays at world x = 0.
  pool->GetTransform()->SetParent(&root, true);
  active->GetTransform()->SetParent(pool->GetTransform(), true);
  reset->GetTransform()->SetParent(pool->GetTransform(), true);
  // The moves come last because pool is still needed above as the parent of the other two.
  Pool = std::move(pool);
  ActivePool = std::move(active);
  ResetPool = std::move(reset);
}

// ---- UIRoot -------------------------------------------------------------------

void UIRoot::InitUIRoot() {
  auto root = engine::SceneObject::Find("UIRoot");
  if (!root) throw MissingObjectError("Create UIRoot Child{ UI Camera 、 Canvas、 EventSystem }");
  Root = root;
  auto canvasObject = ObjectOf(root->GetTransform()->Find("Canvas"));
  if (!canvasObject) throw MissingObjectError("Create  UI Camera 、 Canvas EventSystem   Under UIRoot");
  UICanvas = canvasObject->GetComponent<engine::Canvas>();
  UICanvasRect = canvasObject->GetComponent<engine::RectTransform>();
  // The UI camera is optional: a UI drawn only by an overlay canvas has none.
  auto cameraObject = ObjectOf(root->GetTransform()->Find("UI Camera"));
  UICamera = cameraObject ? cameraObject->GetComponent<engine::Camera>() : nullptr;
  root->SetPersistent(true);
}

// Counts strictly smaller orders, so an equal one does not shift the result: with 5 and 10 known,
// order 7 gives 1 and order 5 gives 0.
int UIRoot::SelectPos(int order) {
  int smaller = 0;
  for (const auto& [known, layer] : m_UIOrders)
    if (known < order) ++smaller;
  return smaller;
}

void UIRoot::SetParent(engine::RectTransform& element, int order) {
  if (!engine::Alive(UICanvasRect))
    throw MissingObjectError("UIRoot.SetParent: UIRoot.UICanvasRect is not set: run UIRoot.InitUIRoot first");
  auto found = m_UIOrders.find(order);
  // A layer that was destroyed by other code is made anew rather than handed
  // out dead.
  if (found != m_UIOrders.end() && !engine::Alive(found->second)) {
    m_UIOrders.erase(found);
    found = m_UIOrders.end();
  }
  if (found == m_UIOrders.end()) {
    auto layer = engine::SceneObject::Create();
    engine::Transform* t = layer->GetTransform();
    t->SetParent(UICanvasRect.get(), false);
    // Must follow SetParent, since the index is a place among the canvas's children. With layers 5
    // and 10 present, a new layer 7 goes to index 1 and pushes 10 to index 2. The count covers
    // known layers alone, so it relies on no other child standing before them.
    t->SetSiblingIndex(SelectPos(order));
    t->SetLocalScale(engine::Vector3::One);
    t->SetLocalPosition(engine::Vector3::Zero);
    layer->Layer = AppLayers::UI;
    found = m_UIOrders.emplace(order, std::move(layer)).first;
  }
  // The element is reparented first; its size and scale are then overwritten, so whatever scale it
  // had before does not survive.
  element.SetParent(found->second->GetTransform(), true);
  element.SetSizeDelta(UICanvasRect->GetRect().Size());
  element.SetLocalScale(engine::Vector3::One);
}

// ---- AudioSourRoot ------------------------------------------------------------

namespace {

std::shared_ptr<engine::AudioSource> MakeQuietSource(const char* user) {
  // Looked up before anything is created, so a missing root throws without leaving a stray object
  // behind.
  engine::Transform& root = RequireRoot(user);
  auto object = engine::SceneObject::Create();
  auto source = object->AddComponent<engine::AudioSource>();
  object->GetTransform()->SetParent(&root, false);
  source->PlayOnAwake = false;
  source->Loop = false;
  return source;
}

}  // namespace

void AudioSourRoot::InitAuioSour() {
  InitAudioSource();
  InitAudioShot();
}

void AudioSourRoot::InitAudioSource() { AudioSour = MakeQuietSource("AudioSourRoot.InitAudioSource"); }

void AudioSourRoot::InitAudioShot() { AudioShot = MakeQuietSource("AudioSourRoot.InitAudioShot"); }
