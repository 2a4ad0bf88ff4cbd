// M_Button: the toolkit's button with two more callbacks, on press and on
// release. They run on every press and release the button receives, whether
// or not it is interactable and whatever pointer button was used; the click
// stays the toolkit's own.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/button.h"

class M_Button : public ui::Button {
 public:
  using Action = std::function<void()>;

  /// Run in the order they were added; there is no removal.
  std::vector<Action> m_PointerDown;
  std::vector<Action> m_PointerUp;

  /// Empty callables are ignored.
  void AddPointerDown(Action action);
  void AddPointerUp(Action action);

  void OnPointerDown(ui::PointerEventData& eventData) override;
  void OnPointerUp(ui::PointerEventData& eventData) override;
};
