/*
 * Components pass name and transform requests on to the scene object that owns them, and
 * behaviours switch themselves on and off and run routines through the current engine's state.
 * That state holds the hook lists and the routine list, so most operations here first fetch it and
 * cope with there being none. Flags on the behaviour are updated before the engine or user code is
 * called, because that code may call straight back in.
 */
#include "platform/engine/component.h"

#include "platform/engine/component_factory.h"
#include "platform/engine/detail/engine_state.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"

namespace engine {

using detail::EngineState;

Component::Component() = default;
Component::~Component() = default;

std::shared_ptr<SceneObject> Component::SharedSceneObject() const {
  return m_owner ? m_owner->Shared() : nullptr;
}

Transform* Component::GetTransform() const { return m_owner ? m_owner->GetTransform() : nullptr; }

// The fallback matters once the owner is gone: the component then answers with a name of its own.
const std::string& Component::Name() const {
  return m_owner ? m_owner->Name() : Object::Name();
}

void Component::SetName(std::string name) {
  if (m_owner) m_owner->SetName(std::move(name));
  else Object::SetName(std::move(name));
}

bool Component::MatchesTypeName(std::string_view typeName) const {
  return ComponentFactory::IsA(*this, typeName);
}

Behaviour::Behaviour() = default;
Behaviour::~Behaviour() = default;

void Behaviour::SetFrameHooks(std::uint8_t hooks) {
  // Bits outside the three known hooks are dropped first, so they can't make an unchanged set look
  // different.
  hooks &= kAllFrameHooks;
  if (hooks == m_uses) return;
  m_uses = hooks;
  // Out of the lists and back in: a hook it keeps keeps its place (the
  // lists refill the hole it left), one it drops leaves a hole the loop
  // skips.
  EngineState* s = detail::CurrentState();
  // A behaviour that hasn't started or isn't live needs no move between lists; the new bits are
  // already stored in m_uses.
  if (s == nullptr || !m_started || !m_live) return;
  s->RemoveFromHooks(*this);
  s->AddToHooks(*this);
}

void Behaviour::SetEnabled(bool enabled) {
  if (m_enabled == enabled || IsDestroyed()) return;
  m_enabled = enabled;
  SceneObject* owner = GetSceneObject();
  // On an inactive object only the flag changes, and no hook runs.
  if (owner == nullptr || !owner->ActiveInHierarchy()) return;
  EngineState* s = detail::CurrentState();
  // With an engine, the hook runs through its Guarded call; without one it is called directly and
  // an exception reaches the caller.
  auto guarded = [&](auto&& f) {
    if (s) s->Guarded(f);
    else f();
  };
  if (enabled && !m_live) {
    // Setting m_live first means OnEnable already sees IsActiveAndEnabled as true, and may call
    // SetEnabled(false) to get a matching OnDisable.
    m_live = true;
    if (s) s->LiveChanged(*this);
    guarded([&] { OnEnable(); });
  } else if (!enabled && m_live) {
    m_live = false;
    if (s) s->LiveChanged(*this);
    guarded([&] { OnDisable(); });
  }
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  EngineState* s = detail::CurrentState();
  if (!routine || s == nullptr || IsDestroyed() || GetSceneObject() == nullptr ||
      !GetSceneObject()->ActiveInHierarchy())
    return {};
  detail::RoutineEntry entry;
  entry.Id = s->NextRoutineId++;
  entry.Owner = this;
  // Release hands the routine over to the entry, whose stack holds it from now on.
  entry.Stack.push_back(routine.Release());
  s->Routines.push_back(std::move(entry));
  // The id is saved before the first run because the routine may start others, and growing the
  // vector would invalidate references into it. For the same reason the entry is searched for
  // again afterwards, from the back, where new entries are added. An empty stack means it has
  // already finished.
  std::uint64_t id = s->Routines.back().Id;
  s->DriveRoutine(s->Routines.size() - 1);
  // Still running after its first run?
  for (auto it = s->Routines.rbegin(); it != s->Routines.rend(); ++it)
    if (it->Id == id) return it->Stack.empty() ? RoutineHandle{} : RoutineHandle{id};
  return {};
}

void Behaviour::StopRoutine(RoutineHandle handle) {
  EngineState* s = detail::CurrentState();
  if (!handle || s == nullptr) return;
  for (auto& e : s->Routines) {
    // The owner is compared as well as the id, so a handle from another behaviour stops nothing.
    if (e.Id != handle.Id || e.Owner != this) continue;
    e.Stopped = true;
    s->DestroyRoutine(e);
    return;
  }
}

void Behaviour::StopAllRoutines() {
  if (EngineState* s = detail::CurrentState()) s->StopRoutinesOf(*this);
}

}  // namespace engine
