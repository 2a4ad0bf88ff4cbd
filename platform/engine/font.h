// Fonts: outline faces read with FreeType, measured and rasterized at any
// pixel size. A font without face data of its own (made by name, or one
// whose data could not be read) uses the default face, a system font that
// covers Chinese as well as Latin; characters missing from a font's own face
// are looked up in the default face too, so Chinese text never turns into
// boxes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"

namespace engine {

namespace detail {
class FontFace;
}

enum class FontStyle {
  Normal = 0,
  Bold = 1,
  Italic = 2,
  BoldAndItalic = 3,
};

/// Vertical metrics of a face at one pixel size, in pixels. Ascent and
/// Descent are both positive distances from the baseline (up and down).
struct FontLineMetrics {
  float Ascent = 0.0f;
  float Descent = 0.0f;
  /// Baseline to baseline, with the font's LineSpacing applied.
  float LineHeight = 0.0f;
};

/// One rasterized glyph. Coverage holds Width * Height 8-bit alpha values,
/// top row first; the bitmap's top-left pixel sits Left pixels right of the
/// pen and Top pixels above the baseline.
struct Glyph {
  int Width = 0;
  int Height = 0;
  int Left = 0;
  int Top = 0;
  /// How far the pen moves after this glyph, in pixels.
  float Advance = 0.0f;
  std::vector<std::uint8_t> Coverage;
};

class Font final : public Object {
 public:
  Font();
  explicit Font(std::string name, int fontSize = 16);
  ~Font() override;

  /// The shared font on the default face.
  static const std::shared_ptr<Font>& Default();
  /// Where the default face is read from: a font file from Debian's
  /// fonts-wqy-microhei, overridable with QUILL_DEFAULT_FONT.
  static std::string DefaultFacePath();

  /// Replaces the face with font file data (TrueType, OpenType or a
  /// collection's first face). False, with the face unchanged, for data
  /// that is not a font.
  bool LoadFromMemory(std::span<const std::uint8_t> data);
  bool LoadFromFile(const std::string& path);
  /// Whether this font has face data of its own.
  bool HasOwnFace() const { return m_face != nullptr; }

  /// The size the font was made for, in points (pixels at ScaleFactor 1).
  int FontSize = 16;
  /// Multiplies the face's own line height.
  float LineSpacing = 1.0f;

  FontLineMetrics LineMetrics(float size, FontStyle style = FontStyle::Normal) const;
  float LineHeight(float size) const { return LineMetrics(size).LineHeight; }
  /// Whether this font's face or the default face has a glyph for `c`.
  bool HasCharacter(char32_t c) const;
  /// Pen advance of one character at `size` pixels. Control characters
  /// take no space.
  float Advance(char32_t c, float size, FontStyle style = FontStyle::Normal) const;
  /// Adjustment of the pen between two characters (usually negative or 0);
  /// 0 when the face has no kerning or the two come from different faces.
  float Kerning(char32_t left, char32_t right, float size,
                FontStyle style = FontStyle::Normal) const;
  /// The width of one line of UTF-8 text at `size`, advances and kerning
  /// included (no wrapping; a line break counts as a control character).
  float TextWidth(std::string_view utf8, float size, FontStyle style = FontStyle::Normal) const;

  /// Advance and TextWidth of the default font, in its normal style.
  static float CharacterAdvance(char32_t c, float size) { return Default()->Advance(c, size); }
  static float LineWidth(std::string_view utf8, float size) { return Default()->TextWidth(utf8, size); }

  /// The rasterized glyph, from a cache kept per face, size and style. The
  /// reference stays valid for the life of the face.
  const Glyph& GetGlyph(char32_t c, float size, FontStyle style = FontStyle::Normal) const;

 private:
  struct Resolved;
  Resolved Resolve(char32_t c) const;

  std::shared_ptr<detail::FontFace> m_face;  // null: the default face
};

/// Decodes one UTF-8 character at `i` and advances `i` past it; a broken
/// or truncated sequence reads as U+FFFD and skips one byte.
char32_t NextCodePoint(std::string_view utf8, std::size_t& i);

}  // namespace engine
