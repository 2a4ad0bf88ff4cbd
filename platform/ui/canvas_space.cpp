/*
 * Converts points between screen pixels, a canvas's world plane and a rect's local space, fits
 * root screen-space canvases to the view, and records which graphics draw on which canvas. The
 * canvas-based conversions get their camera from EventCamera; without one, world x and y are taken
 * directly as screen pixels, which PlaceScreenSpaceCanvases makes true for overlay canvases.
 * Placement walks the same process-wide entry list that GraphicRegistry fills, so a canvas is
 * placed only once a graphic has registered with it.
 */
#include "platform/ui/canvas_space.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/transform.h"

namespace ui {

namespace {

// Key is only compared, never dereferenced, because the canvas may be gone. The weak pointer tells
// whether it still is the same object: a new canvas can get the address of an old one. The
// graphics are not owned.
struct CanvasEntry {
  const engine::Canvas* Key;
  std::weak_ptr<engine::Canvas> Canvas;
  std::vector<Graphic*> Graphics;
};

std::vector<CanvasEntry>& Entries() {
  // The vector is never deleted, so graphics that unregister during static destruction still find
  // it.
  static auto* entries = new std::vector<CanvasEntry>();  // lives as long as the process
  return *entries;
}

const std::vector<Graphic*>& NoGraphics() {
  static const std::vector<Graphic*> none;
  return none;
}

bool SameVector(engine::Vector3 a, engine::Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The plane point under a screen point, through a camera's ray.
bool RayToPlane(const engine::Camera& camera, const engine::Transform& plane, engine::Vector2 screen,
                engine::Vector3& world) {
  // The ray runs from the near to the far clip plane and is not normalised, so t is 0 at the near
  // plane and 1 at the far one. Values above 1 are accepted: a plane beyond the far clip is still
  // hit.
  engine::Vector3 from = camera.ScreenToWorldPoint({screen.x, screen.y, camera.NearClipPlane});
  engine::Vector3 to = camera.ScreenToWorldPoint({screen.x, screen.y, camera.FarClipPlane});
  engine::Vector3 dir = to - from;
  engine::Vector3 normal = plane.Forward();
  float denom = engine::Vector3::Dot(dir, normal);
  // A ray parallel to the plane gives a dot product near zero, and the division below would blow
  // up.
  if (std::fabs(denom) < 1e-12f) return false;
  float t = engine::Vector3::Dot(plane.Position() - from, normal) / denom;
  if (t < 0.0f) return false;
  world = from + dir * t;
  return true;
}

}  // namespace

// The root canvas decides for all canvases nested in it; a canvas that has no root answers for
// itself. A destroyed camera counts as none, so a world-space canvas can get null here too.
engine::Camera* EventCamera(const engine::Canvas& canvas) {
  auto root = canvas.RootCanvas();
  const engine::Canvas& c = root ? *root : canvas;
  if (c.RenderMode == engine::RenderMode::ScreenSpaceOverlay) return nullptr;
  engine::Camera* camera = c.WorldCamera.get();
  return engine::Alive(camera) ? camera : nullptr;
}

bool ScreenToCanvasWorld(const engine::Canvas& canvas, engine::Vector2 screen, engine::Vector3& world) {
  engine::Camera* camera = EventCamera(canvas);
  if (camera == nullptr) {
    world = {screen.x, screen.y, 0.0f};
    return true;
  }
  const engine::Transform* plane = canvas.GetTransform();
  if (plane == nullptr) return false;
  return RayToPlane(*camera, *plane, screen, world);
}

engine::Vector2 CanvasWorldToScreen(const engine::Canvas& canvas, engine::Vector3 world) {
  engine::Camera* camera = EventCamera(canvas);
  if (camera == nullptr) return {world.x, world.y};
  engine::Vector3 s = camera->WorldToScreenPoint(world);
  return {s.x, s.y};
}

engine::Rect ScreenRectOf(const engine::Canvas& canvas, const engine::RectTransform& rect) {
  // Every corner is projected, because under rotation or perspective any of the four can be the
  // outermost one.
  auto corners = rect.GetWorldCorners();
  engine::Vector2 min = CanvasWorldToScreen(canvas, corners[0]);
  engine::Vector2 max = min;
  for (int i = 1; i < 4; ++i) {
    engine::Vector2 p = CanvasWorldToScreen(canvas, corners[static_cast<std::size_t>(i)]);
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
  return engine::Rect::MinMaxRect(min.x, min.y, max.x, max.y);
}

bool ScreenPointToLocalPointInRectangle(const engine::RectTransform& rect, engine::Vector2 screen,
                                        const engine::Camera* camera, engine::Vector2& local) {
  // Without a camera the screen point already is the world point. With one, RayToPlane replaces
  // it, and on a miss local is left untouched.
  engine::Vector3 world{screen.x, screen.y, 0.0f};
  if (camera != nullptr && !RayToPlane(*camera, rect, screen, world)) return false;
  engine::Vector3 p = rect.InverseTransformPoint(world);
  local = {p.x, p.y};
  return true;
}

bool RectangleContainsScreenPoint(const engine::RectTransform& rect, engine::Vector2 screen,
                                  const engine::Camera* camera) {
  engine::Vector2 local;
  // The order of the two tests matters: local is filled only when the conversion succeeds.
  return ScreenPointToLocalPointInRectangle(rect, screen, camera, local) && rect.GetRect().Contains(local);
}

// Size times scale must equal the visible area. On a 1920 x 1080 overlay with ScaleFactor 2 the
// rect becomes 960 x 540 units, centred at (960, 540) with local scale 2, and so spans all 1920 x
// 1080 pixels.
void PlaceScreenSpaceCanvases() {
  for (const CanvasEntry& entry : Entries()) {
    if (entry.Graphics.empty()) continue;
    auto canvas = entry.Canvas.lock();
    if (!engine::Alive(canvas) || canvas->RenderMode == engine::RenderMode::WorldSpace || !canvas->IsRootCanvas())
      continue;
    auto* rect = dynamic_cast<engine::RectTransform*>(canvas->GetTransform());
    if (rect == nullptr) continue;
    // A zero or negative factor falls back to 1, since the sizes below are divided by it.
    float scale = canvas->ScaleFactor > 0.0f ? canvas->ScaleFactor : 1.0f;
    float w = static_cast<float>(engine::Screen::Width()), h = static_cast<float>(engine::Screen::Height());
    engine::Vector2 size{w / scale, h / scale};
    engine::Vector3 position{w * 0.5f, h * 0.5f, 0.0f};
    engine::Quaternion rotation = engine::Quaternion::Identity;
    float worldPerUnit = scale;
    if (engine::Camera* camera = EventCamera(*canvas)) {
      const engine::Transform* eye = camera->GetTransform();
      float pixelHeight = static_cast<float>(std::max(1, camera->PixelHeight()));
      // World height visible at PlaneDistance; an orthographic view has the same height at any
      // distance. With OrthographicSize 5, 1000 pixels and scale 2, one unit is 10 / 1000 * 2 =
      // 0.02 world units, and the 500-unit-high rect fills the 10 visible ones.
      float viewHeight = camera->Orthographic
                             ? 2.0f * camera->OrthographicSize
                             : 2.0f * canvas->PlaneDistance *
                                   std::tan(camera->FieldOfView * 0.5f * engine::Mathf::Deg2Rad);
      worldPerUnit = viewHeight / pixelHeight * scale;
      rotation = eye->Rotation();
      // The canvas centre sits on the camera's axis through the centre of
      // its viewport.
      engine::Rect px = camera->PixelRect();
      engine::Vector2 c = px.Center();
      engine::Vector3 onAxis = camera->ScreenToWorldPoint({c.x, c.y, canvas->PlaneDistance});
      position = onAxis;
      size = {px.width / scale, px.height / scale};
    }
    engine::Vector3 localScale{worldPerUnit, worldPerUnit, worldPerUnit};
    if (rect->Parent() != nullptr) {
      // A root canvas under a plain transform: place it in world space.
      if (!SameVector(rect->Position(), position)) rect->SetPosition(position);
    } else if (!SameVector(rect->LocalPosition(), position)) {
      rect->SetLocalPosition(position);
    }
    if (!(rect->Rotation() == rotation)) rect->SetRotation(rotation);
    if (!SameVector(rect->LocalScale(), localScale)) rect->SetLocalScale(localScale);
    // Size delta is the rect's full size only while both anchors coincide; with stretched anchors
    // it would be added to the parent's extent.
    if (rect->AnchorMin() != rect->AnchorMax()) {
      rect->SetAnchorMin({0.5f, 0.5f});
      rect->SetAnchorMax({0.5f, 0.5f});
    }
    if (rect->Pivot() != engine::Vector2{0.5f, 0.5f}) rect->SetPivot({0.5f, 0.5f});
    if (rect->SizeDelta() != size) rect->SetSizeDelta(size);
  }
}

void GraphicRegistry::Register(const std::shared_ptr<engine::Canvas>& canvas, Graphic* graphic) {
  auto& entries = Entries();
  // Entries of destroyed canvases without graphics are reused.
  CanvasEntry* free = nullptr;
  // The search goes on after a free entry is found, since the canvas's own entry may come later.
  // Registering a graphic twice changes nothing.
  for (CanvasEntry& e : entries) {
    if (e.Key == canvas.get() && !e.Canvas.expired()) {
      if (std::find(e.Graphics.begin(), e.Graphics.end(), graphic) == e.Graphics.end()) e.Graphics.push_back(graphic);
      return;
    }
    if (free == nullptr && e.Graphics.empty() && (e.Canvas.expired() || !engine::Alive(e.Canvas.lock()))) free = &e;
  }
  if (free != nullptr) {
    free->Key = canvas.get();
    free->Canvas = canvas;
    free->Graphics.assign(1, graphic);
    return;
  }
  entries.push_back({canvas.get(), canvas, {graphic}});
}

// Works from the address alone, so the canvas may already be destroyed. With a null canvas the
// graphic is removed from every entry that lists it. The erase keeps the registration order of the
// rest.
void GraphicRegistry::Unregister(const engine::Canvas* canvas, Graphic* graphic) {
  for (CanvasEntry& e : Entries()) {
    if (canvas != nullptr && e.Key != canvas) continue;
    auto it = std::find(e.Graphics.begin(), e.Graphics.end(), graphic);
    if (it != e.Graphics.end()) {
      e.Graphics.erase(it);
      if (canvas != nullptr) return;
    }
  }
}

// The reference points into the entry list, and registering with a new canvas can move the
// entries, so don't keep it across a Register call.
const std::vector<Graphic*>& GraphicRegistry::Graphics(const engine::Canvas* canvas) {
  for (const CanvasEntry& e : Entries())
    if (e.Key == canvas && !e.Canvas.expired()) return e.Graphics;
  return NoGraphics();
}

// The returned shared pointers keep the canvases alive while the caller goes through them.
std::vector<std::shared_ptr<engine::Canvas>> GraphicRegistry::Canvases() {
  std::vector<std::shared_ptr<engine::Canvas>> out;
  for (const CanvasEntry& e : Entries())
    if (auto c = e.Canvas.lock(); !e.Graphics.empty() && engine::Alive(c)) out.push_back(std::move(c));
  return out;
}

}  // namespace ui
