/*
 * Turns one screen point into the ordered list of a canvas's graphics lying under it. The point is
 * first carried onto the canvas as a single world point, and each registered graphic is then
 * tested against it, cheap checks before the mask and virtual ones. ParentPoint supplies the rect
 * test and remembers the last parent's space for the pass. Survivors are sorted top-most first and
 * appended to the caller's list. The small queries beside it give the event system what it needs
 * to rank raycasters, and each looks the canvas up afresh.
 */
#include "platform/ui/graphic_raycaster.h"

#include <algorithm>

#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas_space.h"
#include "platform/ui/graphic.h"

namespace ui {

GraphicRaycaster::GraphicRaycaster() = default;
GraphicRaycaster::~GraphicRaycaster() = default;

// Scans the object's own components, not its parents, and returns the first canvas that is still
// alive. The pointer is borrowed, and null means there is nothing to raycast.
engine::Canvas* GraphicRaycaster::GetCanvas() const {
  engine::SceneObject* o = GetSceneObject();
  if (o == nullptr) return nullptr;
  for (const auto& c : o->Components())
    if (auto* canvas = dynamic_cast<engine::Canvas*>(c.get()); canvas && engine::Alive(canvas)) return canvas;
  return nullptr;
}

engine::Camera* GraphicRaycaster::EventCamera() const {
  engine::Canvas* canvas = GetCanvas();
  return canvas ? ui::EventCamera(*canvas) : nullptr;
}

// A null camera alone does not make an overlay: a world-space canvas may have none either, so the
// root canvas's mode decides.
bool GraphicRaycaster::IsOverlay() const {
  engine::Canvas* canvas = GetCanvas();
  return canvas != nullptr && ui::EventCamera(*canvas) == nullptr &&
         canvas->RootCanvas()->RenderMode != engine::RenderMode::WorldSpace;
}

int GraphicRaycaster::SortOrderPriority() const {
  engine::Canvas* canvas = GetCanvas();
  if (canvas == nullptr || !IsOverlay()) return BaseRaycaster::SortOrderPriority();
  return canvas->SortingOrder;
}

// Canvases under one root share a key. Without a canvas the raycaster is its own key, so it is
// grouped with no other.
const void* GraphicRaycaster::RootKey() const {
  engine::Canvas* canvas = GetCanvas();
  return canvas ? static_cast<const void*>(canvas->RootCanvas().get()) : this;
}

namespace {

// The point in a rect's own space. Graphics mostly share parents, so the
// point and rect of the last parent are kept and a child's point follows from
// them with a few operations, instead of a walk up the chain per graphic; a
// rotated child takes the general way.
struct ParentPoint {
  const engine::Transform* Parent = nullptr;
  engine::Vector3 Point;
  engine::Rect ParentRect;
  bool ParentIsRect = false;
  // Needed because a null Parent is also a real case: without it, a first rect with no parent
  // would look cached while Point is still unset.
  bool Valid = false;

