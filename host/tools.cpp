/*
 * Finds, destroys and locates script instances through the adaptor components that carry them, and
 * converts simple reflected values. The lookups share one pattern: each adaptor yields its script
 * instance, dead or unsuitable entries drop out, and a test on the script type picks the results
 * in list order. Conversion tries its cheap exits first, then a real conversion, and a failed one
 * is logged and ends in the target's default value.
 */
#include "host/tools.h"

#include <stdexcept>
#include <string>

#include "host/errors.h"
#include "platform/engine/component.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/reflect/convert.h"
#include "platform/reflect/type_info.h"

namespace HotDll::Core {

namespace {

// The script instance of a living script component, or an empty handle.
quillrun::ScriptObject InstanceOf(const engine::Component& component) {
  if (!engine::Alive(&component)) return {};
  // A cross-cast, since an adaptor class inherits the component and AdaptorInstance side by side;
  // a plain component such as a camera gives null here and so an empty handle.
  const auto* adaptor = dynamic_cast<const AdaptorInstance*>(&component);
  return adaptor ? adaptor->ScriptInstance() : quillrun::ScriptObject{};
}

// The comparison is exact and looks at the type's own names only: "Enemy" fits both Game.Enemy and
// Other.Enemy, but not Game.Boss, although that derives from Game.Enemy.
bool NameMatches(const quillrun::ScriptType& type, std::string_view name) {
  return type.FullName() == name || type.Name() == name;
}

template <class Components, class Match>
Tools::Instances Collect(const Components& components, Match&& match) {
  Tools::Instances out;
  for (const auto& component : components) {
    if (!component) continue;
    quillrun::ScriptObject instance = InstanceOf(*component);
    // The handle is tested first so that Type() is not asked of an empty one.
    if (instance && match(instance.Type())) out.push_back(std::move(instance));
  }
  return out;
}

Tools::Instances FilterAdaptors(std::span<const std::shared_ptr<AdaptorInstance>> adaptors,
                                const quillrun::ScriptType& type) {
  Tools::Instances out;
  for (const auto& adaptor : adaptors) {
    if (!adaptor) continue;
    // An adaptor that is also a component counts only while it lives.
    if (const auto* component = dynamic_cast<const engine::Component*>(adaptor.get());
        component && !engine::Alive(component))
      continue;
    quillrun::ScriptObject instance = adaptor->ScriptInstance();
    // Types are compared by address, so the caller must pass the very type object the instances
    // were created from; an equal name is not enough.
    if (instance && &instance.Type() == &type) out.push_back(std::move(instance));
  }
  return out;
}

// Decides only whether the extra "cannot convert" line is logged; the conversion is attempted
// either way.
bool IsSimpleKind(reflect::Kind kind) {
  using reflect::Kind;
  return kind == Kind::Bool || kind == Kind::Int || kind == Kind::UInt || kind == Kind::Double ||
         kind == Kind::String || kind == Kind::Enum;
}

// Values that need no conversion at all. Plain numbers are not among them:
// an Int does not say which width it was, so it always goes through the
// range-checked conversion.
bool IsAlreadyOf(const reflect::Value& value, const reflect::TypeRef& target) {
  using reflect::Kind;
  using reflect::SimpleType;
  switch (value.GetKind()) {
    case Kind::Bool: return target.Simple() == SimpleType::Bool;
    case Kind::String: return target.Simple() == SimpleType::String;
    case Kind::Double: return target.Simple() == SimpleType::Double;
    case Kind::Enum:
    // Enums and structs carry their own type, so the held C++ type has to be the target's, not
    // merely the same kind.
    case Kind::Struct: return value.HeldType() && value.HeldType()->Cpp() == target.Cpp();
    case Kind::Object: return target.ValueKind() == Kind::Object && value.PointerTo(target) != nullptr;
    default: return false;
  }
}

}  // namespace

Tools::Instances Tools::GetHotComponent(const engine::SceneObject& object, std::string_view typeName) {
  return Collect(object.Components(),
                 [&](const quillrun::ScriptType& type) { return NameMatches(type, typeName); });
}

Tools::Instances Tools::GetHotComponent(const engine::SceneObject& object,
                                        const quillrun::ScriptType& type) {
  return Collect(object.Components(), [&](const quillrun::ScriptType& t) { return &t == &type; });
}

Tools::Instances Tools::GetHotComponent(std::span<const std::shared_ptr<AdaptorInstance>> adaptors,
                                        const quillrun::ScriptType& type) {
  return FilterAdaptors(adaptors, type);
}

Tools::Instances Tools::GetHotComponent(const std::vector<std::shared_ptr<AdaptorInstance>>& adaptors,
                                        const quillrun::ScriptType& type) {
  return FilterAdaptors(adaptors, type);
}

Tools::Instances Tools::GetHotComponentInChildren(const engine::SceneObject& object,
                                                  std::string_view typeName) {
  return Collect(object.GetComponentsInChildren<engine::Component>(true),
                 [&](const quillrun::ScriptType& type) { return NameMatches(type, typeName); });
}

void Tools::DestroyHotComponent(const engine::SceneObject& object,
                                const quillrun::ScriptObject& instance) {
  // Without this exit an empty handle could equal the empty result InstanceOf gives for ordinary
  // components, and those would be destroyed.
  if (!instance) return;
  // Destroy only marks the components; the list is copied all the same so
  // that a component that leaves at once cannot disturb the walk.
  const auto components = object.Components();
  // There is no break after a hit, so every component carrying the instance is marked.
  for (const auto& component : components)
    if (component && InstanceOf(*component) == instance) engine::Destroy(component.get());
}

std::shared_ptr<engine::SceneObject> Tools::FindGOForHotClass(const quillrun::ScriptObject& instance) {
  if (!instance) throw MissingObjectError("FindGOForHotClass: the script instance is empty");
  const reflect::TypeInfo* componentBase = reflect::FindType<engine::Component>();
  // The script chain is followed to its first host type: Game.Boss passes through Game.Enemy to
  // Engine.Behaviour, which is a component. Game.Plain has no such base and ends in the throw
  // below.
  const std::string hostBase = instance.Type().FirstHostBaseName();
  const reflect::TypeInfo* hostType = hostBase.empty() ? nullptr : reflect::FindType(hostBase);
  if (!componentBase || !hostType || !hostType->IsA(*componentBase))
    throw std::invalid_argument("FindGOForHotClass: " + instance.Type().FullName() +
                                " is not a component type");
  auto component = instance.HostObject().AsObject<engine::Component>();
  // The type was already accepted, so a missing or destroyed host object is an ordinary null
  // result, not an error.
  if (!engine::Alive(component)) return nullptr;
  return component->SharedSceneObject();
}

reflect::Value Tools::ConvertSimpleType(const reflect::Value& value, const reflect::TypeRef& target) {
  // Nil is returned as nil even for a number target; it does not become 0.
  if (value.IsNil() || target.IsAny() || IsAlreadyOf(value, target)) return value;
  // Must follow the check above: an empty text meant for a text target has already been returned
  // unchanged, so only other targets get their default here.
  if (value.GetKind() == reflect::Kind::String && value.AsString().empty())
    return reflect::DefaultValue(target);

  const std::string text = reflect::ToText(value);
  const std::string targetName(target.Name());
  const bool toText = target.Simple() == reflect::SimpleType::String;
  // The target reads every simple value; past that only a text form, which
  // every value has, can still be produced. Anything else is tried anyway,
  // so that the failure itself is reported too.
  if (!(target.Simple() != reflect::SimpleType::None && IsSimpleKind(value.GetKind())) && !toText)
    engine::Debug::LogError("无法转换成类型：'" + text + "' ==> " + targetName);
  try {
    if (toText) return reflect::Value::String(text);
    // Throws when the value does not fit: 3000000000 exceeds the int32 maximum of 2147483647, so
    // it is logged below and the result is 0.
    return reflect::ConvertSimple(value, target);
  } catch (const std::exception& error) {
    engine::Debug::LogError("类型转换出错：'" + text + "' ==> " + targetName + "\n" + error.what());
  }
  return reflect::DefaultValue(target);
}

}  // namespace HotDll::Core
