/*
 * Builds a graphic's mesh, decides when it must be rebuilt, and keeps the graphic registered with
 * its canvas. Changes only set a dirty flag and queue the graphic; Rebuild does the work in the
 * PreRender step, where new geometry takes precedence over recolouring. Enabling, disabling and
 * rect or parent changes update the registration. Clip rectangles and drawing order for hit tests
 * are worked out from the transform hierarchy.
 */
#include "platform/ui/graphic.h"

#include <algorithm>

#include "platform/engine/canvas.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas_space.h"
#include "platform/ui/layout_rebuilder.h"
#include "platform/ui/rect_mask_2d.h"

namespace ui {

// Vertices are not shared between triangles, so a quad stores six.
void UIMesh::AddTriangle(const UIVertex& a, const UIVertex& b, const UIVertex& c) {
  Vertices.push_back(a);
  Vertices.push_back(b);
  Vertices.push_back(c);
}

void UIMesh::AddQuad(engine::Vector2 min, engine::Vector2 max, engine::Vector2 uvMin, engine::Vector2 uvMax,
                     engine::Color color) {
  UIVertex bl{{min.x, min.y, 0}, color, {uvMin.x, uvMin.y}};
  UIVertex tl{{min.x, max.y, 0}, color, {uvMin.x, uvMax.y}};
  UIVertex tr{{max.x, max.y, 0}, color, {uvMax.x, uvMax.y}};
  UIVertex br{{max.x, min.y, 0}, color, {uvMax.x, uvMin.y}};
  // Both triangles run clockwise with y up and meet along the diagonal from bl to tr.
  AddTriangle(bl, tl, tr);
  AddTriangle(tr, br, bl);
}

Graphic::Graphic() = default;
Graphic::~Graphic() = default;

std::shared_ptr<ICanvasElement> Graphic::Self() {
  // The aliasing constructor shares ownership of the component while pointing at its
  // ICanvasElement base. The component must already be owned by a shared_ptr, or shared_from_this
  // throws.
  return std::shared_ptr<ICanvasElement>(shared_from_this(), static_cast<ICanvasElement*>(this));
}

void Graphic::SetColor(const engine::Color& color) {
  if (color.r == m_color.r && color.g == m_color.g && color.b == m_color.b && color.a == m_color.a) return;
  m_color = color;
  SetColorDirty();
}

std::shared_ptr<engine::Canvas> Graphic::GetCanvas() const {
  // A dead or unset cached canvas falls back to a search, whose result is not stored here;
  // UpdateCanvasRegistration does that.
  if (auto c = m_canvas.lock(); c && engine::Alive(c)) return c;
  return FindCanvas();
}

void Graphic::SetAllDirty() {
  SetLayoutDirty();
  SetVerticesDirty();
  SetMaterialDirty();
}

void Graphic::SetVerticesDirty() {
  // Changes made while inactive leave no flag; OnEnable makes up for it by marking everything
  // dirty.
  if (!IsActive()) return;
  m_vertsDirty = true;
  CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(Self());
}

void Graphic::SetColorDirty() {
  if (!IsActive()) return;
  // Kept apart from m_vertsDirty so that a tint change can recolour the existing mesh instead of
  // rebuilding it.
  m_colorDirty = true;
  CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(Self());
}

void Graphic::SetMaterialDirty() {
  if (!IsActive()) return;
  m_materialDirty = true;
  CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(Self());
}

void Graphic::SetLayoutDirty() {
  if (!IsActive()) return;
  if (auto* rect = GetRectTransform()) LayoutRebuilder::MarkLayoutForRebuild(*rect);
}

void Graphic::Rebuild(CanvasUpdate executing) {
  // Other steps return with the flags intact, leaving the work for PreRender.
  if (executing != CanvasUpdate::PreRender) return;
  // New geometry is filled with the current colour, so a pending recolour needs no step of its
  // own.
  if (m_vertsDirty) {
    UpdateGeometry();
  } else if (m_colorDirty) {
    UpdateColors();
  }
  m_vertsDirty = false;
  m_colorDirty = false;
  m_materialDirty = false;
}

void Graphic::UpdateGeometry() {
  m_mesh.Clear();
  if (GetRectTransform() != nullptr) OnPopulateMesh(m_mesh);
  // Raised even when there is no rect, since the mesh has then been emptied.
  ++m_meshVersion;
}

void Graphic::UpdateColors() {
  // An override returns true once it has recoloured the mesh in place; false, the default, leads
  // to a full rebuild.
  if (GetRectTransform() != nullptr && OnRecolorMesh(m_mesh)) {
    ++m_meshVersion;
    return;
  }
  UpdateGeometry();
}

bool Graphic::OnRecolorMesh(UIMesh&) { return false; }

void Graphic::OnPopulateMesh(UIMesh& mesh) {
  engine::Rect r = GetPixelAdjustedRect();
  mesh.AddQuad(r.Min(), r.Max(), {0, 0}, {1, 1}, DrawColor());
}

engine::Rect Graphic::GetPixelAdjustedRect() const {
  auto* rect = GetRectTransform();
  if (rect == nullptr) return {};
  engine::Rect r = rect->GetRect();
  auto canvas = GetCanvas();
  if (canvas == nullptr || !canvas->PixelPerfect || canvas->RenderMode == engine::RenderMode::WorldSpace) return r;
  float s = canvas->ScaleFactor > 0 ? canvas->ScaleFactor : 1.0f;
  // Snaps in screen pixels and converts back: at scale 2 an edge at 10.3 becomes 20.6, rounds to
  // 21 and returns as 10.5.
  auto snap = [s](float v) { return engine::Mathf::Round(v * s) / s; };
  return engine::Rect::MinMaxRect(snap(r.XMin()), snap(r.YMin()), snap(r.XMax()), snap(r.YMax()));
}

// Intersects the active masks on this object and its ancestors. Clip is written only when the
// result is true, so callers must not read it otherwise.
bool Graphic::ScreenClipRect(engine::Rect& clip) const {
  auto canvas = GetCanvas();
  if (canvas == nullptr) return false;
  bool clipped = false;
  for (engine::Transform* t = GetTransform(); t != nullptr; t = t->Parent()) {
    engine::SceneObject* o = t->GetSceneObject();
    if (o == nullptr) continue;
    auto mask = o->GetComponent<RectMask2D>();
    if (mask == nullptr || !mask->IsActive()) continue;
    engine::Rect r = mask->ScreenRect(*canvas);
    if (!clipped) {
      clip = r;
      clipped = true;
    } else {
      // The upper edges are held at or above the lower ones, so masks that do not meet give an
      // empty rectangle: 0 to 10 with 20 to 30 becomes 20 to 20.
      clip = engine::Rect::MinMaxRect(std::max(clip.XMin(), r.XMin()), std::max(clip.YMin(), r.YMin()),
                                      std::max(std::max(clip.XMin(), r.XMin()), std::min(clip.XMax(), r.XMax())),
                                      std::max(std::max(clip.YMin(), r.YMin()), std::min(clip.YMax(), r.YMax())));
    }
  }
  return clipped;
}

bool Graphic::Raycast(engine::Vector2, const engine::Camera*) const { return true; }

bool Graphic::DrawsBefore(const Graphic& a, const Graphic& b) {
  // Compare the sibling-index paths from the root: a parent draws before
  // its children, earlier siblings before later ones.
  engine::Transform* pathA[64];
  // Paths run from the graphic upwards, root last, and hold at most 64 levels. Both graphics need
  // a transform.
  engine::Transform* pathB[64];
  int na = 0, nb = 0;
  for (engine::Transform* t = a.GetTransform(); t != nullptr && na < 64; t = t->Parent()) pathA[na++] = t;
  for (engine::Transform* t = b.GetTransform(); t != nullptr && nb < 64; t = t->Parent()) pathB[nb++] = t;
  int i = na - 1, j = nb - 1;
  // Different roots are ordered by their own sibling indices.
  if (pathA[i] != pathB[j]) return pathA[i]->GetSiblingIndex() < pathB[j]->GetSiblingIndex();
  while (i > 0 && j > 0 && pathA[i - 1] == pathB[j - 1]) --i, --j;
  // Comparing a graphic with itself gives false, as sorting requires.
  if (i == 0) return j != 0;  // a is b or an ancestor of b
  if (j == 0) return false;   // b is an ancestor of a
  // The first ancestors that differ decide: anything under child 0 draws before child 1 and all
  // below it.
  return pathA[i - 1]->GetSiblingIndex() < pathB[j - 1]->GetSiblingIndex();
}

void Graphic::CrossFadeColor(const engine::Color& target, float, bool, bool useAlpha) {
  engine::Color c = target;
  // Without useAlpha the tint becomes opaque; the previous alpha is not kept.
  if (!useAlpha) c.a = 1.0f;
  if (c.r == m_tint.r && c.g == m_tint.g && c.b == m_tint.b && c.a == m_tint.a) return;
  m_tint = c;
  SetColorDirty();
}

void Graphic::UpdateCanvasRegistration() {
  auto canvas = IsActive() ? FindCanvas() : nullptr;
  // The link is weak, so old may be null while m_registered is still set.
  auto old = m_canvas.lock();
  if (m_registered && old == canvas) return;
  // Leaves the old canvas before joining the new one, so the graphic is not listed under both.
  if (m_registered) GraphicRegistry::Unregister(old.get(), this);
  m_registered = false;
  m_canvas = canvas;
  if (canvas != nullptr) {
    GraphicRegistry::Register(canvas, this);
    m_registered = true;
  }
}

void Graphic::OnEnable() {
  UpdateCanvasRegistration();
  SetAllDirty();
}

void Graphic::OnDisable() {
  if (m_registered) GraphicRegistry::Unregister(m_canvas.lock().get(), this);
  m_registered = false;
  CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
  // Marked directly because SetLayoutDirty does nothing for an inactive graphic, while the layout
  // must still close the gap.
  if (auto* rect = GetRectTransform()) LayoutRebuilder::MarkLayoutForRebuild(*rect);
}

void Graphic::OnDestroy() {
  if (m_registered) GraphicRegistry::Unregister(m_canvas.lock().get(), this);
  // Clearing the flag keeps a later call from unregistering twice.
  m_registered = false;
  CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
}

void Graphic::OnRectTransformDimensionsChange() {
  // A change of parent arrives here too: the canvas may be another one now.
  UpdateCanvasRegistration();
  // The mesh is built from the rect, so a new size needs new vertices and not just a recolour.
  SetVerticesDirty();
}

}  // namespace ui
