// Renderers, headless: what a draw would use (visibility, sorting, tint),
// with nothing drawn.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/sprite.h"
#include "platform/engine/vector2.h"

namespace engine {

class Material;

class Renderer : public Behaviour {
 public:
  Renderer();
  ~Renderer() override;

  /// Sorting layer id (see SortingLayer); 0 is "Default".
  int SortingLayerID = 0;
  /// Order within the sorting layer; higher draws on top.
  int SortingOrder = 0;
  std::shared_ptr<engine::Material> Material;

  std::string SortingLayerName() const;
  void SetSortingLayerName(std::string_view name);
};

enum class SpriteDrawMode {
  Simple = 0,
  Sliced = 1,
  Tiled = 2,
};

class SpriteRenderer final : public Renderer {
 public:
  SpriteRenderer();
  ~SpriteRenderer() override;

  std::shared_ptr<engine::Sprite> Sprite;
  Color Tint{1.0f, 1.0f, 1.0f, 1.0f};
  bool FlipX = false;
  bool FlipY = false;
  SpriteDrawMode DrawMode = SpriteDrawMode::Simple;
  /// Size in local units for the sliced and tiled modes.
  Vector2 Size{1.0f, 1.0f};

  /// The drawn size in local units: the sprite's size in Simple mode,
  /// Size otherwise; zero without a sprite.
  Vector2 DrawnSize() const;
};

}  // namespace engine
