/*
 * Keeps pointer, press and selection flags for a control and shows the resulting state as a tint
 * on its target graphic. The event handlers only change a flag and then re-evaluate, so the
 * visible state is always derived by CurrentSelectionState rather than stored. Selection itself
 * belongs to the event system: Select asks for it, and m_hasSelection follows when OnSelect or
 * OnDeselect arrives.
 */
#include "platform/ui/selectable.h"

#include "platform/engine/scene_object.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"

namespace ui {

Selectable::Selectable() = default;
Selectable::~Selectable() = default;

void Selectable::SetInteractable(bool interactable) {
  if (interactable == m_interactable) return;
  m_interactable = interactable;
  if (!interactable) {
    // A disabled control keeps no selection.
    if (EventSystem* system = EventSystem::Current();
        system != nullptr && GetSceneObject() != nullptr && system->CurrentSelectedGameObject().get() == GetSceneObject())
      system->SetSelectedGameObject(nullptr);
  }
  EvaluateAndTransitionToSelectionState();
}

void Selectable::SetTransition(Transition t) {
  m_transition = t;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::SetColors(const ColorBlock& colors) {
  m_colors = colors;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::SetTargetGraphic(std::shared_ptr<Graphic> graphic) {
  m_targetGraphic = std::move(graphic);
  EvaluateAndTransitionToSelectionState();
}

// The order of the tests is the priority. A control that is both selected and under the pointer
// shows Selected, and Disabled hides all the others.
SelectionState Selectable::CurrentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (m_pointerDown) return SelectionState::Pressed;
  if (m_hasSelection) return SelectionState::Selected;
  if (m_pointerInside) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::Select() {
  EventSystem* system = EventSystem::Current();
  // A request made while the event system is already changing its selection is dropped, which
  // prevents nested changes.
  if (system == nullptr || system->AlreadySelecting() || GetSceneObject() == nullptr) return;
  system->SetSelectedGameObject(GetSceneObject()->Shared());
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
  if (eventData.Button != InputButton::Left) return;
  // Selecting comes first, so if OnSelect runs during the call the final evaluation below still
  // ends in Pressed.
  if (IsInteractable()) Select();
  m_pointerDown = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
  if (eventData.Button != InputButton::Left) return;
  m_pointerDown = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
  m_pointerInside = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(PointerEventData&) {
  m_pointerInside = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnSelect(BaseEventData&) {
  m_hasSelection = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(BaseEventData&) {
  m_hasSelection = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::Awake() {
  // Only an unset target is filled in, so a graphic assigned before Awake is kept.
  if (m_targetGraphic == nullptr)
    if (engine::SceneObject* o = GetSceneObject()) m_targetGraphic = o->GetComponent<Graphic>();
}

void Selectable::OnEnable() { DoStateTransition(CurrentSelectionState(), true); }

void Selectable::OnDisable() {
  // The matching up, exit or deselect events may not reach a disabled control, so stale flags are
  // dropped here instead of reappearing when it is enabled.
  m_pointerDown = m_pointerInside = m_hasSelection = false;
  // Calls the transition directly, because the evaluating method does nothing once IsActive is
  // false.
  DoStateTransition(SelectionState::Normal, true);
}

void Selectable::EvaluateAndTransitionToSelectionState() {
  if (!IsActive()) return;
  DoStateTransition(CurrentSelectionState(), false);
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
  if (m_transition != Transition::ColorTint || m_targetGraphic == nullptr || !engine::Alive(m_targetGraphic)) return;
  engine::Color c;
  switch (state) {
    case SelectionState::Highlighted: c = m_colors.HighlightedColor; break;
    case SelectionState::Pressed: c = m_colors.PressedColor; break;
    case SelectionState::Selected: c = m_colors.SelectedColor; break;
    case SelectionState::Disabled: c = m_colors.DisabledColor; break;
    case SelectionState::Normal:
    default: c = m_colors.NormalColor; break;
  }
  // A duration of zero applies the tint at once, so enabling and disabling show no fade.
  m_targetGraphic->CrossFadeColor(c * m_colors.ColorMultiplier, instant ? 0.0f : m_colors.FadeDuration, true, true);
}

}  // namespace ui
