/*
 * Hands out instance ids and takes objects out of the engine, either queued or at once. A queued
 * destroy stores a shared reference and a due time in the current engine state; an immediate one
 * works through that state, or through the DestroyDetached versions when there is none. Behaviours
 * first get their disable event, then their destroy event, and only afterwards are objects
 * unlinked and flagged, so hooks still find owners and components in place. The m_live and
 * m_awoken flags are cleared before the hook they guard, so a nested destroy from inside a hook
 * does not run it again.
 */
#include "platform/engine/object.h"

#include <algorithm>
#include <atomic>

#include "platform/engine/detail/engine_state.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {

namespace {
std::atomic<int> g_nextInstanceId{1};

// Breadth first, with `out` serving as both result and work queue: a root with children A and B,
// where A has a child C, gives root, A, B, C. The loop goes by index because push_back may
// reallocate and would invalidate iterators. `out` must come in empty.
void CollectSubtree(SceneObject& root, std::vector<SceneObject*>& out) {
  out.push_back(&root);
  for (std::size_t i = 0; i < out.size(); ++i) {
    Transform* t = out[i]->GetTransform();
    if (t == nullptr) continue;
    for (Transform* child : t->Children())
      if (child->GetSceneObject()) out.push_back(child->GetSceneObject());
  }
}
}  // namespace

// Relaxed order is enough: the atomic add alone keeps ids distinct between threads, and no other
// data is published through the counter.
Object::Object() : m_instanceId(g_nextInstanceId.fetch_add(1, std::memory_order_relaxed)) {}
Object::~Object() = default;

void Destroy(Object* object, float delaySeconds) {
  if (object == nullptr || object->IsDestroyed()) return;
  if (dynamic_cast<Transform*>(object) != nullptr) {
    Debug::LogError("Destroying a transform is not allowed; destroy its scene object instead");
    return;
  }
  detail::EngineState* s = detail::CurrentState();
  // Without an engine state there is no queue to wait in, so the delay is dropped.
  if (s == nullptr) {
    DestroyImmediate(object);
    return;
  }
  // The first request wins: a second call neither shortens nor extends the delay.
  if (object->IsDestroyPending()) return;
  // An object that no shared_ptr owns cannot be kept alive by the queue, so it is destroyed now.
  std::shared_ptr<Object> held = object->weak_from_this().lock();
  if (!held) {
    DestroyImmediate(object);
    return;
  }
  // Due on the scaled clock, with negative delays counting as 0: at Scaled 12, a delay of 2.5 is
  // due at 14.5 and a delay of -3 at 12.
  s->Destroys.push_back({std::move(held), s->Scaled + std::max(0.0f, delaySeconds)});
  detail::EngineState::MarkDestroyPending(*object);
}

// Does not look at the pending flag, so it also takes an object that Destroy has already queued.
void DestroyImmediate(Object* object) {
  if (object == nullptr || object->IsDestroyed()) return;
  detail::EngineState* s = detail::CurrentState();
  if (auto* o = dynamic_cast<SceneObject*>(object)) {
    if (s) s->DestroySceneObject(*o);
    else detail::EngineState::DestroyDetached(*o);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    if (dynamic_cast<Transform*>(c) != nullptr) {
      Debug::LogError("Destroying a transform is not allowed; destroy its scene object instead");
      return;
    }
    if (s) s->DestroyComponent(*c);
    else detail::EngineState::DestroyDetached(*c);
  } else {
    detail::EngineState::MarkDestroyed(*object);
  }
}

