// Sprites: a rectangle of a texture with a pivot and a pixels-per-unit
// scale, as sprite renderers and images draw them.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/bounds.h"
#include "platform/engine/object.h"
#include "platform/engine/rect.h"
#include "platform/engine/texture.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector4.h"

namespace engine {

class Sprite final : public Object {
 public:
  Sprite();
  ~Sprite() override;

  /// A sprite over `rect` (pixels) of `texture`, with `pivot` in [0, 1] of
  /// the rect (0.5, 0.5 is the centre). Null, with an error logged, when
  /// the texture is missing or the rect does not lie inside it, or
  /// pixelsPerUnit is not positive.
  static std::shared_ptr<Sprite> Create(const std::shared_ptr<Texture2D>& texture, Rect rect,
                                        Vector2 pivot = {0.5f, 0.5f},
                                        float pixelsPerUnit = 100.0f);

  const std::shared_ptr<Texture2D>& Texture() const { return m_texture; }
  /// The rect in the texture, in pixels.
  Rect TextureRect() const { return m_rect; }
  /// The pivot in pixels from the rect's bottom-left corner.
  Vector2 Pivot() const { return {m_pivot.x * m_rect.width, m_pivot.y * m_rect.height}; }
  Vector2 NormalizedPivot() const { return m_pivot; }
  float PixelsPerUnit() const { return m_pixelsPerUnit; }
  /// Border widths in pixels for nine-slicing: left, bottom, right, top.
  Vector4 Border;
  /// Texture coordinates of the rect's corners: x, y min; z, w max.
  Vector4 OuterUV() const;
  /// The sprite's extent in local units around its pivot.
  engine::Bounds Bounds() const;

 private:
  std::shared_ptr<Texture2D> m_texture;
  Rect m_rect;
  Vector2 m_pivot{0.5f, 0.5f};
  float m_pixelsPerUnit = 100.0f;
};

}  // namespace engine
