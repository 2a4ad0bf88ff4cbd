// Declared delegate signatures and delegate convertors: the shapes in which
// script functions may stand where host code expects a callable.
#include <exception>
#include <map>
#include <string>
#include <typeindex>
#include <vector>

#include "host/bindings/component_adapter.h"
#include "host/bindings/delegate_types.h"
#include "host/bindings/register_helpers.h"
#include "host/bindings/script_adaptors.h"
#include "platform/content/operation.h"
#include "platform/engine/audio_clip.h"
#include "platform/engine/contacts.h"
#include "platform/engine/font.h"
#include "platform/engine/log.h"
#include "platform/engine/material.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/text_asset.h"
#include "platform/engine/texture.h"
#include "platform/engine/transform.h"

namespace HotDll::RegisterHelper {
namespace {

using engine::Vector2;
using engine::Vector3;
using V = reflect::Value;
// Shared ownership for engine kinds. Names such as EngineObject, ScriptInstance, PointerEventData
// and BaseEventData are already shared pointers, so wrapping one of them in Sp would declare a
// pointer to a pointer, which is a different signature.
template <class T>
using Sp = std::shared_ptr<T>;
// The alias adds the shared pointer itself: Load<engine::Font> is a handle whose result is
// Sp<engine::Font>. Pass the bare asset kind, not an Sp.
template <class T>
using Load = content::AsyncOperationHandle<std::shared_ptr<T>>;
using SceneObjectRef = Sp<engine::SceneObject>;
using ComponentAdaptorRef = Sp<ComponentAdapter::Adaptor>;
using EnumeratorAdaptorRef = Sp<EnumeratorAdapter::Adaptor>;
using MessageAdaptorRef = Sp<IMessageAdaptor::Adaptor>;

// Entries whose host callable types are one C++ type share the first
// entry's convertor; each convertor declares its own signature, so it never
// waits on a declaration elsewhere.
template <class Fn>
void Convertor(quillrun::AppDomain& domain, std::string name,
               std::function<Fn(const quillrun::ScriptDelegate&)> convert = {}) {
  // Fn has to be spelled out at the call, because it can't be deduced from a lambda or from the
  // empty default. It is the C++ type that tells convertors apart, while the name is only a label:
  // two names with one Fn are two declarations of the same type.
  domain.Delegates().DeclareConvertor<Fn>(std::move(name), std::move(convert));
}

}  // namespace

// Declares mostly void signatures, whose template arguments are the parameters in order, so <bool,
// SceneObjectRef> means void(bool, SceneObjectRef). The void() shape isn't listed, as the UIAction
// and ThreadStart convertors declare it themselves. The trailing numbers count entries in this
// list only, so an insertion shifts those after it.
void RegisterMethodDelegateHelper::Register(quillrun::AppDomain& appdomain) {
  quillrun::DelegateManager& d = appdomain.Delegates();
  // The first four entries take one to four untyped values. The number of parameters is part of a
  // signature, so each length needs its own entry.
  d.RegisterMethodDelegate<V>();                                          // 1
  d.RegisterMethodDelegate<V, V>();                                       // 2
  d.RegisterMethodDelegate<V, V, V>();                                    // 3
  d.RegisterMethodDelegate<V, V, V, V>();                                 // 4
  d.RegisterMethodDelegate<int64_t>();                                    // 5
  // V and AnyObject both name reflect::Value, so this is the parameter list of
  // ElapsedEventHandler. Entry 14 matches UnhandledExceptionEventHandler in the same way.
  d.RegisterMethodDelegate<V, ElapsedEventArgs>();                        // 6
  d.RegisterMethodDelegate<std::vector<V>>();                             // 7
  d.RegisterMethodDelegate<EngineObject>();                               // 8
  // Unlike its neighbours this one returns a value: the first argument is the result, giving
  // bool(ScriptInstance), the shape of PredicateInstance.
  d.RegisterFunctionDelegate<bool, ScriptInstance>();                     // 9
  d.RegisterMethodDelegate<std::vector<EngineObject>>();                  // 10
  d.RegisterMethodDelegate<std::map<std::string, EngineObject>>();        // 11
  d.RegisterMethodDelegate<bool>();                                       // 12
  d.RegisterMethodDelegate<float>();                                      // 13
  d.RegisterMethodDelegate<V, UnhandledExceptionEventArgs>();             // 14
  d.RegisterMethodDelegate<bool, SceneObjectRef>();                       // 15
  d.RegisterMethodDelegate<int32_t, int32_t>();                           // 16
  d.RegisterMethodDelegate<std::string>();                                // 17
  d.RegisterMethodDelegate<ScriptInstance>();                             // 18
  d.RegisterMethodDelegate<SceneObjectRef>();                             // 19
  d.RegisterMethodDelegate<Sp<UIBehaviour>, EngineObject>();              // 20
  d.RegisterMethodDelegate<Sp<engine::Transform>, EngineObject>();        // 21
  d.RegisterMethodDelegate<int32_t>();                                    // 22
  // UIAction is a parameter here, not the delegate being declared. It is a named type, so putting
  // ThreadStart in its place would declare another signature even though both are called with no
  // arguments.
  d.RegisterMethodDelegate<SceneObjectRef, UIAction>();                   // 23
  d.RegisterMethodDelegate<SceneObjectRef, PointerEventData>();           // 24
  d.RegisterMethodDelegate<PointerEventData>();                           // 25
  d.RegisterMethodDelegate<engine::Collision>();                          // 26
  d.RegisterMethodDelegate<engine::Collider>();                           // 27
  d.RegisterMethodDelegate<Vector3>();                                    // 28
  d.RegisterMethodDelegate<Vector2>();                                    // 29
  d.RegisterMethodDelegate<Sp<Button>>();                                 // 30
  d.RegisterMethodDelegate<int32_t, std::string, V>();                    // 31
  d.RegisterMethodDelegate<AsyncResult>();                                // 32
  d.RegisterMethodDelegate<Sp<engine::TextAsset>>();                      // 33
  d.RegisterMethodDelegate<Sp<engine::Texture2D>>();                      // 34
  d.RegisterMethodDelegate<Sp<engine::Sprite>>();                         // 35
  d.RegisterMethodDelegate<Sp<engine::AudioClip>>();                      // 36
  d.RegisterMethodDelegate<Sp<engine::Font>>();                           // 37
  // Animator, RuntimeAnimatorController, AnimationClip and Shader come from HotDll rather than
  // engine. They are empty structs, so these entries differ by type alone and carry no asset data.
  d.RegisterMethodDelegate<Sp<Animator>>();                               // 38
  d.RegisterMethodDelegate<Sp<RuntimeAnimatorController>>();              // 39
  d.RegisterMethodDelegate<Sp<AnimationClip>>();                          // 40
  d.RegisterMethodDelegate<Sp<engine::Material>>();                       // 41
  d.RegisterMethodDelegate<Sp<Shader>>();                                 // 42
  d.RegisterMethodDelegate<engine::Collider2D>();                         // 43
  // From here the callback gets the load handle instead of the loaded asset. Entry 37 takes
  // Sp<engine::Font> and entry 49 takes the handle that yields one; the two are separate types, so
  // declaring one doesn't cover the other.
  d.RegisterMethodDelegate<Load<engine::Object>>();                       // 44
  d.RegisterMethodDelegate<Load<engine::TextAsset>>();                    // 45
  d.RegisterMethodDelegate<Load<engine::Texture2D>>();                    // 46
  d.RegisterMethodDelegate<Load<engine::Sprite>>();                       // 47
  d.RegisterMethodDelegate<Load<engine::AudioClip>>();                    // 48
  d.RegisterMethodDelegate<Load<engine::Font>>();                         // 49
  d.RegisterMethodDelegate<Load<Animator>>();                             // 50
  d.RegisterMethodDelegate<Load<AnimationClip>>();                        // 51
  d.RegisterMethodDelegate<Load<engine::Material>>();                     // 52
  d.RegisterMethodDelegate<Load<Shader>>();                               // 53
  // Written out because the result is a vector of assets: Load would wrap the vector itself in a
  // shared pointer and name another type.
  d.RegisterMethodDelegate<content::AsyncOperationHandle<std::vector<Sp<engine::TextAsset>>>>();  // 54
}

// Declares signatures that return a value: the first template argument is the result and the rest
// are parameters. <bool, std::string> is bool(std::string), and a lone <bool> is bool() with no
// parameters.
void RegisterFunctionDelegateHelper::Register(quillrun::AppDomain& appdomain) {
  quillrun::DelegateManager& d = appdomain.Delegates();
  d.RegisterFunctionDelegate<bool, std::string>();                                  // 1
  d.RegisterFunctionDelegate<std::string, V>();                                     // 2
  d.RegisterFunctionDelegate<std::string, ParameterInfo>();                         // 3
  // TaskOfInstance derives from Task, but shared pointers to the two are unrelated types in a
  // signature, so entry 14 declares the plain Task form separately.
  d.RegisterFunctionDelegate<Sp<TaskOfInstance>>();                                 // 4
  d.RegisterFunctionDelegate<bool, EngineObject>();                                 // 5
  d.RegisterFunctionDelegate<bool>();                                               // 6
  d.RegisterFunctionDelegate<Type, ParameterInfo>();                                // 7
  d.RegisterFunctionDelegate<std::string, Type>();                                  // 8
  d.RegisterFunctionDelegate<Type, V>();                                            // 9
  d.RegisterFunctionDelegate<V>();                                                  // 10
  d.RegisterFunctionDelegate<bool, std::vector<ScriptInstance>>();                  // 11
  d.RegisterFunctionDelegate<std::vector<ScriptInstance>, std::vector<ScriptInstance>>();  // 12
  d.RegisterFunctionDelegate<float>();                                              // 13
  d.RegisterFunctionDelegate<Sp<Task>>();                                           // 14
  d.RegisterFunctionDelegate<bool, EnumeratorAdaptorRef>();                         // 15
  d.RegisterFunctionDelegate<std::string, EnumeratorAdaptorRef>();                  // 16
  d.RegisterFunctionDelegate<bool, ComponentAdaptorRef>();                          // 17
  d.RegisterFunctionDelegate<std::string, ScriptInstance>();                        // 18
  // InstancePair is a single parameter holding a string and an instance, not two parameters. Entry
  // 20 is therefore bool(InstancePair), the shape of PredicatePair.
  d.RegisterFunctionDelegate<ScriptInstance, InstancePair>();                       // 19
  d.RegisterFunctionDelegate<bool, InstancePair>();                                 // 20
  d.RegisterFunctionDelegate<std::string, InstancePair>();                          // 21
  // Result first, then the parameter: this maps one Type to another, and doesn't take two.
  d.RegisterFunctionDelegate<Type, Type>();                                         // 22
  d.RegisterFunctionDelegate<std::string, ComponentAdaptorRef>();                   // 23
  d.RegisterFunctionDelegate<Vector2>();                                            // 24
  d.RegisterFunctionDelegate<Vector3>();                                            // 25
  // The one void signature in this list: its argument is a parameter, giving void(BaseEventData),
  // the shape of UIActionBaseEventData. Declaring it as a function delegate would turn the event
  // data into the result.
  d.RegisterMethodDelegate<BaseEventData>();                                        // 26
  d.RegisterFunctionDelegate<int32_t, std::string, std::string>();                  // 27
}

// Here d is the domain, not its delegate manager as in the functions above, because Convertor
// fetches the manager itself. Remarks such as "same shape as 4" refer to the numbers in this list,
// so renumbering has to update them too.
void RegisterDelegateConvertorHelper::Register(quillrun::AppDomain& appdomain) {
  quillrun::AppDomain& d = appdomain;
  Convertor<OnChangeInt64>(d, "BindableProperty<int64>.onChange");                    // 1
  // Takes Core::Object, not reflect::Value, so it is a separate type from the untyped callbacks in
  // entries 4, 7 and 14.
  Convertor<OnChangeObject>(d, "BindableProperty<Object>.onChange");                  // 2
  Convertor<PredicateString>(d, "Predicate<string>");                                 // 3
  Convertor<ParameterizedThreadStart>(d, "ParameterizedThreadStart");                 // 4
  Convertor<UIActionString>(d, "UIAction<string>");                                   // 5
  Convertor<UIActionBool>(d, "UIAction<bool>");                                       // 6
  Convertor<WaitCallback>(d, "WaitCallback");                                         // 7 (same shape as 4)
  // 8: fire and forget. A script action has no suspension of its own, so
  // the call runs it to its end; an error is logged and goes no further.
  // Thread starts (15) and tween callbacks (20) have the same shape but
  // their own type: their errors reach whoever calls them.
  Convertor<UIAction>(d, "UIAction", [](const quillrun::ScriptDelegate& action) -> UIAction {
    // Captures the delegate by copy, since the returned callable can be kept and run long after
    // the convertor's reference argument has gone.
    return [action] {
      try {
        // The braces pass an empty argument list, and any result is dropped because UIAction
        // returns void.
        action.Invoke({});
      } catch (const std::exception& e) {
        // Only the message text is logged. If the script call throws std::runtime_error("no
        // target"), "no target" goes to the log and the caller carries on as after a normal
        // return.
        engine::Debug::LogError(e.what());
      }
    };
  });
  Convertor<UIActionFloat>(d, "UIAction<float>");                                     // 9
  Convertor<UnhandledExceptionEventHandler>(d, "UnhandledExceptionEventHandler");     // 10
  Convertor<PredicateEngineObject>(d, "Predicate<Engine.Object>");                    // 11
  Convertor<PredicateInstance>(d, "Predicate<ScriptInstance>");                       // 12
  Convertor<UIActionInt>(d, "UIAction<int>");                                         // 13
  Convertor<JsonValueAction>(d, "Action<JsonValue>");                                  // 14 (same shape as 4)
  // No convert function is passed, so the logging wrapper of entry 8 isn't applied. Making
  // UIAction a plain std::function<void()> would merge the two types and lose this difference.
  Convertor<ThreadStart>(d, "ThreadStart");                                           // 15
  Convertor<PredicateNone>(d, "Func<bool> (enumerator adaptor)");                     // 16
  Convertor<PredicateNone>(d, "Func<bool> (component adaptor)");                      // 17 (same as 16)
  Convertor<ElapsedEventHandler>(d, "ElapsedEventHandler");                           // 18
  Convertor<PredicatePair>(d, "Predicate<KeyValuePair<string, ScriptInstance>>");     // 19
  // TweenCallback is an alias of ThreadStart, so the two can't be given different error handling
  // unless one becomes a named type, as UIAction is.
  Convertor<TweenCallback>(d, "TweenCallback");                                       // 20 (same type as 15)
  // Getters take nothing and return the value, while setters take the value and return nothing.
  // Each vector size therefore needs two convertors, and swapping the aliases would reverse the
  // direction of the data.
  Convertor<TweenGetterVector2>(d, "TweenGetter<Vector2>");                           // 21
  Convertor<TweenGetterVector3>(d, "TweenGetter<Vector3>");                           // 22
  Convertor<TweenSetterVector2>(d, "TweenSetter<Vector2>");                           // 23
  Convertor<TweenSetterVector3>(d, "TweenSetter<Vector3>");                           // 24
  Convertor<TweenSetterFloat>(d, "TweenSetter<float>");                               // 25 (same shape as 9)
  Convertor<TweenGetterFloat>(d, "TweenGetter<float>");                               // 26
  Convertor<UIActionBaseEventData>(d, "UIAction<BaseEventData>");                     // 27
  Convertor<SceneInitSuccessCbFn>(d, "SceneInitSuccessCb");                           // 28 (same shape as 5)
  Convertor<AddressInstSuccessSceneObject>(d, "AddressInstSuccess<SceneObject>");     // 29
  Convertor<ComparisonString>(d, "Comparison<string>");                               // 30
  // AsyncResult is passed by value, so the callback sees IsCompleted as it stood when the call was
  // made.
  Convertor<AsyncCallback>(d, "AsyncCallback");                                       // 31
  Convertor<DragCallBackFn>(d, "DragCallBack");                                       // 32
}

// Declares three shapes over the message adaptor: one returning a message with no input, one
// turning a message into an int32_t, and one turning two messages into an int32_t. No convertor is
// declared here, only signatures.
void RegisterProtoBufHelper::Register(quillrun::AppDomain& appdomain) {
  quillrun::DelegateManager& d = appdomain.Delegates();
  d.RegisterFunctionDelegate<MessageAdaptorRef>();
  d.RegisterFunctionDelegate<int32_t, MessageAdaptorRef>();
  d.RegisterFunctionDelegate<int32_t, MessageAdaptorRef, MessageAdaptorRef>();
}

}  // namespace HotDll::RegisterHelper
