#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/render/golden.h"
#include "platform/render/test_scene.h"

namespace render {
namespace {

using engine::Color;
using engine::Color32;

TEST(Raster, TwoTrianglesOfAQuadBlendEachPixelOnce) {
  FrameBuffer target(8, 8);
  DrawState state;
  state.Clip = target.Bounds();
  const Color half(1, 1, 1, 0.5f);
  // A rotated square goes through the triangle path, diagonal included.
  const Vertex q[4] = {{4, 0, 0, 0, half}, {8, 4, 0, 0, half}, {4, 8, 0, 0, half}, {0, 4, 0, 0, half}};
  DrawQuad(target, state, q);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const Color32 p = target.At(x, y);
      EXPECT_TRUE(p.r == 0 || p.r == 128) << x << "," << y << " " << int(p.r);
    }
  EXPECT_EQ(target.At(4, 4).r, 128);
  EXPECT_EQ(target.At(0, 0).r, 0);

  // The clip keeps everything outside it untouched.
  FrameBuffer clipped(8, 8);
  state.Clip = {2, 2, 3, 3};
  const Vertex full[4] = {{0, 0, 0, 0}, {0, 8, 0, 1}, {8, 8, 1, 1}, {8, 0, 1, 0}};
  DrawQuad(clipped, state, full);
  EXPECT_EQ(clipped.At(2, 2), Color32(255, 255, 255, 255));
  EXPECT_EQ(clipped.At(4, 4), Color32(255, 255, 255, 255));
  EXPECT_EQ(clipped.At(5, 5), Color32(0, 0, 0, 255));
  EXPECT_EQ(clipped.At(1, 3), Color32(0, 0, 0, 255));
}

TEST(Raster, TexturesAreReadWithTheirFilterAndTint) {
  auto texture = engine::Texture2D::Create(2, 1, "ramp");
  texture->WrapMode = engine::TextureWrapMode::Clamp;
  texture->RawPixels()[0] = Color32(0, 0, 0, 255);
  texture->RawPixels()[1] = Color32(200, 100, 40, 255);
  FrameBuffer target(4, 1);
  DrawState state;
  state.Texture = texture.get();
  state.Clip = target.Bounds();
  const Vertex q[4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {4, 1, 1, 1}, {4, 0, 1, 0}};

  texture->Filter = engine::FilterMode::Point;
  DrawQuad(target, state, q);
  EXPECT_EQ(target.At(1, 0), Color32(0, 0, 0, 255));
  EXPECT_EQ(target.At(2, 0), Color32(200, 100, 40, 255));

  texture->Filter = engine::FilterMode::Bilinear;  // (clamped at the edges)
  DrawQuad(target, state, q);
  EXPECT_EQ(target.At(0, 0), Color32(0, 0, 0, 255));
  EXPECT_EQ(target.At(1, 0), Color32(50, 25, 10, 255));
  EXPECT_EQ(target.At(2, 0), Color32(150, 75, 30, 255));

  // A half-transparent red tint over white.
  target.Fill(target.Bounds(), Color32(255, 255, 255, 255));
  texture->Filter = engine::FilterMode::Point;
  Vertex tinted[4];
  for (int i = 0; i < 4; ++i) {
    tinted[i] = q[i];
    tinted[i].Color = Color(1, 0, 0, 0.5f);
  }
  DrawQuad(target, state, tinted);
  EXPECT_EQ(target.At(3, 0), Color32(227, 127, 127, 255));
}

// Widths that are a multiple of 256 keep padded rows on the device; every
// reader and writer of the device copy has to step by the same pitch.
TEST(Raster, WideTexturesDrawAndCopyRowForRow) {
  constexpr int kW = 256, kH = 3;
  auto numbered = [](const std::string& name, std::uint8_t blue) {
    auto t = engine::Texture2D::Create(kW, kH, name);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        t->RawPixels()[static_cast<std::size_t>(y * kW + x)] =
            Color32(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), blue, 255);
    return t;
  };
  auto texture = numbered("wide", 7);
  ASSERT_GT(texture->DevicePitch(), kW);
  // Two pixels from another wide texture, copied on the device.
  engine::Graphics::CopyTexture(numbered("other", 9), 10, 1, 2, 1, texture, 200, 2);

