/*
 * Checks Font against real face files on the machine: metrics and advances at several sizes, glyph
 * bitmaps and their cache, bold and italic, fallback from an own face to the default one, rejected
 * data, and UTF-8 decoding. Several tests share Font::Default(), so cached glyphs may carry over
 * from one test to the next. Expectations are largely relations or bounds with a tolerance, since
 * exact pixel values depend on the installed faces.
 */
#include "platform/engine/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace engine {
namespace {

const std::string kLatinOnlyFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sums the alpha values as a measure of how much a glyph covers. The initial value is an int, so
// the bytes add up without wrapping at 255; an empty Coverage gives 0.
int InkOf(const Glyph& glyph) {
  return std::accumulate(glyph.Coverage.begin(), glyph.Coverage.end(), 0);
}

TEST(Font, DefaultFaceMeasuresLatinAndChineseAtAnySize) {
  const Font& font = *Font::Default();
  const FontLineMetrics m16 = font.LineMetrics(16.0f);
  const FontLineMetrics m32 = font.LineMetrics(32.0f);
  EXPECT_GT(m16.Ascent, 10.0f);
  EXPECT_GT(m16.Descent, 1.0f);
  EXPECT_GE(m16.LineHeight, m16.Ascent + m16.Descent - 0.01f);
  // Metrics must scale with the size and not be rounded to whole pixels: 18.4 rounded to 18 would
  // double to 36, while 36.8 rounds to 37.
  EXPECT_NEAR(m32.LineHeight, 2.0f * m16.LineHeight, 0.01f);

  // Ideographs are square: one em each; Latin is proportional.
  EXPECT_NEAR(font.Advance(U'中', 20.0f), 20.0f, 1.0f);
  EXPECT_LT(font.Advance(U'i', 20.0f), font.Advance(U'W', 20.0f));
  // Four characters of about 20 pixels make about 80; the tolerance of 4 leaves one pixel per
  // character.
  EXPECT_NEAR(font.TextWidth("更新资源", 20.0f), 4.0f * font.Advance(U'更', 20.0f), 4.0f);
  EXPECT_EQ(font.Advance(U'\n', 20.0f), 0.0f);
  EXPECT_TRUE(font.HasCharacter(U'中'));
  EXPECT_TRUE(font.HasCharacter(U'A'));
  // The static measures are the default font's.
  EXPECT_EQ(Font::LineWidth("ab中", 18.0f), font.TextWidth("ab中", 18.0f));
  EXPECT_EQ(Font::CharacterAdvance(U'中', 18.0f), font.Advance(U'中', 18.0f));
}

TEST(Font, GlyphsAreRasterizedOnceAndSitOnTheBaseline) {
  const Font& font = *Font::Default();
  const Glyph& zhong = font.GetGlyph(U'中', 24.0f);
  // Comparing addresses, not contents, shows that the second call returned the cached glyph;
  // another size must have an entry of its own.
  EXPECT_EQ(&zhong, &font.GetGlyph(U'中', 24.0f));
  EXPECT_NE(&zhong, &font.GetGlyph(U'中', 25.0f));
  ASSERT_GT(zhong.Width, 10);
  ASSERT_GT(zhong.Height, 10);
  EXPECT_EQ(zhong.Coverage.size(), static_cast<std::size_t>(zhong.Width * zhong.Height));
  // The vertical stroke runs down the middle, from the top row.
  int middle = 0;
  // A plain x indexes row 0, because rows are stored top first. The width check above keeps all
  // three columns inside that row.
  for (int x = zhong.Width / 2 - 1; x <= zhong.Width / 2 + 1; ++x)
    middle = std::max<int>(middle, zhong.Coverage[static_cast<std::size_t>(x)]);
  EXPECT_GT(middle, 128);

  // "g" hangs below the baseline; "o" rests on it.
  const Glyph& g = font.GetGlyph(U'g', 24.0f);
  const Glyph& o = font.GetGlyph(U'o', 24.0f);
  // Height minus Top is the number of rows below the baseline: a height of 18 with a top of 13
  // leaves 5. The round "o" may overshoot by one row.
  EXPECT_GT(g.Height - g.Top, 3);
  EXPECT_LE(o.Height - o.Top, 1);
  EXPECT_EQ(InkOf(font.GetGlyph(U' ', 24.0f)), 0);
}

TEST(Font, SyntheticBoldIsWiderAndItalicLeans) {
  const Font& font = *Font::Default();
  const Glyph& normal = font.GetGlyph(U'H', 32.0f);
  const Glyph& bold = font.GetGlyph(U'H', 32.0f, FontStyle::Bold);
  const Glyph& italic = font.GetGlyph(U'H', 32.0f, FontStyle::Italic);
  EXPECT_GT(bold.Advance, normal.Advance);
  // Bold must carry over a tenth more ink: 5000 for normal requires more than 5500.
  EXPECT_GT(InkOf(bold), InkOf(normal) * 11 / 10);
  EXPECT_GT(italic.Width, normal.Width);
  EXPECT_NEAR(italic.Advance, normal.Advance, 0.01f);
}

TEST(Font, OwnFaceFallsBackToTheDefaultFaceForMissingCharacters) {
  Font font("Latin");
  ASSERT_TRUE(font.LoadFromFile(kLatinOnlyFace));
  EXPECT_TRUE(font.HasOwnFace());
  // Latin comes from the own face, which measures differently.
  EXPECT_NE(font.Advance(U'W', 20.0f), Font::Default()->Advance(U'W', 20.0f));
  // Chinese comes from the default face, glyph for glyph.
  EXPECT_EQ(&font.GetGlyph(U'中', 20.0f), &Font::Default()->GetGlyph(U'中', 20.0f));
  EXPECT_TRUE(font.HasCharacter(U'中'));
  // Kerning works within one face and never across two.
  EXPECT_LT(font.Kerning(U'A', U'V', 40.0f), 0.0f);
  EXPECT_EQ(font.Kerning(U'A', U'中', 40.0f), 0.0f);
  EXPECT_NEAR(font.TextWidth("AV", 40.0f),
              font.Advance(U'A', 40.0f) + font.Advance(U'V', 40.0f) +
                  font.Kerning(U'A', U'V', 40.0f),
              0.001f);
}

TEST(Font, DataThatIsNotAFontLeavesTheFaceAlone) {
  Font font("Broken");
  const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  EXPECT_FALSE(font.LoadFromMemory(junk));
  EXPECT_FALSE(font.LoadFromMemory({}));
  EXPECT_FALSE(font.LoadFromFile("/nonexistent/font.ttf"));
  EXPECT_FALSE(font.HasOwnFace());
  EXPECT_GT(font.Advance(U'A', 16.0f), 0.0f);
  // Sizes that make no sense measure as nothing instead of failing.
  EXPECT_EQ(font.LineMetrics(0.0f).LineHeight, 0.0f);
  EXPECT_EQ(font.Advance(U'A', -3.0f), 0.0f);
}

TEST(Font, NextCodePointReadsUtf8AndReplacesBrokenSequences) {
  struct Case {
    std::string text;
    std::u32string expected;
  };
  // The split literals end the hex escape early; "\xE4A" would read the A as another hex digit.
  const Case kCases[] = {
      {"Az", U"Az"},
      {"中文", U"中文"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xE4\xB8", U"\uFFFD\uFFFD"},  // truncated
      {"\xE4" "A", U"\uFFFDA"},       // continuation missing
      {"\xFF" "b", U"\uFFFDb"},       // not a leading byte
  };
  for (const Case& c : kCases) {
    std::u32string decoded;
    // The loop has no step of its own, so it ends only because NextCodePoint moves i forward even
    // on broken input. For the truncated case, i goes 0, 1, 2 and yields two replacements.
    for (std::size_t i = 0; i < c.text.size();) decoded += NextCodePoint(c.text, i);
    EXPECT_EQ(decoded, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace engine
