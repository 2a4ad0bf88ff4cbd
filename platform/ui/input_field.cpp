/*
 * Keeps an edited string in m_text, shows it through a label and draws a blinking caret after it.
 * Changes from code and from typing alike go through Apply, which filters the whole string, stores
 * it, refreshes the label and then, if asked, tells listeners. Focus is the m_focused flag:
 * ActivateInputField sets it, DeactivateInputField and OnDisable clear it, and all three call
 * UpdateCaret so the caret follows. While focused, OnUpdateSelected turns typed input into a new
 * string and LateUpdate keeps the caret's blink and place current.
 */
#include "platform/ui/input_field.h"

#include <cmath>

#include "platform/engine/input.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace ui {

namespace {

// Reads the length of a UTF-8 character from its first byte: 0xC3 >> 5 is 6, so 2 bytes. A stray
// continuation byte counts as 1, so loops that step by this length still advance.
std::size_t CharLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b >> 5) == 0x6) return 2;
  if ((b >> 4) == 0xE) return 3;
  if ((b >> 3) == 0x1E) return 4;
  return 1;
}

// Whether `c` may stand at the end of `sofar` in a field of this type.
bool Accepts(InputField::ContentType type, const std::string& sofar, std::string_view c) {
  if (c.size() == 1 && static_cast<unsigned char>(c[0]) < 0x20) return false;  // control characters
  auto ch = c.size() == 1 ? c[0] : '\0';
  bool ascii = c.size() == 1;
  bool digit = ascii && ch >= '0' && ch <= '9';
  bool letter = ascii && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'));
  switch (type) {
    // `sofar` is the output already accepted, so a minus passes only as the first kept character:
    // "1-2" becomes "12".
    case InputField::ContentType::IntegerNumber: return digit || (ch == '-' && ascii && sofar.empty());
    case InputField::ContentType::DecimalNumber:
      return digit || (ch == '-' && ascii && sofar.empty()) ||
             (ch == '.' && ascii && sofar.find('.') == std::string::npos);
    case InputField::ContentType::Pin: return digit;
    case InputField::ContentType::Alphanumeric: return digit || letter;
    // Multi-byte characters pass whole, so accented and non-Latin names can be typed; digits are
    // refused.
    case InputField::ContentType::Name: return !ascii || letter || ch == ' ' || ch == '\'' || ch == '-';
    case InputField::ContentType::EmailAddress:
      return digit || letter || (ascii && std::string_view("@._-+!#$%&'*/=?^`{|}~").find(ch) != std::string_view::npos);
    default: return true;
  }
}

}  // namespace

InputField::InputField() = default;
InputField::~InputField() = default;

std::string InputField::Filter(const std::string& text) const {
  std::string out;
  int count = 0;
  for (std::size_t i = 0; i < text.size();) {
    // The minimum keeps a character cut short at the end of the string from reading past it.
    std::size_t n = std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
    std::string_view c(text.data() + i, n);
    i += n;
    // Only accepted characters count towards the limit. With a limit of 2, "a1b2c3" in an integer
    // field gives "12": the letters are skipped without using it up.
    if (m_characterLimit > 0 && count >= m_characterLimit) break;
    if (!Accepts(m_contentType, out, c)) continue;
    out.append(c);
    ++count;
  }
  return out;
}

// Comparing after filtering means a refused character changes nothing and raises no event.
// Listeners run last, when m_text and the label already agree, so a handler may read either or set
// the text again.
void InputField::Apply(std::string text, bool notify) {
  std::string filtered = Filter(text);
  if (filtered == m_text) return;
  m_text = std::move(filtered);
  UpdateLabel();
  // The caret stays lit while the text changes, so it is seen where the
  // typing goes.
  m_blinkStart = engine::Time::UnscaledTime();
  if (notify) OnValueChanged.Invoke(m_text);
}

void InputField::SetText(std::string text) { Apply(std::move(text), true); }
void InputField::SetTextWithoutNotify(std::string text) { Apply(std::move(text), false); }

void InputField::SetCharacterLimit(int limit) {
  m_characterLimit = std::max(0, limit);
  Apply(m_text, true);
}

// The label is refreshed again because Apply returns early when the text itself is unchanged, yet
// a switch to or from a password type still changes how it is shown.
void InputField::SetContentType(ContentType type) {
  m_contentType = type;
  Apply(m_text, true);
  UpdateLabel();
}

void InputField::UpdateLabel() {
  if (TextComponent && engine::Alive(TextComponent)) {
    bool hidden = m_contentType == ContentType::Password || m_contentType == ContentType::Pin;
    if (hidden) {
      std::string stars;
      // Steps by character, not byte, so a two-byte letter gives one star.
      for (std::size_t i = 0; i < m_text.size(); i += CharLength(static_cast<unsigned char>(m_text[i]))) stars += '*';
      TextComponent->SetText(stars);
    } else {
      TextComponent->SetText(m_text);
    }
  }
  if (Placeholder && engine::Alive(Placeholder)) Placeholder->SetEnabled(m_text.empty());
}

void InputField::ActivateInputField() {
  if (ReadOnly || !IsInteractable() || !IsActive()) return;
  // Only a new focus restarts the blink. Selecting and clicking can both arrive here, and the
  // second call leaves the timing alone.
  if (!m_focused) m_blinkStart = engine::Time::UnscaledTime();
  m_focused = true;
  UpdateCaret();
}

