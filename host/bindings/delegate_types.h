// The host callable types that script functions are converted into, and the
// records some of them carry. Where two of these have the same shape and the
// same behaviour they are the same C++ type and share one convertor.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/object.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"
#include "platform/reflect/type_info.h"
#include "platform/reflect/value.h"
#include "platform/ui/event_data.h"

namespace engine {
class Object;
class SceneObject;
class Transform;
class Component;
class TextAsset;
class Texture2D;
class Sprite;
class AudioClip;
class Font;
class Material;
struct Collision;
struct Collider;
struct Collider2D;
}  // namespace engine

namespace quillrun {
class ScriptObject;
}

namespace HotDll {

/// A script instance as host code holds it.
using ScriptInstance = std::shared_ptr<quillrun::ScriptObject>;
/// Any value ("object").
using AnyObject = reflect::Value;
using EngineObject = std::shared_ptr<engine::Object>;

// Records that cross the boundary only as arguments of callables. They carry
// what host code has to say about the event and nothing more.
struct ElapsedEventArgs {
  double SignalTime = 0;  ///< seconds since start-up
};
struct UnhandledExceptionEventArgs {
  AnyObject ExceptionObject;
  bool IsTerminating = false;
};
struct ParameterInfo {
  std::string Name;
  std::string TypeName;
  int Position = 0;
};
struct AsyncResult {
  AnyObject AsyncState;
  bool IsCompleted = false;
};
struct Task {
  bool IsCompleted = false;
};
struct TaskOfInstance : Task {
  ScriptInstance Result;
};
/// The UI toolkit's event data, as the event system hands it to callbacks:
/// shared, the pointer's own for a pointer event.
using BaseEventData = std::shared_ptr<ui::BaseEventData>;
using PointerEventData = std::shared_ptr<ui::PointerEventData>;
// Engine kinds that no engine component models yet; the names keep the
// declared signatures apart.
struct Animator {};
struct RuntimeAnimatorController {};
struct AnimationClip {};
struct Shader {};
struct UIBehaviour {};
struct Button {};

using InstancePair = std::pair<std::string, ScriptInstance>;
using Type = const reflect::TypeInfo*;

// ---- host callable types with convertors ---------------------------------------

using OnChangeInt64 = std::function<void(int64_t)>;            // BindableProperty<int64_t>::onChange
using OnChangeObject = std::function<void(Core::Object)>;     // BindableProperty<Object>::onChange
using PredicateString = std::function<bool(std::string)>;
using ParameterizedThreadStart = std::function<void(AnyObject)>;
using UIActionString = std::function<void(std::string)>;
using UIActionBool = std::function<void(bool)>;
using WaitCallback = ParameterizedThreadStart;
/// Fire and forget: returns at the action's first suspension; an error in
/// the action is logged, never raised to the caller. A type of its own, so
/// the actions of the same shape below keep their errors.
struct UIActionTag;
using UIAction = reflect::NamedFunction<UIActionTag, void()>;
using UIActionFloat = std::function<void(float)>;
using UnhandledExceptionEventHandler = std::function<void(AnyObject, UnhandledExceptionEventArgs)>;
using PredicateEngineObject = std::function<bool(EngineObject)>;
using PredicateInstance = std::function<bool(ScriptInstance)>;
using UIActionInt = std::function<void(int32_t)>;
using JsonValueAction = std::function<void(AnyObject)>;
/// An error in a thread start reaches whoever runs it.
using ThreadStart = std::function<void()>;
using PredicateNone = std::function<bool()>;
using ElapsedEventHandler = std::function<void(AnyObject, ElapsedEventArgs)>;
using PredicatePair = std::function<bool(InstancePair)>;
/// An error in a tween callback reaches the tween that calls it.
using TweenCallback = ThreadStart;
using TweenGetterVector2 = std::function<engine::Vector2()>;
using TweenGetterVector3 = std::function<engine::Vector3()>;
using TweenSetterVector2 = std::function<void(engine::Vector2)>;
using TweenSetterVector3 = std::function<void(engine::Vector3)>;
using TweenGetterFloat = std::function<float()>;
using TweenSetterFloat = std::function<void(float)>;
using UIActionBaseEventData = std::function<void(BaseEventData)>;
using SceneInitSuccessCbFn = std::function<void(std::string)>;
using AddressInstSuccessSceneObject = std::function<void(std::shared_ptr<engine::SceneObject>)>;
using ComparisonString = std::function<int32_t(std::string, std::string)>;
using AsyncCallback = std::function<void(AsyncResult)>;
using DragCallBackFn = std::function<void(PointerEventData)>;

}  // namespace HotDll
