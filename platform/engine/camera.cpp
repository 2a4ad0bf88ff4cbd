/*
 * Works out where a camera looks and how points map between world, viewport and screen. The
 * conversions share one chain: PixelRect gives the aspect, the aspect shapes the projection
 * matrix, and the transform gives the view matrix. Nothing is cached, so each call reflects the
 * current fields, transform and screen size. The overlay stack holds weak references that are
 * filtered when read, and the camera searches walk the current engine's objects. The registrations
 * at the end expose the same members by name.
 */
#include "platform/engine/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/component_factory.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/reflect/builder.h"

namespace engine {

Camera::Camera() = default;
Camera::~Camera() = default;

// Skipped entries stay in m_stack, so a camera that turns into an overlay later shows up here
// without being added again. The Alive test is needed besides lock, because a destroyed camera can
// still be held by someone's shared pointer.
std::vector<std::shared_ptr<Camera>> Camera::Stack() const {
  std::vector<std::shared_ptr<Camera>> out;
  for (const auto& weak : m_stack)
    if (auto c = weak.lock(); Alive(c) && c->RenderType == CameraRenderType::Overlay) {
      out.push_back(std::move(c));
    }
  return out;
}

bool Camera::AddToStack(const std::shared_ptr<Camera>& overlay) {
  return InsertIntoStack(static_cast<int>(m_stack.size()), overlay);
}

bool Camera::InsertIntoStack(int index, const std::shared_ptr<Camera>& overlay) {
  if (!Alive(overlay) || overlay.get() == this || StackContains(overlay.get())) return false;
  // The index counts stored entries, including those that Stack leaves out. An index of -3 inserts
  // at the front and one past the end appends.
  index = std::clamp(index, 0, static_cast<int>(m_stack.size()));
  m_stack.insert(m_stack.begin() + index, overlay);
  return true;
}

// Compares addresses only and does not ask whether the camera is alive, so a destroyed camera that
// is still held somewhere can be taken out too.
bool Camera::RemoveFromStack(const Camera* overlay) {
  auto it = std::find_if(m_stack.begin(), m_stack.end(),
                         [&](const std::weak_ptr<Camera>& w) { return w.lock().get() == overlay; });
  if (it == m_stack.end()) return false;
  m_stack.erase(it);
  return true;
}

// Unlike Stack, this also counts stacked cameras that are not overlays at the moment;
// InsertIntoStack relies on that to keep duplicates out.
bool Camera::StackContains(const Camera* overlay) const {
  return std::any_of(m_stack.begin(), m_stack.end(), [&](const std::weak_ptr<Camera>& w) {
    auto c = w.lock();
    return c.get() == overlay && Alive(c);
  });
}

// Clamps the edges, not the width, so the part outside the screen is cut off. On an 800 by 600
// screen, a viewport from x = 0.5 to 1.5 covers pixels 400 to 800. A viewport wholly outside
// collapses to an empty rect, which Aspect and ScreenToViewportPoint check for.
Rect Camera::PixelRect() const {
  // The viewport is clipped to the screen, as a renderer would.
  float x0 = Mathf::Clamp01(ViewportRect.XMin()), y0 = Mathf::Clamp01(ViewportRect.YMin());
  float x1 = Mathf::Clamp01(ViewportRect.XMax()), y1 = Mathf::Clamp01(ViewportRect.YMax());
  float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
  return Rect::MinMaxRect(x0 * w, y0 * h, x1 * w, y1 * h);
}

int Camera::PixelWidth() const { return static_cast<int>(std::lround(PixelRect().width)); }
int Camera::PixelHeight() const { return static_cast<int>(std::lround(PixelRect().height)); }

float Camera::Aspect() const {
  Rect r = PixelRect();
  // The fallback of 1 keeps a zero or a division by zero out of the projection matrix.
  return r.height > 0.0f && r.width > 0.0f ? r.width / r.height : 1.0f;
}

// The placement uses a scale of one, so a scaled object does not distort distances seen by its
// camera. The flip is the right-hand factor and so acts on the point first: (0, 0, -5) in view
// space becomes 5 units ahead of the camera before it is turned and moved. Without a transform the
// camera sits at the world origin.
Matrix4x4 Camera::CameraToWorldMatrix() const {
  Transform* t = GetTransform();
  Matrix4x4 placement = t != nullptr ? Matrix4x4::TRS(t->Position(), t->Rotation(), Vector3::One)
                                     : Matrix4x4::Identity;
  // View space looks down -Z while the world's forward is +Z: flip Z.
  return placement * Matrix4x4::Scale({1.0f, 1.0f, -1.0f});
}

Matrix4x4 Camera::WorldToCameraMatrix() const { return CameraToWorldMatrix().Inverse(); }

Matrix4x4 Camera::ProjectionMatrix() const {
  float aspect = Aspect();
  if (Orthographic) {
    // OrthographicSize is half the height, so size 5 at aspect 2 shows a view 20 units wide and 10
    // high.
    float h = OrthographicSize, w = OrthographicSize * aspect;
    return Matrix4x4::Ortho(-w, w, -h, h, NearClipPlane, FarClipPlane);
  }
  return Matrix4x4::Perspective(FieldOfView, aspect, NearClipPlane, FarClipPlane);
}

// Goes through view space and clip space, divides by w, and moves the result from -1..1 to 0..1.
// Depth is taken from view space, not from the projection, so it stays in world units. For an
// unrotated camera at the origin, the point (0, 0, 5) has view z -5 and gives (0.5, 0.5, 5).
Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 view = WorldToCameraMatrix().MultiplyPoint3x4(world);
  Vector4 clip = ProjectionMatrix() * Vector4(view.x, view.y, view.z, 1.0f);
  // A point in the camera plane of a perspective camera has no projection;
  // it maps to the viewport's centre rather than to infinities.
  float inv = clip.w != 0.0f ? 1.0f / clip.w : 0.0f;
  return {(clip.x * inv + 1.0f) * 0.5f, (clip.y * inv + 1.0f) * 0.5f, -view.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  // Unproject the near and far points under this viewport point and walk
  // the line between them to the asked depth; this covers perspective and
  // orthographic projections alike.
  Matrix4x4 inverse = ProjectionMatrix().Inverse();
  // Undoes the 0..1 mapping of WorldToViewportPoint; the z values -1 and 1 below stand for the
  // near and far planes.
  float nx = viewport.x * 2.0f - 1.0f, ny = viewport.y * 2.0f - 1.0f;
  Vector3 nearPoint = inverse.MultiplyPoint({nx, ny, -1.0f});
  Vector3 farPoint = inverse.MultiplyPoint({nx, ny, 1.0f});
  // View space looks down -Z, so the sign is turned to get distances in front of the camera.
  float nearDepth = -nearPoint.z, farDepth = -farPoint.z;
  // With planes at 1 and 101, a depth of 51 gives t = 0.5. Depths outside the planes give t below
  // 0 or above 1, which is why the interpolation must not clamp. Equal depths would divide by
  // zero, so the near point is used then.
  float t = farDepth != nearDepth ? (viewport.z - nearDepth) / (farDepth - nearDepth) : 0.0f;
  Vector3 view = Vector3::LerpUnclamped(nearPoint, farPoint, t);
  return CameraToWorldMatrix().MultiplyPoint3x4(view);
}

// Measured from the camera's own pixel rect, not from the screen: with a rect from 400 to 800,
// screen x 600 is viewport x 0.5. An empty rect gives 0 on that axis, and the depth passes through
// unchanged.
Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  Rect r = PixelRect();
  return {r.width != 0.0f ? (screen.x - r.x) / r.width : 0.0f,
          r.height != 0.0f ? (screen.y - r.y) / r.height : 0.0f, screen.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
  Rect r = PixelRect();
  return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

// The z of the screen point has to hold the wanted distance from the camera; with z = 0 the result
// lies in the camera's own plane, whatever the pixel.
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

namespace {

// Collects enabled cameras on active objects in the engine's object order, and nothing when there
// is no current engine. With mainOnly set it stops at the first match, so the result holds at most
// one camera. Render type is not looked at, so overlay cameras are included.
std::vector<std::shared_ptr<Camera>> LiveCameras(bool mainOnly) {
  std::vector<std::shared_ptr<Camera>> out;
  Engine* engine = Engine::Current();
  if (engine == nullptr) return out;
  for (const auto& object : engine->Objects()) {
    if (!Alive(object) || !object->ActiveInHierarchy()) continue;
    if (mainOnly && !object->CompareTag("MainCamera")) continue;
    for (auto& camera : object->GetComponents<Camera>()) {
      if (!camera->Enabled()) continue;
      out.push_back(std::move(camera));
      if (mainOnly) return out;
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<Camera> Camera::Main() {
  auto found = LiveCameras(true);
  return found.empty() ? nullptr : found.front();
}

std::vector<std::shared_ptr<Camera>> Camera::AllCameras() {
  auto cameras = LiveCameras(false);
  // The sort has to be stable: cameras of equal Depth keep the order in which LiveCameras found
  // them.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const auto& a, const auto& b) { return a->Depth < b->Depth; });
  return cameras;
}

}  // namespace engine

QUILL_ENGINE_COMPONENT(engine::Camera, "Engine.Camera");

QUILL_REFLECT(engine::CameraClearFlags, "Engine.CameraClearFlags") {
  using engine::CameraClearFlags;
  t.Value("Skybox", CameraClearFlags::Skybox);
  t.Value("SolidColor", CameraClearFlags::SolidColor);
  t.Value("Depth", CameraClearFlags::Depth);
  t.Value("Nothing", CameraClearFlags::Nothing);
}

QUILL_REFLECT(engine::CameraRenderType, "Engine.CameraRenderType") {
  t.Value("Base", engine::CameraRenderType::Base);
  t.Value("Overlay", engine::CameraRenderType::Overlay);
}

QUILL_REFLECT(engine::Camera, "Engine.Camera") {
  using engine::Camera;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("Orthographic", &Camera::Orthographic);
  t.Field("OrthographicSize", &Camera::OrthographicSize);
  t.Field("FieldOfView", &Camera::FieldOfView);
  t.Field("NearClipPlane", &Camera::NearClipPlane);
  t.Field("FarClipPlane", &Camera::FarClipPlane);
  t.Field("CullingMask", &Camera::CullingMask);
  t.Field("ClearFlags", &Camera::ClearFlags);
  t.Field("Depth", &Camera::Depth);
  t.Field("BackgroundColor", &Camera::BackgroundColor);
  t.Field("RenderType", &Camera::RenderType);
  t.Field("ViewportRect", &Camera::ViewportRect);
  // Assigning replaces the whole stack and goes through AddToStack, so missing cameras, repeats
  // and the camera itself are dropped without an error. Reading returns only live overlays, so
  // writing back a list that was read removes stacked cameras that are base cameras at that time.
  t.Property("CameraStack", &Camera::Stack,
             [](Camera& c, const std::vector<std::shared_ptr<Camera>>& stack) {
               c.ClearStack();
               for (const auto& overlay : stack) c.AddToStack(overlay);
             });
  t.Property("PixelRect", &Camera::PixelRect);
  t.Property("Aspect", &Camera::Aspect);
  t.Method("DrawsLayer", &Camera::DrawsLayer);
  t.Method("AddToStack", &Camera::AddToStack);
  t.Method("WorldToScreenPoint", &Camera::WorldToScreenPoint);
  t.Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint);
  t.Method("WorldToViewportPoint", &Camera::WorldToViewportPoint);
  t.Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint);
  t.Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint);
  t.Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint);
  t.StaticProperty("Main", &Camera::Main);
}