  for (const auto filter : {engine::FilterMode::Point, engine::FilterMode::Bilinear}) {
    texture->Filter = filter;
    FrameBuffer target(kW, kH);
    DrawState state;
    state.Texture = texture.get();
    state.Clip = target.Bounds();
    const Vertex q[4] = {{0, 0, 0, 0}, {0, kH, 0, 1}, {kW, kH, 1, 1}, {kW, 0, 1, 0}};
    DrawQuad(target, state, q);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool copied = y == 2 && (x == 200 || x == 201);
        const Color32 expected = copied ? Color32(static_cast<std::uint8_t>(x - 190), 1, 9, 255)
                                        : Color32(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255);
        ASSERT_EQ(target.At(x, y), expected) << x << "," << y << " filter " << static_cast<int>(filter);
      }
  }
  texture->ReadBack();
  EXPECT_EQ(texture->GetPixel32(201, 2), Color32(11, 1, 9, 255));
  EXPECT_EQ(texture->GetPixel32(255, 2), Color32(255, 2, 7, 255));
}

TEST(FrameBuffer, PngKeepsRowsAndRejectsJunk) {
  FrameBuffer frame(3, 2);
  frame.Row(1)[0] = Color32(255, 0, 0, 255);  // top-left
  FrameBuffer back;
  ASSERT_TRUE(back.LoadPNG(frame.EncodeToPNG()));
  EXPECT_EQ(back.Width(), 3);
  EXPECT_EQ(back.At(0, 1), Color32(255, 0, 0, 255));
  EXPECT_EQ(back.At(0, 0), Color32(0, 0, 0, 255));
  const std::uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(back.LoadPNG(junk));
  EXPECT_EQ(back.Width(), 3);
}

// Scaled and offset draws of a texture with mixed alpha under every wrap
// mode, each in its own band: bilinear up and down, point, coordinates past
// both ends, tints, and a one-to-one copy half a pixel off vertically.
FrameBuffer WrapBands() {
  FrameBuffer frame(96, 64);
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x)
      frame.Row(y)[x] = Color32(static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 4), 90, 255);
  auto texture = engine::Texture2D::Create(12, 6, "bands");
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x)
      texture->RawPixels()[static_cast<std::size_t>(y * 12 + x)] =
          Color32(static_cast<std::uint8_t>(x * 21), static_cast<std::uint8_t>(255 - y * 40),
                  static_cast<std::uint8_t>((x * y * 37) % 256), static_cast<std::uint8_t>(x % 4 == 3 ? 0 : 255 - x * 9 - y * 5));
  DrawState state;
  state.Texture = texture.get();
  state.Clip = frame.Bounds();
  const engine::TextureWrapMode wraps[] = {engine::TextureWrapMode::Repeat, engine::TextureWrapMode::Clamp,
                                           engine::TextureWrapMode::Mirror, engine::TextureWrapMode::MirrorOnce};
  auto draw = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color tint) {
    const Vertex q[4] = {{x0, y0, u0, v0, tint}, {x0, y1, u0, v1, tint}, {x1, y1, u1, v1, tint}, {x1, y0, u1, v0, tint}};
    DrawQuad(frame, state, q);
  };
  for (int band = 0; band < 4; ++band) {
    texture->WrapMode = wraps[band];
    const float y = static_cast<float>(band * 16);
    texture->Filter = engine::FilterMode::Bilinear;
    draw(1.3f, y + 0.6f, 38.7f, y + 15.2f, -0.5f, -0.4f, 1.5f, 1.3f, Color(1, 1, 1, 1));
    draw(40.2f, y + 2.5f, 48.9f, y + 7.1f, 0, 0, 1, 1, Color(1, 0.6f, 0.3f, 0.85f));
    draw(50, y + 3.5f, 62, y + 9.5f, 0, 0, 1, 1, Color(1, 1, 1, 1));
    texture->Filter = engine::FilterMode::Point;
    draw(64.4f, y + 1, 95.6f, y + 15, -0.25f, 1.2f, 1.75f, -0.1f, Color(0.5f, 1, 1, 0.7f));
  }
  return frame;
}

class RenderScene : public TestScene {};

// Every pixel exactly: the fast paths for scaled rows must give the same
// bytes as reading each texel by itself would.
TEST_F(RenderScene, ScaledAndWrappedTexturesMatchTheirGoldenExactly) {
  ExpectGolden(WrapBands(), "wrap_bands", 0);
}

