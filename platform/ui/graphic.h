// Graphic: the base of everything a canvas draws. It knows its colour,
// whether it takes pointer events, its canvas, and whether its mesh or its
// layout needs rebuilding; setters mark what they change and queue the
// rebuild with the canvas update registry.
//
// What a renderer reads of a graphic: IsActive(), GetCanvas(), DrawColor(),
// the RectTransform's world corners (canvas_space.h maps them to the
// screen), ScreenClipRect() for masks, and Mesh() (triangles in the rect
// transform's local space, with texture coordinates and vertex colours,
// rebuilt in the canvas-rebuild step when the graphic changed). The derived
// classes add what they draw from: Image::Sprite, RawImage::Texture,
// Text's runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/rect.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/ui_behaviour.h"

namespace engine {
class Camera;
class Canvas;
class Texture;
}  // namespace engine

namespace ui {

struct UIVertex {
  engine::Vector3 Position;  ///< in the rect transform's local space
  engine::Color Color;
  engine::Vector2 UV;        ///< texture coordinates, 0..1 over the texture
};

/// Triangles as vertex triples.
struct UIMesh {
  std::vector<UIVertex> Vertices;
  void Clear() { Vertices.clear(); }
  void AddTriangle(const UIVertex& a, const UIVertex& b, const UIVertex& c);
  /// A quad from its bottom-left and top-right corners and their uvs.
  void AddQuad(engine::Vector2 min, engine::Vector2 max, engine::Vector2 uvMin, engine::Vector2 uvMax,
               engine::Color color);
};

class Graphic : public UIBehaviour, public ICanvasElement {
 public:
  Graphic();
  ~Graphic() override;

  const engine::Color& Color() const { return m_color; }
  void SetColor(const engine::Color& color);
  /// The tint a control's state puts over the colour (white when none).
  const engine::Color& Tint() const { return m_tint; }
  /// The colour drawn: Color() times Tint().
  engine::Color DrawColor() const { return m_color * m_tint; }
  /// Whether pointer raycasts can hit this graphic.
  bool RaycastTarget() const { return m_raycastTarget; }
  void SetRaycastTarget(bool target) { m_raycastTarget = target; }

  /// The canvas the graphic draws on (the nearest enabled one above it);
  /// null when it has none.
  std::shared_ptr<engine::Canvas> GetCanvas() const;
  /// The texture the graphic draws with; null for none (plain colour).
  virtual std::shared_ptr<engine::Texture> MainTexture() const { return nullptr; }

  bool VerticesDirty() const { return m_vertsDirty; }
  /// Whether the colour changed and nothing else about the mesh.
  bool ColorDirty() const { return m_colorDirty; }
  bool MaterialDirty() const { return m_materialDirty; }
  virtual void SetAllDirty();
  virtual void SetVerticesDirty();
  /// Marks a change of DrawColor() alone: the rebuild re-tints the mesh
  /// where the graphic can (OnRecolorMesh) instead of making it again.
  virtual void SetColorDirty();
  virtual void SetMaterialDirty();
  /// Asks the layout root above for a layout rebuild.
  virtual void SetLayoutDirty();

  /// The mesh as last rebuilt.
  const UIMesh& Mesh() const { return m_mesh; }
  /// Incremented each time the mesh is rebuilt.
  std::uint32_t MeshVersion() const { return m_meshVersion; }

  /// The screen rectangle the masks above this graphic leave visible; false
  /// when no mask clips it.
  bool ScreenClipRect(engine::Rect& clip) const;

  /// Whether a screen point counts as a hit: inside the rect, and for
  /// derived graphics whatever else they decide. The raycaster has already
  /// checked the rect and the masks.
  virtual bool Raycast(engine::Vector2 screenPoint, const engine::Camera* eventCamera) const;

  /// The rect adjusted to whole pixels where the canvas is pixel perfect;
  /// otherwise the rect itself.
  engine::Rect GetPixelAdjustedRect() const;

  /// Whether `a` draws before `b` (depth-first hierarchy order).
  static bool DrawsBefore(const Graphic& a, const Graphic& b);

  /// Sets the tint at once (fades are instant here); without useAlpha the
  /// tint keeps alpha 1.
  void CrossFadeColor(const engine::Color& target, float duration, bool ignoreTimeScale, bool useAlpha);

  // --- ICanvasElement -------------------------------------------------------
  void Rebuild(CanvasUpdate executing) override;
  engine::Transform* ElementTransform() const override { return GetTransform(); }
  bool IsDestroyed() const override { return UIBehaviour::IsDestroyed(); }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnRectTransformDimensionsChange() override;

  /// Fills the mesh; the default draws the rect in the colour.
  virtual void OnPopulateMesh(UIMesh& mesh);
  /// Brings the vertex colours of the mesh as last populated to the
  /// current DrawColor(), after a change of colour alone. False when the
  /// graphic cannot, and the mesh is populated again instead: the default,
  /// since a derived graphic's vertices need not all carry the colour.
  virtual bool OnRecolorMesh(UIMesh& mesh);
  virtual void UpdateGeometry();
  /// The mesh after a change of colour alone.
  void UpdateColors();

  std::shared_ptr<ICanvasElement> Self();

  engine::Color m_color = engine::Color::White;
  engine::Color m_tint = engine::Color::White;
  bool m_raycastTarget = true;

 private:
  void UpdateCanvasRegistration();

  bool m_vertsDirty = false;
  bool m_colorDirty = false;
  bool m_materialDirty = false;
  UIMesh m_mesh;
  std::uint32_t m_meshVersion = 0;
  std::weak_ptr<engine::Canvas> m_canvas;
  bool m_registered = false;
};

}  // namespace ui
