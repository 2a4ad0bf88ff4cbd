/*
 * Puts script types on scene objects as engine components and passes engine events on to their
 * script methods. DoAddComponent creates the script instance without its constructor, attaches an
 * Adaptor or a registered host component, links the two and runs the constructor last. The engine
 * then calls the Adaptor's hooks or OnEngineEvent; both lead to Forward, which uses a slot number
 * to find the event's name, parameter count and cached script method. "Awake" and "Start" take
 * paths of their own because they may have to wait. The search functions go the other way, from a
 * scene object to its script instances or from an instance back to its object.
 */
#include "host/bindings/component_adapter.h"

#include <any>
#include <stdexcept>
#include <unordered_map>

#include "host/bindings/host_tasks.h"
#include "host/errors.h"
#include "host/tools.h"
#include "platform/engine/contacts.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/world.h"
#include "platform/reflect/reflect.h"

namespace HotDll {

// An entry's position is its slot number: the Slot values below and the Adaptor's m_events array
// both index by it, so a new event belongs at the end, with both array sizes raised. "Awake" and
// "Start" are absent because each has its own cache and waiting rule.
const std::array<ForwardedEvent, 59> kForwardedEvents = {{
    {"Update", 0},  // 0
    {"FixedUpdate", 0},  // 1
    {"LateUpdate", 0},  // 2
    {"OnEnable", 0},  // 3
    {"OnDisable", 0},  // 4
    {"OnDestroy", 0},  // 5
    {"OnTriggerEnter", 1},  // 6
    {"OnTriggerStay", 1},  // 7
    {"OnTriggerExit", 1},  // 8
    {"OnCollisionEnter", 1},  // 9
    {"OnCollisionStay", 1},  // 10
    {"OnCollisionExit", 1},  // 11
    {"OnValidate", 0},  // 12
    {"OnAnimatorMove", 0},  // 13
    {"OnApplicationFocus", 1},  // 14
    {"OnApplicationPause", 1},  // 15
    {"OnApplicationQuit", 0},  // 16
    {"OnBecameInvisible", 0},  // 17
    {"OnBecameVisible", 0},  // 18
    {"OnDrawGizmos", 0},  // 19
    {"OnJointBreak", 1},  // 20
    {"OnMouseDown", 0},  // 21
    {"OnMouseDrag", 0},  // 22
    {"OnMouseEnter", 0},  // 23
    {"OnMouseExit", 0},  // 24
    {"OnMouseOver", 0},  // 25
    {"OnMouseUp", 0},  // 26
    {"OnParticleCollision", 1},  // 27
    {"OnParticleTrigger", 0},  // 28
    {"OnPostRender", 0},  // 29
    {"OnPreCull", 0},  // 30
    {"OnPreRender", 0},  // 31
    {"OnRenderImage", 2},  // 32
    {"OnRenderObject", 0},  // 33
    {"OnServerInitialized", 0},  // 34
    {"OnAnimatorIK", 1},  // 35
    {"OnAudioFilterRead", 2},  // 36
    {"OnCanvasGroupChanged", 0},  // 37
    {"OnCanvasHierarchyChanged", 0},  // 38
    {"OnCollisionEnter2D", 1},  // 39
    {"OnCollisionExit2D", 1},  // 40
    {"OnCollisionStay2D", 1},  // 41
    {"OnConnectedToServer", 0},  // 42
    {"OnControllerColliderHit", 1},  // 43
    {"OnDrawGizmosSelected", 0},  // 44
    {"OnGUI", 0},  // 45
    {"OnJointBreak2D", 1},  // 46
    {"OnParticleSystemStopped", 0},  // 47
    {"OnTransformChildrenChanged", 0},  // 48
    {"OnTransformParentChanged", 0},  // 49
    {"OnTriggerEnter2D", 1},  // 50
    {"OnTriggerExit2D", 1},  // 51
    {"OnTriggerStay2D", 1},  // 52
    {"OnWillRenderObject", 0},  // 53
    {"OnBeforeTransformParentChanged", 0},  // 54
    {"OnDidApplyAnimationProperties", 0},  // 55
    {"OnMouseUpAsButton", 0},  // 56
    {"OnParticleUpdateJobScheduled", 0},  // 57
    {"OnRectTransformDimensionsChange", 0},  // 58
}};

namespace {

// Slots of the events that have a hook on the Adaptor; the rest are found by name through SlotOf.
// The numbers are written by hand and must match the table: with an entry inserted at 12,
// kOnApplicationFocus (14) would forward "OnAnimatorMove".
enum Slot : size_t {
  kUpdate = 0, kFixedUpdate = 1, kLateUpdate = 2, kOnEnable = 3, kOnDisable = 4, kOnDestroy = 5,
  kOnTriggerEnter = 6, kOnTriggerStay = 7, kOnTriggerExit = 8,
  kOnCollisionEnter = 9, kOnCollisionStay = 10, kOnCollisionExit = 11,
  kOnApplicationFocus = 14, kOnApplicationPause = 15, kOnApplicationQuit = 16,
  kOnCollisionEnter2D = 39, kOnCollisionExit2D = 40, kOnCollisionStay2D = 41,
  kOnTriggerEnter2D = 50, kOnTriggerExit2D = 51, kOnTriggerStay2D = 52,
  kOnRectTransformDimensionsChange = 58,
};

// Returns the table size, 59, for an unknown name. That is no valid slot, so callers must test for
// it before they index with the result.
size_t SlotOf(std::string_view name) {
  // Built once, on the first call. The keys are views of the table's string literals, which live
  // as long as the program, so nothing is copied.
  static const std::unordered_map<std::string_view, size_t> kSlots = [] {
    std::unordered_map<std::string_view, size_t> slots;
    for (size_t i = 0; i < kForwardedEvents.size(); ++i) slots.emplace(kForwardedEvents[i].Name, i);
    return slots;
  }();
  auto it = kSlots.find(name);
  return it == kSlots.end() ? kForwardedEvents.size() : it->second;
}

// The engine's named events carry their arguments as std::any; scripts get
// them as host values.
reflect::Value FromAny(const std::any& a) {
  // any_cast matches the exact stored type and converts nothing, so each type needs its own line:
  // an int does not answer to int64_t, nor a string literal to std::string.
  if (const auto* v = std::any_cast<reflect::Value>(&a)) return *v;
  if (const auto* v = std::any_cast<bool>(&a)) return reflect::Value::Bool(*v);
  if (const auto* v = std::any_cast<int>(&a)) return reflect::Value::Int(*v);
  if (const auto* v = std::any_cast<int64_t>(&a)) return reflect::Value::Int(*v);
  if (const auto* v = std::any_cast<float>(&a)) return reflect::Value::Double(*v);
  if (const auto* v = std::any_cast<double>(&a)) return reflect::Value::Double(*v);
  if (const auto* v = std::any_cast<std::string>(&a)) return reflect::Value::String(*v);
  if (const auto* v = std::any_cast<engine::Collision>(&a)) return reflect::Value::Struct(*v);
  if (const auto* v = std::any_cast<engine::Collision2D>(&a)) return reflect::Value::Struct(*v);
  if (const auto* v = std::any_cast<engine::Collider>(&a)) return reflect::Value::Struct(*v);
  if (const auto* v = std::any_cast<engine::Collider2D>(&a)) return reflect::Value::Struct(*v);
  if (const auto* v = std::any_cast<std::shared_ptr<engine::SceneObject>>(&a)) return reflect::Value::Object(*v);
  // Scripts get an array value with each sample widened to double, in the same order; an empty
  // vector gives an empty array.
  if (const auto* v = std::any_cast<std::vector<float>>(&a)) {
    std::vector<reflect::Value> items;
    items.reserve(v->size());
    for (float f : *v) items.push_back(reflect::Value::Double(f));
    return reflect::Value::Array(std::move(items));
  }
  // An empty std::any or a type not listed above becomes an empty value, so the script method
  // still gets its full number of arguments.
  return {};
}

}  // namespace

// ---- the adaptor class -----------------------------------------------------------

reflect::Value ComponentAdapter::CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) {
  // An instance made outside AddComponent (script code calling the type's
  // constructor) gets a detached adaptor: it stands for the instance where
  // host code expects a behaviour, but receives no engine events.
  auto adaptor = std::make_shared<Adaptor>();
  adaptor->instance = instance;
  // Only a plain pointer is kept, so the domain must outlive its adaptors.
  adaptor->appdomain = &domain;
  return reflect::Value::Object(adaptor);
}

