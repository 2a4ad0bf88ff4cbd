// Image draws a sprite: stretched over its rect (simple), nine-sliced by the
// sprite's border, or filled part-way (horizontally, vertically or
// radially by FillAmount). RawImage draws a texture's uv rectangle.
//
// A renderer reads Sprite() (its texture, texture rect and border),
// GetType(), GetFillMethod(), FillAmount(), FillOrigin(), FillClockwise(),
// FillCenter(), DrawingRect() (the rect after preserve-aspect) and the
// graphic's colour; or it draws Mesh(), which holds exactly that geometry.
#pragma once

#include <memory>

#include "platform/engine/rect.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_element.h"

namespace ui {

class Image : public Graphic, public ILayoutElement {
 public:
  enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
  // Fill origins by method: horizontal Left 0 / Right 1; vertical Bottom 0 /
  // Top 1; radial 90 BottomLeft 0, TopLeft 1, TopRight 2, BottomRight 3;
  // radial 180 Bottom 0, Left 1, Top 2, Right 3; radial 360 Bottom 0,
  // Right 1, Top 2, Left 3.

  Image();
  ~Image() override;

  const std::shared_ptr<engine::Sprite>& Sprite() const { return m_sprite; }
  void SetSprite(std::shared_ptr<engine::Sprite> sprite);
  Type GetType() const { return m_type; }
  void SetType(Type type);
  FillMethod GetFillMethod() const { return m_fillMethod; }
  void SetFillMethod(FillMethod method);
  /// 0..1 (clamped).
  float FillAmount() const { return m_fillAmount; }
  void SetFillAmount(float amount);
  bool FillClockwise() const { return m_fillClockwise; }
  void SetFillClockwise(bool clockwise);
  int FillOrigin() const { return m_fillOrigin; }
  void SetFillOrigin(int origin);
  bool FillCenter() const { return m_fillCenter; }
  void SetFillCenter(bool fill);
  bool PreserveAspect() const { return m_preserveAspect; }
  void SetPreserveAspect(bool preserve);
  float PixelsPerUnitMultiplier() const { return m_pixelsPerUnitMultiplier; }
  void SetPixelsPerUnitMultiplier(float m);

  /// Sprite pixels per interface unit (the sprite's pixels per unit over
  /// the canvas's reference, times the multiplier).
  float PixelsPerUnit() const;
  /// Sizes the rect to the sprite's pixel size.
  void SetNativeSize();
  /// The part of the rect the sprite covers (less than the rect only with
  /// preserve aspect, for simple and filled images).
  engine::Rect DrawingRect() const;

  std::shared_ptr<engine::Texture> MainTexture() const override;

  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}
  float MinWidth() const override;
  float PreferredWidth() const override;
  float FlexibleWidth() const override { return -1; }
  float MinHeight() const override;
  float PreferredHeight() const override;
  float FlexibleHeight() const override { return -1; }
  int LayoutPriority() const override { return 0; }

 protected:
  void OnPopulateMesh(UIMesh& mesh) override;
  bool OnRecolorMesh(UIMesh& mesh) override;

 private:
  void Changed(bool layout);
  void FilledMesh(UIMesh& mesh, engine::Rect r, engine::Vector4 uv) const;
  void SlicedMesh(UIMesh& mesh, engine::Rect r, engine::Vector4 uv) const;

  std::shared_ptr<engine::Sprite> m_sprite;
  Type m_type = Type::Simple;
  FillMethod m_fillMethod = FillMethod::Radial360;
  float m_fillAmount = 1.0f;
  bool m_fillClockwise = true;
  int m_fillOrigin = 0;
  bool m_fillCenter = true;
  bool m_preserveAspect = false;
  float m_pixelsPerUnitMultiplier = 1.0f;
};

class RawImage : public Graphic {
 public:
  RawImage();
  ~RawImage() override;

  const std::shared_ptr<engine::Texture>& Texture() const { return m_texture; }
  void SetTexture(std::shared_ptr<engine::Texture> texture);
  /// The part of the texture drawn, in 0..1 texture coordinates.
  engine::Rect UvRect() const { return m_uvRect; }
  void SetUvRect(engine::Rect uv);
  /// Sizes the rect to the texture's pixels covered by the uv rect.
  void SetNativeSize();

  std::shared_ptr<engine::Texture> MainTexture() const override { return m_texture; }

 protected:
  void OnPopulateMesh(UIMesh& mesh) override;
  bool OnRecolorMesh(UIMesh& mesh) override;

 private:
  std::shared_ptr<engine::Texture> m_texture;
  engine::Rect m_uvRect{0, 0, 1, 1};
};

}  // namespace ui
