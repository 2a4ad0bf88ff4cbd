#include "assets/dynamic_atlas.h"

#include <gmock/gmock.h>

#include "platform/engine/camera.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/render/render.h"

namespace {

using ::testing::ElementsAre;

class Atlas : public ::testing::Test {
 protected:
  // A sprite over the whole of a new w x h texture, each pixel coloured by
  // its place and `seed`.
  SpriteRef Source(const std::string& name, int w = 4, int h = 4, uint8_t seed = 1) {
    auto texture = engine::Texture2D::Create(w + 2, h + 2);
    for (int y = 0; y < h + 2; ++y)
      for (int x = 0; x < w + 2; ++x) texture->SetPixel(x, y, Colour(x, y, seed));
    auto sprite = engine::Sprite::Create(texture, {1, 1, static_cast<float>(w), static_cast<float>(h)});
    sprite->SetName(name);
    return sprite;
  }
  static engine::Color Colour(int x, int y, uint8_t seed) {
    return {static_cast<float>(x) / 255.0f, static_cast<float>(y) / 255.0f, static_cast<float>(seed) / 255.0f, 1.0f};
  }
  static int Index(const SpriteRef& cellSprite) {
    const engine::Rect r = cellSprite->TextureRect();
    return static_cast<int>(r.y) / 64 + static_cast<int>(r.x) / 64 * 16;
  }