// param0 has one element from the start because the one-argument hooks assign param0[0] without
// checking the size.
ComponentAdapter::Adaptor::Adaptor() : param0(1) {}
ComponentAdapter::Adaptor::~Adaptor() = default;

// Works only while a shared_ptr owns the adaptor; otherwise shared_from_this throws. Both places
// that create adaptors here use make_shared for that reason.
std::shared_ptr<ComponentAdapter::Adaptor> ComponentAdapter::Adaptor::Self() {
  return std::static_pointer_cast<Adaptor>(shared_from_this());
}

// The slot is not range-checked, so it must be below 59. Without an instance or a domain the event
// is dropped, not kept for later.
void ComponentAdapter::Adaptor::Forward(size_t slot, std::span<const reflect::Value> args) {
  if (!instance || appdomain == nullptr) return;
  const ForwardedEvent& e = kForwardedEvents[slot];
  // The method is chosen by name and parameter count together: a script "OnTriggerEnter" declared
  // without parameters is not the one asked for here.
  const quillrun::ScriptMethod* method = m_events[slot].Get(instance, e.Name, e.ParamCount);
  if (method == nullptr) return;
  quillrun::InvocationContext context = appdomain->BeginInvoke(*method);
  context.PushObject(instance);
  // The table's count decides how many arguments are pushed: extra ones are dropped and missing
  // ones become empty values. "OnRenderImage" sent with one argument reaches the script with that
  // one and an empty second.
  for (int i = 0; i < e.ParamCount; ++i)
    context.PushValue(i < static_cast<int>(args.size()) ? args[static_cast<size_t>(i)] : reflect::Value());
  context.Invoke();
}

