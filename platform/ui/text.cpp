/*
 * Turns tagged UTF-8 text into placed, coloured runs and those into mesh quads. ParseInto strips
 * the tags into runs, Build measures their characters, breaks them into lines and places them, and
 * Layout caches the result until a setting, the rect or the colour changes. A colour change alone
 * tries to re-tint the cached runs and the existing quads instead of laying out again. The const
 * methods share mutable working storage, so even a measurement overwrites the glyphs, ranges and
 * tag colours of the pass before.
 */
#include "platform/ui/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {

namespace {


// Byte count of a sequence, read from the high bits of its first byte. A stray continuation byte
// counts as 1, so a scan moves on through malformed text.
int Utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b >> 5) == 0x6) return 2;
  if ((b >> 4) == 0xE) return 3;
  if ((b >> 3) == 0x1E) return 4;
  return 1;
}

// Needs at least one byte. The mask drops the length bits of the lead byte and each later byte
// adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
char32_t Decode(std::string_view s) {
  auto b = static_cast<unsigned char>(s[0]);
  int n = static_cast<int>(s.size());
  if (n == 1) return b;
  char32_t c = b & (0x7F >> n);
  for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[static_cast<std::size_t>(k)]) & 0x3F);
  return c;
}

// Characters of the scripts written without spaces (CJK ideographs, kana,
// Hangul, full-width forms): a line may break before or after any of them.
bool BreaksAnywhere(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb" or "#rrggbbaa".
bool ParseHexColor(std::string_view s, engine::Color& out) {
  if (s.size() != 7 && s.size() != 9) return false;
  if (s[0] != '#') return false;
  // Alpha stays 1 when only six digits are given: "#ff8000" yields 1, about 0.502, 0 and 1.
  float ch[4] = {1, 1, 1, 1};
  for (std::size_t i = 0; i < (s.size() - 1) / 2; ++i) {
    int hi = Hex(s[1 + 2 * i]), lo = Hex(s[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  // Written only once every digit has parsed, so a failure leaves the caller's colour alone.
  out = {ch[0], ch[1], ch[2], ch[3]};
  return true;
}

// Names match exactly, in lower case only.
bool ParseNamedColor(std::string_view s, engine::Color& out) {
  struct Named {
    const char* Name;
    engine::Color Color;
  };
  static const Named kNames[] = {{"red", engine::Color::Red},       {"green", engine::Color::Green},
                                 {"blue", engine::Color::Blue},     {"white", engine::Color::White},
                                 {"black", engine::Color::Black},   {"yellow", engine::Color::Yellow},
                                 {"cyan", engine::Color::Cyan},     {"magenta", engine::Color::Magenta},
                                 {"grey", engine::Color::Grey},     {"gray", engine::Color::Gray}};
  for (const Named& n : kNames)
    if (s == n.Name) {
      out = n.Color;
      return true;
    }
  return false;
}

bool SameBits(const engine::Color& x, const engine::Color& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// The next element of `v` to fill, reusing one left from an earlier pass
// (and the storage it holds) when there is one.
template <class T>
T& NextSlot(std::vector<T>& v, std::size_t& used) {
  // A reused element still holds its old contents, so callers reset its fields and cut the vector
  // to `used` at the end. The reference lasts only until the vector next grows.
  if (used == v.size()) v.emplace_back();
  return v[used++];
}

}  // namespace

Text::Text() = default;
Text::~Text() = default;

const engine::Font& Text::EffectiveFont() const {
  return m_font ? *m_font : *engine::Font::Default();
}

void Text::Changed() {
  SetVerticesDirty();
  SetLayoutDirty();
}

// Marks the layout stale here rather than in each setter, so a call made through the Graphic base
// invalidates it as well.
void Text::SetVerticesDirty() {
  m_layoutStale = true;
  Graphic::SetVerticesDirty();
}

void Text::SetText(std::string text) {
  if (text == m_text) return;
  m_text = std::move(text);
  Changed();
}
void Text::SetFont(std::shared_ptr<engine::Font> font) {
  if (font == m_font) return;
  m_font = std::move(font);
  Changed();
}
void Text::SetFontSize(int size) {
  // Clamped before the comparison, so a negative size on a text already at 0 changes nothing.
  size = std::max(0, size);
  if (size == m_fontSize) return;
  m_fontSize = size;
  Changed();
}
void Text::SetFontStyle(ui::FontStyle style) {
  if (style == m_fontStyle) return;
  m_fontStyle = style;
  Changed();
}
void Text::SetAlignment(TextAnchor alignment) {
  if (alignment == m_alignment) return;
  m_alignment = alignment;
  // Alignment moves lines but changes neither preferred size, so the layout system is not told.
  SetVerticesDirty();
}
void Text::SetLineSpacing(float spacing) {
  if (spacing == m_lineSpacing) return;
  m_lineSpacing = spacing;
  Changed();
}
void Text::SetSupportRichText(bool rich) {
  if (rich == m_richText) return;
  m_richText = rich;
  Changed();
}
void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
  if (mode == m_horizontalOverflow) return;
  m_horizontalOverflow = mode;
  Changed();
}
void Text::SetVerticalOverflow(VerticalWrapMode mode) {
  if (mode == m_verticalOverflow) return;
  m_verticalOverflow = mode;
  Changed();
}

// A tag replaces the colour but is still faded by the draw colour: tag alpha 0.5 under draw alpha
// 0.5 gives 0.25. The index must come from the parse that last filled m_tagColors.
engine::Color Text::SourceColor(std::uint32_t source, const engine::Color& base) const {
  if (source == 0) return base;
  engine::Color c = m_tagColors[source - 1];
  c.a *= base.a;
  return c;
}

std::vector<TextRun> Text::ParseRuns() const {
  std::vector<TextRun> runs;
  std::vector<std::uint32_t> sources;
  ParseInto(runs, sources);
  return runs;
}

void Text::ParseInto(std::vector<TextRun>& runs, std::vector<std::uint32_t>& sources) const {
  const engine::Color base = DrawColor();
  m_tagColors.clear();
  std::vector<std::uint32_t>& open = m_sourceStack;
  // The bottom entry, 0, stands for the draw colour and is never popped, so open.back() is valid
  // even after surplus closing tags.
  open.assign(1, 0);
  std::size_t used = 0;
  sources.clear();
  int bold = 0, italic = 0;
  auto style = [&] {
    // Tags add bits to the text's own style, so closing a bold tag cannot take away bold set
    // through SetFontStyle.
    int s = static_cast<int>(m_fontStyle);
    if (bold > 0) s |= 1;
    if (italic > 0) s |= 2;
    return static_cast<FontStyle>(s);
  };
  auto append = [&](std::string_view piece) {
    const std::uint32_t source = open.back();
    engine::Color c = SourceColor(source, base);
    FontStyle st = style();
    // Pieces that look alike join into one run, even across a tag that changed nothing. The joined
    // run keeps the source of its first piece, and `sources` grows only with a new run, which
    // keeps the two vectors parallel.
    if (used == 0 || !(runs[used - 1].Color == c) || runs[used - 1].Style != st) {
      TextRun& run = NextSlot(runs, used);
      run.Text.clear();
      run.Color = c;
      run.Style = st;
      run.X = 0;
      run.Width = 0;
      sources.push_back(source);
    }
    runs[used - 1].Text.append(piece);
  };
  std::string_view s = m_text;
  std::size_t i = 0;
  while (i < s.size()) {
    if (m_richText && s[i] == '<') {
      std::size_t close = s.find('>', i);
      if (close != std::string_view::npos) {
        std::string_view tag = s.substr(i + 1, close - i - 1);
        bool known = true;
        engine::Color c;
        if (tag.substr(0, 6) == "color=") {
          std::string_view value = tag.substr(6);
          if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
          if (ParseHexColor(value, c) || ParseNamedColor(value, c)) {
            // A colour used twice shares one entry, which keeps the pair comparison in
            // RecolorLayout small. Sources count from 1, so the second distinct colour is source
            // 2.
            auto found = std::find_if(m_tagColors.begin(), m_tagColors.end(),
                                      [&](const engine::Color& t) { return SameBits(t, c); });
            if (found == m_tagColors.end()) found = m_tagColors.insert(m_tagColors.end(), c);
            open.push_back(static_cast<std::uint32_t>(found - m_tagColors.begin()) + 1);
          } else {
            known = false;
          }
        } else if (tag == "/color") {
          if (open.size() > 1) open.pop_back();
        } else if (tag == "b") {
          ++bold;
        } else if (tag == "/b") {
          bold = std::max(0, bold - 1);
        } else if (tag == "i") {
          ++italic;
        } else if (tag == "/i") {
          italic = std::max(0, italic - 1);
        } else {
          // An unknown tag or unreadable colour falls through and is shown as typed.
          known = false;
        }
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    // Up to the next possible tag as literal text.
    std::size_t next = m_richText ? s.find('<', i + 1) : std::string_view::npos;
    // The search began one past i, so a '<' that opened no known tag is taken as text and the loop
    // always advances.
    if (next == std::string_view::npos) next = s.size();
    append(s.substr(i, next - i));
    i = next;
  }
  runs.resize(used);
}

// Works in three steps: runs to measured glyphs, glyphs to line ranges, ranges to placed lines.
// Glyphs hold views into the strings of m_runs, so those must stay untouched until the last line
// is filled.
void Text::Build(TextLayout& out, std::vector<std::uint32_t>* runSources, float width, float height, bool wrap,
                 bool truncate) const {
  const engine::Font& font = EffectiveFont();
  float size = static_cast<float>(m_fontSize);
  out.LineHeight = font.LineHeight(size) * m_lineSpacing;
  if (runSources) runSources->clear();
  ParseInto(m_runs, m_runSources);
  std::vector<LaidGlyph>& glyphs = m_glyphs;
  glyphs.clear();
  for (std::size_t k = 0; k < m_runs.size(); ++k) {
    const TextRun& run = m_runs[k];
    char32_t previous = 0;
    std::string_view t = run.Text;
    for (std::size_t i = 0; i < t.size();) {
      // A sequence cut short by the end of the run is clipped to the bytes left.
      std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Utf8Length(static_cast<unsigned char>(t[i]))),
                                            t.size() - i);
      std::string_view b = t.substr(i, n);
      char32_t c = Decode(b);
      // Advances come from the font, with the kerning against the character
      // before within the same run.
      float advance = c == '\n' || c == '\r' ? 0.0f : font.Advance(c, size, run.Style);
      if (previous != 0 && advance > 0) advance += font.Kerning(previous, c, size, run.Style);
      // A newline clears the previous character, so no kerning reaches across lines.
      previous = c == '\n' ? 0 : c;
      glyphs.push_back({b, run.Color, m_runSources[k], run.Style, advance, c == ' ', c == '\n', BreaksAnywhere(c)});
      i += n;
    }
  }
  // Lines as glyph ranges.
  std::vector<GlyphRange>& lines = m_ranges;
  lines.clear();
  std::size_t begin = 0;
  float lineWidth = 0;
  std::size_t lastBreak = 0;  // glyph index after which the line may break; 0 = none
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    const LaidGlyph& gl = glyphs[g];
    if (gl.Newline) {
      lines.push_back({begin, g});
      begin = g + 1;
      lineWidth = 0;
      lastBreak = 0;
      continue;
    }
    // A line takes at least one glyph however narrow the rect, so wrapping always progresses.
    // Blanks never start a wrap; they may hang past the edge. The small tolerance keeps rounding
    // from wrapping text that fits exactly.
    if (wrap && g > begin && lineWidth + gl.Advance > width + 1e-3f && !gl.Space) {
      std::size_t cut = g;
      // A wide glyph breaks right before itself, other text at the last break, and a word with no
      // break is cut where it overflows. With advances of 10 and width 45, "ab cd" overflows at
      // 'd'; the cut falls after the blank, and 'c' is carried over as a line width of 10.
      if (!gl.Wide && lastBreak > begin) cut = lastBreak;
      lines.push_back({begin, cut});
      begin = cut;
      while (begin < glyphs.size() && glyphs[begin].Space) ++begin;  // a wrapped line starts at a word
      lineWidth = 0;
      for (std::size_t k = begin; k < g; ++k) lineWidth += glyphs[k].Advance;
      lastBreak = 0;
      if (begin > g) {
        g = begin - 1;
        continue;
      }
    }
    lineWidth += gl.Advance;
    if (gl.Space || gl.Wide) lastBreak = g + 1;
    if (g + 1 < glyphs.size() && glyphs[g + 1].Wide) lastBreak = g + 1;
  }
  // The last line has no newline to close it, so it is added here. Text ending in a newline thus
  // gets an empty last line.
  lines.push_back({begin, glyphs.size()});
  if (m_text.empty()) lines.clear();

  std::size_t count = lines.size();
  if (truncate && out.LineHeight > 0) {
    // Only whole lines count: height 40 with line height 16 keeps 2. The small addition stops a
    // quotient just under a whole number from losing a line.
    auto fits = static_cast<std::size_t>(std::max(0.0f, std::floor(height / out.LineHeight + 1e-4f)));
    count = std::min(count, fits);
  }
  auto* rect = GetRectTransform();
  engine::Rect r = rect ? rect->GetRect() : engine::Rect(0, 0, width, height);
  float total = static_cast<float>(count) * out.LineHeight;
  // The alignment value counts row by row, three to a row: 5 gives row 1 (middle) and column 2
  // (right).
  int row = static_cast<int>(m_alignment) / 3, column = static_cast<int>(m_alignment) % 3;
  // y points up, so the block hangs from its top. In a rect 100 high, 40 of centred text starts 30
  // below the upper edge.
  float top = row == 0 ? r.YMax() : row == 1 ? r.YMax() - (r.height - total) * 0.5f : r.YMin() + total;
  std::size_t usedLines = 0;
  for (std::size_t l = 0; l < count; ++l) {
    TextLine& line = NextSlot(out.Lines, usedLines);
    line.Width = 0;
    std::size_t usedRuns = 0;
    std::size_t end = lines[l].End;
    while (end > lines[l].Begin && glyphs[end - 1].Space) --end;  // trailing blanks take no room
    for (std::size_t g = lines[l].Begin; g < end; ++g) {
      const LaidGlyph& gl = glyphs[g];
      if (usedRuns == 0 || !(line.Runs[usedRuns - 1].Color == gl.Color) || line.Runs[usedRuns - 1].Style != gl.Style) {
        TextRun& run = NextSlot(line.Runs, usedRuns);
        run.Text.clear();
        run.Color = gl.Color;
        run.Style = gl.Style;
        // Relative to the line for now; the line's own offset is added once its full width is
        // known.
        run.X = line.Width;
        run.Width = 0;
        if (runSources) runSources->push_back(gl.Source);
      }
      TextRun& run = line.Runs[usedRuns - 1];
      run.Text.append(gl.Bytes);
      run.Width += gl.Advance;
      line.Width += gl.Advance;
    }
    line.Runs.resize(usedRuns);
    // Columns 0, 1 and 2 take none, half or all of the spare width: a line of 60 in 100 is shifted
    // by 0, 20 or 40.
    line.X = r.XMin() + (r.width - line.Width) * 0.5f * static_cast<float>(column);
    for (TextRun& run : line.Runs) run.X += line.X;
    line.Top = top - static_cast<float>(l) * out.LineHeight;
  }
  out.Lines.resize(usedLines);
}

bool Text::RecolorLayout() const {
  const engine::Color base = DrawColor();
  // Runs split where neighbouring colours differ; with tag colours the new
  // draw colour may join or part them, which takes a new layout. With many
  // tag colours the pairs are not worth comparing.
  const std::size_t sources = m_tagColors.size() + 1;
  if (sources > 16) return false;
  for (std::size_t i = 0; i + 1 < sources; ++i)
    for (std::size_t j = i + 1; j < sources; ++j) {
      const auto ii = static_cast<std::uint32_t>(i), jj = static_cast<std::uint32_t>(j);
      // Uses the same == as the run splitting in Build. If the draw colour goes from white to a
      // tag's red, the pair turns equal, two runs would merge, and a new layout is needed. No run
      // has been touched when this returns false.
      const bool before = SourceColor(ii, m_layoutColor) == SourceColor(jj, m_layoutColor);
      const bool after = SourceColor(ii, base) == SourceColor(jj, base);
      if (before != after) return false;
    }
  // Relies on Build having pushed one source per run in this same line order.
  std::size_t k = 0;
  for (TextLine& line : m_layout.Lines)
    for (TextRun& run : line.Runs) run.Color = SourceColor(m_layoutRunSources[k++], base);
  m_layoutColor = base;
  return true;
}

const TextLayout& Text::Layout() const {
  auto* rect = GetRectTransform();
  engine::Rect r = rect ? rect->GetRect() : engine::Rect();
  // The rect is compared as well as the flag, so a resize or a move of the local rect lays out
  // again without any setter being called.
  if (!m_layoutStale && r == m_layoutRect) {
    if (SameBits(DrawColor(), m_layoutColor) || RecolorLayout()) return m_layout;
  }
  Build(m_layout, &m_layoutRunSources, r.width, r.height, m_horizontalOverflow == HorizontalWrapMode::Wrap,
        m_verticalOverflow == VerticalWrapMode::Truncate);
  m_layoutRect = r;
  m_layoutColor = DrawColor();
  m_layoutStale = false;
  // Rises only for a new layout, not for a re-tint, which is how OnRecolorMesh tells whether its
  // quads still match.
  ++m_layoutGeneration;
  return m_layout;
}

float Text::PreferredWidth() const {
  // Measures into m_measure, leaving the cached m_layout intact. Without wrapping or truncation
  // the zero width and height limit nothing.
  Build(m_measure, nullptr, 0, 0, false, false);
  float w = 0;
  for (const TextLine& line : m_measure.Lines) w = std::max(w, line.Width);
  return w;
}

float Text::PreferredHeight() const {
  auto* rect = GetRectTransform();
  float width = rect ? rect->GetRect().width : 0.0f;
  // Truncation is off so that the full height is reported even when the rect is too short. Empty
  // text has no lines and gives 0.
  Build(m_measure, nullptr, width, 0, m_horizontalOverflow == HorizontalWrapMode::Wrap, false);
  return static_cast<float>(m_measure.Lines.size()) * m_measure.LineHeight;
}

void Text::OnPopulateMesh(UIMesh& mesh) {
  const TextLayout& l = Layout();
  // Read after Layout(), which may have just raised it.
  m_meshGeneration = m_layoutGeneration;
  for (const TextLine& line : l.Lines)
    for (const TextRun& run : line.Runs)
      mesh.AddQuad({run.X, line.Top - l.LineHeight}, {run.X + run.Width, line.Top}, {0, 0}, {1, 1}, run.Color);
}

bool Text::OnRecolorMesh(UIMesh& mesh) {
  const TextLayout& l = Layout();
  // Layout() may have built new lines, whose quads have other positions; false reports that
  // colours alone cannot update the mesh.
  if (m_meshGeneration != m_layoutGeneration) return false;
  std::size_t quads = 0;
  for (const TextLine& line : l.Lines) quads += line.Runs.size();
  // The vertex count must be exactly six per run, or the writes below would miss their quads or
  // run past the array.
  if (mesh.Vertices.size() != quads * 6) return false;
  // Six vertices a run, in the order OnPopulateMesh adds them.
  UIVertex* v = mesh.Vertices.data();
  for (const TextLine& line : l.Lines)
    for (const TextRun& run : line.Runs)
      for (int k = 0; k < 6; ++k) (v++)->Color = run.Color;
  return true;
}

}  // namespace ui
