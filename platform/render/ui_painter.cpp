// Drawing the UI toolkit's canvases: graphics' meshes with their textures
// and vertex colours, text as glyphs from the font's cache, and masks as
// clip rectangles.
//
// A canvas sorts as one piece with its nested canvases, unless a nested
// one overrides sorting; inside it graphics draw in hierarchy order.
#include "platform/render/ui_painter.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/canvas.h"
#include "platform/engine/font.h"
#include "platform/engine/project_settings.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/ui/canvas_space.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"
#include "platform/render/text_draw.h"

namespace render {
namespace {

// The canvas a canvas sorts with: the nearest root or sorting override.
const engine::Canvas* SortingCanvas(const engine::Canvas& canvas) {
  const engine::Canvas* c = &canvas;
  while (!c->IsRootCanvas() && !c->OverrideSorting) {
    const engine::Transform* t = c->GetTransform();
    const engine::Canvas* above = nullptr;
    for (const engine::Transform* p = t != nullptr ? t->Parent() : nullptr; p != nullptr && above == nullptr;
         p = p->Parent()) {
      if (const engine::SceneObject* o = p->GetSceneObject()) {
        auto found = o->GetComponent<engine::Canvas>();
        if (found && found->Enabled()) above = found.get();
      }
    }
    if (above == nullptr) break;
    c = above;
  }
  return c;
}

// Who sees a canvas: null for the screen overlay, else its camera; world
// canvases are seen by every camera that draws their layer.
bool SeenBy(const engine::Canvas& canvas, const engine::Camera* camera) {
  const auto root = canvas.RootCanvas();
  const engine::Canvas& r = root ? *root : canvas;
  const bool overlay = r.RenderMode == engine::RenderMode::ScreenSpaceOverlay ||
                       (r.RenderMode == engine::RenderMode::ScreenSpaceCamera && !engine::Alive(r.WorldCamera));
  if (camera == nullptr) return overlay;
  if (overlay) return false;
  const engine::SceneObject* owner = canvas.GetSceneObject();
  if (owner == nullptr || !camera->DrawsLayer(owner->Layer)) return false;
  if (r.RenderMode == engine::RenderMode::ScreenSpaceCamera) return r.WorldCamera.get() == camera;
  return true;
}

int LayerValue(int sortingLayerId) {
  return engine::SortingLayer::GetLayerValueFromName(engine::SortingLayer::IDToName(sortingLayerId));
}

struct Projector {
  const engine::Camera* Camera;
  engine::Vector2 operator()(const engine::Transform& t, engine::Vector3 local) const {
    const engine::Vector3 world = t.TransformPoint(local);
    if (Camera == nullptr) return {world.x, world.y};  // overlay: world units are pixels
    const engine::Vector3 s = Camera->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
};

PixelRect ToPixels(const engine::Rect& r) {
  const int x0 = static_cast<int>(std::lround(r.XMin())), y0 = static_cast<int>(std::lround(r.YMin()));
  const int x1 = static_cast<int>(std::lround(r.XMax())), y1 = static_cast<int>(std::lround(r.YMax()));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void DrawMesh(FrameBuffer& target, const ui::Graphic& graphic, const Projector& project, const PixelRect& clip) {
  const engine::Transform* t = graphic.GetTransform();
  const auto& vertices = graphic.Mesh().Vertices;
  if (t == nullptr || vertices.size() < 3) return;
  auto texture = std::dynamic_pointer_cast<engine::Texture2D>(graphic.MainTexture());
  DrawState state;
  state.Texture = engine::Alive(texture) ? texture.get() : nullptr;
  state.Clip = clip;
  auto vertex = [&](const ui::UIVertex& v) {
    const engine::Vector2 s = project(*t, v.Position);
    return Vertex{s.x, s.y, v.UV.x, v.UV.y, v.Color};
  };
  auto same = [](const ui::UIVertex& a, const ui::UIVertex& b) {
    return a.Position.x == b.Position.x && a.Position.y == b.Position.y && a.UV.x == b.UV.x && a.UV.y == b.UV.y;
  };
  for (std::size_t i = 0; i + 2 < vertices.size();) {
    // Two triangles (a, b, c) and (c, d, a) make the quad a, b, c, d.
    if (i + 5 < vertices.size() && same(vertices[i + 3], vertices[i + 2]) && same(vertices[i + 5], vertices[i])) {
      const Vertex quad[4] = {vertex(vertices[i]), vertex(vertices[i + 1]), vertex(vertices[i + 2]),
                              vertex(vertices[i + 4])};
      DrawQuad(target, state, quad);
      i += 6;
      continue;
    }
    DrawTriangle(target, state, vertex(vertices[i]), vertex(vertices[i + 1]), vertex(vertices[i + 2]));
    i += 3;
  }
}

void DrawText(FrameBuffer& target, const ui::Text& text, const Projector& project, const PixelRect& clip) {
  const engine::Transform* t = text.GetTransform();
  if (t == nullptr) return;
  const ui::TextLayout& layout = text.Layout();
  const engine::Font& font = text.EffectiveFont();
  const auto size = static_cast<float>(text.FontSize());
  // Glyphs are drawn upright at the text's scale on the screen.
  const engine::Vector2 origin = project(*t, {0, 0, 0});
  const engine::Vector2 unitX = project(*t, {1, 0, 0});
  const float scale = (unitX - origin).Magnitude();
  if (!(scale > 0.0f) || size <= 0.0f) return;
  const float pixelSize = size * scale;
  const engine::FontLineMetrics metrics = font.LineMetrics(size);
  // The glyphs' box (ascent + descent) sits in the middle of the line box.
  const float baselineBelowTop = metrics.Ascent + (layout.LineHeight - metrics.Ascent - metrics.Descent) / 2.0f;

  for (const ui::TextLine& line : layout.Lines) {
    for (const ui::TextRun& run : line.Runs) {
      const auto style = static_cast<engine::FontStyle>(static_cast<int>(run.Style));
      const engine::Vector2 start = project(*t, {run.X, line.Top - baselineBelowTop, 0});
      DrawTextRun(target, clip, font, pixelSize, style, run.Text, start.x, start.y, run.Color);
    }
  }
}

}  // namespace

std::vector<CanvasItem> CollectCanvases(const engine::Camera* camera) {
  std::vector<CanvasItem> items;
  for (const auto& canvas : ui::GraphicRegistry::Canvases()) {
    if (!engine::Alive(canvas) || !canvas->IsActiveAndEnabled()) continue;
    const engine::Canvas* sorting = SortingCanvas(*canvas);
    if (sorting != canvas.get() || !SeenBy(*canvas, camera)) continue;
    CanvasItem item;
    item.Canvas = canvas;
    item.SortingLayerValue = LayerValue(canvas->SortingLayerID);
    item.SortingOrder = canvas->SortingOrder;
    if (camera != nullptr && canvas->GetTransform() != nullptr)
      item.Distance = camera->WorldToViewportPoint(canvas->GetTransform()->Position()).z;
    items.push_back(std::move(item));
  }
  return items;
}

void DrawCanvas(FrameBuffer& target, const engine::Canvas& canvas, const engine::Camera* camera,
                const PixelRect& clip) {
  // The graphics of this canvas and of the nested canvases that sort with it.
  std::vector<const ui::Graphic*> graphics;
  for (const auto& other : ui::GraphicRegistry::Canvases()) {
    if (!engine::Alive(other) || !other->IsActiveAndEnabled() || SortingCanvas(*other) != &canvas) continue;
    for (const ui::Graphic* g : ui::GraphicRegistry::Graphics(other.get()))
      if (g != nullptr && g->IsActive()) graphics.push_back(g);
  }
  std::stable_sort(graphics.begin(), graphics.end(),
                   [](const ui::Graphic* a, const ui::Graphic* b) { return ui::Graphic::DrawsBefore(*a, *b); });

  const Projector project{camera};
  for (const ui::Graphic* g : graphics) {
    PixelRect area = clip;
    engine::Rect mask;
    if (g->ScreenClipRect(mask)) area = area.Intersect(ToPixels(mask));
    if (area.Empty()) continue;
    if (const auto* text = dynamic_cast<const ui::Text*>(g)) {
      DrawText(target, *text, project, area);
    } else {
      DrawMesh(target, *g, project, area);
    }
  }
}

}  // namespace render