void ComponentAdapter::Adaptor::Awake() {
  // The engine runs this as soon as the component is attached, before
  // DoAddComponent has set the instance: that run ends here.
  if (!instance) return;
  // The result is not used here; the look-up fills m_awake, whose Method ContinueAwake reads,
  // perhaps several polls later.
  m_awake.Get(instance, "Awake", 0);
  // isAwaking is never cleared, so a second call cannot start another chain of timers or run the
  // script's "Awake" twice.
  if (isAwaking) return;
  isAwaking = true;
  ContinueAwake();
}

// One step of the waiting "Awake": it sets the next timer, gives up, or runs the script. The state
// is read afresh each time, since the object may have been activated or destroyed between two
// polls.
void ComponentAdapter::Adaptor::ContinueAwake() {
  // Without a current engine there is nothing to wait for and the script's "Awake" is not run at
  // all.
  const bool playing = engine::Engine::Current() != nullptr;
  const bool gone = destoryed || !engine::Alive(this);
  engine::SceneObject* object = GetSceneObject();
  if (playing && !gone && object != nullptr && !object->ActiveInHierarchy()) {
    // The timer holds a weak pointer so that a pending poll does not keep a removed adaptor in
    // memory; if the adaptor is gone, the callback does nothing.
    std::weak_ptr<Adaptor> weak = Self();
    RunAfterRealtime(0.02f, [weak] {
      if (auto self = weak.lock()) self->ContinueAwake();
    });
    return;
  }
  if (gone || !playing) return;
  if (m_awake.Method != nullptr) {
    quillrun::InvocationContext context = appdomain->BeginInvoke(*m_awake.Method);
    context.PushObject(instance);
    context.Invoke();
  }
  // Must be set before the call below, because OnEnable drops the event while awaked is false. It
  // is set even when the script type has no "Awake", so such a type still gets its "OnEnable".
  awaked = true;
  OnEnable();
}

void ComponentAdapter::Adaptor::Start() { RunStart(); }

