#include "platform/render/text_draw.h"

#include <cmath>

namespace render {

float DrawTextRun(FrameBuffer& target, const PixelRect& clip, const engine::Font& font, float pixelSize,
                  engine::FontStyle style, std::string_view text, float x, float baseline,
                  engine::Color color) {
  float pen = x;
  // Glyph bitmaps are placed on whole pixels: the baseline's row is the
  // one whose centre lies just above it.
  const int baselineRow = static_cast<int>(std::lround(baseline));
  char32_t previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = engine::NextCodePoint(text, i);
    if (previous != 0) pen += font.Kerning(previous, c, pixelSize, style);
    const engine::Glyph& glyph = font.GetGlyph(c, pixelSize, style);
    if (glyph.Width > 0) {
      DrawCoverage(target, clip, static_cast<int>(std::lround(pen)) + glyph.Left,
                   baselineRow + glyph.Top - 1, glyph.Width, glyph.Height, glyph.Coverage, color);
    }
    pen += glyph.Advance;
    previous = c;
  }
  return pen;
}

}  // namespace render