void InputField::DeactivateInputField() {
  // Makes OnEndEdit fire once per edit: after a line break has ended it, the later OnDeselect
  // finds no focus and returns. The flag is cleared before the event for the same reason.
  if (!m_focused) return;
  m_focused = false;
  UpdateCaret();
  OnEndEdit.Invoke(m_text);
}

bool InputField::CaretShown() const {
  if (!m_focused) return false;
  // On for the first half of each period from the blink's start; unscaled
  // time, so the caret blinks on in a paused game and, on the manual
  // clock, at the same frames on every run.
  const float since = engine::Time::UnscaledTime() - m_blinkStart;
  return std::fmod(std::max(0.0f, since), 2 * kCaretBlinkSeconds) < kCaretBlinkSeconds;
}

void InputField::LateUpdate() {
  if (m_focused) UpdateCaret();
}

void InputField::UpdateCaret() {
  const bool shown = CaretShown() && TextComponent && engine::Alive(TextComponent) && TextComponent->IsActive();
  if (!shown) {
    if (m_caret && engine::Alive(m_caret)) m_caret->SetEnabled(false);
    return;
  }
  engine::RectTransform* label = TextComponent->GetRectTransform();
  if (label == nullptr) return;
  // Also makes a new caret when the old object has been destroyed, for instance along with a
  // replaced label.
  if (!m_caret || !engine::Alive(m_caret)) {
    auto o = engine::SceneObject::CreateRect("Caret");
    o->GetTransform()->SetParent(label, false);
    m_caret = o->AddComponent<Image>();
    m_caret->SetRaycastTarget(false);
  }
  // The bar sits after the last character of the last line, a line high;
  // with no text, where the first character would go. Trailing blanks take
  // no room in the label's layout, so the caret stands before them.
  const TextLayout& layout = TextComponent->Layout();
  const engine::Rect r = label->GetRect();
  float x, top;
  if (!layout.Lines.empty()) {
    const TextLine& last = layout.Lines.back();
    x = last.X + last.Width;
    top = last.Top;
  } else {
    // The alignment value counts anchors row by row, three to a row, so 4 is row 1, column 1. In a
    // rect 30 high with its top at 15 and a line height of 20, the middle row puts the caret's top
    // at 15 - 5 = 10.
    const int row = static_cast<int>(TextComponent->Alignment()) / 3;
    const int column = static_cast<int>(TextComponent->Alignment()) % 3;
    x = r.XMin() + r.width * 0.5f * static_cast<float>(column);
    top = row == 0 ? r.YMax() : row == 1 ? r.YMax() - (r.height - layout.LineHeight) * 0.5f : r.YMin() + layout.LineHeight;
  }
  // Anchored at the label's pivot, the caret's anchored position is in the
  // label's own rect space, where the layout places its lines.
  engine::RectTransform* bar = m_caret->GetRectTransform();
  // Scales with the font but never under 2 units: size 40 gives round(3.2) = 3, size 14 gives 2.
  const float width = std::max(2.0f, std::round(static_cast<float>(TextComponent->FontSize()) * 0.08f));
  bar->SetAnchorMin(label->Pivot());
  bar->SetAnchorMax(label->Pivot());
  // With the pivot at the top left, the anchored position below is the bar's top-left corner.
  bar->SetPivot({0, 1});
  bar->SetSizeDelta({width, layout.LineHeight});
  bar->SetAnchoredPosition({x + 1, top});
  m_caret->SetColor(TextComponent->Color());
  m_caret->SetEnabled(true);
}

void InputField::OnSelect(BaseEventData& eventData) {
  Selectable::OnSelect(eventData);
  ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& eventData) {
  DeactivateInputField();
  Selectable::OnDeselect(eventData);
}

// Lets a click resume editing when the field is still selected after a line break, since ending
// the edit does not deselect it.
void InputField::OnPointerClick(PointerEventData& eventData) {
  if (eventData.Button != InputButton::Left) return;
  ActivateInputField();
}

void InputField::OnUpdateSelected(BaseEventData& eventData) {
  if (!m_focused) return;
  std::string typed = engine::Input::InputString();
  if (typed.empty()) return;
  // Works on a copy and applies it once, so several characters typed in one frame raise a single
  // OnValueChanged.
  std::string text = m_text;
  bool ended = false;
  for (std::size_t i = 0; i < typed.size();) {
    std::size_t n = std::min(CharLength(static_cast<unsigned char>(typed[i])), typed.size() - i);
    std::string_view c(typed.data() + i, n);
    i += n;
    if (c == "\b") {
      // Removes the last whole character.
      std::size_t end = text.size();
      while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) --end;
      // The loop has skipped the continuation bytes; this drops the lead byte, or the lone byte of
      // an ASCII character.
      if (end > 0) --end;
      text.resize(end);
    } else if (c == "\n" || c == "\r") {
      // Input after the line break in the same frame is dropped.
      ended = true;
      break;
    } else {
      text.append(c);
    }
  }
  Apply(std::move(text), true);
  eventData.Use();
  // Ending comes after Apply so that OnEndEdit carries the final text.
  if (ended) DeactivateInputField();
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  UpdateLabel();
}

void InputField::OnDisable() {
  // Clears focus directly rather than through DeactivateInputField, so disabling the field raises
  // no OnEndEdit.
  m_focused = false;
  UpdateCaret();
  Selectable::OnDisable();
}

}  // namespace ui