// Runs the script's "Start" once an instance is there, and tries again after 1 ms until then. It
// does not look at awaked, so "Start" can come before an "Awake" that is still waiting for the
// object to become active.
void ComponentAdapter::Adaptor::RunStart() {
  if (!instance) {
    std::weak_ptr<Adaptor> weak = Self();
    RunAfterRealtime(0.001f, [weak] {
      // Both checks are needed: the adaptor can still be in memory, held by another pointer, after
      // the engine has destroyed it.
      if (auto self = weak.lock(); self && engine::Alive(self)) self->RunStart();
    });
    return;
  }
  if (const quillrun::ScriptMethod* start = m_start.Get(instance, "Start", 0)) {
    quillrun::InvocationContext context = appdomain->BeginInvoke(*start);
    context.PushObject(instance);
    context.Invoke();
  }
}

// The frame loop calls these three only when DoAddComponent has set the matching frame hook, so a
// method with no hook bit is not reached from there.
void ComponentAdapter::Adaptor::Update() { Forward(kUpdate); }
void ComponentAdapter::Adaptor::LateUpdate() { Forward(kLateUpdate); }
void ComponentAdapter::Adaptor::FixedUpdate() { Forward(kFixedUpdate); }

void ComponentAdapter::Adaptor::OnEnable() {
  // The first enable reaches the script right after its "Awake".
  if (instance && awaked) Forward(kOnEnable);
}

// Unlike OnEnable this does not wait for awaked; an instance is enough.
void ComponentAdapter::Adaptor::OnDisable() {
  if (instance) Forward(kOnDisable);
}

// The flag comes first, so that a poll running during or after the script's "OnDestroy" already
// sees it. The event is forwarded even if "Awake" never ran.
void ComponentAdapter::Adaptor::OnDestroy() {
  destoryed = true;  // stops an "Awake" that is still waiting
  Forward(kOnDestroy);
}

// Clears only the "already looked up" marks, so the next Get searches the script type again.
// Instance, awaked and isAwaking stay as they are, and "Awake" is not repeated.
void ComponentAdapter::Adaptor::Reset() {
  m_awake.Looked = false;
  m_start.Looked = false;
  for (CachedMethod& m : m_events) m.Looked = false;
  m_toString.Looked = false;
}

void ComponentAdapter::Adaptor::OnApplicationFocus(bool hasFocus) {
  // param0 is reused by the one-argument hooks, so it holds the latest event's value until the
  // next such event replaces it.
  param0[0] = reflect::Value::Bool(hasFocus);
  Forward(kOnApplicationFocus, param0);
}
void ComponentAdapter::Adaptor::OnApplicationPause(bool paused) {
  param0[0] = reflect::Value::Bool(paused);
  Forward(kOnApplicationPause, param0);
}
void ComponentAdapter::Adaptor::OnApplicationQuit() { Forward(kOnApplicationQuit); }
void ComponentAdapter::Adaptor::OnRectTransformDimensionsChange() { Forward(kOnRectTransformDimensionsChange); }

// Defines one contact hook: it wraps the engine's record as a struct value, puts it into param0
// and forwards it under the given slot. Hook and SlotName must name the same event, since nothing
// checks that they agree.
#define QUILL_FORWARD_CONTACT(Hook, Type, SlotName)         \
  void ComponentAdapter::Adaptor::Hook(const Type& value) { \
    param0[0] = reflect::Value::Struct(value);              \
    Forward(SlotName, param0);                              \
  }
QUILL_FORWARD_CONTACT(OnCollisionEnter, engine::Collision, kOnCollisionEnter)
QUILL_FORWARD_CONTACT(OnCollisionStay, engine::Collision, kOnCollisionStay)
QUILL_FORWARD_CONTACT(OnCollisionExit, engine::Collision, kOnCollisionExit)
QUILL_FORWARD_CONTACT(OnTriggerEnter, engine::Collider, kOnTriggerEnter)
QUILL_FORWARD_CONTACT(OnTriggerStay, engine::Collider, kOnTriggerStay)
QUILL_FORWARD_CONTACT(OnTriggerExit, engine::Collider, kOnTriggerExit)
QUILL_FORWARD_CONTACT(OnCollisionEnter2D, engine::Collision2D, kOnCollisionEnter2D)
QUILL_FORWARD_CONTACT(OnCollisionStay2D, engine::Collision2D, kOnCollisionStay2D)
QUILL_FORWARD_CONTACT(OnCollisionExit2D, engine::Collision2D, kOnCollisionExit2D)
QUILL_FORWARD_CONTACT(OnTriggerEnter2D, engine::Collider2D, kOnTriggerEnter2D)
QUILL_FORWARD_CONTACT(OnTriggerStay2D, engine::Collider2D, kOnTriggerStay2D)
QUILL_FORWARD_CONTACT(OnTriggerExit2D, engine::Collider2D, kOnTriggerExit2D)
#undef QUILL_FORWARD_CONTACT

