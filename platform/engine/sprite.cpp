/*
 * Cuts sprites out of textures, works out their size and texture coordinates, and tells renderers
 * how large a sprite is drawn. Sprite::Create checks its input and then fills the private members;
 * Bounds and DrawnSize divide by the pixels-per-unit value it let through. The reflection blocks
 * at the end publish the types under their "Engine." names.
 */
#include "platform/engine/sprite.h"

#include <string>

#include "platform/engine/component_factory.h"
#include "platform/engine/log.h"
#include "platform/engine/material.h"
#include "platform/engine/project_settings.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/reflect/builder.h"

namespace engine {

Sprite::Sprite() = default;
Sprite::~Sprite() = default;

std::shared_ptr<Sprite> Sprite::Create(const std::shared_ptr<Texture2D>& texture, Rect rect,
                                       Vector2 pivot, float pixelsPerUnit) {
  // Comes first because the rect check below reads the texture's size.
  if (!Alive(texture)) {
    Debug::LogError("Sprite.Create: the texture is missing");
    return nullptr;
  }
  // Edges may touch the texture's border: in a texture 64 wide, a rect from 32 to 64 is accepted.
  // An empty rect passes too.
  if (rect.width < 0.0f || rect.height < 0.0f || rect.x < 0.0f || rect.y < 0.0f ||
      rect.XMax() > static_cast<float>(texture->Width()) ||
      rect.YMax() > static_cast<float>(texture->Height())) {
    Debug::LogError("Sprite.Create: the rect (" + std::to_string(rect.x) + ", " +
                    std::to_string(rect.y) + ", " + std::to_string(rect.width) + ", " +
                    std::to_string(rect.height) + ") lies outside the texture '" +
                    texture->Name() + "'");
    return nullptr;
  }
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with zero and negative values.
  if (!(pixelsPerUnit > 0.0f)) {
    Debug::LogError("Sprite.Create: pixelsPerUnit must be positive");
    return nullptr;
  }
  auto sprite = std::make_shared<Sprite>();
  sprite->SetName(texture->Name());
  sprite->m_texture = texture;
  sprite->m_rect = rect;
  sprite->m_pivot = pivot;
  sprite->m_pixelsPerUnit = pixelsPerUnit;
  return sprite;
}

// Divides pixel edges by the texture's size. In a 64 by 32 texture, a rect at (16, 0) sized 16 by
// 32 gives (0.25, 0, 0.5, 1).
Vector4 Sprite::OuterUV() const {
  // A texture can be destroyed after the sprite was made, and a zero width or height would mean
  // dividing by zero.
  if (!Alive(m_texture) || m_texture->Width() == 0 || m_texture->Height() == 0) return {};
  float w = static_cast<float>(m_texture->Width()), h = static_cast<float>(m_texture->Height());
  return {m_rect.x / w, m_rect.y / h, m_rect.XMax() / w, m_rect.YMax() / h};
}

// A sprite of 200 by 100 pixels at 100 per unit measures 2 by 1. With the pivot at (0, 0) its
// centre lies at (1, 0.5); with a centred pivot it lies at the origin.
engine::Bounds Sprite::Bounds() const {
  Vector2 size = m_rect.Size() / m_pixelsPerUnit;
  // The pivot sits at the local origin, so the centre is offset from it.
  Vector2 centre = (Vector2(0.5f, 0.5f) - m_pivot) * size;
  return engine::Bounds(Vector3(centre.x, centre.y, 0.0f), Vector3(size.x, size.y, 0.0f));
}

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

std::string Renderer::SortingLayerName() const { return SortingLayer::IDToName(SortingLayerID); }

// Only the id is stored, so the name getter looks the name up again on every call.
void Renderer::SetSortingLayerName(std::string_view name) {
  SortingLayerID = SortingLayer::NameToID(name);
}

SpriteRenderer::SpriteRenderer() = default;
SpriteRenderer::~SpriteRenderer() = default;

// The sliced and tiled modes return Size before the sprite is looked at, so a missing sprite gives
// zero only in Simple mode. There, 50 by 20 pixels at 100 per unit gives 0.5 by 0.2.
Vector2 SpriteRenderer::DrawnSize() const {
  if (DrawMode != SpriteDrawMode::Simple) return Size;
  if (!Alive(Sprite)) return {};
  return Sprite->TextureRect().Size() / Sprite->PixelsPerUnit();
}

}  // namespace engine

QUILL_ENGINE_COMPONENT(engine::Renderer, "Engine.Renderer");
QUILL_ENGINE_COMPONENT(engine::SpriteRenderer, "Engine.SpriteRenderer");

QUILL_REFLECT(engine::Sprite, "Engine.Sprite") {
  using engine::Sprite;
  t.Base<engine::Object>();
  t.Property("Texture", [](const Sprite& s) { return s.Texture(); });
  t.Property("TextureRect", &Sprite::TextureRect);
  t.Property("Pivot", &Sprite::Pivot);
  t.Property("PixelsPerUnit", &Sprite::PixelsPerUnit);
  t.Field("Border", &Sprite::Border);
  t.Property("OuterUV", &Sprite::OuterUV);
  t.Property("Bounds", &Sprite::Bounds);
  // A function pointer carries no default arguments, so this overload supplies the form that
  // leaves pixelsPerUnit at 100.
  t.StaticMethod("Create", [](const std::shared_ptr<engine::Texture2D>& texture, engine::Rect rect,
                              engine::Vector2 pivot) { return Sprite::Create(texture, rect, pivot); });
  t.StaticMethod("Create", &Sprite::Create);
}

QUILL_REFLECT(engine::SpriteDrawMode, "Engine.SpriteDrawMode") {
  t.Value("Simple", engine::SpriteDrawMode::Simple);
  t.Value("Sliced", engine::SpriteDrawMode::Sliced);
  t.Value("Tiled", engine::SpriteDrawMode::Tiled);
}

QUILL_REFLECT(engine::Renderer, "Engine.Renderer") {
  using engine::Renderer;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("SortingLayerID", &Renderer::SortingLayerID);
  t.Field("SortingOrder", &Renderer::SortingOrder);
  t.Field("Material", &Renderer::Material);
  t.Property("SortingLayerName", &Renderer::SortingLayerName,
             [](Renderer& r, const std::string& name) { r.SetSortingLayerName(name); });
}

QUILL_REFLECT(engine::SpriteRenderer, "Engine.SpriteRenderer") {
  using engine::SpriteRenderer;
  t.Base<engine::Renderer>();
  t.Constructor<>();
  t.Field("Sprite", &SpriteRenderer::Sprite);
  // The member is called Tint in C++ but is reached as "Color" through reflection.
  t.Field("Color", &SpriteRenderer::Tint);
  t.Field("FlipX", &SpriteRenderer::FlipX);
  t.Field("FlipY", &SpriteRenderer::FlipY);
  t.Field("DrawMode", &SpriteRenderer::DrawMode);
  t.Field("Size", &SpriteRenderer::Size);
}
