// Registrations of the settings, scene-root, contact and tool classes with
// the type registry, so script bindings reach them by their names.
#include <memory>
#include <stdexcept>
#include <string>

#include "host/app_layers.h"
#include "host/app_settings.h"
#include "host/scene_roots.h"
#include "host/tools.h"
#include "host/velmo_helper.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/reflect/builder.h"

// The strings are the names script code uses, so a spelling such as "QuilatySet" has to stay in
// step with the scripts that call it. Score and lowPhone are registered both as fields and through
// Get and Set methods; IsInfinityDisplay has a Get method but no Set method, and DownDis is a
// field alone.
QUILL_REFLECT(AppSet, "AppSet") {
  t.Static();
  t.StaticField("lowPhone", &AppSet::lowPhone);
  t.StaticField("Score", &AppSet::Score);
  t.StaticField("IsInfinityDisplay", &AppSet::IsInfinityDisplay);
  t.StaticField("DownDis", &AppSet::DownDis);
  t.StaticMethod("AppConstSet", &AppSet::AppConstSet);
  t.StaticMethod("QuilatySet", &AppSet::QuilatySet);
  t.StaticMethod("InfinityDisplay", &AppSet::InfinityDisplay);
  t.StaticMethod("TopAdapter", &AppSet::TopAdapter);
  t.StaticMethod("ChangeTimeScale", &AppSet::ChangeTimeScale);
  t.StaticMethod("GetLowPhone", &AppSet::GetLowPhone);
  t.StaticMethod("SetLowPhone", &AppSet::SetLowPhone);
  t.StaticMethod("GetScore", &AppSet::GetScore);
  t.StaticMethod("SetScore", &AppSet::SetScore);
  t.StaticMethod("GetIsInfinityDisplay", &AppSet::GetIsInfinityDisplay);
}

QUILL_REFLECT(AppConstant, "AppConstant") {
  t.Static();
  t.StaticField("ResolutionWidth", &AppConstant::ResolutionWidth);
  t.StaticField("ResolutionHeight", &AppConstant::ResolutionHeight);
  t.StaticProperty("ScreenWidth", &AppConstant::ScreenWidth);
  t.StaticProperty("ScreenHeight", &AppConstant::ScreenHeight);
  // A lambda without a declared return type returns by value, so this getter takes no arguments
  // and hands out a copy even if Version() returns a reference.
  t.StaticProperty("Version", [] { return AppConstant::Version(); });
  t.StaticProperty("CenterPoint", &AppConstant::CenterPoint);
  t.StaticProperty("StreamingAsset", &AppConstant::StreamingAsset);
  t.StaticProperty("PersistentDataPath", &AppConstant::PersistentDataPath);
  t.StaticProperty("DataPath", &AppConstant::DataPath);
  // The three paths are registered twice, as properties above and as Get methods here, so both
  // script forms depend on this block.
  t.StaticMethod("GetStreamingAsset", &AppConstant::GetStreamingAsset);
  t.StaticMethod("GetPersistentDataPath", &AppConstant::GetPersistentDataPath);
  t.StaticMethod("GetDataPath", &AppConstant::GetDataPath);
}

// Offers two of the paths that AppConstant also has; DataPath is registered on AppConstant only.
QUILL_REFLECT(AppPath, "AppPath") {
  t.Static();
  t.StaticProperty("StreamingAsset", &AppPath::StreamingAsset);
  t.StaticProperty("PersistentDataPath", &AppPath::PersistentDataPath);
}

QUILL_REFLECT(PlatformPath, "PlatformPath") {
  t.Static();
  t.StaticMethod("GetPlatformPath", &PlatformPath::GetPlatformPath);
}

QUILL_REFLECT(AppLayers, "AppLayers") {
  t.Static();
  // The fields are passed by address rather than as numbers, which lets a read see the current
  // value instead of one fixed at registration.
  t.StaticField("UI", &AppLayers::UI);
  t.StaticField("HideUI", &AppLayers::HideUI);
  t.StaticField("Effect3D", &AppLayers::Effect3D);
  t.StaticField("Default", &AppLayers::Default);
  t.StaticField("Effect2D", &AppLayers::Effect2D);
  t.StaticField("Entity", &AppLayers::Entity);
  t.StaticField("NameRole", &AppLayers::NameRole);
  t.StaticField("RayEntity", &AppLayers::RayEntity);
  t.StaticField("Role", &AppLayers::Role);
  t.StaticMethod("InitLayers", &AppLayers::InitLayers);
}

// Default and Role are also names in AppLayers. The two registrations are separate, so the class
// name decides which value a script gets.
QUILL_REFLECT(AppSortLayers, "AppSortLayers") {
  t.Static();
  t.StaticField("Default", &AppSortLayers::Default);
  t.StaticField("Hud", &AppSortLayers::Hud);
  t.StaticField("Role", &AppSortLayers::Role);
}

