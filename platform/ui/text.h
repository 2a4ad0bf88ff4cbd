// Text: a label in a font and size, laid out in its rect with alignment,
// line spacing, wrapping and truncation, and the colour tag
// "<color=#rrggbb>...</color>" (also "#rrggbbaa"; "<b>" and "<i>" mark
// bold and italic runs) when rich text is on.
//
// A renderer draws Layout(): lines of runs, each run a piece of text in one
// colour and style, placed in the rect transform's local space; the font is
// EffectiveFont() at FontSize().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/ui_types.h"

namespace ui {

/// The engine font's styles; a run's style picks the face variant it is
/// measured and drawn with.
using FontStyle = engine::FontStyle;
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextRun {
  std::string Text;  ///< UTF-8, tags removed
  engine::Color Color;
  FontStyle Style = FontStyle::Normal;
  float X = 0;       ///< left edge, rect-local
  float Width = 0;
};

struct TextLine {
  std::vector<TextRun> Runs;
  float X = 0;       ///< left edge of the line, rect-local
  float Top = 0;     ///< top of the line box, rect-local (y up)
  float Width = 0;
};

struct TextLayout {
  std::vector<TextLine> Lines;
  float LineHeight = 0;
};

class Text : public Graphic, public ILayoutElement {
 public:
  Text();
  ~Text() override;

  const std::string& GetText() const { return m_text; }
  void SetText(std::string text);
  /// Null means the engine's default font.
  const std::shared_ptr<engine::Font>& Font() const { return m_font; }
  void SetFont(std::shared_ptr<engine::Font> font);
  const engine::Font& EffectiveFont() const;
  int FontSize() const { return m_fontSize; }
  void SetFontSize(int size);
  ui::FontStyle GetFontStyle() const { return m_fontStyle; }
  void SetFontStyle(ui::FontStyle style);
  TextAnchor Alignment() const { return m_alignment; }
  void SetAlignment(TextAnchor alignment);
  /// A multiple of the font's line height.
  float LineSpacing() const { return m_lineSpacing; }
  void SetLineSpacing(float spacing);
  bool SupportRichText() const { return m_richText; }
  void SetSupportRichText(bool rich);
  HorizontalWrapMode HorizontalOverflow() const { return m_horizontalOverflow; }
  void SetHorizontalOverflow(HorizontalWrapMode mode);
  VerticalWrapMode VerticalOverflow() const { return m_verticalOverflow; }
  void SetVerticalOverflow(VerticalWrapMode mode);

  /// The text laid out in the current rect (worked out again when stale).
  const TextLayout& Layout() const;
  /// Runs of the text with the tags taken out (one line, nothing placed).
  std::vector<TextRun> ParseRuns() const;

  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}
  float MinWidth() const override { return 0; }
  /// The widest line, without wrapping.
  float PreferredWidth() const override;
  float FlexibleWidth() const override { return -1; }
  float MinHeight() const override { return 0; }
  /// All lines, wrapped at the rect's width when wrapping is on.
  float PreferredHeight() const override;
  float FlexibleHeight() const override { return -1; }
  int LayoutPriority() const override { return 0; }

  void SetVerticesDirty() override;

 protected:
  void OnPopulateMesh(UIMesh& mesh) override;
  /// Re-tints the quads of the runs when the layout still stands.
  bool OnRecolorMesh(UIMesh& mesh) override;

 private:
  // One character of the text on its way into lines.
  struct LaidGlyph {
    std::string_view Bytes;
    engine::Color Color;
    std::uint32_t Source;
    FontStyle Style;
    float Advance;
    bool Space;
    bool Newline;
    bool Wide;
  };
  struct GlyphRange {
    std::size_t Begin, End;
  };

  void Changed();
  /// The runs of the text into `runs` (their strings keep their storage),
  /// with the colour source of each into `sources`: 0 for the graphic's
  /// draw colour, k for the tag colour m_tagColors[k - 1] as written.
  void ParseInto(std::vector<TextRun>& runs, std::vector<std::uint32_t>& sources) const;
  /// Lays the text out into `out`, reusing its lines and runs; the colour
  /// source of each run, in line order, goes to `runSources` when given.
  void Build(TextLayout& out, std::vector<std::uint32_t>* runSources, float width, float height, bool wrap,
             bool truncate) const;
  /// Gives the runs of the layout the current draw colour; false when the
  /// new colour would split the text into runs differently (a tag colour
  /// that now equals the draw colour, or no longer does).
  bool RecolorLayout() const;
  engine::Color SourceColor(std::uint32_t source, const engine::Color& base) const;

  std::string m_text;
  std::shared_ptr<engine::Font> m_font;
  int m_fontSize = 14;
  ui::FontStyle m_fontStyle = ui::FontStyle::Normal;
  TextAnchor m_alignment = TextAnchor::UpperLeft;
  float m_lineSpacing = 1.0f;
  bool m_richText = true;
  HorizontalWrapMode m_horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode m_verticalOverflow = VerticalWrapMode::Truncate;

  mutable TextLayout m_layout;
  mutable bool m_layoutStale = true;
  mutable engine::Rect m_layoutRect;
  // The draw colour the layout's runs carry, and the colour source of each
  // of its runs in line order: a change of colour alone re-tints them.
  mutable engine::Color m_layoutColor;
  mutable std::vector<std::uint32_t> m_layoutRunSources;
  // The distinct tag colours of the text, in order of first use. Every
  // parse fills them again, alike for alike settings; a setting that would
  // change them marks the layout stale.
  mutable std::vector<engine::Color> m_tagColors;
  // Counts layouts; the mesh remembers the one it was populated from.
  mutable std::uint32_t m_layoutGeneration = 0;
  std::uint32_t m_meshGeneration = 0;

  // Working storage of Build, kept so that laying out again allocates
  // nothing once it has grown to the text.
  mutable std::vector<TextRun> m_runs;
  mutable std::vector<std::uint32_t> m_runSources;
  mutable std::vector<std::uint32_t> m_sourceStack;
  mutable std::vector<LaidGlyph> m_glyphs;
  mutable std::vector<GlyphRange> m_ranges;
  mutable TextLayout m_measure;
};

}  // namespace ui
