/*
 * Tests textures and sprites through their public calls: device copies, block checks, PNG files,
 * wrapped reads and sprite geometry. Source pixels mostly carry their column in red and their row
 * in green, so a copied pixel still shows where it came from. Block copies change only the device
 * copy, so the tests call ReadBack before looking at copied pixels through GetPixel32.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/log.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture.h"

namespace engine {
namespace {

// Every pixel gets a colour that names its position.
std::shared_ptr<Texture2D> Numbered(int w, int h, std::string name) {
  // Fills the CPU pixels only; the device copy follows at first use. Alpha 255 and blue 7 set even
  // pixel (0, 0) apart from the transparent black of a fresh texture. Positions are cut to a byte,
  // so they repeat beyond 256.
  auto t = Texture2D::Create(w, h, std::move(name));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t->RawPixels()[y * w + x] = Color32(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255);
  return t;
}

TEST(Texture2D, CopyTextureCopiesTheRegionOnly) {
  auto src = Numbered(8, 6, "src");
  auto dst = Texture2D::Create(10, 10, "dst");
  Graphics::CopyTexture(src, 2, 1, 3, 4, dst, 6, 5);
  EXPECT_EQ(dst->GetPixel32(6, 5), Color32(0, 0, 0, 0));  // the CPU pixels wait for a read-back
  dst->ReadBack();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The block moved from (2, 1) to (6, 5), 4 in each direction, so the pixel at (x, y) must
      // carry x - 4 and y - 4.
      bool inside = x >= 6 && x < 9 && y >= 5 && y < 9;
      Color32 expected = inside ? Color32(static_cast<std::uint8_t>(x - 4), static_cast<std::uint8_t>(y - 4), 7, 255)
                                : Color32(0, 0, 0, 0);
      ASSERT_EQ(dst->GetPixel32(x, y), expected) << x << "," << y;
    }

  // Overlapping blocks in one texture read the pixels from before the copy.
  auto self = Numbered(4, 1, "row");
  // Red values 0 1 2 3 become 0 0 1 2. A plain forward copy pixel by pixel would smear the first
  // value and give 0 0 0 0.
  Graphics::CopyTexture(self, 0, 0, 3, 1, self, 1, 0);
  self->ReadBack();
  EXPECT_EQ(self->GetPixel32(1, 0).r, 0);
  EXPECT_EQ(self->GetPixel32(3, 0).r, 2);
}

TEST(Texture2D, DeviceCopyChangesApartFromTheCpuPixels) {
  // At 4 wide the device rows have no padding, so index 5 is pixel (1, 1).
  auto t = Numbered(4, 4, "t");
  // Never on the device: the first use uploads the CPU pixels.
  EXPECT_EQ(t->DevicePixels()[5], Color32(1, 1, 7, 255));
  // After that, CPU edits reach the device only through Apply.
  t->SetPixel(1, 1, Color(1, 0, 0, 1));
  EXPECT_EQ(t->DevicePixels()[5], Color32(1, 1, 7, 255));
  t->Apply();
  EXPECT_EQ(t->DevicePixels()[5], Color32(255, 0, 0, 255));

  // Rows of one texture moved upwards and downwards over themselves.
  auto column = Numbered(1, 5, "column");
  // Green values 0 1 2 3 4 become 0 1 0 1 2 after the upward copy, and the downward copy of rows 2
  // and 3 onto 1 and 2 then gives 0 0 1 1 2. Each direction needs its own row order.
  Graphics::CopyTexture(column, 0, 0, 1, 3, column, 0, 2);
  Graphics::CopyTexture(column, 0, 2, 1, 2, column, 0, 1);
  column->ReadBack();
  std::vector<int> rows;
  for (int y = 0; y < 5; ++y) rows.push_back(column->GetPixel32(0, y).g);
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 1, 1, 2}));
  EXPECT_EQ(column->ReadBackCount(), 1);

  // An atlas-sized texture takes the large-allocation path; it copies and
  // reads back the same.
  auto atlas = Texture2D::Create(1024, 1024, "atlas");
  // The block ends exactly in the top-right corner. At this width the device pitch is 1040 and not
  // 1024, so a mix-up of pitch and width would move these pixels elsewhere.
  Graphics::CopyTexture(column, 0, 0, 1, 5, atlas, 1023, 1019);
  atlas->ReadBack();
  EXPECT_EQ(atlas->GetPixel32(1023, 1023).g, 2);
  EXPECT_EQ(atlas->GetPixel32(1022, 1023), Color32(0, 0, 0, 0));

  // A texture made anew starts over from its CPU pixels.
  t->Reinitialize(2, 2);
  EXPECT_EQ(t->DevicePixels().size(), 4u);
  EXPECT_EQ(t->DevicePixels()[0], Color32(0, 0, 0, 0));
}

TEST(Texture2D, CopyTextureRejectsBlocksOutside) {
  auto src = Numbered(8, 6, "src");
  auto dst = Texture2D::Create(4, 4, "dst");
  struct Case { int sx, sy, w, h, dx, dy; };
  // Each case breaks one bound: in the second, 7 + 2 passes the source width of 8, and in the
  // sixth the source fits but 5 exceeds the destination's 4. The cases with 2147483647 would slip
  // through a check that added position and size.
  const Case kOutside[] = {
      {-1, 0, 2, 2, 0, 0},  {7, 0, 2, 2, 0, 0},  {0, 5, 2, 2, 0, 0},  {0, 0, 2, 2, 3, 0},
      {0, 0, 2, 2, 0, -1},  {0, 0, 5, 1, 0, 0},  {0, 0, -1, 1, 0, 0}, {0, 0, 1, 1, 2147483647, 0},
      {2147483647, 0, 1, 1, 0, 0},
  };
  for (const Case& c : kOutside) {
    EXPECT_THROW(Graphics::CopyTexture(src, c.sx, c.sy, c.w, c.h, dst, c.dx, c.dy), std::out_of_range)
        << c.sx << "," << c.sy << " " << c.w << "x" << c.h << " -> " << c.dx << "," << c.dy;
  }
  EXPECT_EQ(dst->GetPixel32(0, 0), Color32(0, 0, 0, 0));  // nothing written
  try {
    // 5 x 5 fits the 8 x 6 source, so the message has to come from the destination check.
    Graphics::CopyTexture(src, 0, 0, 5, 5, dst, 0, 0);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(),
                 "CopyTexture: destination block (0, 0, 5 x 5) is outside the 4 x 4 texture 'dst'");
  }
  // Edges that just fit, and empty blocks, are fine.
  Graphics::CopyTexture(src, 4, 2, 4, 4, dst, 0, 0);
  Graphics::CopyTexture(src, 8, 6, 0, 0, dst, 4, 4);
  dst->ReadBack();
  EXPECT_EQ(dst->GetPixel32(3, 3), Color32(7, 5, 7, 255));
  EXPECT_THROW(Graphics::CopyTexture(src, dst), std::out_of_range);  // sizes differ
  EXPECT_THROW(Graphics::CopyTexture(nullptr, 0, 0, 1, 1, dst, 0, 0), std::invalid_argument);
}

TEST(Texture2D, PngRoundTripKeepsPixelsAndOrientation) {
  auto t = Numbered(5, 3, "img");
  t->SetPixel(0, 2, Color(1, 0, 0, 0.5f));  // top-left corner, half transparent
  std::vector<std::uint8_t> png = t->EncodeToPNG();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');

  // Starts at another size, so a successful load has to resize it.
  Texture2D loaded(1, 1);
  ASSERT_TRUE(loaded.LoadImage(png));
  EXPECT_EQ(loaded.Width(), 5);
  EXPECT_EQ(loaded.Height(), 3);
  EXPECT_EQ(loaded.GetPixels32(), t->GetPixels32());
  EXPECT_EQ(loaded.GetPixel32(0, 2), Color32(255, 0, 0, 128));

  // Begins like a PNG signature but breaks off, so the decoder itself has to refuse it; the empty
  // span further down is turned away before decoding.
  const std::uint8_t kJunk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(loaded.LoadImage(kJunk));
  EXPECT_EQ(loaded.Width(), 5);  // unchanged
  EXPECT_FALSE(loaded.LoadImage({}));
}

TEST(Texture2D, PixelAccessWrapsAndChecksBlocks) {
  auto t = Numbered(4, 4, "t");
  EXPECT_EQ(t->GetPixel32(5, -1), t->GetPixel32(1, 3));  // repeat
  t->WrapMode = TextureWrapMode::Clamp;
  EXPECT_EQ(t->GetPixel32(9, -3), t->GetPixel32(3, 0));
  t->SetPixel(10, 10, Color::Red);  // ignored
  EXPECT_EQ(t->GetPixels(1, 1, 2, 2).size(), 4u);
  EXPECT_THROW(t->GetPixels(3, 3, 2, 1), std::out_of_range);
  std::vector<Color> three(3, Color::Blue);
  // Three colours for 16 pixels are refused; the same three fit the 3 x 1 block that follows.
  EXPECT_THROW(t->SetPixels(three), std::invalid_argument);
  t->SetPixels(0, 0, 3, 1, three);
  EXPECT_EQ(t->GetPixel(2, 0), Color::Blue);
}

TEST(Sprite, CreateChecksTheRectAndKeepsPivot) {
  auto texture = Texture2D::Create(64, 32, "atlas");
  // At 16 pixels per unit the 32 x 16 rect measures 2 x 1 units. The pivot is half of 32, or 16
  // pixels, across and on the lower edge, which puts the centre 0.5 above it. The texture
  // coordinates run from 16/64 to 48/64 across and up to 16/32.
  auto sprite = Sprite::Create(texture, {16, 0, 32, 16}, {0.5f, 0}, 16);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->Pivot(), Vector2(16, 0));
  EXPECT_EQ(sprite->Bounds().center, Vector3(0, 0.5f, 0));
  EXPECT_EQ(sprite->Bounds().Size(), Vector3(2, 1, 0));
  EXPECT_EQ(sprite->OuterUV(), Vector4(0.25f, 0, 0.75f, 0.5f));

  CaptureSink capture;
  // 40 + 32 = 72 exceeds the texture width of 64. Failed creation returns null and logs an error
  // instead of throwing.
  EXPECT_EQ(Sprite::Create(texture, {40, 0, 32, 16}), nullptr);
  EXPECT_EQ(Sprite::Create(nullptr, {0, 0, 1, 1}), nullptr);
  ASSERT_EQ(capture.Lines().size(), 2u);
  EXPECT_EQ(capture.Lines()[0].Level, LogLevel::Error);
  EXPECT_EQ(capture.Texts()[1], "Sprite.Create: the texture is missing");
}

}  // namespace
}  // namespace engine