QUILL_REFLECT(AppTag, "AppTag") {
  t.Static();
  t.StaticField("Ball", &AppTag::Ball);
  t.StaticField("Obstacle", &AppTag::Obstacle);
}

QUILL_REFLECT(LayerUtil, "LayerUtil") {
  t.Static();
  t.StaticMethod("UICameraAddLayer", &LayerUtil::UICameraAddLayer);
  t.StaticMethod("UICameraRemoveLayer", &LayerUtil::UICameraRemoveLayer);
}

QUILL_REFLECT(CameraMgr, "CameraMgr") {
  t.Static();
  t.StaticMethod("SetPosition", &CameraMgr::SetPosition);
  // The lower-case "l" follows the C++ member, while SetLocalRotation has a capital; script code
  // has to match each one as written.
  t.StaticMethod("SetlocalPosition", &CameraMgr::SetlocalPosition);
  t.StaticMethod("SetRotation", &CameraMgr::SetRotation);
  t.StaticMethod("SetLocalRotation", &CameraMgr::SetLocalRotation);
}

QUILL_REFLECT(RootTools, "RootTools") {
  t.Static();
  // This string names a field of RootTools, so it is reached through that class and does not
  // register a type called MainScript.
  t.StaticField("MainScript", &RootTools::MainScript);
  t.StaticField("MainCamera", &RootTools::MainCamera);
  t.StaticField("Pool", &RootTools::Pool);
  t.StaticField("ActivePool", &RootTools::ActivePool);
  t.StaticField("ResetPool", &RootTools::ResetPool);
  t.StaticMethod("InitRoot", &RootTools::InitRoot);
  t.StaticMethod("InitMain", &RootTools::InitMain);
  t.StaticMethod("CreatePool", &RootTools::CreatePool);
}

// m_UIOrders is left out: a map from orders to layers has no script form,
// and script code reaches the layers through SetParent.
QUILL_REFLECT(UIRoot, "UIRoot") {
  t.Static();
  t.StaticField("Root", &UIRoot::Root);
  t.StaticField("UICanvas", &UIRoot::UICanvas);
  t.StaticField("UICanvasRect", &UIRoot::UICanvasRect);
  t.StaticField("UICamera", &UIRoot::UICamera);
  t.StaticMethod("InitUIRoot", &UIRoot::InitUIRoot);
  t.StaticMethod("SetParent", &UIRoot::SetParent);
  t.StaticMethod("SelectPos", &UIRoot::SelectPos);
}

QUILL_REFLECT(AudioSourRoot, "AudioSourRoot") {
  t.Static();
  t.StaticField("AudioSour", &AudioSourRoot::AudioSour);
  t.StaticField("AudioShot", &AudioSourRoot::AudioShot);
  // InitAuioSour and InitAudioSource are two different methods with nearly the same name, and each
  // string must stay paired with its own function.
  t.StaticMethod("InitAuioSour", &AudioSourRoot::InitAuioSour);
  t.StaticMethod("InitAudioSource", &AudioSourRoot::InitAudioSource);
  t.StaticMethod("InitAudioShot", &AudioSourRoot::InitAudioShot);
}

// The one class here registered with a base and a constructor instead of as static, so its fields
// and methods belong to an instance.
QUILL_REFLECT(VelmoHelper, "VelmoHelper") {
  using H = VelmoHelper;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  // In the fields the 2D handlers have names of their own, such as TriggerEnter2D, unlike the
  // RegisterOn methods below, where the 2D and 3D forms share one name.
  t.Field("ClllisionEnter", &H::ClllisionEnter);
  t.Field("ClllisionStay", &H::ClllisionStay);
  t.Field("CollisionExit", &H::CollisionExit);
  t.Field("TriggerEnter", &H::TriggerEnter);
  t.Field("TriggerStay", &H::TriggerStay);
  t.Field("TriggerExit", &H::TriggerExit);
  t.Field("TriggerEnter2D", &H::TriggerEnter2D);
  t.Field("TriggerStay2D", &H::TriggerStay2D);
  t.Field("TriggerExit2D", &H::TriggerExit2D);
  t.Method("RegisterOnCollisionEnter", &H::RegisterOnCollisionEnter);
  t.Method("RegisterOnCollisionStay", &H::RegisterOnCollisionStay);
  t.Method("RegisterOnCollisionExit", &H::RegisterOnCollisionExit);
  // The 3D and 2D trigger forms share their names and both take one
  // function: a plain function reaches the 3D form (listed first), one
  // declared as quill.delegate(fn, Engine.Collider2D) the 2D form.
  t.Method("RegisterOnTriggerEnter", static_cast<void (H::*)(H::TriggerHandler)>(&H::RegisterOnTriggerEnter));
  t.Method("RegisterOnTriggerStay", static_cast<void (H::*)(H::TriggerHandler)>(&H::RegisterOnTriggerStay));
  t.Method("RegisterOnTriggerExit", static_cast<void (H::*)(H::TriggerHandler)>(&H::RegisterOnTriggerExit));
  // The casts are needed because the bare member name covers two overloads, and its address alone
  // would not say which one is meant. The collision methods above are registered without a cast.
  t.Method("RegisterOnTriggerEnter", static_cast<void (H::*)(H::Trigger2DHandler)>(&H::RegisterOnTriggerEnter));
  t.Method("RegisterOnTriggerStay", static_cast<void (H::*)(H::Trigger2DHandler)>(&H::RegisterOnTriggerStay));
  t.Method("RegisterOnTriggerExit", static_cast<void (H::*)(H::Trigger2DHandler)>(&H::RegisterOnTriggerExit));
}

