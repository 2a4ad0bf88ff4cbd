// Button: a selectable that raises OnClick when clicked while interactable.
// Press and release reach it (and its tint) whether or not it is
// interactable; a derived button overrides the handlers and calls these
// first.
#pragma once

#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace ui {

class Button : public Selectable, public IPointerClickHandler {
 public:
  Button();
  ~Button() override;

  UIEvent<> OnClick;

  void OnPointerClick(PointerEventData& eventData) override;
  /// Clicks from code: raises OnClick when active and interactable.
  void Press();
};

/// A selectable that is on or off; in a group, at most one is on.
class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  Toggle();
  ~Toggle() override;

  /// Raised with the new state whenever it changes.
  UIEvent<bool> OnValueChanged;
  /// The graphic shown while on (its alpha follows the state).
  std::shared_ptr<Graphic> CheckGraphic;

  bool IsOn() const { return m_isOn; }
  void SetIsOn(bool on);
  /// Changes the state without raising OnValueChanged.
  void SetIsOnWithoutNotify(bool on);
  const std::shared_ptr<ToggleGroup>& Group() const { return m_group; }
  void SetGroup(std::shared_ptr<ToggleGroup> group);

  void OnPointerClick(PointerEventData& eventData) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void ShowCheck();

  bool m_isOn = false;
  std::shared_ptr<ToggleGroup> m_group;
};

class ToggleGroup : public UIBehaviour {
 public:
  /// Whether every toggle of the group may be off.
  bool AllowSwitchOff = false;

  /// A toggle turned on: the others go off.
  void NotifyToggleOn(Toggle& toggle, bool notify = true);
  void RegisterToggle(Toggle* toggle);
  void UnregisterToggle(Toggle* toggle);
  bool AnyTogglesOn() const;
  void SetAllTogglesOff(bool notify = true);
  /// The first toggle that is on; null when none is.
  std::shared_ptr<Toggle> GetFirstActiveToggle() const;
  /// Whether turning this toggle off is refused.
  bool RefusesOff(const Toggle& toggle) const;

 private:
  std::vector<Toggle*> m_toggles;
};

}  // namespace ui
