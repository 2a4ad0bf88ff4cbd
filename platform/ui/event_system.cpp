/*
 * Routes input for the current event system and keeps the selection. The enabled raycasters and
 * event systems sit in two process-wide lists of raw pointers, so disabling and destruction both
 * take an object out. Each frame the system enabled last hands control to the first active input
 * module on its object. RaycastAll collects hits from the active raycasters and sorts them with
 * RaycastComparer, which puts the top-most hit at the front.
 */
#include "platform/ui/event_system.h"

#include <algorithm>

#include "platform/engine/camera.h"
#include "platform/engine/project_settings.h"
#include "platform/ui/canvas_space.h"
#include "platform/ui/event_handlers.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_input_module.h"

namespace ui {

namespace {

// Never freed, so a raycaster destroyed during static teardown still has a list to remove itself
// from.
std::vector<BaseRaycaster*>& Raycasters() {
  static auto* list = new std::vector<BaseRaycaster*>();  // lives as long as the process
  return *list;
}

std::vector<EventSystem*>& Systems() {
  static auto* list = new std::vector<EventSystem*>();
  return *list;
}

}  // namespace

// Null means either an overlay or a press that hit nothing, as a default RaycastResult has no
// Module.
engine::Camera* PointerEventData::PressEventCamera() const {
  return PointerPressRaycast.Module ? PointerPressRaycast.Module->EventCamera() : nullptr;
}

engine::Camera* PointerEventData::EnterEventCamera() const {
  return PointerCurrentRaycast.Module ? PointerCurrentRaycast.Module->EventCamera() : nullptr;
}

// --- raycasters ----------------------------------------------------------------

BaseRaycaster::~BaseRaycaster() {
  auto& list = Raycasters();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<BaseRaycaster*>& BaseRaycaster::All() { return Raycasters(); }

void BaseRaycaster::OnEnable() {
  auto& list = Raycasters();
  // Enabling twice keeps the first position, unlike EventSystem::OnEnable, which moves the entry
  // to the end.
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void BaseRaycaster::OnDisable() {
  auto& list = Raycasters();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Returns true when a lies above b. Hits from different modules need both Module pointers set,
// since they are dereferenced unchecked.
bool RaycastComparer(const RaycastResult& a, const RaycastResult& b) {
  if (a.Module != b.Module) {
    bool ao = a.Module->IsOverlay(), bo = b.Module->IsOverlay();
    if (ao != bo) return ao;
    engine::Camera* ac = a.Module->EventCamera();
    engine::Camera* bc = b.Module->EventCamera();
    // A camera of depth 1 sorts above one of depth 0; if either camera is null the test is
    // skipped.
    if (ac != nullptr && bc != nullptr && ac->Depth != bc->Depth) return ac->Depth > bc->Depth;
    if (a.Module->SortOrderPriority() != b.Module->SortOrderPriority())
      return a.Module->SortOrderPriority() > b.Module->SortOrderPriority();
  }
  // The field holds an id, compared here for equality only; the order comes from the layer's
  // value, looked up by name.
  if (a.SortingLayer != b.SortingLayer)
    return engine::SortingLayer::GetLayerValueFromName(engine::SortingLayer::IDToName(a.SortingLayer)) >
           engine::SortingLayer::GetLayerValueFromName(engine::SortingLayer::IDToName(b.SortingLayer));
  if (a.SortingOrder != b.SortingOrder) return a.SortingOrder > b.SortingOrder;
  // The arguments are swapped on purpose: a comes first when b draws before it.
  if (a.Module != nullptr && b.Module != nullptr && a.Module->RootKey() == b.Module->RootKey() &&
      a.HitGraphic != nullptr && b.HitGraphic != nullptr && a.HitGraphic != b.HitGraphic)
    return Graphic::DrawsBefore(*b.HitGraphic, *a.HitGraphic);
  // Depth counts within one canvas, so it is ignored between modules.
  if (a.Depth != b.Depth && a.Module == b.Module) return a.Depth > b.Depth;
  if (a.Distance != b.Distance) return a.Distance < b.Distance;
  return a.Index < b.Index;
}

// --- the event system ----------------------------------------------------------

EventSystem::EventSystem() = default;

EventSystem::~EventSystem() {
  auto& list = Systems();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

EventSystem* EventSystem::Current() {
  auto& list = Systems();
  return list.empty() ? nullptr : list.back();
}

void EventSystem::OnEnable() {
  auto& list = Systems();
  // Removing before appending makes a re-enabled system the current one without a duplicate entry.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
  if (engine::SceneObject* o = GetSceneObject(); o != nullptr && o->GetComponent<BaseInputModule>() == nullptr)
    o->AddComponent<PointerInputModule>();
}

void EventSystem::OnDisable() {
  auto& list = Systems();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void EventSystem::Start() {
  if (FirstSelectedGameObject && !m_selected) SetSelectedGameObject(FirstSelectedGameObject);
}

void EventSystem::SetSelectedGameObject(const std::shared_ptr<engine::SceneObject>& selected, BaseEventData* data) {
  // A call made by a select or deselect handler is dropped, not queued.
  if (m_selecting || selected == m_selected) return;
  m_selecting = true;
  BaseEventData fallback;
  BaseEventData& d = data ? *data : fallback;
  // Keeps the old object alive while its handler runs; m_selected still names it during OnDeselect
  // and names the new one during OnSelect.
  std::shared_ptr<engine::SceneObject> old = m_selected;
  ExecuteEvents::Execute(old, d, &IDeselectHandler::OnDeselect);
  m_selected = selected;
  ExecuteEvents::Execute(m_selected, d, &ISelectHandler::OnSelect);
  m_selecting = false;
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) {
  results.clear();
  // Canvases follow the screen before they are hit: a resize since the
  // last rebuild step must not route this event by the old placement.
  PlaceScreenSpaceCanvases();
  // This walks the live list, so Raycast must not enable, disable or destroy a raycaster.
  for (BaseRaycaster* r : Raycasters())
    if (r->IsActive()) r->Raycast(eventData, results);
  std::stable_sort(results.begin(), results.end(), RaycastComparer);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  engine::SceneObject* o = GetSceneObject();
  auto module = o ? o->GetComponent<BaseInputModule>() : nullptr;
  return module != nullptr && module->IsPointerOverGameObject(pointerId);
}

void EventSystem::Update() {
  if (Current() != this) return;
  engine::SceneObject* o = GetSceneObject();
  if (o == nullptr) return;
  for (const auto& c : o->Components())
    if (auto* module = dynamic_cast<BaseInputModule*>(c.get()); module != nullptr && module->IsActive()) {
      // Returning at once gives one module the frame and leaves the component loop before
      // handlers' changes to the list can matter.
      module->Process(*this);
      return;
    }
}

}  // namespace ui