namespace {

using HotDll::Core::Tools;
using ScriptTypePtr = std::shared_ptr<const quillrun::ScriptType>;
using ScriptObjectPtr = std::shared_ptr<quillrun::ScriptObject>;

// Script instances travel as shared handles, the form the bindings read.
reflect::Value ToValues(const Tools::Instances& instances) {
  // Every instance gets a new shared ScriptObject built from it, so the returned array does not
  // refer back to the list passed in. An empty list gives an empty array, not nil.
  std::vector<reflect::Value> items;
  items.reserve(instances.size());
  for (const auto& instance : instances)
    items.push_back(reflect::Value::Object(std::make_shared<quillrun::ScriptObject>(instance)));
  return reflect::Value::Array(std::move(items));
}

// Turns a nil type into an exception before it is dereferenced; the method name only serves the
// message, as in "GetHotComponent: the script type is nil". The returned reference points into the
// object the caller's shared pointer holds, so it must not outlive that pointer.
const quillrun::ScriptType& Require(const ScriptTypePtr& type, const char* method) {
  if (!type) throw std::invalid_argument(std::string(method) + ": the script type is nil");
  return *type;
}

// Unlike Require, this accepts nil: a null handle becomes a default-constructed ScriptObject, and
// the Tools method called with it has to deal with that case.
quillrun::ScriptObject InstanceOf(const ScriptObjectPtr& instance) {
  return instance ? *instance : quillrun::ScriptObject{};
}

// The target of ConvertSimpleType: a registered type, or a simple or
// registered type's name.
const reflect::TypeRef& TargetOf(const reflect::Value& target) {
  if (target.GetKind() == reflect::Kind::Type) return target.AsType().Ref();
  if (target.GetKind() == reflect::Kind::String) {
    // Simple types are looked up before registered ones, so a simple name wins if both exist. A
    // string found in neither place falls through to the exception, as does a value that is
    // neither a type nor a string.
    if (const reflect::TypeRef* simple = reflect::FindSimpleType(target.AsString())) return *simple;
    if (const reflect::TypeInfo* info = reflect::FindType(target.AsString())) return info->Ref();
  }
  throw std::invalid_argument("ConvertSimpleType: unknown target type " + reflect::ToText(target));
}

}  // namespace

// Registered under its full dotted name, unlike the classes above. The lambdas adapt between
// script-side handles and the C++ signatures: Require and InstanceOf unwrap the arguments, and
// ToValues wraps the lists that come back.
QUILL_REFLECT(HotDll::Core::Tools, "HotDll.Core.Tools") {
  t.Static();
  t.StaticMethod("GetHotComponent", [](const engine::SceneObject& object, std::string_view name) {
    return ToValues(Tools::GetHotComponent(object, name));
  });
  // Three forms share the name GetHotComponent and differ in their parameter types: object and
  // name, object and type, adaptor list and type. Both forms that take a type refuse nil through
  // Require.
  t.StaticMethod("GetHotComponent", [](const engine::SceneObject& object, const ScriptTypePtr& type) {
    return ToValues(Tools::GetHotComponent(object, Require(type, "GetHotComponent")));
  });
  t.StaticMethod("GetHotComponent", [](const std::vector<std::shared_ptr<AdaptorInstance>>& adaptors,
                                       const ScriptTypePtr& type) {
    return ToValues(Tools::GetHotComponent(adaptors, Require(type, "GetHotComponent")));
  });
  // Registered for a type name only; there is no form here that takes a script type.
  t.StaticMethod("GetHotComponentInChildren", [](const engine::SceneObject& object, std::string_view name) {
    return ToValues(Tools::GetHotComponentInChildren(object, name));
  });
  t.StaticMethod("DestroyHotComponent", [](const engine::SceneObject& object, const ScriptObjectPtr& instance) {
    Tools::DestroyHotComponent(object, InstanceOf(instance));
  });
  t.StaticMethod("FindGOForHotClass", [](const ScriptObjectPtr& instance) {
    return Tools::FindGOForHotClass(InstanceOf(instance));
  });
  // The target is resolved before Tools sees the value, so an unknown target throws whatever the
  // value is.
  t.StaticMethod("ConvertSimpleType", [](const reflect::Value& value, const reflect::Value& target) {
    return Tools::ConvertSimpleType(value, TargetOf(target));
  });
}
