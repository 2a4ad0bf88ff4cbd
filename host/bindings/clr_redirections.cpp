// Method redirections: host functions that run instead of a few engine
// methods when script code calls them, so those methods understand script
// types (add and get component) and the log carries the script stack trace.
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/bindings/component_adapter.h"
#include "host/bindings/register_helpers.h"
#include "host/errors.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/reflect/reflect.h"

namespace HotDll {

std::string ObjectText(quillrun::AppDomain& domain, const reflect::Value& value) {
  switch (value.GetKind()) {
    case reflect::Kind::Nil: return "Null";
    case reflect::Kind::Bool: return value.AsBool() ? "True" : "False";
    case reflect::Kind::Int: return std::to_string(value.AsInt());
    case reflect::Kind::UInt: return std::to_string(value.AsUInt());
    case reflect::Kind::Double: {
      char buffer[32];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.AsDouble());
      return ec == std::errc() ? std::string(buffer, end) : std::string("NaN");
    }
    case reflect::Kind::String: return value.AsString();
    case reflect::Kind::Enum: {
      const reflect::TypeInfo* info = value.HeldInfo();
      const std::string_view name = info ? info->EnumName(value.AsInt()) : std::string_view();
      return name.empty() ? std::to_string(value.AsInt()) : std::string(name);
    }
    case reflect::Kind::Object: {
      if (auto script = value.AsObject<quillrun::ScriptObject>()) {
        CachedMethod toString;
        return ScriptText(domain, *script, toString);
      }
      if (auto object = value.AsObject<engine::Object>()) return object->Name();
      return value.Describe();
    }
    default: return value.Describe();
  }
}

