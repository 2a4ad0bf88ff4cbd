/*
 * Builds the triangles for sprite images and for raw textures. Setters ignore an unchanged value,
 * otherwise store it and mark what must be redone; the rebuild step later asks for the mesh, which
 * is made from the settings as they stand then. An image first fits its drawing rect, then draws
 * it as one quad, a nine-cell grid or a partial fill. Sizes in sprite pixels are divided by
 * PixelsPerUnit() to reach canvas units, in layout measures and borders alike. A change of colour
 * alone rewrites vertex colours and leaves the shape as it is.
 */
#include "platform/ui/image.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/canvas.h"
#include "platform/engine/mathf.h"

namespace ui {

using engine::Rect;
using engine::Vector2;
using engine::Vector4;

namespace {

Vector2 Lerp2(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }

// The point where a ray from `c` at `degrees` leaves the unit square.
Vector2 SquareExit(Vector2 c, float degrees) {
  float rad = degrees * engine::Mathf::Deg2Rad;
  float dx = std::cos(rad), dy = std::sin(rad);
  float t = 1e30f;
  // The small thresholds treat a ray along an axis as such: the cosine of 90 degrees comes out as
  // a tiny number rather than 0, and dividing by it would be meaningless.
  if (dx > 1e-6f) t = std::min(t, (1.0f - c.x) / dx);
  if (dx < -1e-6f) t = std::min(t, -c.x / dx);
  if (dy > 1e-6f) t = std::min(t, (1.0f - c.y) / dy);
  if (dy < -1e-6f) t = std::min(t, -c.y / dy);
  return {c.x + dx * t, c.y + dy * t};
}

float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  // fmod keeps the sign of its input, so -90 stays -90 and needs a full turn added to become 270.
  return a < 0 ? a + 360.0f : a;
}

}  // namespace

Image::Image() = default;
Image::~Image() = default;

// Pass true when the change can alter the minimum or preferred size; other changes need only a new
// mesh and spare the layout pass.
void Image::Changed(bool layout) {
  if (layout) SetLayoutDirty();
  SetVerticesDirty();
}

void Image::SetSprite(std::shared_ptr<engine::Sprite> sprite) {
  if (sprite == m_sprite) return;
  m_sprite = std::move(sprite);
  Changed(true);
  // The new sprite may come from another texture, which a new mesh alone would not tell the
  // renderer.
  SetMaterialDirty();
}
void Image::SetType(Type type) {
  if (type == m_type) return;
  m_type = type;
  Changed(true);
}
void Image::SetFillMethod(FillMethod method) {
  if (method == m_fillMethod) return;
  m_fillMethod = method;
  // An origin number means a different edge or corner in each method, so the old one is dropped.
  // Callers set the method first and the origin after it.
  m_fillOrigin = 0;
  Changed(false);
}
void Image::SetFillAmount(float amount) {
  // Clamped before the comparison, so setting 1.5 on a full image is no change.
  amount = engine::Mathf::Clamp01(amount);
  if (amount == m_fillAmount) return;
  m_fillAmount = amount;
  Changed(false);
}
void Image::SetFillClockwise(bool clockwise) {
  if (clockwise == m_fillClockwise) return;
  m_fillClockwise = clockwise;
  Changed(false);
}
void Image::SetFillOrigin(int origin) {
  if (origin == m_fillOrigin) return;
  // Stored as given; the radial fills clamp it to 0..3 when the mesh is built, and the straight
  // ones test only for 1.
  m_fillOrigin = origin;
  Changed(false);
}
void Image::SetFillCenter(bool fill) {
  if (fill == m_fillCenter) return;
  m_fillCenter = fill;
  Changed(false);
}
void Image::SetPreserveAspect(bool preserve) {
  if (preserve == m_preserveAspect) return;
  m_preserveAspect = preserve;
  Changed(false);
}
void Image::SetPixelsPerUnitMultiplier(float m) {
  // The lower bound keeps the multiplier from bringing PixelsPerUnit(), a divisor throughout, down
  // to zero.
  m = std::max(0.01f, m);
  if (m == m_pixelsPerUnitMultiplier) return;
  m_pixelsPerUnitMultiplier = m;
  Changed(true);
}

