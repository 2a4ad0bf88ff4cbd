// InputField: an editable line of text. Selecting it (pressing on it)
// focuses it; while focused it takes the text typed through the input
// layer ("\b" deletes the last character, a line break ends the edit),
// filtered by its content type and cut at its character limit. Deselecting
// it, or a line break, ends the edit and raises OnEndEdit. While focused
// the field shows a blinking caret after its last character.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace ui {

class Text;
class Graphic;
class Image;

class InputField : public Selectable, public IUpdateSelectedHandler, public IPointerClickHandler {
 public:
  enum class ContentType {
    Standard = 0,
    Autocorrected = 1,
    IntegerNumber = 2,
    DecimalNumber = 3,
    Alphanumeric = 4,
    Name = 5,
    EmailAddress = 6,
    Password = 7,
    Pin = 8,
  };

  InputField();
  ~InputField() override;

  /// Raised with the text after every change.
  UIEvent<std::string> OnValueChanged;
  /// Raised with the text when an edit ends.
  UIEvent<std::string> OnEndEdit;

  /// The label that shows the text (stars for passwords and pins).
  std::shared_ptr<Text> TextComponent;
  /// Shown while the text is empty.
  std::shared_ptr<Graphic> Placeholder;
  bool ReadOnly = false;

  const std::string& GetText() const { return m_text; }
  /// Filtered and cut like typed text; raises OnValueChanged on a change.
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);
  /// Characters (not bytes); 0 means no limit.
  int CharacterLimit() const { return m_characterLimit; }
  void SetCharacterLimit(int limit);
  ContentType GetContentType() const { return m_contentType; }
  void SetContentType(ContentType type);
  bool IsFocused() const { return m_focused; }
  /// Whether the caret is drawn this frame (focused, in the "on" half of
  /// its blink).
  bool CaretShown() const;

  /// Seconds of unscaled time the caret stays on, and then off.
  static constexpr float kCaretBlinkSeconds = 0.5f;

  void ActivateInputField();
  void DeactivateInputField();

  void OnSelect(BaseEventData& eventData) override;
  void OnDeselect(BaseEventData& eventData) override;
  void OnUpdateSelected(BaseEventData& eventData) override;
  void OnPointerClick(PointerEventData& eventData) override;

  void LateUpdate() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  /// `text` with every character the content type refuses taken out, cut
  /// at the limit.
  std::string Filter(const std::string& text) const;
  void Apply(std::string text, bool notify);
  void UpdateLabel();
  /// Places, tints and blinks the caret; hides it out of focus.
  void UpdateCaret();

  std::string m_text;
  int m_characterLimit = 0;
  ContentType m_contentType = ContentType::Standard;
  bool m_focused = false;
  /// A child of the label, made on the first focus; not a raycast target.
  std::shared_ptr<Image> m_caret;
  /// Unscaled time the blink counts from: the focus, or the last change.
  float m_blinkStart = 0;
};

}  // namespace ui
