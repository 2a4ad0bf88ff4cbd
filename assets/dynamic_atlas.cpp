/*
 * Requests for small sprites are answered with sprites that view cells of one shared texture. A
 * request first looks up the source's instance id in the redirect map, then checks whether it was
 * handed a cell's own sprite, and only then copies the pixels into the first cell with a zero
 * count. Callers give a reference back by passing ReleaseSprite the sprite they received, not the
 * source. At zero the pixels and the redirect entry stay until another source takes the cell.
 */
#include "assets/dynamic_atlas.h"

#include <stdexcept>

#include "platform/engine/log.h"

SpriteExt::SpriteExt(int x, int y, const std::shared_ptr<engine::Texture2D>& atlas) : _x(x), _y(y) {
  const float size = static_cast<float>(DynamicAtlas::DYNAMIC_ATLAS_CELL_SIZE);
  // The rectangle is fixed here, before any source is known, so a 4 x 4 source still comes back as
  // a 64 x 64 sprite.
  _sprite = engine::Sprite::Create(atlas, {static_cast<float>(x) * size, static_cast<float>(y) * size, size, size},
                                   {0.5f, 0.5f});
}

void SpriteExt::AddReference() {
  ++_referenceCount;
  engine::Debug::Log("[AddReference]Sprite:[" + std::to_string(_x) + "," + std::to_string(_y) +
                     "] ref:" + std::to_string(_referenceCount));
}

void SpriteExt::RemoveReference() {
  // A surplus release returns before the log line and leaves the count at zero, the exact value
  // IsEmpty tests for.
  if (_referenceCount == 0) return;
  --_referenceCount;
  engine::Debug::Log("[RemoveReference]Sprite:[" + std::to_string(_x) + "," + std::to_string(_y) +
                     "] ref:" + std::to_string(_referenceCount));
}

DynamicAtlas::DynamicAtlas()
    : _dynamicAtlasTex(engine::Texture2D::Create(MAX_DYNAMIC_ATLAS_SIZE, MAX_DYNAMIC_ATLAS_SIZE, "DynamicAtlas")) {
  _spriteCacheList.reserve(DYNAMIC_ATLAS_CELL_COUNT * DYNAMIC_ATLAS_CELL_COUNT);
  // Redirect entries store positions in this list, so cells must keep their places once built.
  for (int x = 0; x < DYNAMIC_ATLAS_CELL_COUNT; ++x) {
    for (int y = 0; y < DYNAMIC_ATLAS_CELL_COUNT; ++y) {
      _spriteCacheList.push_back(std::make_shared<SpriteExt>(x, y, _dynamicAtlasTex));
    }
  }
}

SpriteRef DynamicAtlas::GetOrLoadSprite(const SpriteRef& sprite) {
  if (!sprite) throw std::invalid_argument("GetOrLoadSprite: the sprite is nil");
  engine::Debug::Log(" name: " + sprite->Name() + " instanceid: " + std::to_string(sprite->GetInstanceID()));
  if (auto hit = _spriteRedirectMap.find(sprite->GetInstanceID()); hit != _spriteRedirectMap.end()) {
    // The cell still holds the copy, even if its count had dropped to 0.
    SpriteExt& cell = *_spriteCacheList[static_cast<size_t>(hit->second)];
    cell.AddReference();
    return cell.sprite();
  }
  // Without this check, a copy passed back in would be copied again into a second cell.
  for (const auto& cell : _spriteCacheList) {
    if (cell->sprite() == sprite) return sprite;
  }
  const engine::Rect rect = sprite->TextureRect();
  const int x = static_cast<int>(rect.x), y = static_cast<int>(rect.y);
  const int w = static_cast<int>(rect.width), h = static_cast<int>(rect.height);
  // A sprite larger than a cell would spill into its neighbours: it is kept
  // as it is, drawn on its own.
  if (w > DYNAMIC_ATLAS_CELL_SIZE || h > DYNAMIC_ATLAS_CELL_SIZE || !engine::Alive(sprite->Texture())) {
    engine::Debug::LogWarning("DynamicAtlas: " + sprite->Name() + " (" + std::to_string(w) + " x " + std::to_string(h) +
                              ") does not fit a 64 x 64 cell; kept as it is");
    return sprite;
  }
  int index = -1;
  for (size_t i = 0; i < _spriteCacheList.size(); ++i) {
    if (_spriteCacheList[i]->IsEmpty()) {
      index = static_cast<int>(i);
      break;
    }
  }
  // No reference is taken, and releasing the returned source later matches no cell.
  if (index < 0) return sprite;  // full
  SpriteExt& cell = *_spriteCacheList[static_cast<size_t>(index)];
  engine::Graphics::CopyTexture(sprite->Texture(), x, y, w, h, _dynamicAtlasTex, cell.x() * DYNAMIC_ATLAS_CELL_SIZE,
                                cell.y() * DYNAMIC_ATLAS_CELL_SIZE);
  // The cell's previous source must lose its entry, or its next request would hit the redirect and
  // get the new pixels. A cell has at most one entry, so the search stops at the first.
  for (auto it = _spriteRedirectMap.begin(); it != _spriteRedirectMap.end(); ++it) {
    if (it->second == index) {
      _spriteRedirectMap.erase(it);
      break;
    }
  }
  _spriteRedirectMap[sprite->GetInstanceID()] = index;
  cell.AddReference();
  cell.sprite()->SetName(sprite->Name() + "(Dynamic)");
  return cell.sprite();
}

void DynamicAtlas::ReleaseSprite(const SpriteRef& sprite) {
  for (const auto& cell : _spriteCacheList) {
    if (sprite && cell->sprite() == sprite) {
      cell->RemoveReference();
      return;
    }
  }
}

void DynamicAtlas::Dispose() {
  if (engine::Alive(_dynamicAtlasTex)) engine::Destroy(_dynamicAtlasTex);
}

SpriteRef DynamicAtlasMgr::GetSprite(const std::string& atlas, const SpriteRef& sprite) {
  auto& atlases = Instance().DynamicAtlas;
  auto it = atlases.find(atlas);
  // The leading :: is needed because the manager's map member has the same name as the class and
  // hides it here.
  if (it == atlases.end()) it = atlases.emplace(atlas, std::make_shared<::DynamicAtlas>()).first;
  return it->second->GetOrLoadSprite(sprite);
}