TEST_F(RenderScene, SpritesSortByLayerThenOrderThenDistance) {
  UseSortingLayers({{"Back", 5}, {"Default", 0}, {"Front", 7}});
  MakeCamera("Main", Color(0.1f, 0.1f, 0.15f, 1));
  // Listed in the wrong drawing order on purpose.
  auto front = MakeSprite("front", Solid(40, 40, Color32(220, 40, 40, 255)), {-0.3f, 0.2f, 0});
  front->SetSortingLayerName("Front");
  auto ordered = MakeSprite("ordered", Solid(40, 40, Color32(40, 200, 60, 255)), {0.0f, 0.0f, 0});
  ordered->SortingOrder = 3;
  auto near = MakeSprite("near", Solid(40, 40, Color32(60, 90, 230, 255)), {0.3f, -0.2f, -1});
  auto far = MakeSprite("far", Solid(40, 40, Color32(240, 220, 40, 255)), {0.45f, -0.35f, 2});
  auto back = MakeSprite("back", Solid(120, 120, Color32(120, 120, 120, 255)), {0, 0, -3});
  back->SetSortingLayerName("Back");
  // Flipped, point-filtered and half transparent over the grey backdrop.
  auto checker = MakeSprite("checker", Checker(), {-1.0f, -0.6f, 0});
  checker->Sprite->Texture()->Filter = engine::FilterMode::Point;
  checker->FlipX = true;
  checker->Tint = Color(1, 1, 1, 0.6f);
  auto smooth = MakeSprite("smooth", Checker(), {1.0f, 0.6f, 0});
  checker->GetTransform()->SetLocalScale({2, 2, 1});
  smooth->GetTransform()->SetLocalScale({2, 2, 1});

  const FrameBuffer& frame = RenderFrame();
  // Front layer over everything; order 3 over the default order; near over far.
  EXPECT_EQ(PixelAtWorld(frame, {-0.15f, 0.1f, 0}), Color32(220, 40, 40, 255));
  EXPECT_EQ(PixelAtWorld(frame, {0.15f, -0.1f, 0}), Color32(40, 200, 60, 255));
  EXPECT_EQ(PixelAtWorld(frame, {0.45f, -0.3f, 0}), Color32(60, 90, 230, 255));
  ExpectGolden(frame, "sprite_sorting");
}

// The clear is left out only under a first sprite that paints every pixel
// opaque; nothing of an earlier frame may show through otherwise.
TEST_F(RenderScene, ClearIsSkippedOnlyUnderAnOpaqueFullScreenSprite) {
  MakeCamera("Main", Color(0, 0, 1, 1));
  const Color32 backdrop(10, 200, 30, 255), marker(255, 0, 255, 255), blue(0, 0, 255, 255);
  auto sprite = MakeSprite("backdrop", Solid(kWidth, kHeight, backdrop), {0, 0, 0});
  auto texture = sprite->Sprite->Texture();
  struct Case {
    const char* name;
    float shiftPixels;  // to the right
    float tintAlpha;
    bool holeAtOrigin;  // one transparent texel at the bottom-left
    Color32 atOrigin;
  };
  const Case cases[] = {
      {"a transparent texel", 0, 1, true, blue},
      {"a column left uncovered", 1, 1, false, blue},
      {"translucent tint", 0, 0.5f, false, Color32(5, 100, 142, 255)},
      {"under half a pixel over still covers", 0.4f, 1, false, backdrop},
      {"covers", 0, 1, false, backdrop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sprite->GetTransform()->SetPosition({c.shiftPixels / 100.0f, 0, 0});
    sprite->Tint = Color(1, 1, 1, c.tintAlpha);
    texture->SetPixel(0, 0, c.holeAtOrigin ? Color(0, 0, 0, 0) : Color(backdrop));
    texture->Apply();
    m_frame.Resize(kWidth, kHeight);
    m_frame.Fill(m_frame.Bounds(), marker);
    const FrameBuffer& frame = RenderFrame();
    EXPECT_EQ(frame.At(0, 0), c.atOrigin);
    EXPECT_EQ(std::count(frame.Pixels().begin(), frame.Pixels().end(), marker), 0);
  }
  // A hole copied in on the device counts as much as one uploaded.
  engine::Graphics::CopyTexture(Solid(1, 1, Color32(0, 0, 0, 0)), 0, 0, 1, 1, texture, 0, 0);
  m_frame.Fill(m_frame.Bounds(), marker);
  EXPECT_EQ(RenderFrame().At(0, 0), blue);
}

TEST_F(RenderScene, OverlayCameraDrawsItsLayersOverTheBaseCamera) {
  auto base = MakeCamera("Main", Color(0.2f, 0.3f, 0.5f, 1));
  base->CullingMask = 1 << 0;
  auto overlay = MakeCamera("Overlay", Color(1, 0, 1, 1));
  overlay->RenderType = engine::CameraRenderType::Overlay;
  overlay->ClearFlags = engine::CameraClearFlags::Depth;
  overlay->CullingMask = 1 << 9;
  overlay->OrthographicSize = 0.6f;  // sees everything twice as large
  ASSERT_TRUE(base->AddToStack(overlay));

  auto world = MakeSprite("world", Solid(100, 100, Color32(230, 230, 230, 255)), {0, 0, 0});
  auto effect = MakeSprite("effect", Solid(30, 30, Color32(250, 120, 20, 255)), {0.5f, 0, 0});
  effect->GetSceneObject()->Layer = 9;
  // On a layer neither camera draws.
  auto hidden = MakeSprite("hidden", Solid(60, 60, Color32(255, 0, 0, 255)), {-0.5f, 0, 0});
  hidden->GetSceneObject()->Layer = 10;
  // The effect's order is low, but its camera draws after the base camera.
  effect->SortingOrder = -100;
  world->SortingOrder = 100;

  const FrameBuffer& frame = RenderFrame();
  EXPECT_EQ(frame.At(5, 5), Color32(51, 77, 128, 255));        // base background
  EXPECT_EQ(frame.At(160, 120), Color32(230, 230, 230, 255));  // world sprite at the centre
  EXPECT_EQ(frame.At(160 + 100, 120), Color32(250, 120, 20, 255));  // 0.5 units at 200 px a unit
  EXPECT_EQ(frame.At(160 - 45, 120), Color32(230, 230, 230, 255));  // hidden is not drawn
  ExpectGolden(frame, "camera_stack");

  // A base camera clears its own viewport only.
  base->ViewportRect = {0.5f, 0, 0.5f, 1};
  const FrameBuffer& half = RenderFrame();
  EXPECT_EQ(half.At(10, 10), Color32(0, 0, 0, 255));
  EXPECT_EQ(half.At(300, 10), Color32(51, 77, 128, 255));
}

TEST_F(RenderScene, CopyTextureIsDrawnFromTheDestinationWithoutAReadBack) {
  MakeCamera("Main", Color(0.1f, 0.1f, 0.1f, 1));
  auto source = Checker();
  auto atlas = engine::Texture2D::Create(64, 64, "atlas");
  atlas->Filter = engine::FilterMode::Point;
  // Make the atlas a device texture first, as a real atlas is.
  atlas->Apply();
  engine::Graphics::CopyTexture(source, 0, 0, 32, 32, atlas, 32, 0);
  engine::Graphics::CopyTexture(source, 8, 8, 16, 16, atlas, 4, 40);
  MakeSprite("atlas", atlas, {0, 0, 0}, 40.0f);

  const FrameBuffer& frame = RenderFrame();
  EXPECT_EQ(atlas->ReadBackCount(), 0);
  EXPECT_EQ(atlas->GetPixel32(40, 8), Color32(0, 0, 0, 0));  // CPU pixels untouched
  ExpectGolden(frame, "copy_texture");
}

}  // namespace
}  // namespace render

