// Script components: script types that derive from the engine's behaviour
// base live on scene objects through ComponentAdapter::Adaptor, a host
// behaviour that forwards every engine event to the script method of the
// same name. Main thread only.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/adaptor_instance.h"
#include "host/bindings/adaptor_base.h"
#include "platform/engine/component.h"
#include "platform/engine/scene_object.h"

namespace HotDll {

/// The events the adaptor forwards, in the order of its method slots.
struct ForwardedEvent {
  const char* Name;
  int ParamCount;
};
extern const std::array<ForwardedEvent, 59> kForwardedEvents;

class ComponentAdapter final : public CrossBindingAdaptorBase {
 public:
  /// The engine's scriptable component base.
  static constexpr std::string_view kBaseType = "Engine.Behaviour";
  static constexpr std::string_view kAdaptorType = "ComponentAdapter.Adaptor";

  std::string BaseCLRType() const override { return std::string(kBaseType); }
  std::string AdaptorType() const override { return std::string(kAdaptorType); }
  reflect::Value CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) override;

  class Adaptor final : public engine::Behaviour, public AdaptorInstance {
   public:
    Adaptor();
    ~Adaptor() override;
    quillrun::ScriptObject ScriptInstance() const override { return instance; }

    quillrun::ScriptObject instance;
    quillrun::AppDomain* appdomain = nullptr;
    const bool isMonoBehaviour = true;
    std::vector<reflect::Value> param0;
    bool destoryed = false;

    /// The asynchronous "Awake" procedure: waits (polling every 20 ms)
    /// until the object is active, then runs the script's "Awake" and its
    /// "OnEnable". Starts once; later calls end at once.
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Reset() override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnRectTransformDimensionsChange() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnCollisionStay(const engine::Collision& collision) override;
    void OnCollisionExit(const engine::Collision& collision) override;
    void OnTriggerEnter(const engine::Collider& other) override;
    void OnTriggerStay(const engine::Collider& other) override;
    void OnTriggerExit(const engine::Collider& other) override;
    void OnCollisionEnter2D(const engine::Collision2D& collision) override;
    void OnCollisionStay2D(const engine::Collision2D& collision) override;
    void OnCollisionExit2D(const engine::Collision2D& collision) override;
    void OnTriggerEnter2D(const engine::Collider2D& other) override;
    void OnTriggerStay2D(const engine::Collider2D& other) override;
    void OnTriggerExit2D(const engine::Collider2D& other) override;
    void OnEngineEvent(std::string_view name, engine::EventArgs args) override;

    /// The script's ToString, else the script type's full name, else the
    /// engine's own text.
    std::string ToString();
    bool Awaked() const { return awaked; }

    /// Forwards event `slot` (an index into kForwardedEvents) under the
    /// common rule: nothing happens when the script type has no such method.
    void Forward(size_t slot, std::span<const reflect::Value> args = {});

   private:
    void ContinueAwake();
    void RunStart();
    std::shared_ptr<Adaptor> Self();

    CachedMethod m_awake;
    bool awaked = false;
    bool isAwaking = false;
    CachedMethod m_start;
    std::array<CachedMethod, 59> m_events;
    CachedMethod m_toString;
  };
};

/// Adds a component of type `hostType` (a registered engine component) or of
/// the script type `scriptType` to `object`, as script code's AddComponent
/// does. Returns the new host component or the new script instance.
reflect::Value DoAddComponent(engine::SceneObject& object, quillrun::AppDomain& domain,
                              const quillrun::ScriptType* scriptType, const reflect::TypeInfo* hostType);

/// Script components of `object` (components that are adaptor instances
/// carrying a script instance), in the engine's component order.
std::vector<std::shared_ptr<ComponentAdapter::Adaptor>> ScriptComponentsOf(const engine::SceneObject& object);
/// Instances whose script type is exactly `type` (derived types do not
/// match); the same rule as Core::Tools::GetHotComponent.
std::vector<quillrun::ScriptObject> HotComponentsOfType(const engine::SceneObject& object,
                                                       const quillrun::ScriptType& type);
/// Instances whose script type's full name or short name equals `name`.
std::vector<quillrun::ScriptObject> HotComponentsNamed(const engine::SceneObject& object, std::string_view name);
/// The scene object the instance's adaptor component sits on, or null.
std::shared_ptr<engine::SceneObject> SceneObjectOfInstance(const quillrun::ScriptObject& instance);

}  // namespace HotDll
