// The software renderer: a full portrait frame of a typical screen against
// a memcpy of the frame buffer; 2,000 cached glyphs against blitting the
// same pixel area from a texture; and CopyTexture of a 64 x 64 region
// against a memcpy of its bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/render/render.h"

namespace {

// Pairs each drawing path with a baseline that moves a like amount of pixel data, so that the two
// times can be read as a ratio. The frame benchmark passes no scene to the renderer: TypicalScreen
// sets up the world, the screen size and the objects, and has to stay alive while frames are
// drawn. Gradient supplies the textures for the scene, the blit and the copy, and the sum from
// GlyphArea sets the size of the blitted quads. First-use work is done ahead of the timed loops.
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

// Red climbs with x and green with y, while blue and alpha stay constant. Integer division keeps
// the ramp just below 255: at width 128 the last column gets 127 * 255 / 128 = 253.
std::shared_ptr<engine::Texture2D> Gradient(int w, int h, std::uint8_t alpha, std::uint8_t seed) {
  auto t = engine::Texture2D::Create(w, h, "gradient");
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t->RawPixels()[static_cast<std::size_t>(y * w + x)] =
          engine::Color32(static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h), seed,
                          alpha);
  t->WrapMode = engine::TextureWrapMode::Clamp;
  return t;
}

// A camera whose orthographic view shows one world unit per 100 pixels,
// centred on the screen.
struct TypicalScreen {
  // Declared before Objects, so the world exists before the constructor body creates scene objects
  // and is destroyed only after the references to them are released.
  std::unique_ptr<engine::Engine> World = engine::Engine::CreateManual();
  std::vector<std::shared_ptr<engine::SceneObject>> Objects;

  // Takes x and y in pixels from the screen centre and divides by 100 for world units, so -40
  // becomes -0.4.
  void Sprite(const std::shared_ptr<engine::Texture2D>& texture, float x, float y, int order,
              engine::Color tint = engine::Color::White, float scale = 1.0f) {
    auto object = engine::SceneObject::Create("sprite");
    object->GetTransform()->SetPosition({x / 100.0f, y / 100.0f, 0});
    object->GetTransform()->SetLocalScale({scale, scale, 1});
    auto r = object->AddComponent<engine::SpriteRenderer>();
    r->Sprite = engine::Sprite::Create(
        texture, {0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())});
    r->SortingOrder = order;
    r->Tint = tint;
    Objects.push_back(object);
  }

  TypicalScreen() {
    // Changes shared screen state that outlives this struct; BM_TypicalFrame resets it at its end.
    engine::Screen::SetResolution(kWidth, kHeight);
    auto cameraObject = engine::SceneObject::Create("Main");
    cameraObject->GetTransform()->SetPosition({0, 0, -10});
    auto camera = cameraObject->AddComponent<engine::Camera>();
    camera->Orthographic = true;
    // Half the view height in world units: 1920 / 200 = 9.6, so the full 19.2 units span 1920
    // pixels.
    camera->OrthographicSize = kHeight / 200.0f;
    camera->ClearFlags = engine::CameraClearFlags::SolidColor;
    Objects.push_back(cameraObject);

    // Full-screen background at its own resolution.
    Sprite(Gradient(kWidth, kHeight, 255, 40), 0, 0, 0);
    // Two overlapping translucent panels.
    auto panel = Gradient(900, 700, 200, 90);
    // The panels sit 80 pixels apart across and 350 up, so at 900 x 700 they share an 820 x 350
    // area that is blended twice.
    Sprite(panel, -40, 200, 1);
    Sprite(panel, 40, -150, 2, engine::Color(1, 1, 1, 0.9f));
    // 40 icons with soft edges, some scaled (bilinear).
    auto icon = Gradient(128, 128, 160, 200);
    // Five rows of eight, with x from -450 to 446. The step of 128 equals the icon width, so
    // unscaled neighbours touch, while those scaled to 160 pixels overlap theirs.
    for (int i = 0; i < 40; ++i)
      Sprite(icon, static_cast<float>(-450 + (i % 8) * 128), static_cast<float>(-800 + (i / 8) * 300), 3,
             engine::Color::White, i % 3 == 0 ? 1.25f : 1.0f);
  }
};

// 20 labels of about 20 characters, Latin and Chinese.
void DrawLabels(render::FrameBuffer& frame) {
  const engine::Font& font = *engine::Font::Default();
  for (int i = 0; i < 20; ++i) {
    render::DrawTextRun(frame, frame.Bounds(), font, 36.0f, engine::FontStyle::Normal,
                        i % 2 == 0 ? "Level 12 · 更新资源 98%" : "金币 +1,250 Coins", 80.0f,
                        static_cast<float>(200 + i * 80), engine::Color(1, 1, 1, 1));
  }
}

void BM_TypicalFrame(benchmark::State& state) {
  TypicalScreen screen;
  render::Renderer renderer;
  render::FrameBuffer frame;
  renderer.Render(frame);  // warm the glyph cache and the device copies
  DrawLabels(frame);
  for (auto _ : state) {
    renderer.Render(frame);
    // Has to follow Render, whose opaque full-screen background would otherwise cover the labels.
    DrawLabels(frame);
    benchmark::DoNotOptimize(frame.Pixels().data());
  }
  engine::Screen::ResetForTests();
}
BENCHMARK(BM_TypicalFrame)->Unit(benchmark::kMillisecond);

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<engine::Color32> from(static_cast<std::size_t>(kWidth) * kHeight);
  std::vector<engine::Color32> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(engine::Color32));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond);

