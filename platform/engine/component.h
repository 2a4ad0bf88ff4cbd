// Components and behaviours. A component belongs to exactly one scene object
// for its whole life. A behaviour adds the enabled switch and the lifecycle
// hooks the frame loop calls.
#pragma once

#include <any>
#include <cstdint>
#include <type_traits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace engine {

class SceneObject;
class Transform;
struct Collision;
struct Collision2D;
struct Collider;
struct Collider2D;

namespace detail {
struct EngineState;
}  // namespace detail

class Component : public Object {
 public:
  Component();
  ~Component() override;

  /// The owner; null once the component has been destroyed.
  SceneObject* GetSceneObject() const { return m_owner; }
  std::shared_ptr<SceneObject> SharedSceneObject() const;
  /// The owner's transform; null once the component has been destroyed.
  Transform* GetTransform() const;

  /// The owner's name (renaming a component renames its object).
  const std::string& Name() const override;
  void SetName(std::string name) override;

  /// Whether this component answers to a type name in by-name look-ups. The
  /// default checks the registered component types (so a base name matches
  /// derived components); an adaptor may also claim the name of the script
  /// type it carries.
  virtual bool MatchesTypeName(std::string_view typeName) const;

 private:
  friend class SceneObject;
  friend class Engine;
  friend struct detail::EngineState;
  SceneObject* m_owner = nullptr;
};

/// Arguments of a named engine event; their meaning depends on the event.
using EventArgs = std::span<const std::any>;

class Behaviour : public Component {
 public:
  Behaviour();
  ~Behaviour() override;

  bool Enabled() const { return m_enabled; }
  /// Runs OnEnable or OnDisable when the change matters (the object is
  /// active in the hierarchy).
  void SetEnabled(bool enabled);
  /// Enabled, and the object is active in the hierarchy.
  bool IsActiveAndEnabled() const { return m_live; }

  // --- lifecycle hooks ---------------------------------------------------
  //
  // The default bodies do nothing, and an override may call them. Which of
  // Update, LateUpdate and FixedUpdate a behaviour overrides is read from
  // its type when it is added (AddComponent<T>, Attach of a typed pointer,
  // a component registered by name): the frame loop calls only those. A
  // behaviour attached through a plain Component pointer is called for all
  // three.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  /// Runs only when a tool or the serializer asks for defaults.
  virtual void Reset() {}

  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}

  virtual void OnRectTransformDimensionsChange() {}

  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnCollisionStay(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}
  virtual void OnTriggerEnter(const Collider& /*other*/) {}
  virtual void OnTriggerStay(const Collider& /*other*/) {}
  virtual void OnTriggerExit(const Collider& /*other*/) {}
  virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
  virtual void OnCollisionStay2D(const Collision2D& /*collision*/) {}
  virtual void OnCollisionExit2D(const Collision2D& /*collision*/) {}
  virtual void OnTriggerEnter2D(const Collider2D& /*other*/) {}
  virtual void OnTriggerStay2D(const Collider2D& /*other*/) {}
  virtual void OnTriggerExit2D(const Collider2D& /*other*/) {}

  /// Every other engine event ("OnGUI", "OnMouseDown", "OnBecameVisible",
  /// ...) arrives here by name, so an adaptor can forward any of them.
  virtual void OnEngineEvent(std::string_view /*name*/, EventArgs /*args*/) {}

  // --- frame hooks -------------------------------------------------------

  enum FrameHook : std::uint8_t { kUpdateHook = 1, kLateUpdateHook = 2, kFixedUpdateHook = 4, kAllFrameHooks = 7 };
  /// The per-frame hooks the loop calls on this behaviour (FrameHook bits).
  std::uint8_t FrameHooks() const { return m_uses; }
  /// For adaptors, which override every hook to forward it: the hooks they
  /// really forward. Takes effect at once, inside a frame too.
  void SetFrameHooks(std::uint8_t hooks);

  // --- routines ----------------------------------------------------------

  /// Runs the routine at once up to its first wait, then resumes it in the
  /// routine step of later frames. A routine stops when it ends, when it is
  /// stopped, and when this behaviour's object is deactivated or the
  /// behaviour destroyed (disabling the behaviour alone does not stop it).
  /// On a behaviour whose object is inactive the routine does not start and
  /// the handle is empty.
  RoutineHandle StartRoutine(Routine routine);
  /// Stops a routine of this behaviour; an empty, finished or foreign handle
  /// is ignored.
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

 private:
  friend class Engine;
  friend struct detail::EngineState;
  friend class SceneObject;

  enum : std::uint8_t { kUsesUpdate = kUpdateHook, kUsesLateUpdate = kLateUpdateHook, kUsesFixedUpdate = kFixedUpdateHook };

  bool m_enabled = true;
  bool m_live = false;        // OnEnable ran without a matching OnDisable
  bool m_awoken = false;
  bool m_started = false;
  bool m_pendingStart = false;
  std::uint8_t m_uses = kAllFrameHooks;  // the hooks the frame loop calls
  std::int64_t m_createdFrame = 0;
  // Positions in the engine's hook lists, -1 when absent.
  std::int32_t m_slot[3] = {-1, -1, -1};
  // The place left when last removed from a list, and the list's compaction
  // count at the time: taken back when re-added before the next compaction.
  std::int32_t m_hole[3] = {-1, -1, -1};
  std::uint32_t m_holeGeneration[3] = {0, 0, 0};
};

/// The frame hooks (Behaviour::FrameHook bits) that T overrides. An override
/// that cannot be named from here (a private one) counts as overridden.
template <class T>
constexpr std::uint8_t OverriddenFrameHooks() {
  static_assert(std::is_base_of_v<Behaviour, T>);
  using Base = void (Behaviour::*)();
  std::uint8_t hooks = 0;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::Update), Base>; })
    hooks |= Behaviour::kUpdateHook;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::LateUpdate), Base>; })
    hooks |= Behaviour::kLateUpdateHook;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::FixedUpdate), Base>; })
    hooks |= Behaviour::kFixedUpdateHook;
  return hooks;
}

/// Reads T's frame hooks into a behaviour being added; nothing for other
/// components.
template <class T>
void DetectFrameHooks(T& component) {
  if constexpr (std::is_base_of_v<Behaviour, T>) component.SetFrameHooks(OverriddenFrameHooks<T>());
}

}  // namespace engine
