/*
 * Creates scene objects in the current engine, and runs the hooks of their behaviours as objects
 * become active or inactive, gain components or receive events. The transform, kept at the front
 * of the component list, links an object to its parent and children. Each object caches whether it
 * is active in the hierarchy, and UpdateActiveInHierarchy carries a change down the tree. Hooks
 * may deactivate, move or destroy objects, so state is checked again after they run. With a
 * current engine they go through its Guarded; without one they are called directly.
 */
#include "platform/engine/scene_object.h"

#include <stdexcept>

#include "platform/engine/component_factory.h"
#include "platform/engine/detail/engine_state.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace engine {

using detail::EngineState;

SceneObject::SceneObject(std::string name) { Object::SetName(std::move(name)); }
SceneObject::~SceneObject() = default;

std::shared_ptr<SceneObject> SceneObject::Make(std::string name, bool rect) {
  EngineState& s = Engine::Require("SceneObject::Create").State();
  auto o = std::make_shared<SceneObject>(std::move(name));
  std::shared_ptr<Transform> t;
  if (rect) t = std::make_shared<RectTransform>();
  else t = std::make_shared<Transform>();
  // Both links are raw pointers: the component list owns the transform, and the engine's object
  // list owns the object.
  t->m_owner = o.get();
  o->m_transform = t.get();
  o->m_components.push_back(std::move(t));
  o->m_registered = true;
  s.Objects.push_back(o);
  s.Roots.push_back(o->m_transform);
  return o;
}

std::shared_ptr<SceneObject> SceneObject::Create(std::string name) {
  return Make(std::move(name), false);
}

std::shared_ptr<SceneObject> SceneObject::CreateRect(std::string name) {
  return Make(std::move(name), true);
}

const SceneObject* SceneObject::ParentObject() const {
  if (m_transform == nullptr || m_transform->Parent() == nullptr) return nullptr;
  return m_transform->Parent()->GetSceneObject();
}

// For children A, B, C it pushes C, B, A. VisitHierarchy pops A first and then pushes A's children
// on top, so A's whole subtree comes before B.
void SceneObject::PushChildren(std::vector<const SceneObject*>& stack) const {
  if (m_transform == nullptr) return;
  const auto& children = m_transform->Children();
  // Reversed, so that the stack visits them in sibling order.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if ((*it)->GetSceneObject()) stack.push_back((*it)->GetSceneObject());
}

void SceneObject::SetActive(bool active) {
  if (IsDestroyed() || m_activeSelf == active) return;
  m_activeSelf = active;
  const SceneObject* parent = ParentObject();
  // A root counts as having an active parent. Under an inactive parent only the object's own
  // switch changes here; its hooks wait until the ancestors are active.
  UpdateActiveInHierarchy(parent ? parent->m_activeInHierarchy : true);
}

void SceneObject::UpdateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && m_activeSelf;
  // An unchanged result also ends the descent. If a parent turns on but this object's own switch
  // is off, the result stays false and nothing below it needs a visit.
  if (now == m_activeInHierarchy || IsDestroyed()) return;
  m_activeInHierarchy = now;
  EngineState* s = detail::CurrentState();
  auto guarded = [&](auto&& f) {
    if (s) s->Guarded(f);
    else f();
  };
  // Hooks may change the state again: every step re-checks it.
  detail::ForEachBehaviour(*this, [&](Behaviour& b) {
    // If a hook flipped the state, the nested call has already dealt with the behaviours, and this
    // pass is out of date.
    if (m_activeInHierarchy != now) return;
    if (now) {
      if (!b.m_awoken) {
        // Set before the call, so that an Awake that switches the object off and on does not run a
        // second time.
        b.m_awoken = true;
        guarded([&] { b.Awake(); });
      }
      // Awake runs for disabled behaviours too, but OnEnable needs an enabled one. The live flag
      // pairs each OnEnable with one OnDisable, even when Awake has already caused a nested
      // activation.
      if (m_activeInHierarchy && b.m_enabled && !b.m_live && Alive(&b)) {
        b.m_live = true;
        if (s) s->LiveChanged(b);
        guarded([&] { b.OnEnable(); });
      }
    } else if (b.m_live) {
      b.m_live = false;
      if (s) s->LiveChanged(b);
      guarded([&] { b.OnDisable(); });
      if (s) s->StopRoutinesOf(b);
    }
  });
  if (m_transform == nullptr || m_activeInHierarchy != now) return;
  // Copied, because a hook that moves a child changes the parent's own list during the loop.
  std::vector<Transform*> children = m_transform->Children();
  for (Transform* child : children) {
    // A hook may have moved a child elsewhere meanwhile; its new parent
    // decides its state then.
    if (m_transform == nullptr || m_activeInHierarchy != now) return;
    if (child->Parent() != m_transform) continue;
    if (SceneObject* o = child->GetSceneObject()) o->UpdateActiveInHierarchy(m_activeInHierarchy);
  }
}

