/*
 * Turns characters into antialiased coverage bitmaps, advances, kerning and line metrics with
 * FreeType. A font draws from its own face if one was loaded and falls back to one process-wide
 * default face for characters its own lacks. Each face rasterizes a glyph on first request and
 * keeps it, keyed by character, style and size, so measuring text and drawing it share the same
 * cache. Both the cache and the face's current size change during lookups without any lock, and
 * the default face is shared by all fonts, so calls must not overlap across threads.
 */
#include "platform/engine/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/reflect/builder.h"

namespace engine {
namespace detail {
namespace {

// One FreeType library for the process. Made on first use and kept until
// exit; faces are made after it, so they are destroyed before it.
FT_Library Library() {
  // If the constructor throws, the static stays uninitialized and the next call tries again.
  struct Holder {
    FT_Library library = nullptr;
    Holder() {
      if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType cannot start");
    }
    ~Holder() { FT_Done_FreeType(library); }
  };
  static Holder holder;
  return holder.library;
}

constexpr long kSizeUnits = 64;  // FreeType's 26.6 fixed point

// Size in 1/64 pixel, for both the cache key and FreeType: 12.5 gives 800. The negated test also
// sends NaN to 0, and sizes above 4096 are clamped, so the result never exceeds 262144.
long SizeKey(float size) {
  if (!(size > 0.0f)) return 0;
  return std::lround(std::min(size, 4096.0f) * kSizeUnits);
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

/// A loaded face with its glyph cache. The face's current pixel size is
/// state of FreeType's, so every use sets the size it needs first.
class FontFace {
 public:
  // Returns null when the bytes are not a font FreeType can open or scale. For a collection, the
  // first face (index 0) is used.
  static std::shared_ptr<FontFace> FromBytes(std::vector<std::uint8_t> bytes) {
    auto face = std::shared_ptr<FontFace>(new FontFace());
    // The bytes must be in the object before the face is opened, because FreeType keeps the
    // pointer and does not copy.
    face->m_bytes = std::move(bytes);
    if (FT_New_Memory_Face(Library(), face->m_bytes.data(), static_cast<FT_Long>(face->m_bytes.size()),
                           0, &face->m_face) != 0) {
      face->m_face = nullptr;
      return nullptr;
    }
    if (!FT_IS_SCALABLE(face->m_face)) return nullptr;  // bitmap-only faces cannot be sized freely
    FT_Select_Charmap(face->m_face, FT_ENCODING_UNICODE);
    return face;
  }

  // The destructor body runs before the members are destroyed, so the face is closed while m_bytes
  // still exists.
  ~FontFace() {
    if (m_face != nullptr) FT_Done_Face(m_face);
  }
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  bool Has(char32_t c) const { return FT_Get_Char_Index(m_face, c) != 0; }

  // Scales the face's design units directly, so it neither needs nor disturbs the current pixel
  // size. FreeType's descender is normally negative, below the baseline; the sign is flipped to
  // give a distance. With 2048 units per em, an ascender of 1536 at size 20 gives 15.
  FontLineMetrics Metrics(float size) const {
    const float scale = size / static_cast<float>(m_face->units_per_EM);
    FontLineMetrics m;
    m.Ascent = static_cast<float>(m_face->ascender) * scale;
    m.Descent = static_cast<float>(-m_face->descender) * scale;
    m.LineHeight = static_cast<float>(m_face->height) * scale;
    return m;
  }

  /// The cached glyph, or null when the face has none for `c`.
  const Glyph* Find(char32_t c, float size, FontStyle style, bool notdefIfMissing) {
    // The key packs the character into the low 22 bits, the style into the next two and the size
    // from bit 24 up. The fields must not overlap, or two glyphs would share an entry.
    const long size64 = SizeKey(size);
    const std::uint64_t key = static_cast<std::uint64_t>(c) |
                              static_cast<std::uint64_t>(style) << 22 |
                              static_cast<std::uint64_t>(size64) << 24;
    auto it = m_glyphs.find(key);
    // Missing characters are cached too, so a repeated miss costs only a lookup. Entries are never
    // erased and unordered_map does not move its elements on rehash, so returned pointers stay
    // valid as long as the face.
    if (it == m_glyphs.end()) it = m_glyphs.emplace(key, Rasterize(c, size64, style)).first;
    const Entry& entry = it->second;
    if (entry.Missing && !notdefIfMissing) return nullptr;
    return &entry.Glyph;
  }

  float Kerning(char32_t left, char32_t right, float size) {
    if (!FT_HAS_KERNING(m_face)) return 0.0f;
    const FT_UInt a = FT_Get_Char_Index(m_face, left);
    const FT_UInt b = FT_Get_Char_Index(m_face, right);
    // Unfitted kerning is scaled to the current size but not rounded to whole pixels, so the size
    // has to be set before the query.
    if (a == 0 || b == 0 || !SetSize(SizeKey(size))) return 0.0f;
    FT_Vector delta{};
    if (FT_Get_Kerning(m_face, a, b, FT_KERNING_UNFITTED, &delta) != 0) return 0.0f;
    return static_cast<float>(delta.x) / kSizeUnits;
  }

 private:
  struct Entry {
    engine::Glyph Glyph;
    bool Missing = false;  // the face has no glyph: Glyph is its "missing" box
  };

  FontFace() = default;

  // At 72 dpi a point equals a pixel, so size64 is the em size in 1/64 pixel. m_size64 mirrors
  // what FreeType holds and skips repeated calls; any other code that resized the face would have
  // to update it.
  bool SetSize(long size64) {
    if (size64 <= 0) return false;
    if (size64 == m_size64) return true;
    if (FT_Set_Char_Size(m_face, 0, size64, 72, 72) != 0) return false;
    m_size64 = size64;
    return true;
  }

  // Failures still return an entry, which Find caches: control characters and unusable sizes give
  // a default glyph, and a failed render leaves an advance without a bitmap. Index 0 is drawn like
  // any other, which yields the "missing" box.
  Entry Rasterize(char32_t c, long size64, FontStyle style) {
    Entry entry;
    const FT_UInt index = FT_Get_Char_Index(m_face, c);
    entry.Missing = index == 0;
    if (IsControl(c) || !SetSize(size64)) return entry;

    const bool bold = style == FontStyle::Bold || style == FontStyle::BoldAndItalic;
    const bool italic = style == FontStyle::Italic || style == FontStyle::BoldAndItalic;
    // Synthetic styles: a slant of about 12 degrees and an outline grown by
    // a twenty-fourth of the size, since the default face comes in one
    // weight only.
    FT_Matrix slant{0x10000, italic ? 0x3700 : 0, 0, 0x10000};
    FT_Set_Transform(m_face, &slant, nullptr);
    const FT_Error loaded = FT_Load_Glyph(m_face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT);
    // The transform stays on the face until replaced, so it is cleared before the error check;
    // otherwise later loads would depend on it.
    FT_Set_Transform(m_face, nullptr, nullptr);
    if (loaded != 0) return entry;

    FT_GlyphSlot slot = m_face->glyph;
    // At size 24, size64 is 1536 and the strength 64, one pixel; the advance below grows by the
    // same amount so bold letters do not crowd each other.
    const FT_Pos strength = bold ? size64 / 24 : 0;
    if (strength > 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_Outline_Embolden(&slot->outline, strength);
    // The unhinted advance, so widths scale smoothly with the size.
    entry.Glyph.Advance = static_cast<float>(slot->linearHoriAdvance) / 65536.0f +
                          static_cast<float>(strength) / kSizeUnits;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return entry;

    const FT_Bitmap& bitmap = slot->bitmap;
    Glyph& glyph = entry.Glyph;
    glyph.Width = static_cast<int>(bitmap.width);
    glyph.Height = static_cast<int>(bitmap.rows);
    glyph.Left = slot->bitmap_left;
    glyph.Top = slot->bitmap_top;
    glyph.Coverage.resize(static_cast<std::size_t>(glyph.Width) * static_cast<std::size_t>(glyph.Height));
    // Rows are copied one by one because the pitch, the byte step between FreeType's rows, can
    // differ from the width, while Coverage is packed tightly. A blank glyph such as a space has
    // no rows and leaves it empty.
    for (int row = 0; row < glyph.Height; ++row) {
      const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      std::copy(src, src + glyph.Width,
                glyph.Coverage.begin() + static_cast<std::ptrdiff_t>(row) * glyph.Width);
    }
    return entry;
  }

  std::vector<std::uint8_t> m_bytes;  // FreeType reads the face from here
  FT_Face m_face = nullptr;
  long m_size64 = 0;
  std::unordered_map<std::uint64_t, Entry> m_glyphs;
};

}  // namespace detail

namespace {

// An unopenable file yields an empty vector, which callers treat as a failed load.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::shared_ptr<detail::FontFace>& DefaultFace() {
  // The path is looked up only when loading; after a success the same face serves until exit,
  // while a throw lets the next call retry.
  static const std::shared_ptr<detail::FontFace> face = [] {
    const std::string path = Font::DefaultFacePath();
    auto loaded = detail::FontFace::FromBytes(ReadFile(path));
    if (!loaded) {
      throw std::runtime_error("the default font \"" + path +
                               "\" cannot be read (install fonts-wqy-microhei)");
    }
    return loaded;
  }();
  return face;
}

}  // namespace

// Which face draws a character: the font's own when it has the glyph,
// otherwise the default face.
struct Font::Resolved {
  detail::FontFace* Face;
  bool Fallback;
};

Font::Font() = default;

Font::Font(std::string name, int fontSize) : FontSize(fontSize) { SetName(std::move(name)); }

Font::~Font() = default;

const std::shared_ptr<Font>& Font::Default() {
  static const std::shared_ptr<Font> font = std::make_shared<Font>("Default");
  return font;
}

std::string Font::DefaultFacePath() {
  if (const char* path = std::getenv("QUILL_DEFAULT_FONT"); path != nullptr && *path != '\0') return path;
  return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

// The current face is replaced only after the new one has loaded, so a failure leaves the font as
// it was. Glyph references obtained from the old face end with that face's last owner.
bool Font::LoadFromMemory(std::span<const std::uint8_t> data) {
  auto face = detail::FontFace::FromBytes(std::vector<std::uint8_t>(data.begin(), data.end()));
  if (!face) return false;
  m_face = std::move(face);
  return true;
}

bool Font::LoadFromFile(const std::string& path) {
  std::vector<std::uint8_t> bytes = ReadFile(path);
  return !bytes.empty() && LoadFromMemory(bytes);
}

// Must choose the same face as GetGlyph, since Kerning relies on it. When neither face has the
// character the font's own face wins, so its "missing" box is drawn.
Font::Resolved Font::Resolve(char32_t c) const {
  if (m_face && (m_face->Has(c) || !DefaultFace()->Has(c))) return {m_face.get(), false};
  return {DefaultFace().get(), m_face != nullptr};
}

FontLineMetrics Font::LineMetrics(float size, FontStyle) const {
  if (!(size > 0.0f)) return {};
  FontLineMetrics m = (m_face ? *m_face : *DefaultFace()).Metrics(size);
  // LineSpacing stretches only the distance between lines; ascent and descent stay those of the
  // face.
  m.LineHeight *= LineSpacing;
  return m;
}

bool Font::HasCharacter(char32_t c) const { return (m_face && m_face->Has(c)) || DefaultFace()->Has(c); }

const Glyph& Font::GetGlyph(char32_t c, float size, FontStyle style) const {
  if (m_face) {
    if (const Glyph* own = m_face->Find(c, size, style, false)) return *own;
    if (const Glyph* fallback = DefaultFace()->Find(c, size, style, false)) return *fallback;
    // With the last argument true Find never returns null, so the dereference holds here and
    // below.
    return *m_face->Find(c, size, style, true);
  }
  return *DefaultFace()->Find(c, size, style, true);
}

float Font::Advance(char32_t c, float size, FontStyle style) const {
  return GetGlyph(c, size, style).Advance;
}

float Font::Kerning(char32_t left, char32_t right, float size, FontStyle) const {
  const Resolved a = Resolve(left);
  const Resolved b = Resolve(right);
  // Kerning pairs exist only within one face, so a pair split between the own and the default face
  // gets none.
  if (a.Face != b.Face) return 0.0f;
  return a.Face->Kerning(left, right, size);
}

float Font::TextWidth(std::string_view utf8, float size, FontStyle style) const {
  float width = 0.0f;
  // Zero means there is no character to the left yet, so the first one gets no kerning.
  char32_t previous = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, i);
    if (previous != 0) width += Kerning(previous, c, size, style);
    width += Advance(c, size, style);
    previous = c;
  }
  return width;
}

// Decodes one UTF-8 character and moves i past it; i must be below the size on entry. Malformed
// input consumes a single byte and gives U+FFFD, so loops always advance and can pick up again at
// the next valid lead byte.
char32_t NextCodePoint(std::string_view utf8, std::size_t& i) {
  const auto b = static_cast<unsigned char>(utf8[i]);
  const int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (length == 1) {
    ++i;
    return b;
  }
  if (length == 0 || i + static_cast<std::size_t>(length) > utf8.size()) {
    ++i;
    return U'\uFFFD';
  }
  // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For C3
  // A9, C3 leaves 3, and 3 << 6 | 0x29 gives U+00E9.
  char32_t c = b & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    c = (c << 6) | (next & 0x3F);
  }
  i += static_cast<std::size_t>(length);
  return c;
}

}  // namespace engine

QUILL_REFLECT(engine::Font, "Engine.Font") {
  using engine::Font;
  t.Base<engine::Object>();
  t.Constructor<>();
  t.Factory([](const std::string& name) { return std::make_shared<Font>(name); });
  t.Field("FontSize", &Font::FontSize);
  t.Field("LineSpacing", &Font::LineSpacing);
  t.Method("HasCharacter", &Font::HasCharacter);
}