// Sprite pixels per canvas unit. A sprite at 200 on a canvas whose reference is 100 gives 2, so 40
// pixels span 20 units.
float Image::PixelsPerUnit() const {
  float spritePpu = m_sprite ? m_sprite->PixelsPerUnit() : 100.0f;
  float reference = 100.0f;
  if (auto canvas = GetCanvas()) reference = canvas->ReferencePixelsPerUnit;
  return spritePpu / reference * m_pixelsPerUnitMultiplier;
}

std::shared_ptr<engine::Texture> Image::MainTexture() const {
  return m_sprite ? std::static_pointer_cast<engine::Texture>(m_sprite->Texture()) : nullptr;
}

void Image::SetNativeSize() {
  auto* rect = GetRectTransform();
  if (m_sprite == nullptr || rect == nullptr) return;
  Rect r = m_sprite->TextureRect();
  float ppu = PixelsPerUnit();
  // With both anchors together the parent's size no longer adds to the rect's, so the size delta
  // set next is the size itself.
  rect->SetAnchorMax(rect->AnchorMin());
  rect->SetSizeDelta({r.width / ppu, r.height / ppu});
  SetAllDirty();
}

// Only the bordered types have a minimum: the two opposite borders, below which they would have to
// shrink.
float Image::MinWidth() const {
  if (m_sprite == nullptr || (m_type != Type::Sliced && m_type != Type::Tiled)) return 0;
  return (m_sprite->Border.x + m_sprite->Border.z) / PixelsPerUnit();
}
float Image::MinHeight() const {
  if (m_sprite == nullptr || (m_type != Type::Sliced && m_type != Type::Tiled)) return 0;
  return (m_sprite->Border.y + m_sprite->Border.w) / PixelsPerUnit();
}
float Image::PreferredWidth() const {
  if (m_sprite == nullptr) return 0;
  return m_sprite->TextureRect().width / PixelsPerUnit();
}
float Image::PreferredHeight() const {
  if (m_sprite == nullptr) return 0;
  return m_sprite->TextureRect().height / PixelsPerUnit();
}

// Shrinks the longer side to the sprite's ratio and shares the freed space by the pivot. A square
// sprite in a 200 x 50 rect with a centred pivot becomes 50 wide, and x moves from -100 by 150 x
// 0.5 to -25.
Rect Image::DrawingRect() const {
  Rect r = GetPixelAdjustedRect();
  auto* rect = GetRectTransform();
  if (!m_preserveAspect || m_sprite == nullptr || rect == nullptr || (m_type != Type::Simple && m_type != Type::Filled))
    return r;
  Rect s = m_sprite->TextureRect();
  // A zero height would make one of the ratios below a division by zero.
  if (s.height <= 0 || r.height <= 0) return r;
  float spriteRatio = s.width / s.height, rectRatio = r.width / r.height;
  Vector2 pivot = rect->Pivot();
  if (rectRatio > spriteRatio) {
    float old = r.width;
    r.width = r.height * spriteRatio;
    r.x += (old - r.width) * pivot.x;
  } else {
    float old = r.height;
    r.height = r.width / spriteRatio;
    r.y += (old - r.height) * pivot.y;
  }
  return r;
}

void Image::OnPopulateMesh(UIMesh& mesh) {
  Vector4 uv = m_sprite ? m_sprite->OuterUV() : Vector4(0, 0, 1, 1);
  Rect r = DrawingRect();
  // Without a sprite every type falls back to one quad. The sliced path depends on this, as it
  // reads the sprite unchecked.
  switch (m_sprite ? m_type : Type::Simple) {
    case Type::Sliced:
    case Type::Tiled:  // drawn as sliced: the centre stretches instead of repeating
      SlicedMesh(mesh, r, uv);
      break;
    case Type::Filled: FilledMesh(mesh, r, uv); break;
    case Type::Simple:
    default: mesh.AddQuad(r.Min(), r.Max(), {uv.x, uv.y}, {uv.z, uv.w}, DrawColor()); break;
  }
}

// Every vertex of every image kind carries the draw colour.
bool Image::OnRecolorMesh(UIMesh& mesh) {
  const engine::Color c = DrawColor();
  for (UIVertex& v : mesh.Vertices) v.Color = c;
  return true;
}

