/*
 * Turns left clicks into events for buttons and on/off toggles, and keeps the toggles of a group
 * exclusive. A toggle's own changes go through Toggle::Set, which asks the group for leave to go
 * off, stores the state, has the group turn the others off, and then notifies. Toggles share
 * ownership of their group while the group keeps raw pointers back, so a toggle must unregister
 * when it is disabled, moved or destroyed.
 */
#include "platform/ui/button.h"

#include <algorithm>

#include "platform/engine/scene_object.h"
#include "platform/ui/graphic.h"

namespace ui {

Button::Button() = default;
Button::~Button() = default;

void Button::Press() {
  if (!IsActive() || !IsInteractable()) return;
  OnClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& eventData) {
  if (eventData.Button != InputButton::Left) return;
  Press();
}

// --- Toggle --------------------------------------------------------------------

Toggle::Toggle() = default;
Toggle::~Toggle() {
  if (m_group) m_group->UnregisterToggle(this);
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Set(bool on, bool notify) {
  if (on == m_isOn) return;
  // Only an active toggle can be refused; an inactive one goes off freely.
  if (!on && m_group && IsActive() && m_group->RefusesOff(*this)) return;
  m_isOn = on;
  // The others go off before this toggle's own event. With A on and B clicked, A raises false
  // first, then B raises true.
  if (on && m_group && IsActive()) m_group->NotifyToggleOn(*this, notify);
  ShowCheck();
  if (notify) OnValueChanged.Invoke(m_isOn);
}

void Toggle::ShowCheck() {
  if (CheckGraphic == nullptr || !engine::Alive(CheckGraphic)) return;
  engine::Color c = CheckGraphic->Color();
  c.a = m_isOn ? 1.0f : 0.0f;
  CheckGraphic->SetColor(c);
}

void Toggle::SetGroup(std::shared_ptr<ToggleGroup> group) {
  // Leaves the old group before m_group is overwritten, or that group would keep a pointer nobody
  // removes. An inactive toggle joins the new one later, in OnEnable.
  if (m_group) m_group->UnregisterToggle(this);
  m_group = std::move(group);
  if (m_group && IsActive()) {
    m_group->RegisterToggle(this);
    if (m_isOn) m_group->NotifyToggleOn(*this);
  }
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
  if (eventData.Button != InputButton::Left || !IsActive() || !IsInteractable()) return;
  SetIsOn(!m_isOn);
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (m_group) m_group->RegisterToggle(this);
  ShowCheck();
}

void Toggle::OnDisable() {
  if (m_group) m_group->UnregisterToggle(this);
  Selectable::OnDisable();
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
  // SetGroup and OnEnable can both register the same toggle, so duplicates are dropped.
  if (std::find(m_toggles.begin(), m_toggles.end(), toggle) == m_toggles.end()) m_toggles.push_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
  m_toggles.erase(std::remove(m_toggles.begin(), m_toggles.end(), toggle), m_toggles.end());
}

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool notify) {
  // A copy, because a listener raised in the loop may register or unregister toggles and change
  // m_toggles.
  std::vector<Toggle*> others = m_toggles;
  for (Toggle* t : others)
    if (t != &toggle && t->IsOn()) {
      t->m_isOn = false;
      t->ShowCheck();
      if (notify) t->OnValueChanged.Invoke(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(m_toggles.begin(), m_toggles.end(), [](const Toggle* t) { return t->IsOn(); });
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  bool allow = AllowSwitchOff;
  // Without this the last toggle on would refuse to go off. The group's own setting is put back
  // afterwards.
  AllowSwitchOff = true;
  std::vector<Toggle*> all = m_toggles;
  for (Toggle* t : all) t->Set(false, notify);
  AllowSwitchOff = allow;
}

std::shared_ptr<Toggle> ToggleGroup::GetFirstActiveToggle() const {
  // First in order of registration, so a toggle disabled and enabled again moves to the end.
  for (Toggle* t : m_toggles)
    if (t->IsOn()) return std::static_pointer_cast<Toggle>(t->shared_from_this());
  return nullptr;
}

bool ToggleGroup::RefusesOff(const Toggle& toggle) const {
  if (AllowSwitchOff) return false;
  // With only A on, turning A off is refused; with A and B both on, A may go off.
  for (const Toggle* t : m_toggles)
    if (t != &toggle && t->IsOn()) return false;
  return true;  // the last one on stays on
}

}  // namespace ui