  engine::Vector2 Local(const engine::RectTransform& rect, const engine::Vector3& world) {
    const engine::Transform* parent = rect.Parent();
    if (!Valid || parent != Parent) {
      Parent = parent;
      Point = parent ? parent->InverseTransformPoint(world) : world;
      auto* pr = dynamic_cast<const engine::RectTransform*>(parent);
      ParentIsRect = pr != nullptr;
      if (pr) ParentRect = pr->GetRect();
      Valid = true;
    }
    // A unit quaternion with x, y and z all zero turns nothing, so only offset and scale remain to
    // be undone.
    engine::Quaternion q = rect.LocalRotation();
    if (!ParentIsRect || !(q.x == 0 && q.y == 0 && q.z == 0)) {
      engine::Vector3 p = rect.InverseTransformPoint(world);
      return {p.x, p.y};
    }
    engine::Vector2 min = rect.AnchorMin(), max = rect.AnchorMax(), pivot = rect.Pivot();
    engine::Vector2 anchor = min + (max - min) * pivot;
    // Where the child's pivot lies in the parent's space. With a parent rect from -100, 200 wide,
    // both anchors at 0.5 and an anchored x of 10, it is -100 + 100 + 10 = 10; a point at 30 under
    // scale 2 is then at local x 10.
    engine::Vector2 reference = ParentRect.Position() + ParentRect.Size() * anchor + rect.AnchoredPosition();
    engine::Vector3 scale = rect.LocalScale();
    auto divide = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {divide(Point.x - reference.x, scale.x), divide(Point.y - reference.y, scale.y)};
  }
  // Reads the parent rect that Local() cached, so Local() must have been called for the same rect
  // just before.
  engine::Rect RectOf(const engine::RectTransform& rect) const {
    if (!ParentIsRect) return rect.GetRect();
    engine::Vector2 size = rect.SizeDelta() + (rect.AnchorMax() - rect.AnchorMin()) * ParentRect.Size();
    engine::Vector2 pivot = rect.Pivot();
    return engine::Rect({-pivot.x * size.x, -pivot.y * size.y}, size);
  }
};

}  // namespace

void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) {
  engine::Canvas* canvas = GetCanvas();
  if (canvas == nullptr || !canvas->IsActiveAndEnabled()) return;
  const std::vector<Graphic*>& graphics = GraphicRegistry::Graphics(canvas);
  if (graphics.empty()) return;
  engine::Vector2 screen = eventData.Position;
  engine::Camera* camera = ui::EventCamera(*canvas);
  if (camera != nullptr && !camera->PixelRect().Contains(screen)) return;
  engine::Vector3 world;
  if (!ScreenToCanvasWorld(*canvas, screen, world)) return;

  // Clearing keeps the capacity, so repeated raycasts need not allocate again.
  m_hits.clear();
  ParentPoint cache;
  for (Graphic* g : graphics) {
    if (!g->RaycastTarget() || !g->IsActive()) continue;
    auto* rect = g->GetRectTransform();
    if (rect == nullptr) continue;
    engine::Vector2 local = cache.Local(*rect, world);
    if (!cache.RectOf(*rect).Contains(local)) continue;
    engine::Rect clip;
    if (g->ScreenClipRect(clip) && !clip.Contains(screen)) continue;
    if (!g->Raycast(screen, camera)) continue;
    // A dot product of zero, a graphic seen edge-on, is skipped like one facing away.
    if (camera != nullptr && IgnoreReversedGraphics &&
        engine::Vector3::Dot(camera->GetTransform()->Forward(), rect->Forward()) <= 0)
      continue;
    m_hits.push_back(g);
  }
  // Drawn last is top-most.
  std::sort(m_hits.begin(), m_hits.end(), [](Graphic* a, Graphic* b) { return Graphic::DrawsBefore(*b, *a); });
  // Depth along the camera's forward axis, the same for every hit because they share one world
  // point; without a camera it stays 0.
  float distance = 0;
  if (camera != nullptr) distance = engine::Vector3::Dot(world - camera->GetTransform()->Position(),
                                                         camera->GetTransform()->Forward());
  int depth = static_cast<int>(m_hits.size());
  for (Graphic* g : m_hits) {
    RaycastResult r;
    r.GameObject = g->SharedSceneObject();
    r.Module = this;
    r.HitGraphic = g;
    r.Distance = distance;
    // Index counts on from what other raycasters already put in the list, while Depth is local to
    // this canvas. Three hits after two earlier results get Index 2, 3, 4 and Depth 3, 2, 1.
    r.Index = static_cast<int>(results.size());
    r.Depth = depth--;
    r.SortingLayer = canvas->SortingLayerID;
    r.SortingOrder = canvas->SortingOrder;
    r.WorldPosition = world;
    r.ScreenPosition = screen;
    results.push_back(std::move(r));
  }
}

}  // namespace ui
