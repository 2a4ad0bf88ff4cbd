// Text: a label in a font and size, laid out in its rect with alignment,
// line spacing, wrapping and truncation, and the colour tag
// "<color=#rrggbb>...</color>" (also "#rrggbbaa"; "<b>" and "<i>" mark
// bold and italic runs) when rich text is on.
//
// A renderer draws Layout(): lines of runs, each run a piece of text in one
// colour and style, placed in the rect transform's local space; the font is
// EffectiveFont() at FontSize().
#pragma once

#include <memory>
#include <string>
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

 private:
  void Changed();
  TextLayout Build(float width, float height, bool wrap, bool truncate) const;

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
};

}  // namespace ui
