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

const void* GraphicRaycaster::RootKey() const {
  engine::Canvas* canvas = GetCanvas();
  return canvas ? static_cast<const void*>(canvas->RootCanvas().get()) : this;
}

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

  m_hits.clear();
  for (Graphic* g : graphics) {
    if (!g->RaycastTarget() || !g->IsActive()) continue;
    auto* rect = g->GetRectTransform();
    if (rect == nullptr) continue;
    engine::Vector3 local = rect->InverseTransformPoint(world);
    if (!rect->GetRect().Contains({local.x, local.y})) continue;
    engine::Rect clip;
    if (g->ScreenClipRect(clip) && !clip.Contains(screen)) continue;
    if (!g->Raycast(screen, camera)) continue;
    if (camera != nullptr && IgnoreReversedGraphics &&
        engine::Vector3::Dot(camera->GetTransform()->Forward(), rect->Forward()) <= 0)
      continue;
    m_hits.push_back(g);
  }
  // Drawn last is top-most.
  std::sort(m_hits.begin(), m_hits.end(), [](Graphic* a, Graphic* b) { return Graphic::DrawsBefore(*b, *a); });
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