void SceneObject::SetPersistent(bool persistent) {
  SceneObject* root = this;
  while (const SceneObject* p = root->ParentObject()) root = const_cast<SceneObject*>(p);
  root->m_persistent = persistent;
}

// The answer comes from the present root, so moving an object under another root can change it.
bool SceneObject::IsPersistent() const {
  const SceneObject* root = this;
  while (const SceneObject* p = root->ParentObject()) root = p;
  return root->m_persistent;
}

void SceneObject::Attach(const std::shared_ptr<Component>& component) {
  if (!component) throw std::invalid_argument("SceneObject::Attach: null component");
  if (component->m_owner != nullptr || component->IsDestroyed())
    throw std::logic_error("SceneObject::Attach: the component already belongs to an object");
  if (IsDestroyed()) throw std::logic_error("SceneObject::Attach: the object has been destroyed");
  // An object has exactly one transform, and a second one in the list would compete with
  // m_transform. EnsureTransform is the way to change its kind.
  if (dynamic_cast<Transform*>(component.get()) != nullptr)
    throw std::logic_error("SceneObject::Attach: use AddComponent for transforms");
  component->m_owner = this;
  m_components.push_back(component);
  auto* b = dynamic_cast<Behaviour*>(component.get());
  if (b == nullptr) return;
  EngineState* s = detail::CurrentState();
  if (s) {
    b->m_createdFrame = s->Frame;
    b->m_pendingStart = true;
    s->PendingStart.push_back(b);
  }
  // On an inactive object the behaviour waits: the first activation in UpdateActiveInHierarchy
  // runs its Awake. It is already queued for Start by then.
  if (!m_activeInHierarchy) return;
  auto guarded = [&](auto&& f) {
    if (s) s->Guarded(f);
    else f();
  };
  b->m_awoken = true;
  guarded([&] { b->Awake(); });
  // Awake may have destroyed or disabled the behaviour or switched the object off. It may also
  // have toggled the object, in which case OnEnable has already run.
  if (Alive(b) && m_activeInHierarchy && b->m_enabled && !b->m_live) {
    b->m_live = true;
    guarded([&] { b->OnEnable(); });
  }
}

std::shared_ptr<Component> SceneObject::AddComponent(std::string_view typeName) {
  std::shared_ptr<Component> c = ComponentFactory::Create(typeName);
  if (!c) return nullptr;
  // For a transform, the instance just made serves only to tell which kind was asked for; it is
  // dropped, and the object's own transform is returned, converted if needed.
  if (auto* t = dynamic_cast<Transform*>(c.get()))
    return EnsureTransform(dynamic_cast<RectTransform*>(t) != nullptr);
  Attach(c);
  return c;
}

std::shared_ptr<Transform> SceneObject::EnsureTransform(bool rect) {
  // The unchecked cast relies on the transform being the first component. Asking for a plain
  // transform never turns a rect transform back.
  auto current = std::static_pointer_cast<Transform>(m_components.front());
  if (!rect || dynamic_cast<RectTransform*>(current.get()) != nullptr) return current;
  // A plain transform becomes a rect transform in place: same parent,
  // sibling position, children and placement.
  auto replacement = std::make_shared<RectTransform>();
  replacement->m_owner = this;
  replacement->CopyStateFrom(*current);
  m_transform = replacement.get();
  m_components.front() = replacement;
  // The old transform is cut off from the object and marked destroyed, so code that still holds it
  // can tell that it was replaced.
  current->m_owner = nullptr;
  EngineState::MarkDestroyed(*current);
  if (EngineState* s = detail::CurrentState()) s->Bury(current);
  return replacement;
}