  std::unique_ptr<engine::Engine> world = engine::Engine::CreateManual();
  DynamicAtlas atlas;
  engine::CaptureSink log;
};

TEST_F(Atlas, CellsFillColumnByColumnAndHoldTheCopiedPixels) {
  std::vector<SpriteRef> sources, copies;
  for (int i = 0; i < 17; ++i) sources.push_back(Source("s" + std::to_string(i), 4, 4, static_cast<uint8_t>(i + 1)));
  for (const auto& s : sources) copies.push_back(atlas.GetOrLoadSprite(s));
  EXPECT_EQ(Index(copies[0]), 0);
  EXPECT_EQ(Index(copies[1]), 1);
  EXPECT_EQ(Index(copies[16]), 16);
  EXPECT_EQ(copies[16]->TextureRect().x, 64.0f);
  EXPECT_EQ(copies[16]->TextureRect().y, 0.0f);
  EXPECT_EQ(copies[1]->Texture(), atlas.Texture());
  EXPECT_EQ(copies[1]->NormalizedPivot(), engine::Vector2(0.5f, 0.5f));
  EXPECT_EQ(copies[1]->Name(), "s1(Dynamic)");
  // The source's rectangle lands at the cell's origin: cell 1 is column 0,
  // row 1, so it starts at (0, 64). Pixel (1, 1) of the source texture is
  // the rectangle's corner.
  // The copies are made on the device; nothing is read back until asked.
  auto& tex = *atlas.Texture();
  EXPECT_EQ(tex.ReadBackCount(), 0);
  EXPECT_EQ(tex.GetPixel32(0, 64), engine::Color32());
  tex.ReadBack();
  EXPECT_EQ(tex.GetPixel32(0, 64), engine::Color32(Colour(1, 1, 2)));
  EXPECT_EQ(tex.GetPixel32(3, 67), engine::Color32(Colour(4, 4, 2)));
  EXPECT_EQ(tex.GetPixel32(4, 64), engine::Color32());  // beyond the 4 x 4 copy
  EXPECT_EQ(tex.GetPixel32(64 + 2, 1), engine::Color32(Colour(3, 2, 17)));
}

// What a player sees of a copy is the atlas's device texture, which the
// renderer draws: the copied pixels show without any read-back.
TEST_F(Atlas, ACopyIsDrawnFromTheAtlasDeviceTexture) {
  engine::Screen::SetResolution(64, 64);
  auto eye = engine::SceneObject::Create("Camera");
  eye->GetTransform()->SetPosition({0, 0, -10});
  auto camera = eye->AddComponent<engine::Camera>();
  camera->Orthographic = true;
  camera->OrthographicSize = 0.32f;  // 100 pixels per unit, as the sprites
  camera->ClearFlags = engine::CameraClearFlags::SolidColor;
  camera->BackgroundColor = engine::Color(0, 0, 0, 1);
  auto texture = engine::Texture2D::Create(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) texture->SetPixel(x, y, engine::Color(1, 0.5f, 0, 1));
  const SpriteRef copy = atlas.GetOrLoadSprite(engine::Sprite::Create(texture, {0, 0, 16, 16}));
  ASSERT_EQ(copy->Texture(), atlas.Texture());
  auto shown = engine::SceneObject::Create("Icon");
  shown->AddComponent<engine::SpriteRenderer>()->Sprite = copy;

  render::FrameBuffer frame;
  render::Renderer().Render(frame);
  // The cell fills the screen; the copy is its bottom-left 16 x 16 corner,
  // the rest of the cell is clear.
  EXPECT_EQ(frame.At(8, 8), engine::Color32(255, 128, 0, 255));
  EXPECT_EQ(frame.At(32, 32), engine::Color32(0, 0, 0, 255));
  EXPECT_EQ(atlas.Texture()->ReadBackCount(), 0);
  engine::DestroyImmediate(shown);
  engine::DestroyImmediate(eye);
  engine::Screen::ResetForTests();
}

TEST_F(Atlas, RequestsAndReleasesCountReferencesAndLogThem) {
  const SpriteRef a = Source("A");
  const SpriteRef copy = atlas.GetOrLoadSprite(a);
  EXPECT_EQ(atlas.GetOrLoadSprite(a), copy);
  EXPECT_EQ(atlas.Cells()[0]->ReferenceCount(), 2);
  EXPECT_EQ(atlas.GetOrLoadSprite(copy), copy);  // already a cell's: unchanged, uncounted
  EXPECT_EQ(atlas.Cells()[0]->ReferenceCount(), 2);
  atlas.ReleaseSprite(copy);
  atlas.ReleaseSprite(a);  // not a cell's: ignored
  const std::string id = std::to_string(a->GetInstanceID());
  EXPECT_THAT(log.Texts(), ElementsAre(" name: A instanceid: " + id, "[AddReference]Sprite:[0,0] ref:1",
                                       " name: A instanceid: " + id, "[AddReference]Sprite:[0,0] ref:2",
                                       " name: A(Dynamic) instanceid: " + std::to_string(copy->GetInstanceID()),
                                       "[RemoveReference]Sprite:[0,0] ref:1"));
}

TEST_F(Atlas, AReleasedCellIsReusedAndForgetsItsOldSprite) {
  const SpriteRef a = Source("A"), b = Source("B"), c = Source("C");
  const SpriteRef copyA = atlas.GetOrLoadSprite(a);
  atlas.GetOrLoadSprite(b);
  atlas.ReleaseSprite(copyA);
  atlas.ReleaseSprite(copyA);  // stays at 0
  EXPECT_TRUE(atlas.Cells()[0]->IsEmpty());
  // Still redirected while the cell is not reused.
  EXPECT_EQ(atlas.GetOrLoadSprite(a), copyA);
  atlas.ReleaseSprite(copyA);
  EXPECT_EQ(Index(atlas.GetOrLoadSprite(c)), 0);
  EXPECT_EQ(Index(atlas.GetOrLoadSprite(a)), 2);  // copied again, elsewhere
}

TEST_F(Atlas, FullAtlasAndOversizedSpritesGiveTheSourceBack) {
  const SpriteRef big = Source("Big", 65, 10);
  EXPECT_EQ(atlas.GetOrLoadSprite(big), big);
  EXPECT_THAT(log.Texts(), ::testing::Contains("DynamicAtlas: Big (65 x 10) does not fit a 64 x 64 cell; kept as it is"));
  const SpriteRef fits = Source("Fits", 64, 64);
  EXPECT_NE(atlas.GetOrLoadSprite(fits), fits);
  for (int i = 1; i < 256; ++i) atlas.GetOrLoadSprite(Source("s"));
  const SpriteRef last = Source("Last");
  EXPECT_EQ(atlas.GetOrLoadSprite(last), last);
  atlas.Dispose();
  world->Step(0.0f);
  EXPECT_FALSE(engine::Alive(atlas.Texture()));
}

TEST_F(Atlas, TheManagerKeepsOneAtlasPerName) {
  const SpriteRef a = Source("A");
  const SpriteRef inUi = DynamicAtlasMgr::GetSprite("ui", a);
  EXPECT_EQ(DynamicAtlasMgr::GetSprite("ui", a), inUi);
  EXPECT_NE(DynamicAtlasMgr::GetSprite("hud", a), inUi);
  EXPECT_EQ(DynamicAtlasMgr::Instance().DynamicAtlas.size(), 2u);
}

}  // namespace