void ComponentAdapter::Adaptor::OnEngineEvent(std::string_view name, engine::EventArgs args) {
  // Names outside the table, "Awake" and "Start" among them, end at the next line, before the
  // arguments are converted.
  const size_t slot = SlotOf(name);
  if (slot == kForwardedEvents.size()) return;
  // The lifecycle events have hooks of their own; a named event of the same
  // name would deliver them twice.
  if (slot == kOnEnable || slot == kOnDisable || slot == kOnDestroy) return;
  // A local list instead of param0, because named events can carry more than one argument.
  std::vector<reflect::Value> values;
  values.reserve(args.size());
  for (const std::any& a : args) values.push_back(FromAny(a));
  Forward(slot, values);
}

// An adaptor that has no instance yet, as during Attach, falls back to the engine's name.
std::string ComponentAdapter::Adaptor::ToString() {
  if (instance && appdomain != nullptr) return ScriptText(*appdomain, instance, m_toString);
  return Name();
}

// ---- adding and finding script components ------------------------------------------

reflect::Value DoAddComponent(engine::SceneObject& object, quillrun::AppDomain& domain,
                              const quillrun::ScriptType* scriptType, const reflect::TypeInfo* hostType) {
  // With no script type this is a plain engine component. The result is then the host component
  // itself, not a script instance.
  if (scriptType == nullptr) {
    if (hostType == nullptr) throw Core::MissingObjectError("AddComponent: no component type given");
    std::shared_ptr<engine::Component> added = object.AddComponent(hostType->FullName());
    if (!added) throw std::invalid_argument("AddComponent: " + hostType->FullName() + " is not a component type");
    return reflect::Value::Object(added);
  }
  // The constructor is held back because the script's "Awake" has to come before it; it is run by
  // hand at the end.
  quillrun::ScriptObject instance = domain.CreateInstance(*scriptType, /*runConstructor=*/false);
  const std::string baseName = scriptType->BaseTypeFullName();
  const reflect::TypeInfo* baseHost = baseName.empty() ? nullptr : reflect::FindType(baseName);
  // The name test is needed besides the null test: the adaptor is itself registered for reflection
  // under that name, so the look-up alone could send such a type to the other branch. An empty
  // base name leaves baseHost null and also gets an adaptor.
  if (baseName == ComponentAdapter::kAdaptorType || baseHost == nullptr) {
    auto adaptor = std::make_shared<ComponentAdapter::Adaptor>();
    // Attach comes before the instance is set, so the "Awake" the engine triggers here returns
    // early and the explicit call below does the work.
    object.Attach(adaptor);
    adaptor->instance = instance;
    adaptor->appdomain = &domain;
    // The frame loop calls only the frame hooks the script type has.
    std::uint8_t hooks = 0;
    // Only methods without parameters count. A type with "Update" and "FixedUpdate" gets those two
    // bits and is left out of the late-update calls.
    if (scriptType->GetMethod("Update", 0) != nullptr) hooks |= engine::Behaviour::kUpdateHook;
    if (scriptType->GetMethod("LateUpdate", 0) != nullptr) hooks |= engine::Behaviour::kLateUpdateHook;
    if (scriptType->GetMethod("FixedUpdate", 0) != nullptr) hooks |= engine::Behaviour::kFixedUpdateHook;
    adaptor->SetFrameHooks(hooks);
    // Set before Awake, so that script code running there can already get from its instance to the
    // scene object, as SceneObjectOfInstance does.
    instance.SetHostObject(reflect::Value::Object(adaptor));
    adaptor->Awake();
  } else {
    // A host component base that no adaptor of this host stands for: the
    // component itself carries the instance in fields of those names.
    std::shared_ptr<engine::Component> component = object.AddComponent(baseHost->FullName());
    if (!component) throw std::invalid_argument("AddComponent: " + baseHost->FullName() + " is not a component type");
    const reflect::Value host = reflect::Value::Object(component);
    // Both fields are optional: a host type that lacks one is simply not given that value.
    if (const reflect::FieldInfo* f = baseHost->FindField("instance"))
      f->Set(host, reflect::Value::Object(std::make_shared<quillrun::ScriptObject>(instance)));
    // The shared_ptr is built on an empty owner, so it points to the domain without owning it and
    // never deletes it.
    if (const reflect::FieldInfo* f = baseHost->FindField("appdomain"))
      f->Set(host, reflect::Value::Object(std::shared_ptr<quillrun::AppDomain>(std::shared_ptr<void>(), &domain)));
    instance.SetHostObject(host);
    // This only logs: the component stays attached and the constructor below still runs.
    if (baseHost->FindMethod("Awake", 0) == nullptr && scriptType->GetMethod("Awake", 0) == nullptr)
      engine::Debug::LogError(scriptType->FullName() + "不包含Awake方法，无法激活，已跳过");
  }
  if (scriptType->BaseType() != nullptr) {
    engine::Debug::LogWarning("因为有继承关系，请忽略接下来引擎发出的“不能用new创建组件”的警告");
  }
  // If the object is active, "Awake" and "OnEnable" have already run here, so they see fields the
  // constructor has not set yet. On an inactive object the constructor comes first, because
  // "Awake" is still polling.
  if (const quillrun::ScriptMethod* ctor = scriptType->Constructor()) {
    quillrun::InvocationContext context = domain.BeginInvoke(*ctor);
    context.PushObject(instance);
    context.Invoke();
  }
  return reflect::Value::Object(std::make_shared<quillrun::ScriptObject>(instance));
}