namespace detail {

void EngineState::MarkDestroyPending(Object& o) { o.m_destroyPending = true; }
void EngineState::MarkDestroyed(Object& o) {
  o.m_destroyed = true;
  o.m_destroyPending = false;
}

// Runs the disable and destroy events of one behaviour that is going away.
void EngineState::RetireBehaviour(EngineState* s, Behaviour& b) {
  if (b.m_live) {
    b.m_live = false;
    if (s) s->LiveChanged(b);
    if (s) s->Guarded([&] { b.OnDisable(); });
    else b.OnDisable();
  }
  // Outside the m_live test, and after OnDisable, so routines of a behaviour that was not live, or
  // that the hook just started, are stopped too.
  if (s) s->StopRoutinesOf(b);
}

void EngineState::FinishBehaviour(EngineState* s, Behaviour& b) {
  // A behaviour that was never awoken gets no destroy event.
  if (!b.m_awoken) return;
  b.m_awoken = false;
  if (s) s->Guarded([&] { b.OnDestroy(); });
  else b.OnDestroy();
}

void EngineState::DestroySceneObject(SceneObject& root) {
  // Holds the root until the end, since hooks and the clearing below may drop the other references
  // to it.
  std::shared_ptr<SceneObject> keep = root.Shared();
  std::vector<SceneObject*> subtree;
  CollectSubtree(root, subtree);

  // Disable events first for the whole hierarchy, then destroy events.
  for (SceneObject* o : subtree) {
    o->m_activeInHierarchy = false;
    ForEachBehaviour(*o, [&](Behaviour& b) { RetireBehaviour(this, b); });
  }
  for (SceneObject* o : subtree)
    ForEachBehaviour(*o, [&](Behaviour& b) { FinishBehaviour(this, b); });

  // Must come before m_transform is cleared below, while the root can still reach its transform.
  if (Transform* t = root.GetTransform()) t->DetachFromParent();

  // Hooks may have added children or components meanwhile: take the
  // hierarchy again and let everything in it go.
  subtree.clear();
  CollectSubtree(root, subtree);
  for (SceneObject* o : subtree) {
    // This loop calls neither OnDisable nor OnDestroy; it only unregisters, flags and unlinks.
    for (auto& c : o->m_components) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        b->m_live = false;
        StopRoutinesOf(*b);
        RemoveFromHooks(*b);
        RemovePending(*b);
      }
      MarkDestroyed(*c);
      c->m_owner = nullptr;
      Bury(c);
    }
    if (o->m_transform) {
      o->m_transform->m_children.clear();
      o->m_transform->m_parent = nullptr;
    }
    // Cleared only after the loop over it has ended, which keeps that iteration valid.
    o->m_components.clear();
    o->m_transform = nullptr;
    o->m_activeInHierarchy = false;
    MarkDestroyed(*o);
    Bury(o->Shared());
  }
  std::erase_if(Objects, [](const auto& o) { return o->IsDestroyed(); });
  // Roots holds raw pointers and the test reads the flag through them, so the transforms must
  // still exist here.
  std::erase_if(Roots, [](Transform* t) { return t->IsDestroyed(); });
}

void EngineState::DestroyComponent(Component& c) {
  // Erasing the component from its owner's list may drop the last other reference, while `c` is
  // still used below.
  std::shared_ptr<Component> keep = std::static_pointer_cast<Component>(c.shared_from_this());
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    RetireBehaviour(this, *b);
    FinishBehaviour(this, *b);
    // Hooks have run since RetireBehaviour cleared this, so it is set again before the behaviour
    // leaves the lists.
    b->m_live = false;
    RemoveFromHooks(*b);
    RemovePending(*b);
  }
  if (SceneObject* owner = c.m_owner) {
    std::erase_if(owner->m_components, [&](const auto& p) { return p.get() == &c; });
  }
  MarkDestroyed(c);
  c.m_owner = nullptr;
  Bury(std::move(keep));
}

// Without an engine only the events and the flags matter.
void EngineState::DestroyDetached(SceneObject& o) {
  std::shared_ptr<SceneObject> keep = o.Shared();
  ForEachBehaviour(o, [&](Behaviour& b) { RetireBehaviour(nullptr, b); });
  ForEachBehaviour(o, [&](Behaviour& b) { FinishBehaviour(nullptr, b); });
  for (auto& c : o.m_components) {
    MarkDestroyed(*c);
    // Others may still hold the component, so it must not keep pointing at its former owner.
    c->m_owner = nullptr;
  }
  o.m_components.clear();
  o.m_transform = nullptr;
  MarkDestroyed(o);
}

void EngineState::DestroyDetached(Component& c) {
  std::shared_ptr<Object> keep = c.shared_from_this();
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    RetireBehaviour(nullptr, *b);
    FinishBehaviour(nullptr, *b);
  }
  if (SceneObject* owner = c.m_owner)
    std::erase_if(owner->m_components, [&](const auto& p) { return p.get() == &c; });
  MarkDestroyed(c);
  c.m_owner = nullptr;
}

}  // namespace detail
}  // namespace engine
