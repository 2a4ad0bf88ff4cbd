/*
 * Carries points between the screen, the world and a rectangle's local space by chaining camera
 * projections. Paths into the world end with a camera turning a screen point and a depth into a
 * world point; paths into a rectangle end where a view ray meets its plane. Both cameras are
 * looked up anew on each call, so a changed source takes effect at once. A missing main camera
 * throws wherever it is needed, a missing interface camera only where a point must be projected
 * through it.
 */
#include "geometry/rect_transform_tool.h"

#include <cmath>
#include <stdexcept>

namespace {

std::shared_ptr<engine::Camera> RequireUICamera(const char* operation) {
  auto camera = RectTransformTool::UICamera();
  if (!camera) throw std::logic_error(std::string("RectTransformTool.") + operation + ": there is no UI camera");
  return camera;
}

}  // namespace

std::shared_ptr<engine::Camera> RectTransformTool::MainCamera() {
  // A source that is set replaces the engine's lookup entirely: if it returns null, Camera::Main()
  // is not tried.
  std::shared_ptr<engine::Camera> camera = MainCameraSource ? MainCameraSource() : engine::Camera::Main();
  if (!camera || !engine::Alive(camera)) throw std::logic_error("RectTransformTool: there is no main camera");
  return camera;
}

std::shared_ptr<engine::Camera> RectTransformTool::UICamera() {
  if (!UICameraSource) return nullptr;
  auto camera = UICameraSource();
  return camera && engine::Alive(camera) ? camera : nullptr;
}

engine::Vector3 RectTransformTool::ScreenToWorldPos(engine::Vector2 _screenPos, float _dis) {
  return MainCamera()->ScreenToWorldPoint({_screenPos.x, _screenPos.y, _dis});
}

engine::Vector3 RectTransformTool::UIToWorldPos(const engine::Transform& rect, float _z) {
  // Only x and y of the projection go on; its depth belongs to the interface camera, while _z is
  // measured for the main one.
  const engine::Vector3 screen = RequireUICamera("UIToWorldPos")->WorldToScreenPoint(rect.Position());
  return ScreenToWorldPos({screen.x, screen.y}, _z);
}

engine::Vector3 RectTransformTool::UIToWorldPos(engine::Vector2 rect, float _z) {
  const engine::Vector3 screen = RequireUICamera("UIToWorldPos")->WorldToScreenPoint({rect.x, rect.y, 0.0f});
  return ScreenToWorldPos({screen.x, screen.y}, _z);
}

engine::Vector3 RectTransformTool::WorldPosToUI(engine::Vector3 _worldPos,
                                                const engine::RectTransform& _rectTrans) {
  const engine::Vector3 screen = MainCamera()->WorldToScreenPoint(_worldPos);
  engine::Vector2 local;
  // The temporary shared_ptr from UICamera() lives until the call returns, which keeps the raw
  // pointer valid.
  ScreenPointToLocalPointInRectangle(_rectTrans, {screen.x, screen.y}, UICamera().get(), local);
  return {local.x, local.y, 0.0f};
}

engine::Vector2 RectTransformTool::ScreenPosToUI(const engine::RectTransform& _rectTrans,
                                                 engine::Vector2 _mousePos) {
  engine::Vector2 local;
  ScreenPointToLocalPointInRectangle(_rectTrans, _mousePos, UICamera().get(), local);
  return local;
}

engine::Vector3 RectTransformTool::ScreenToWorldPosUICamera(engine::Vector3 _screenPos) {
  auto camera = RequireUICamera("ScreenToWorldPosUICamera");
  const engine::Vector3 screen = camera->WorldToScreenPoint(_screenPos);
  return camera->ScreenToWorldPoint({screen.x, screen.y, 0.0f});
}

// Solves Dot(normal, origin + direction * t - position) = 0 for t. A negative t is accepted, so a
// plane behind the ray's origin is hit too.
bool RectTransformTool::ScreenPointToLocalPointInRectangle(const engine::RectTransform& rect,
                                                           engine::Vector2 screenPoint,
                                                           const engine::Camera* camera,
                                                           engine::Vector2& localPoint) {
  engine::Vector3 origin, direction;
  if (camera == nullptr) {
    origin = {screenPoint.x, screenPoint.y, 0.0f};
    direction = engine::Vector3::Forward;
  } else {
    // Two points on the view ray; this serves perspective and orthographic
    // cameras alike.
    const float nearZ = camera->NearClipPlane;
    origin = camera->ScreenToWorldPoint({screenPoint.x, screenPoint.y, nearZ});
    direction = (camera->ScreenToWorldPoint({screenPoint.x, screenPoint.y, nearZ + 1.0f}) - origin).Normalized();
  }
  const engine::Vector3 normal = rect.Rotation() * engine::Vector3::Back;
  const float facing = engine::Vector3::Dot(normal, direction);
  // Both vectors have unit length, so this is the cosine of the angle between them; near zero the
  // division below would blow up.
  if (std::fabs(facing) < 1e-6f) return false;
  const float t = engine::Vector3::Dot(normal, rect.Position() - origin) / facing;
  const engine::Vector3 hit = origin + direction * t;
  const engine::Vector3 local = rect.InverseTransformPoint(hit);
  localPoint = {local.x, local.y};
  return true;
}