namespace render {
namespace {

// A soft round dot: white, its alpha falling off from the centre.
std::shared_ptr<engine::Texture2D> Dot() {
  auto t = engine::Texture2D::Create(16, 16, "dot");
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float d = std::hypot(static_cast<float>(x) - 7.5f, static_cast<float>(y) - 7.5f) / 8.0f;
      t->RawPixels()[static_cast<std::size_t>(y * 16 + x)] =
          Color32(255, 255, 255, static_cast<std::uint8_t>(255.0f * std::max(0.0f, 1.0f - d)));
    }
  t->WrapMode = engine::TextureWrapMode::Clamp;
  return t;
}

TEST_F(RenderScene, ParticlesDrawAsTexturedOrTintedQuads) {
  MakeCamera("Main", Color(0.05f, 0.05f, 0.1f, 1));
  auto make = [](const char* name, engine::Vector3 at) {
    auto object = engine::SceneObject::Create(name);
    object->GetTransform()->SetPosition(at);
    auto system = object->AddComponent<engine::ParticleSystem>();
    system->Main.StartLifetime = 1.0f;
    system->Main.StartSpeed = 1.5f;
    system->Main.StartSize = 0.12f;
    system->Emission.RateOverTime = 30.0f;
    return system;
  };
  auto sparks = make("sparks", {-0.8f, -1.0f, 0});
  sparks->Texture = Dot();
  sparks->Main.StartColor = Color(1.0f, 0.7f, 0.2f, 1);
  auto squares = make("squares", {0.8f, -1.0f, 0});
  squares->Main.StartColor = Color(0.3f, 0.8f, 1.0f, 1);
  squares->Shape.Angle = 10.0f;
  sparks->Simulate(2.0f);
  squares->Simulate(2.0f);
  ASSERT_EQ(sparks->GetParticles().size(), 30u);

  const FrameBuffer& frame = RenderFrame();
  // The newest particle of the squares has just left the emitter.
  EXPECT_GT(PixelAtWorld(frame, {0.8f, -0.98f, 0}).b, 200);
  ExpectGolden(frame, "particles");

  // A stopped and cleared system draws nothing.
  sparks->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  squares->Clear();
  EXPECT_TRUE(sparks->GetParticles().empty());
  EXPECT_TRUE(squares->GetParticles().empty());
  EXPECT_EQ(PixelAtWorld(RenderFrame(), {0.8f, -0.98f, 0}), Color32(13, 13, 26, 255));
}

}  // namespace
}  // namespace render