void Image::SlicedMesh(UIMesh& mesh, Rect r, Vector4 uv) const {
  Vector4 border = m_sprite->Border;
  float ppu = PixelsPerUnit();
  Vector4 b{border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu};
  // Borders wider than the rect shrink in proportion.
  if (b.x + b.z > r.width && b.x + b.z > 0) {
    // Borders of 10 + 10 in a width of 10 give k = 0.5 and 5 each. The middle column is then empty
    // and skipped below.
    float k = r.width / (b.x + b.z);
    b.x *= k;
    b.z *= k;
  }
  if (b.y + b.w > r.height && b.y + b.w > 0) {
    float k = r.height / (b.y + b.w);
    b.y *= k;
    b.w *= k;
  }
  Rect tr = m_sprite->TextureRect();
  auto tex = m_sprite->Texture();
  float tw = tex ? static_cast<float>(tex->Width()) : 1.0f, th = tex ? static_cast<float>(tex->Height()) : 1.0f;
  float xs[4] = {r.XMin(), r.XMin() + b.x, r.XMax() - b.z, r.XMax()};
  float ys[4] = {r.YMin(), r.YMin() + b.y, r.YMax() - b.w, r.YMax()};
  // Texture coordinates use the borders in pixels, before any shrinking, so a narrowed border
  // shows its whole art squeezed rather than cut off.
  float us[4] = {uv.x, (tr.x + border.x) / tw, (tr.x + tr.width - border.z) / tw, uv.z};
  float vs[4] = {uv.y, (tr.y + border.y) / th, (tr.y + tr.height - border.w) / th, uv.w};
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) {
      if (!m_fillCenter && x == 1 && y == 1) continue;
      // Cells without width or height would add triangles that cover nothing.
      if (xs[x + 1] <= xs[x] || ys[y + 1] <= ys[y]) continue;
      mesh.AddQuad({xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]}, DrawColor());
    }
}

