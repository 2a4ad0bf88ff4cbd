/*
 * Looks up layer numbers and masks by name and applies changes to the two cameras held in UIRoot
 * and RootTools. Each camera setter fetches its camera anew through a Require function, so a
 * missing or destroyed one raises an error instead of being used.
 */
#include "host/app_layers.h"

#include <cstdint>

#include "host/errors.h"
#include "host/scene_roots.h"
#include "platform/engine/camera.h"
#include "platform/engine/project_settings.h"
#include "platform/engine/transform.h"

void AppLayers::InitLayers() {
  using engine::LayerMask;
  Default = LayerMask::NameToLayer("Default");
  UI = LayerMask::NameToLayer("UI");
  HideUI = LayerMask::NameToLayer("HideUI");
  Effect3D = LayerMask::NameToLayer("Effect3D");
  Effect2D = LayerMask::NameToLayer("Effect2D");
  Entity = LayerMask::NameToLayer("Entity");
  // GetMask gives a bit where NameToLayer gives an index: layer 11 has the mask 1 << 11, or 2048.
  RayEntity = LayerMask::GetMask("Entity");
  Role = LayerMask::GetMask("Role");
  NameRole = LayerMask::NameToLayer("Role");
}

namespace {

engine::Camera& RequireUICamera() {
  if (!engine::Alive(UIRoot::UICamera))
    throw HotDll::Core::MissingObjectError("UIRoot.UICamera is not set: run UIRoot.InitUIRoot first");
  return *UIRoot::UICamera;
}

engine::Transform& RequireMainCameraTransform() {
  if (!engine::Alive(RootTools::MainCamera))
    throw HotDll::Core::MissingObjectError("RootTools.MainCamera is not set: run RootTools.InitMain first");
  return *RootTools::MainCamera->GetTransform();
}

// Masks add and subtract with two's-complement wrap-around, as 32-bit
// integer arithmetic does on the script side, never with overflow.
int WrapAdd(int a, int b) {
  // Unsigned sums wrap by definition, while signed overflow is undefined: 2147483647 + 1 becomes
  // -2147483648.
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
int WrapSub(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

void LayerUtil::UICameraAddLayer(int mask) {
  engine::Camera& camera = RequireUICamera();
  camera.CullingMask = WrapAdd(camera.CullingMask, mask);
}

void LayerUtil::UICameraRemoveLayer(int mask) {
  engine::Camera& camera = RequireUICamera();
  // Meant to pair with an earlier add. Taking bit 5 (32) from a mask holding only bit 6 (64)
  // borrows and leaves 32, so layer 5 replaces layer 6.
  camera.CullingMask = WrapSub(camera.CullingMask, mask);
}

void CameraMgr::SetPosition(float x, float y, float z) {
  RequireMainCameraTransform().SetPosition({x, y, z});
}

void CameraMgr::SetlocalPosition(float x, float y, float z) {
  RequireMainCameraTransform().SetLocalPosition({x, y, z});
}

void CameraMgr::SetRotation(float x, float y, float z) {
  RequireMainCameraTransform().SetEulerAngles({x, y, z});
}

void CameraMgr::SetLocalRotation(float x, float y, float z) {
  RequireMainCameraTransform().SetLocalEulerAngles({x, y, z});
}
