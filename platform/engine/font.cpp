#include "platform/engine/font.h"

#include <utility>

#include "platform/reflect/builder.h"

namespace engine {

Font::Font() = default;

Font::Font(std::string name, int fontSize) : FontSize(fontSize) { SetName(std::move(name)); }

Font::~Font() = default;

float Font::CharacterAdvance(char32_t c, float size) {
  if (c < 0x20 || c == 0x7F) return 0.0f;
  bool wide = (c >= 0x1100 && c <= 0x115F) ||   // Hangul Jamo
              (c >= 0x2E80 && c <= 0xA4CF) ||   // CJK radicals .. Yi
              (c >= 0xAC00 && c <= 0xD7A3) ||   // Hangul syllables
              (c >= 0xF900 && c <= 0xFAFF) ||   // CJK compatibility ideographs
              (c >= 0xFE30 && c <= 0xFE4F) ||   // CJK compatibility forms
              (c >= 0xFF00 && c <= 0xFF60) ||   // full-width forms
              (c >= 0xFFE0 && c <= 0xFFE6) ||
              (c >= 0x1F300 && c <= 0x1FAFF) ||  // pictographs
              (c >= 0x20000 && c <= 0x3FFFD);   // CJK extensions
  return wide ? size : size * 0.5f;
}

float Font::LineWidth(std::string_view utf8, float size) {
  float width = 0.0f;
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    if (i + static_cast<std::size_t>(length) > utf8.size()) length = 1;  // truncated sequence
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    width += CharacterAdvance(length == 1 && b >= 0x80 ? U'\uFFFD' : c, size);
    i += static_cast<std::size_t>(length);
  }
  return width;
}

}  // namespace engine

QUILL_REFLECT(engine::Font, "Engine.Font") {
  using engine::Font;
  t.Base<engine::Object>();
  t.Constructor<>();
  t.Factory([](const std::string& name) { return std::make_shared<Font>(name); });
  t.Field("FontSize", &Font::FontSize);
  t.Field("LineSpacing", &Font::LineSpacing);
}
