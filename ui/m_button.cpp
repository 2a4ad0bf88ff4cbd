#include "ui/m_button.h"

#include <utility>

namespace {

// A callback may add callbacks: the call runs over the list as it was.
void RunAll(const std::vector<M_Button::Action>& actions) {
  if (actions.empty()) return;
  const std::vector<M_Button::Action> snapshot = actions;
  for (const auto& action : snapshot) action();
}

}  // namespace

void M_Button::AddPointerDown(Action action) {
  if (action) m_PointerDown.push_back(std::move(action));
}

void M_Button::AddPointerUp(Action action) {
  if (action) m_PointerUp.push_back(std::move(action));
}

void M_Button::OnPointerDown(ui::PointerEventData& eventData) {
  Button::OnPointerDown(eventData);
  RunAll(m_PointerDown);
}

void M_Button::OnPointerUp(ui::PointerEventData& eventData) {
  Button::OnPointerUp(eventData);
  RunAll(m_PointerUp);
}
