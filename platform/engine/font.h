// Fonts, headless: a name and size with simple metrics, enough for text
// layout to size labels without a glyph rasterizer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/object.h"

namespace engine {

class Font final : public Object {
 public:
  Font();
  explicit Font(std::string name, int fontSize = 16);
  ~Font() override;

  /// The size the font was made for, in points (pixels at ScaleFactor 1).
  int FontSize = 16;
  /// Line height as a multiple of the size.
  float LineSpacing = 1.15f;

  /// Horizontal advance of one character at `size`: half the size for
  /// narrow (Latin, digits, punctuation) characters and the full size for
  /// wide ones (CJK, full-width forms), as monospaced fonts of these
  /// scripts measure. Control characters take no space.
  static float CharacterAdvance(char32_t c, float size);
  /// The width of one line of UTF-8 text at `size` (no wrapping).
  static float LineWidth(std::string_view utf8, float size);
  float LineHeight(float size) const { return size * LineSpacing; }
};

}  // namespace engine