std::vector<std::shared_ptr<ComponentAdapter::Adaptor>> ScriptComponentsOf(const engine::SceneObject& object) {
  std::vector<std::shared_ptr<ComponentAdapter::Adaptor>> out;
  for (const auto& c : object.Components()) {
    auto adaptor = std::dynamic_pointer_cast<ComponentAdapter::Adaptor>(c);
    // Leaves out engine components, destroyed adaptors and adaptors still without an instance, so
    // callers can use the instance unchecked.
    if (adaptor && engine::Alive(adaptor) && adaptor->instance) out.push_back(std::move(adaptor));
  }
  return out;
}

std::vector<quillrun::ScriptObject> HotComponentsOfType(const engine::SceneObject& object,
                                                       const quillrun::ScriptType& type) {
  return Core::Tools::GetHotComponent(object, type);
}

std::vector<quillrun::ScriptObject> HotComponentsNamed(const engine::SceneObject& object, std::string_view name) {
  return Core::Tools::GetHotComponent(object, name);
}

std::shared_ptr<engine::SceneObject> SceneObjectOfInstance(const quillrun::ScriptObject& instance) {
  if (!instance) return nullptr;
  // Asks for any engine component, not just an Adaptor, so it also covers instances carried by a
  // registered host component.
  auto adaptor = instance.HostObject().AsObject<engine::Component>();
  if (!adaptor || !engine::Alive(adaptor)) return nullptr;
  return adaptor->SharedSceneObject();
}

}  // namespace HotDll

// What every script component's host side is, so lists of adaptor
// instances (Tools.GetHotComponent) convert from script values.
QUILL_REFLECT(AdaptorInstance, "AdaptorInstance") { t.Interface(); }
// The registered name must stay equal to kAdaptorType, which DoAddComponent compares with a script
// type's base name.
QUILL_REFLECT(HotDll::ComponentAdapter::Adaptor, "ComponentAdapter.Adaptor") {
  t.Base<engine::Behaviour>();
  t.Implements<AdaptorInstance>();
  t.Method("ToString", &HotDll::ComponentAdapter::Adaptor::ToString);
}
QUILL_REFLECT(HotDll::ComponentAdapter, "ComponentAdapter") {
  t.Base<HotDll::CrossBindingAdaptorBase>();
  t.Constructor<>();
}
