// Scene objects: a name, tag, layer and static flag, the active switch, one
// transform and an ordered list of components. Scene objects live in the
// current Engine, which owns them; create them with SceneObject::Create.
#pragma once

#include <any>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace engine {

class Transform;
class RectTransform;

namespace detail {
struct EngineState;
}  // namespace detail

class SceneObject final : public Object {
 public:
  /// Makes an active scene object with a plain transform at the root of the
  /// current engine's scene. Throws std::logic_error when no engine exists.
  static std::shared_ptr<SceneObject> Create(std::string name = "New Object");
  /// The same with a RectTransform in place of the transform.
  static std::shared_ptr<SceneObject> CreateRect(std::string name = "New Object");

  ~SceneObject() override;

  std::string Tag = "Untagged";
  int Layer = 0;
  bool IsStatic = false;

  std::shared_ptr<SceneObject> Shared() {
    return std::static_pointer_cast<SceneObject>(shared_from_this());
  }

  bool ActiveSelf() const { return m_activeSelf; }
  /// Active itself and all its ancestors.
  bool ActiveInHierarchy() const { return m_activeInHierarchy; }
  /// Runs Awake (first activation), OnEnable and OnDisable through the
  /// hierarchy below as its active state changes.
  void SetActive(bool active);

  bool CompareTag(std::string_view tag) const { return Tag == tag; }

  /// Never null while the object is alive.
  Transform* GetTransform() const { return m_transform; }

  /// Objects that are kept when a scene is loaded in single mode. The flag
  /// belongs to the root of the hierarchy; setting it on a child sets it on
  /// the child's root.
  void SetPersistent(bool persistent);
  bool IsPersistent() const;

  // --- components --------------------------------------------------------

  /// Adds a component of type T (constructed from args), runs Awake at once
  /// when the object is active in the hierarchy and OnEnable when enabled
  /// too; Start runs in a later frame before its first Update. Adding a
  /// RectTransform replaces a plain transform (keeping placement, parent and
  /// children); adding a Transform returns the existing one.
  template <class T, class... Args>
  std::shared_ptr<T> AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "T must be a component");
    if constexpr (std::is_base_of_v<Transform, T>) {
      return std::dynamic_pointer_cast<T>(EnsureTransform(std::is_same_v<T, RectTransform>));
    } else {
      auto c = std::make_shared<T>(std::forward<Args>(args)...);
      Attach(c);
      return c;
    }
  }
  /// Adds a component by its registered type name ("Engine.Camera" or the
  /// short form "Camera"); null when no component type has that name.
  std::shared_ptr<Component> AddComponent(std::string_view typeName);
  /// Adds a component made elsewhere (by a factory or an adaptor). It must
  /// not belong to another object yet.
  void Attach(const std::shared_ptr<Component>& component);
  /// The same, reading the frame hooks the component's type overrides
  /// first (see Behaviour).
  template <class T>
    requires(std::is_base_of_v<Component, T> && !std::is_same_v<T, Component>)
  void Attach(const std::shared_ptr<T>& component) {
    if (component) DetectFrameHooks(*component);
    Attach(std::static_pointer_cast<Component>(component));
  }

  /// Components in order; the transform is first.
  const std::vector<std::shared_ptr<Component>>& Components() const { return m_components; }

  template <class T>
  std::shared_ptr<T> GetComponent() const {
    for (const auto& c : m_components)
      if (auto t = std::dynamic_pointer_cast<T>(c); t && Alive(t)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponents() const {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& c : m_components)
      if (auto t = std::dynamic_pointer_cast<T>(c); t && Alive(t)) out.push_back(std::move(t));
    return out;
  }
  /// Depth first, this object first. Inactive objects are skipped unless
  /// includeInactive; this object itself is searched whenever it is active
  /// or includeInactive is set.
  template <class T>
  std::shared_ptr<T> GetComponentInChildren(bool includeInactive = false) const {
    std::shared_ptr<T> found;
    VisitHierarchy(includeInactive, [&](const SceneObject& o) {
      found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<std::shared_ptr<T>> out;
    VisitHierarchy(includeInactive, [&](const SceneObject& o) {
      for (auto& t : o.GetComponents<T>()) out.push_back(std::move(t));
      return true;
    });
    return out;
  }
  /// This object first, then its ancestors.
  template <class T>
  std::shared_ptr<T> GetComponentInParent() const {
    for (const SceneObject* o = this; o != nullptr; o = o->ParentObject())
      if (auto t = o->GetComponent<T>()) return t;
    return nullptr;
  }

  /// By registered type name, full or short, including base types and names
  /// that a component claims through Component::MatchesTypeName.
  std::shared_ptr<Component> GetComponent(std::string_view typeName) const;
  std::vector<std::shared_ptr<Component>> GetComponents(std::string_view typeName) const;

  // --- events ------------------------------------------------------------

  /// Sends a named event to every behaviour of this object (enabled or not,
  /// as long as the object is active in the hierarchy, or always when
  /// `evenIfInactive`).
  void SendEngineEvent(std::string_view name, std::span<const std::any> args = {},
                       bool evenIfInactive = false);
  /// The same for this object and every active object below it.
  void BroadcastEngineEvent(std::string_view name, std::span<const std::any> args = {});

  // --- finding -----------------------------------------------------------

  /// The first active object with this name, or the object at this path
  /// from a root ("UIRoot/Canvas"; a leading "/" means the path must start
  /// at a root). Null when there is none.
  static std::shared_ptr<SceneObject> Find(std::string_view nameOrPath);
  /// The first active object with this tag; null when there is none.
  static std::shared_ptr<SceneObject> FindWithTag(std::string_view tag);
  static std::vector<std::shared_ptr<SceneObject>> FindObjectsWithTag(std::string_view tag);

  // Internal: use Create.
  explicit SceneObject(std::string name);

 private:
  friend class Engine;
  friend struct detail::EngineState;
  friend class Transform;
  friend class Behaviour;

  static std::shared_ptr<SceneObject> Make(std::string name, bool rect);
  const SceneObject* ParentObject() const;
  std::shared_ptr<Transform> EnsureTransform(bool rect);
  template <class F>
  void VisitHierarchy(bool includeInactive, F&& f) const {
    std::vector<const SceneObject*> stack{this};
    while (!stack.empty()) {
      const SceneObject* o = stack.back();
      stack.pop_back();
      if (!includeInactive && !o->m_activeInHierarchy) continue;
      if (!f(*o)) return;
      o->PushChildren(stack);
    }
  }
  void PushChildren(std::vector<const SceneObject*>& stack) const;
  void UpdateActiveInHierarchy(bool parentActive);

  std::vector<std::shared_ptr<Component>> m_components;
  Transform* m_transform = nullptr;
  bool m_activeSelf = true;
  bool m_activeInHierarchy = true;
  bool m_persistent = false;
  bool m_registered = false;
};

}  // namespace engine
