/*
 * Draws a frame back to front: whatever is painted later covers or blends over what is already
 * there. Render fixes the target's size, fills it black unless the first base camera will cover
 * it, runs RenderCamera for each base camera and its stacked overlays, and ends with the canvases
 * collected for no camera. RenderCamera gathers sprites, particle systems and canvases into one
 * Drawable list, sorts it, clears if needed and hands each entry to its draw function. Nothing is
 * kept between frames, so both clear-skipping tests must be certain that every pixel gets painted.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/canvas.h"
#include "platform/engine/particle_system.h"
#include "platform/engine/project_settings.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/render/ui_painter.h"

namespace render {
namespace {

// Sorting goes by the layer's value, looked up through its name, because ids say nothing about
// order: a project may list Back with id 5 before Default with id 0, and Back still has to draw
// first.
int LayerValue(int sortingLayerId) {
  return engine::SortingLayer::GetLayerValueFromName(engine::SortingLayer::IDToName(sortingLayerId));
}

bool Visible(const engine::Behaviour& b) {
  const engine::SceneObject* owner = b.GetSceneObject();
  return b.IsActiveAndEnabled() && owner != nullptr && owner->ActiveInHierarchy();
}

// What one camera draws, in the order it sorts.
struct Drawable {
  // Exactly one of Sprite, Particles and Canvas is set, and it decides which draw function runs.
  // The two raw pointers own nothing and serve only within one RenderCamera call, while Canvas
  // shares ownership.
  int LayerValue = 0;
  int Order = 0;
  float Distance = 0.0f;
  const engine::SpriteRenderer* Sprite = nullptr;
  const engine::ParticleSystem* Particles = nullptr;
  std::shared_ptr<engine::Canvas> Canvas;
};

engine::Vector3 ToScreen(const engine::Camera& camera, engine::Vector3 world) {
  return camera.WorldToScreenPoint(world);
}

// The sprite's quad on the screen and its texture; false when it is not
// drawn at all.
bool SpriteQuad(const engine::Camera& camera, const engine::SpriteRenderer& r, const PixelRect& clip,
                Vertex (&corners)[4], DrawState& state) {
  // Dereferenced without a check, so callers must pass a renderer whose Sprite is alive;
  // RenderCamera filters out the others while gathering.
  const engine::Sprite& sprite = *r.Sprite;
  const engine::Texture2D* texture = sprite.Texture().get();
  if (!engine::Alive(texture)) return false;
  const engine::Transform* transform = r.GetTransform();
  if (transform == nullptr) return false;

  // The sprite's rect around its pivot, in local units; sliced and tiled
  // sprites stretch to their size.
  const engine::Vector2 size = r.DrawnSize();
  const engine::Vector2 pivot = sprite.NormalizedPivot();
  // The pivot is a fraction of the size: a 2 by 1 sprite with pivot (0.5, 0.5) gets left -1 and
  // bottom -0.5, so it spans -1 to 1 and -0.5 to 0.5 around the transform.
  const float left = -pivot.x * size.x, bottom = -pivot.y * size.y;
  // Corners run bottom-left, top-left, top-right, bottom-right. The us and vs arrays below follow
  // the same order and must change together with this one.
  const engine::Vector3 local[4] = {{left, bottom, 0.0f},
                                    {left, bottom + size.y, 0.0f},
                                    {left + size.x, bottom + size.y, 0.0f},
                                    {left + size.x, bottom, 0.0f}};
  const engine::Vector4 uv = sprite.OuterUV();
  // A flip swaps texture coordinates and leaves the corners alone, so a sprite with an off-centre
  // pivot mirrors its picture in place instead of jumping to the other side of the pivot.
  const float u0 = r.FlipX ? uv.z : uv.x, u1 = r.FlipX ? uv.x : uv.z;
  const float v0 = r.FlipY ? uv.w : uv.y, v1 = r.FlipY ? uv.y : uv.w;
  const float us[4] = {u0, u0, u1, u1};
  const float vs[4] = {v0, v1, v1, v0};

  for (int i = 0; i < 4; ++i) {
    const engine::Vector3 screen = ToScreen(camera, transform->TransformPoint(local[i]));
    // Whatever reaches in front of the near plane is not drawn at all.
    if (screen.z < camera.NearClipPlane || screen.z > camera.FarClipPlane) return false;
    corners[i] = {screen.x, screen.y, us[i], vs[i], r.Tint};
  }
  // Set only once all four corners have passed. When the function returns false the state is
  // untouched, but some corners may already be overwritten, so neither should be used.
  state.Texture = texture;
  state.Clip = clip;
  return true;
}

// Builds its quad with the same SpriteQuad that RenderCamera uses for its cover test, so the quad
// judged to hide the clear is the one that gets drawn.
void DrawSprite(FrameBuffer& target, const engine::Camera& camera, const engine::SpriteRenderer& r,
                const PixelRect& clip) {
  Vertex corners[4];
  DrawState state;
  if (SpriteQuad(camera, r, clip, corners, state)) DrawQuad(target, state, corners);
}

// Each particle is a square facing the camera, its side StartSize world
// units, tinted by its colour.
void DrawParticles(FrameBuffer& target, const engine::Camera& camera, const engine::ParticleSystem& system,
                   const PixelRect& clip) {
  const engine::Transform* eye = camera.GetTransform();
  if (eye == nullptr) return;
  const engine::Vector3 right = eye->Right();
  DrawState state;
  // Without a live texture the quads are drawn in the plain particle colour.
  state.Texture = engine::Alive(system.Texture) ? system.Texture.get() : nullptr;
  state.Clip = clip;
  for (const auto& p : system.GetParticles()) {
    const engine::Vector3 centre = ToScreen(camera, p.Position);
    // Only the centre is tested, and a particle outside the range is skipped alone; the rest of
    // the system still draws.
    if (centre.z < camera.NearClipPlane || centre.z > camera.FarClipPlane) continue;
    // The size in pixels comes from projecting a second point half a side along the camera's right
    // axis. With size 0.12 at 100 pixels per unit that point lies 6 pixels away, giving a 12-pixel
    // square. Taking the full length of the offset keeps the size right when the camera is rolled.
    const engine::Vector3 edge = ToScreen(camera, p.Position + right * (p.Size * 0.5f));
    const float half = std::hypot(edge.x - centre.x, edge.y - centre.y);
    const float x0 = centre.x - half, x1 = centre.x + half, y0 = centre.y - half, y1 = centre.y + half;
    const Vertex quad[4] = {{x0, y0, 0, 0, p.Color}, {x0, y1, 0, 1, p.Color}, {x1, y1, 1, 1, p.Color},
                            {x1, y0, 1, 0, p.Color}};
    DrawQuad(target, state, quad);
  }
}

}  // namespace

PixelRect ViewportPixels(const engine::Camera& camera, int width, int height) {
  const engine::Rect v = camera.ViewportRect;
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  // Edges are rounded, not widths, so neighbouring viewports share an edge without gap or overlap:
  // on 321 pixels, halves split at 160.5 become 0 to 161 and 161 to 321.
  const int x0 = static_cast<int>(std::lround(std::clamp(v.x, 0.0f, 1.0f) * w));
  const int y0 = static_cast<int>(std::lround(std::clamp(v.y, 0.0f, 1.0f) * h));
  // The far edge is clamped after adding the width, so a viewport hanging off the screen is cut,
  // not shifted: x -0.25 with width 0.5 on 320 pixels covers 0 to 80.
  const int x1 = static_cast<int>(std::lround(std::clamp(v.x + v.width, 0.0f, 1.0f) * w));
  const int y1 = static_cast<int>(std::lround(std::clamp(v.y + v.height, 0.0f, 1.0f) * h));
  // A negative extent becomes zero, which RenderCamera then skips as empty.
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void Renderer::Render(FrameBuffer& target) {
  const int width = engine::Screen::Width(), height = engine::Screen::Height();
  if (target.Width() != width || target.Height() != height) target.Resize(width, height);
  const auto cameras = engine::Camera::AllCameras();
  // What no camera clears is black; a first camera that clears the whole
  // screen saves filling it twice.
  const auto first = std::find_if(cameras.begin(), cameras.end(), [](const auto& c) {
    return c->RenderType == engine::CameraRenderType::Base;
  });
  // Skipping the fill relies on RenderCamera painting its whole viewport, by its clear or by a
  // covering sprite. A camera on the right half of a 320 by 240 screen yields {160, 0, 160, 240},
  // which differs from the bounds, so the black fill stays.
  const bool covered = first != cameras.end() &&
                       ((*first)->ClearFlags == engine::CameraClearFlags::SolidColor ||
                        (*first)->ClearFlags == engine::CameraClearFlags::Skybox) &&
                       ViewportPixels(**first, width, height) == target.Bounds();
  if (!covered) target.Fill(target.Bounds(), engine::Color32(0, 0, 0, 255));

  for (const auto& camera : cameras) {
    // Overlay cameras are reached only through a base camera's stack below; one that is in no
    // stack draws nothing here.
    if (camera->RenderType != engine::CameraRenderType::Base) continue;
    const PixelRect viewport = ViewportPixels(*camera, width, height);
    RenderCamera(target, *camera, viewport);
    // Overlays draw into their base camera's viewport.
    for (const auto& overlay : camera->Stack()) {
      if (Visible(*overlay)) RenderCamera(target, *overlay, viewport);
    }
  }

  auto overlays = CollectCanvases(nullptr);
  // The sort is stable, so canvases with equal layer and order keep the order in which they were
  // collected.
  std::stable_sort(overlays.begin(), overlays.end(), [](const CanvasItem& a, const CanvasItem& b) {
    return a.SortingLayerValue != b.SortingLayerValue ? a.SortingLayerValue < b.SortingLayerValue
                                                      : a.SortingOrder < b.SortingOrder;
  });
  for (const CanvasItem& item : overlays) DrawCanvas(target, *item.Canvas, nullptr, target.Bounds());
}

void Renderer::RenderCamera(FrameBuffer& target, const engine::Camera& camera, const PixelRect& viewport) {
  if (viewport.Empty()) return;

  std::vector<Drawable> drawables;
  // Distance along the camera's view axis, as both projections see it.
  auto distanceTo = [&](const engine::Transform* t) {
    // Measured at the transform's position, not at the nearest corner. From a camera at z -10
    // looking along +z, objects at z -1 and 2 are 9 and 12 away, so the second is drawn first.
    return t == nullptr ? 0.0f : camera.WorldToViewportPoint(t->Position()).z;
  };
  if (engine::Engine* world = engine::Engine::Current()) {
    for (const auto& object : world->Objects()) {
      if (!engine::Alive(object) || !object->ActiveInHierarchy() || !camera.DrawsLayer(object->Layer))
        continue;
      for (const auto& r : object->GetComponents<engine::SpriteRenderer>()) {
        if (!Visible(*r) || !engine::Alive(r->Sprite)) continue;
        drawables.push_back({LayerValue(r->SortingLayerID), r->SortingOrder,
                             distanceTo(r->GetTransform()), r.get(), nullptr, nullptr});
      }
      // Particle systems sort on the default layer at order 0.
      for (const auto& p : object->GetComponents<engine::ParticleSystem>()) {
        if (!Visible(*p) || !p->IsAlive()) continue;
        drawables.push_back({0, 0, distanceTo(p->GetTransform()), nullptr, p.get(), nullptr});
      }
    }
  }
  // The list is a temporary, so each canvas pointer can be moved out of it; the Drawable then
  // keeps the canvas alive until it is drawn.
  for (CanvasItem& item : CollectCanvases(&camera))
    drawables.push_back({item.SortingLayerValue, item.SortingOrder, item.Distance, nullptr, nullptr,
                         std::move(item.Canvas)});

  // Full ties keep the order of gathering, so a canvas, added last, draws over a sprite with the
  // same layer, order and distance.
  std::stable_sort(drawables.begin(), drawables.end(), [](const Drawable& a, const Drawable& b) {
    if (a.LayerValue != b.LayerValue) return a.LayerValue < b.LayerValue;
    if (a.Order != b.Order) return a.Order < b.Order;
    return a.Distance > b.Distance;
  });

  if (camera.ClearFlags == engine::CameraClearFlags::SolidColor ||
      camera.ClearFlags == engine::CameraClearFlags::Skybox) {
    // A first sprite that paints the whole viewport opaque (a full-screen
    // background) leaves nothing of the clear to see.
    Vertex corners[4];
    DrawState state;
    // Only the first drawable may replace the clear, since anything translucent drawn before a
    // covering sprite would blend with leftover pixels. SpriteQuad must run before QuadCoversClip
    // because it fills the state and corners; if it returns false the sprite won't be drawn, and
    // the clear is needed.
    const bool covered = !drawables.empty() && drawables.front().Sprite != nullptr &&
                         SpriteQuad(camera, *drawables.front().Sprite, viewport, corners, state) &&
                         QuadCoversClip(target, state, corners);
    if (!covered) {
      engine::Color background = camera.BackgroundColor;
      background.a = 1.0f;  // the frame is opaque
      target.Fill(viewport, engine::Color32(background));
    }
  }
  for (const Drawable& d : drawables) {
    if (d.Sprite != nullptr) {
      DrawSprite(target, camera, *d.Sprite, viewport);
    } else if (d.Particles != nullptr) {
      DrawParticles(target, camera, *d.Particles, viewport);
    } else if (d.Canvas) {
      DrawCanvas(target, *d.Canvas, &camera, viewport);
    }
  }
}

}  // namespace render