constexpr int kGlyphs = 2000;
const char kGlyphText[] = "The quick brown fox 跳过了懒狗 0123456789";

// Reports the pixels a run covers so that the blit below can cover as many.
long GlyphArea(const engine::Font& font, float size) {
  long area = 0;
  int drawn = 0;
  while (drawn < kGlyphs) {
    // NextCodePoint advances i past the bytes it decodes, hence no increment here. The - 1 leaves
    // out the terminating zero, and the second condition can stop the count partway through the
    // text.
    for (std::size_t i = 0; i < sizeof kGlyphText - 1 && drawn < kGlyphs;) {
      const engine::Glyph& g = font.GetGlyph(engine::NextCodePoint(kGlyphText, i), size);
      // Counts the glyph's whole box, its empty pixels included.
      area += static_cast<long>(g.Width) * g.Height;
      ++drawn;
    }
  }
  return area;
}

void BM_CachedGlyphs(benchmark::State& state) {
  const engine::Font& font = *engine::Font::Default();
  render::FrameBuffer frame(1024, 1024);
  const float size = 28.0f;
  GlyphArea(font, size);  // rasterize once
  for (auto _ : state) {
    int drawn = 0;
    float y = 1000;
    while (drawn < kGlyphs) {
      // One line of the text is 40 glyphs.
      render::DrawTextRun(frame, frame.Bounds(), font, size, engine::FontStyle::Normal, kGlyphText, 4, y,
                          engine::Color(1, 0.9f, 0.2f, 1));
      drawn += 40;
      y -= 20;
      // The line at y = 40 is followed by 20, which wraps to 1000, so the next run draws over the
      // first one.
      if (y < 30) y = 1000;
    }
    benchmark::DoNotOptimize(frame.Pixels().data());
  }
  state.counters["pixels"] = static_cast<double>(GlyphArea(font, size));
}
BENCHMARK(BM_CachedGlyphs)->Unit(benchmark::kMicrosecond);

// The same number of pixels as the glyphs cover, blitted from a texture
// in 2,000 pieces with blending.
void BM_TextureBlitSameArea(benchmark::State& state) {
  const engine::Font& font = *engine::Font::Default();
  const long area = GlyphArea(font, 28.0f);
  // Side of a square with the average glyph area, rounded down: an area of 600,000 gives 300 per
  // glyph and a side of 17. The minimum of 1 keeps the texture from having no size.
  const int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(area) / kGlyphs)));
  auto texture = Gradient(side, side, 200, 10);
  texture->Filter = engine::FilterMode::Point;
  render::FrameBuffer frame(1024, 1024);
  render::DrawState draw;
  draw.Texture = texture.get();
  draw.Clip = frame.Bounds();
  for (auto _ : state) {
    for (int i = 0; i < kGlyphs; ++i) {
      // Columns run from 0 to 936 and rows from 0 to 968. Rows past the 45th wrap to the top: i =
      // 1850 is row 46, drawn at y = 22.
      const auto x = static_cast<float>((i % 40) * 24), y = static_cast<float>(((i / 40) % 45) * 22);
      const render::Vertex quad[4] = {{x, y, 0, 0},
                                      {x, y + side, 0, 1},
                                      {x + side, y + side, 1, 1},
                                      {x + side, y, 1, 0}};
      render::DrawQuad(frame, draw, quad);
    }
    benchmark::DoNotOptimize(frame.Pixels().data());
  }
  // Computed from the rounded side, so it gives what the quads cover: 17 * 17 * 2000 = 578,000 for
  // the area of 600,000 above.
  state.counters["pixels"] = static_cast<double>(static_cast<long>(side) * side * kGlyphs);
}
BENCHMARK(BM_TextureBlitSameArea)->Unit(benchmark::kMicrosecond);

void BM_CopyTexture64(benchmark::State& state) {
  auto source = Gradient(512, 512, 255, 1);
  auto atlas = engine::Texture2D::Create(1024, 1024, "atlas");
  atlas->Apply();
  source->Apply();
  int cell = 0;
  for (auto _ : state) {
    // Walks the 16 x 16 cells of the atlas and starts again after 256 copies; cell 17 lands at
    // (64, 64).
    engine::Graphics::CopyTexture(source, 64, 64, 64, 64, atlas, (cell % 16) * 64, (cell / 16 % 16) * 64);
    ++cell;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyTexture64);

void BM_Memcpy64(benchmark::State& state) {
  // The target holds 256 blocks, as many pixels as the 1024 x 1024 atlas, so both benchmarks
  // spread their writes over the same amount of memory. Here each block is contiguous.
  std::vector<engine::Color32> from(64 * 64), to(64 * 64 * 256);
  int cell = 0;
  for (auto _ : state) {
    std::memcpy(to.data() + static_cast<std::size_t>(cell % 256) * 64 * 64, from.data(), 64 * 64 * 4);
    ++cell;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy64);

}  // namespace

BENCHMARK_MAIN();