std::shared_ptr<Component> SceneObject::GetComponent(std::string_view typeName) const {
  for (const auto& c : m_components)
    if (Alive(c) && c->MatchesTypeName(typeName)) return c;
  return nullptr;
}

std::vector<std::shared_ptr<Component>> SceneObject::GetComponents(std::string_view typeName) const {
  std::vector<std::shared_ptr<Component>> out;
  for (const auto& c : m_components)
    if (Alive(c) && c->MatchesTypeName(typeName)) out.push_back(c);
  return out;
}

void SceneObject::SendEngineEvent(std::string_view name, std::span<const std::any> args,
                                  bool evenIfInactive) {
  if (IsDestroyed() || (!evenIfInactive && !m_activeInHierarchy)) return;
  EngineState* s = detail::CurrentState();
  detail::ForEachBehaviour(*this, [&](Behaviour& b) {
    if (!Alive(&b)) return;
    if (s) s->Guarded([&] { b.OnEngineEvent(name, args); });
    else b.OnEngineEvent(name, args);
  });
}

void SceneObject::BroadcastEngineEvent(std::string_view name, std::span<const std::any> args) {
  std::vector<const SceneObject*> targets;
  VisitHierarchy(false, [&](const SceneObject& o) {
    targets.push_back(&o);
    return true;
  });
  // Targets are collected before any event goes out, and held so that a handler cannot free a
  // later one. SendEngineEvent checks each again, so one switched off meanwhile gets nothing.
  std::vector<std::shared_ptr<SceneObject>> held;
  for (const SceneObject* o : targets) held.push_back(const_cast<SceneObject*>(o)->Shared());
  for (auto& o : held) o->SendEngineEvent(name, args);
}

std::shared_ptr<SceneObject> SceneObject::Find(std::string_view nameOrPath) {
  Engine* e = Engine::Current();
  if (e == nullptr || nameOrPath.empty()) return nullptr;
  bool rooted = nameOrPath.front() == '/';
  if (rooted) nameOrPath.remove_prefix(1);
  auto slash = nameOrPath.find('/');
  if (slash == std::string_view::npos && !rooted) {
    for (const auto& o : e->Objects())
      if (o->m_activeInHierarchy && o->Name() == nameOrPath) return o;
    return nullptr;
  }
  // "UIRoot/Canvas/Button" splits into "UIRoot" and "Canvas/Button". "/UIRoot" has no second
  // slash, so the rest is empty and the root itself is the match.
  std::string_view first = nameOrPath.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : nameOrPath.substr(slash + 1);
  for (Transform* root : e->State().Roots) {
    SceneObject* o = root->GetSceneObject();
    // Several roots may share a name; the search goes on until one of them leads to an active
    // object.
    if (o == nullptr || o->Name() != first) continue;
    Transform* t = rest.empty() ? root : root->Find(rest);
    if (t && t->GetSceneObject() && t->GetSceneObject()->m_activeInHierarchy)
      return t->GetSceneObject()->Shared();
  }
  return nullptr;
}

std::shared_ptr<SceneObject> SceneObject::FindWithTag(std::string_view tag) {
  Engine* e = Engine::Current();
  if (e == nullptr) return nullptr;
  for (const auto& o : e->Objects())
    if (o->m_activeInHierarchy && o->Tag == tag) return o;
  return nullptr;
}

std::vector<std::shared_ptr<SceneObject>> SceneObject::FindObjectsWithTag(std::string_view tag) {
  std::vector<std::shared_ptr<SceneObject>> out;
  Engine* e = Engine::Current();
  if (e == nullptr) return out;
  for (const auto& o : e->Objects())
    if (o->m_activeInHierarchy && o->Tag == tag) out.push_back(o);
  return out;
}

}  // namespace engine
