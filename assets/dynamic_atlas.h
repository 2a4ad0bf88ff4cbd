// The dynamic sprite atlas: small sprites from many textures copied at run
// time into one shared 1024 x 1024 texture, so that they draw together. The
// atlas is a grid of 16 x 16 cells of 64 x 64 pixels, one sprite per cell,
// each with a reference count; a cell whose count has dropped to zero takes
// the next new sprite. Atlases are kept by name. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/singleton.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture.h"

using SpriteRef = std::shared_ptr<engine::Sprite>;

/// One cell of an atlas.
class SpriteExt {
 public:
  SpriteExt(int x, int y, const std::shared_ptr<engine::Texture2D>& atlas);

  int x() const { return _x; }
  int y() const { return _y; }
  /// The cell's 64 x 64 rectangle of the atlas texture, pivot at its centre.
  const SpriteRef& sprite() const { return _sprite; }
  int ReferenceCount() const { return _referenceCount; }
  bool IsEmpty() const { return _referenceCount == 0; }
  void AddReference();
  /// Nothing below zero.
  void RemoveReference();

 private:
  int _x;
  int _y;
  SpriteRef _sprite;
  int _referenceCount = 0;
  int _width = 64;
  int _height = 64;
};

class DynamicAtlas {
 public:
  static constexpr int MAX_DYNAMIC_ATLAS_SIZE = 1024;
  static constexpr int DYNAMIC_ATLAS_CELL_SIZE = 64;
  static constexpr int DYNAMIC_ATLAS_CELL_COUNT = 16;

  /// The texture and its 256 cells, column by column.
  DynamicAtlas();

  /// The atlas copy of `sprite` (one more reference to its cell); `sprite`
  /// itself when it is one of the cells already, when the atlas is full, or
  /// when it does not fit a cell (with a warning).
  SpriteRef GetOrLoadSprite(const SpriteRef& sprite);
  /// One reference less on the cell whose sprite this is; others are ignored.
  void ReleaseSprite(const SpriteRef& sprite);
  /// Destroys the atlas texture.
  void Dispose();

  const std::shared_ptr<engine::Texture2D>& Texture() const { return _dynamicAtlasTex; }
  /// List position = cell index = y + x * 16.
  const std::vector<std::shared_ptr<SpriteExt>>& Cells() const { return _spriteCacheList; }

 private:
  /// Source sprite's instance id → index of the cell holding its copy.
  std::unordered_map<int, int> _spriteRedirectMap;
  std::shared_ptr<engine::Texture2D> _dynamicAtlasTex;
  std::vector<std::shared_ptr<SpriteExt>> _spriteCacheList;
};

class DynamicAtlasMgr : public Singleton<DynamicAtlasMgr> {
 public:
  /// The atlas copy of `sprite` in the atlas named `atlas`, made on first use.
  static SpriteRef GetSprite(const std::string& atlas, const SpriteRef& sprite);
  /// Atlases by name; never removed.
  std::map<std::string, std::shared_ptr<::DynamicAtlas>> DynamicAtlas;
};
