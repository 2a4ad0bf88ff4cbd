// Selectable: the base of the controls. It is interactable or not, tints
// its target graphic by state (normal, highlighted, pressed, selected,
// disabled) and tracks the pointer over and down on it. Its pointer
// handlers are virtual so that derived controls run their own code after
// them.
#pragma once

#include <memory>

#include "platform/engine/color.h"
#include "platform/ui/event_handlers.h"
#include "platform/ui/ui_behaviour.h"

namespace ui {

class Graphic;

struct ColorBlock {
  engine::Color NormalColor = engine::Color::White;
  engine::Color HighlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
  engine::Color PressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1};
  engine::Color SelectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
  engine::Color DisabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5f};
  float ColorMultiplier = 1.0f;
  /// Seconds; tints are applied at once here.
  float FadeDuration = 0.1f;
};

enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

class Selectable : public UIBehaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  enum class Transition { None = 0, ColorTint = 1 };
  /// Only "no navigation" exists: selection moves by pointer alone.
  enum class NavigationMode { None = 0 };

  Selectable();
  ~Selectable() override;

  bool Interactable() const { return m_interactable; }
  void SetInteractable(bool interactable);
  /// Interactable, and no canvas group above forbids it.
  bool IsInteractable() const { return m_interactable; }
  Transition GetTransition() const { return m_transition; }
  void SetTransition(Transition t);
  const ColorBlock& Colors() const { return m_colors; }
  void SetColors(const ColorBlock& colors);
  /// The graphic the transition tints; by default the graphic on this
  /// object, found when the control wakes.
  const std::shared_ptr<Graphic>& TargetGraphic() const { return m_targetGraphic; }
  void SetTargetGraphic(std::shared_ptr<Graphic> graphic);
  NavigationMode Navigation = NavigationMode::None;

  SelectionState CurrentSelectionState() const;
  bool IsPointerInside() const { return m_pointerInside; }
  bool IsPointerDown() const { return m_pointerDown; }

  /// Selects this control in the current event system.
  virtual void Select();

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;
  void OnSelect(BaseEventData& eventData) override;
  void OnDeselect(BaseEventData& eventData) override;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  /// Applies the state's tint.
  virtual void DoStateTransition(SelectionState state, bool instant);
  void EvaluateAndTransitionToSelectionState();

 private:
  bool m_interactable = true;
  Transition m_transition = Transition::ColorTint;
  ColorBlock m_colors;
  std::shared_ptr<Graphic> m_targetGraphic;
  bool m_pointerInside = false;
  bool m_pointerDown = false;
  bool m_hasSelection = false;
};

}  // namespace ui
