/*
 * Makes the effect cameras and effect roots on demand and keeps them in static pointers. Each
 * getter returns its stored object while that is alive and otherwise builds a new one, so the main
 * camera, UI camera and main script must be set up before the getters that need them are called.
 * New cameras take their projection settings from an existing camera and join the main camera's
 * stack.
 */
#include "effects/effect_camera_root.h"

#include "host/app_layers.h"
#include "host/errors.h"
#include "host/scene_roots.h"
#include "platform/engine/transform.h"

namespace {

// Throws instead of returning a dead camera. The reference does not own the camera, so it holds
// only while the caller's pointer does.
engine::Camera& Require(const std::shared_ptr<engine::Camera>& camera, const char* what) {
  if (!engine::Alive(camera)) throw HotDll::Core::MissingObjectError(std::string(what) + " is not set up");
  return *camera;
}

void Settle(engine::Transform& t) {
  t.SetLocalPosition({0, 0, 0});
  t.SetLocalEulerAngles({0, 0, 0});
  t.SetLocalScale({1, 1, 1});
}

// A negative layer gives an empty mask, so the camera draws nothing; layer 8 gives 1 << 8 = 256.
std::shared_ptr<engine::Camera> Overlay(const char* name, engine::Transform* parent, bool worldSpace, int layer) {
  auto object = engine::SceneObject::Create(name);
  object->GetTransform()->SetParent(parent, worldSpace);
  // Comes after SetParent, so it overwrites the local placement that re-parenting left, whichever
  // worldSpace was passed.
  Settle(*object->GetTransform());
  auto camera = object->AddComponent<engine::Camera>();
  camera->ClearFlags = engine::CameraClearFlags::Depth;
  camera->CullingMask = layer >= 0 ? (1 << layer) : 0;
  camera->RenderType = engine::CameraRenderType::Overlay;
  return camera;
}

}  // namespace

void EffectCameraRoot::Make3DCamera() {
  engine::Camera& main = Require(RootTools::MainCamera, "RootTools.MainCamera");
  effect3DCamera = Overlay("Effect3DCamera", main.GetTransform(), false, AppLayers::Effect3D);
  effect3DCamera->Orthographic = main.Orthographic;
  effect3DCamera->FieldOfView = main.FieldOfView;
  main.AddToStack(effect3DCamera);
}

void EffectCameraRoot::Make2DCamera() {
  engine::Camera& main = Require(RootTools::MainCamera, "RootTools.MainCamera");
  // Both cameras are checked before anything is created, so a missing one leaves no half-made
  // overlay behind.
  engine::Camera& ui = Require(UIRoot::UICamera, "UIRoot.UICamera");
  effect2DCamera = Overlay("Effect2DCamera", ui.GetTransform(), true, AppLayers::Effect2D);
  effect2DCamera->Orthographic = ui.Orthographic;
  effect2DCamera->FieldOfView = ui.FieldOfView;
  effect2DCamera->FarClipPlane = ui.FarClipPlane;
  effect2DCamera->NearClipPlane = ui.NearClipPlane;
  effect2DCamera->OrthographicSize = ui.OrthographicSize;
  main.AddToStack(effect2DCamera);
}

std::shared_ptr<engine::Camera> EffectCameraRoot::Effec3DCamera() {
  if (!engine::Alive(effect3DCamera)) Make3DCamera();
  return effect3DCamera;
}

std::shared_ptr<engine::Camera> EffectCameraRoot::Effec2DCamera() {
  if (!engine::Alive(effect2DCamera)) Make2DCamera();
  return effect2DCamera;
}

// The root is stored before its camera is made, and making it replaces effect3DCamera even if that
// one is alive.
std::shared_ptr<engine::SceneObject> EffectCameraRoot::Effect3DRoot() {
  if (!engine::Alive(effect3DRoot)) {
    if (!engine::Alive(RootTools::MainScript)) throw HotDll::Core::MissingObjectError("RootTools.MainScript is not set up");
    effect3DRoot = engine::SceneObject::Create("Effect3DRoot");
    effect3DRoot->GetTransform()->SetParent(RootTools::MainScript->GetTransform(), true);
    Make3DCamera();
  }
  return effect3DRoot;
}

std::shared_ptr<engine::SceneObject> EffectCameraRoot::Effect2DRoot() {
  if (!engine::Alive(effect2DRoot)) {
    if (!engine::Alive(RootTools::MainScript)) throw HotDll::Core::MissingObjectError("RootTools.MainScript is not set up");
    // Made before the root is stored: if a source camera is missing, the throw leaves effect2DRoot
    // unset and the next call tries again.
    Make2DCamera();
    effect2DRoot = engine::SceneObject::Create("Effect2DRoot");
    effect2DRoot->GetTransform()->SetParent(RootTools::MainScript->GetTransform(), true);
  }
  return effect2DRoot;
}