void Image::FilledMesh(UIMesh& mesh, Rect r, Vector4 uv) const {
  if (m_fillAmount <= 0.001f) return;
  Vector2 p0 = r.Min(), p1 = r.Max(), t0{uv.x, uv.y}, t1{uv.z, uv.w};
  // Positions and uvs at normalised coordinates of the drawing rect.
  auto vertex = [&](Vector2 n) {
    return UIVertex{{p0.x + (p1.x - p0.x) * n.x, p0.y + (p1.y - p0.y) * n.y, 0}, DrawColor(), Lerp2(t0, t1, n)};
  };
  if (m_fillMethod == FillMethod::Horizontal || m_fillMethod == FillMethod::Vertical) {
    Vector2 nMin{0, 0}, nMax{1, 1};
    // The references pick the axis to cut, so one piece of code serves both directions. At 0.25
    // from origin 1 the low end moves to 0.75; from any other origin the high end moves to 0.25.
    float& lo = m_fillMethod == FillMethod::Horizontal ? nMin.x : nMin.y;
    float& hi = m_fillMethod == FillMethod::Horizontal ? nMax.x : nMax.y;
    if (m_fillOrigin == 1) lo = 1.0f - m_fillAmount;
    else hi = m_fillAmount;
    UIVertex a = vertex(nMin), b = vertex({nMin.x, nMax.y}), c = vertex(nMax), d = vertex({nMax.x, nMin.y});
    mesh.AddTriangle(a, b, c);
    mesh.AddTriangle(c, d, a);
    return;
  }
  // Radial: a fan from the centre over the swept part of the square.
  Vector2 centre;
  float low, span;
  int origin = m_fillOrigin;
  switch (m_fillMethod) {
    case FillMethod::Radial90: {
      static const Vector2 kCorners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      // The angle where each corner's quarter turn into the square begins, counted anticlockwise:
      // from the corner (1, 1) the square lies between 180 and 270 degrees.
      static const float kLow[4] = {0, 270, 180, 90};
      origin = std::clamp(origin, 0, 3);
      centre = kCorners[origin];
      low = kLow[origin];
      span = 90;
      break;
    }
    case FillMethod::Radial180: {
      static const Vector2 kEdges[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
      static const float kLow[4] = {0, 270, 180, 90};
      origin = std::clamp(origin, 0, 3);
      centre = kEdges[origin];
      low = kLow[origin];
      span = 180;
      break;
    }
    case FillMethod::Radial360:
    default: {
      // The sweep starts at the origin's edge midpoint and runs right round.
      static const float kStart[4] = {270, 0, 90, 180};
      origin = std::clamp(origin, 0, 3);
      centre = {0.5f, 0.5f};
      low = kStart[origin];
      span = 360;
      break;
    }
  }
  float sweep = span * m_fillAmount;
  // A clockwise fill starts at the upper end of the range and runs down; a full circle starts at
  // the same angle either way. For Radial90 at origin 0, clockwise by half, it goes from 90 to 45
  // degrees.
  float start = m_fillClockwise ? (span == 360 ? low : low + span) : low;
  float dir = m_fillClockwise ? -1.0f : 1.0f;
  // Boundary points: the start, the square's corners inside the sweep (in
  // sweep order), the end.
  Vector2 points[8];
  int n = 0;
  points[n++] = SquareExit(centre, start);
  float cornerAt[4];
  Vector2 corners[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  int order[4] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) {
    Vector2 d = corners[i] - centre;
    if (d.SqrMagnitude() < 1e-8f) {
      // The fan's own centre has no direction, so this corner gets a value beyond any sweep and is
      // left out.
      cornerAt[i] = 1e9f;
      continue;
    }
    float a = std::atan2(d.y, d.x) / engine::Mathf::Deg2Rad;
    // Degrees from the start in the direction of the sweep. For a clockwise Radial360 from 270,
    // the corner (0, 0) lies at -135, and (-135 - 270) x -1 = 405 wraps to 45.
    cornerAt[i] = Wrap360((a - start) * dir);
  }
  std::sort(order, order + 4, [&](int a, int b) { return cornerAt[a] < cornerAt[b]; });
  // Corners that coincide with the start or end are left out, since those points are added anyway
  // and a repeat would make an empty triangle.
  for (int k : order)
    if (cornerAt[k] > 1e-3f && cornerAt[k] < sweep - 1e-3f) points[n++] = corners[k];
  points[n++] = SquareExit(centre, start + dir * sweep);
  UIVertex c = vertex(centre);
  // Neighbouring points share an edge from the centre, so n points make n - 1 triangles. A full
  // circle ends on its starting point and closes without a special case.
  for (int i = 0; i + 1 < n; ++i) mesh.AddTriangle(c, vertex(points[i]), vertex(points[i + 1]));
}

// --- RawImage ------------------------------------------------------------------

RawImage::RawImage() = default;
RawImage::~RawImage() = default;

// Both marks are needed: the mesh for the renderer to redraw, the material because the texture
// itself is another.
void RawImage::SetTexture(std::shared_ptr<engine::Texture> texture) {
  if (texture == m_texture) return;
  m_texture = std::move(texture);
  SetVerticesDirty();
  SetMaterialDirty();
}

void RawImage::SetUvRect(Rect uv) {
  if (uv == m_uvRect) return;
  m_uvRect = uv;
  SetVerticesDirty();
}

void RawImage::SetNativeSize() {
  auto* rect = GetRectTransform();
  if (m_texture == nullptr || rect == nullptr) return;
  rect->SetAnchorMax(rect->AnchorMin());
  // The uv rect's share of the texture sets the size, so a width of 0.25 on 64 pixels gives 16. No
  // pixels-per-unit scale applies here.
  rect->SetSizeDelta({static_cast<float>(m_texture->Width()) * m_uvRect.width,
                      static_cast<float>(m_texture->Height()) * m_uvRect.height});
}

void RawImage::OnPopulateMesh(UIMesh& mesh) {
  Rect r = GetPixelAdjustedRect();
  mesh.AddQuad(r.Min(), r.Max(), {m_uvRect.XMin(), m_uvRect.YMin()}, {m_uvRect.XMax(), m_uvRect.YMax()}, DrawColor());
}

bool RawImage::OnRecolorMesh(UIMesh& mesh) {
  // The single quad is made wholly in the draw colour, so overwriting all its vertices matches a
  // fresh mesh.
  const engine::Color c = DrawColor();
  for (UIVertex& v : mesh.Vertices) v.Color = c;
  return true;
}

}  // namespace ui