namespace RegisterHelper {
namespace {

using quillrun::RedirectionContext;
using Result = std::optional<reflect::Value>;

// The object script code called the method on: a scene object, a component,
// or a script component's instance.
std::shared_ptr<engine::SceneObject> TargetOf(const RedirectionContext& c) {
  const reflect::Value& self = c.Arg(0);
  std::shared_ptr<engine::SceneObject> object;
  if (auto o = self.AsObject<engine::SceneObject>()) object = o;
  else if (auto component = self.AsObject<engine::Component>()) object = component->SharedSceneObject();
  else if (auto script = self.AsObject<quillrun::ScriptObject>()) object = SceneObjectOfInstance(*script);
  if (!object || !engine::Alive(object))
    throw Core::MissingObjectError(c.MethodName + ": the object it is called on is missing");
  return object;
}

// The type a component call names: a host type, a script type, or a name.
// A name may be empty (every full name ends with it), so it is told apart
// from the other two by IsText, not by its length.
struct TypeArg {
  const quillrun::ScriptType* Script = nullptr;
  const reflect::TypeInfo* Host = nullptr;
  bool IsText = false;
  // Points into the call's argument, which outlives the handler's use.
  std::string_view Text;
};

// The type argument, the first after the object.
TypeArg TypeArgOf(const RedirectionContext& c) {
  const reflect::Value& v = c.Arg(1);
  TypeArg arg;
  if (v.GetKind() == reflect::Kind::Type) {
    arg.Host = &v.AsType();
  } else if (auto script = v.AsObject<quillrun::ScriptType>()) {
    arg.Script = script.get();
  } else if (v.GetKind() == reflect::Kind::String) {
    arg.IsText = true;
    arg.Text = v.AsString();
  } else if (v.IsNil()) {
    throw Core::MissingObjectError(c.MethodName + ": the type is missing");
  } else {
    throw reflect::ArgumentError(1, c.MethodName, "type", v.Describe());
  }
  return arg;
}

reflect::Value InstancesValue(const std::vector<quillrun::ScriptObject>& instances) {
  std::vector<reflect::Value> items;
  items.reserve(instances.size());
  for (const auto& i : instances) items.push_back(reflect::Value::Object(std::make_shared<quillrun::ScriptObject>(i)));
  return reflect::Value::Array(std::move(items));
}

reflect::Value ComponentsValue(const std::vector<std::shared_ptr<engine::Component>>& components) {
  std::vector<reflect::Value> items;
  items.reserve(components.size());
  for (const auto& c : components) items.push_back(reflect::Value::Object(c));
  return reflect::Value::Array(std::move(items));
}

// AddComponent with a type argument, or with a type given as a value. A type
// named by text is looked up among the script types first, then among the
// engine's component types.
Result AddComponent(const RedirectionContext& c) {
  auto object = TargetOf(c);
  TypeArg type = TypeArgOf(c);
  if (type.IsText) {
    type.Script = c.Domain.GetType(type.Text);
    if (type.Script == nullptr) {
      if (auto added = object->AddComponent(type.Text)) return reflect::Value::Object(added);
      throw std::out_of_range("AddComponent: no type named '" + std::string(type.Text) + "' is loaded");
    }
  } else if (type.Script != nullptr && c.Domain.GetType(type.Script->FullName()) == nullptr) {
    throw std::out_of_range("AddComponent: no type named '" + type.Script->FullName() + "' is loaded");
  }
  return DoAddComponent(*object, c.Domain, type.Script, type.Host);
}

reflect::Value FindOne(const engine::SceneObject& object, const TypeArg& type) {
  if (type.Script != nullptr) {
    auto found = HotComponentsOfType(object, *type.Script);
    return found.empty() ? reflect::Value() : reflect::Value::Object(std::make_shared<quillrun::ScriptObject>(found.front()));
  }
  return reflect::Value::Object(object.GetComponent(type.Host->FullName()));
}

// GetComponent by text: the engine's look-up by name first; then the first
// loaded script type (in the domain's order) whose full name ends with the
// text, matched against each script component's full or short name.
reflect::Value FindByName(quillrun::AppDomain& domain, const engine::SceneObject& object, std::string_view text) {
  if (auto host = object.GetComponent(text)) return reflect::Value::Object(host);
  const quillrun::ScriptType* chosen = nullptr;
  for (const quillrun::ScriptType* t : domain.LoadedTypes()) {
    const std::string& name = t->FullName();
    if (name.size() >= text.size() && name.compare(name.size() - text.size(), text.size(), text) == 0) {
      chosen = t;
      break;
    }
  }
  if (chosen == nullptr) return {};
  auto found = HotComponentsNamed(object, chosen->FullName());
  return found.empty() ? reflect::Value() : reflect::Value::Object(std::make_shared<quillrun::ScriptObject>(found.front()));
}

Result GetComponent(const RedirectionContext& c) {
  auto object = TargetOf(c);
  const TypeArg type = TypeArgOf(c);
  if (type.IsText) return FindByName(c.Domain, *object, type.Text);
  return FindOne(*object, type);
}

Result GetComponents_7(const RedirectionContext& c) {
  auto object = TargetOf(c);
  const TypeArg type = TypeArgOf(c);
  if (type.Script != nullptr) return InstancesValue(HotComponentsOfType(*object, *type.Script));
  const std::string_view name = type.Host != nullptr ? std::string_view(type.Host->FullName()) : type.Text;
  return ComponentsValue(object->GetComponents(name));
}

Result GetComponent_1(const RedirectionContext& c) { return GetComponent(c); }

// The script's trace from the calling script frame on: the redirected host
// function itself is no part of what the script did.
std::string ScriptTrace(quillrun::AppDomain& domain) {
  std::string trace = domain.CurrentStackTrace();
  static constexpr std::string_view kHostFrame = "  at [host] ";
  while (trace.starts_with(kHostFrame)) {
    const size_t end = trace.find('\n');
    trace.erase(0, end == std::string::npos ? trace.size() : end + 1);
  }
  return trace;
}

std::string WithTrace(const RedirectionContext& c, bool endLine) {
  std::string text = ObjectText(c.Domain, c.Arg(0));
  text += kStackTraceHeader;
  const std::string trace = ScriptTrace(c.Domain);
  text += trace;
  // One frame a line: the end line starts a line of its own.
  if (!trace.empty() && trace.back() != '\n') text += '\n';
  if (endLine) text += kStackTraceEnd;
  return text;
}

Result Log(const RedirectionContext& c) {
  engine::Debug::Log(WithTrace(c, true));
  return std::nullopt;
}
Result LogWarning(const RedirectionContext& c) {
  engine::Debug::LogWarning(WithTrace(c, false));
  return std::nullopt;
}
Result LogError(const RedirectionContext& c) {
  engine::Debug::LogError(WithTrace(c, false));
  return std::nullopt;
}

Result GetHotStack(const RedirectionContext& c) { return reflect::Value::String(ScriptTrace(c.Domain)); }

}  // namespace

void RegisterCLRMethodRedirectionHelper::Register(quillrun::AppDomain& appdomain) {
  auto& d = appdomain;
  const char* const kObject = "Engine.SceneObject";
  const char* const kComponent = "Engine.Component";
  d.RegisterMethodRedirection(kObject, "AddComponent", 1, 0, AddComponent);
  d.RegisterMethodRedirection(kObject, "AddComponent", 0, 1, AddComponent);  // AddComponent2
  for (const char* owner : {kObject, kComponent}) {
    d.RegisterMethodRedirection(owner, "GetComponent", 1, 0, GetComponent);
    d.RegisterMethodRedirection(owner, "GetComponents", 1, 0, GetComponents_7);
    // Also reached by GetComponent(T) with a type value: the handler tells
    // a type from a text.
    d.RegisterMethodRedirection(owner, "GetComponent", 0, 1, GetComponent_1);
    d.RegisterMethodRedirection(owner, "GetComponents", 0, 1, GetComponents_7);
  }
  d.RegisterMethodRedirection("Engine.Debug", "Log", 0, 1, Log);
  d.RegisterMethodRedirection("Engine.Debug", "LogWarning", 0, 1, LogWarning);
  d.RegisterMethodRedirection("Engine.Debug", "LogError", 0, 1, LogError);
  d.RegisterMethodRedirection("HotStackInfo", "GetHotStack", 0, 0, GetHotStack);
}

}  // namespace RegisterHelper
}  // namespace HotDll

QUILL_REFLECT(HotStackInfo, "HotStackInfo") { t.StaticMethod("GetHotStack", &HotStackInfo::GetHotStack); }
