// Static helpers for script components (components that are adaptor
// instances carrying a script instance) and for converting simple values
// between types. Main thread only.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "host/adaptor_instance.h"
#include "platform/quillrun/script_type.h"
#include "platform/reflect/type_ref.h"
#include "platform/reflect/value.h"

namespace engine {
class SceneObject;
}  // namespace engine

namespace HotDll::Core {

class Tools {
 public:
  using Instances = std::vector<quillrun::ScriptObject>;

  // Results keep the order in which the object lists its components;
  // adaptors without a script instance and destroyed components are skipped.

  /// Script instances on `object` whose type's full name ("Game.Enemy") or
  /// short name ("Enemy") is `typeName`.
  static Instances GetHotComponent(const engine::SceneObject& object, std::string_view typeName);
  /// Script instances on `object` of exactly `type`; derived types do not match.
  static Instances GetHotComponent(const engine::SceneObject& object, const quillrun::ScriptType& type);
  /// The same filter over adaptor instances given by the caller.
  static Instances GetHotComponent(std::span<const std::shared_ptr<AdaptorInstance>> adaptors,
                                   const quillrun::ScriptType& type);
  static Instances GetHotComponent(const std::vector<std::shared_ptr<AdaptorInstance>>& adaptors,
                                   const quillrun::ScriptType& type);
  /// Like the by-name form over `object` and all its descendants, inactive
  /// ones included, depth first.
  static Instances GetHotComponentInChildren(const engine::SceneObject& object,
                                             std::string_view typeName);
  /// Destroys (at the end of the frame) every script component of `object`
  /// whose script instance is `instance`.
  static void DestroyHotComponent(const engine::SceneObject& object,
                                  const quillrun::ScriptObject& instance);
  /// The scene object that the instance's adaptor component sits on; null
  /// when its host-side object is no living component. Throws
  /// std::invalid_argument when the instance's type does not derive from the
  /// engine's component base, MissingObjectError for an empty handle.
  static std::shared_ptr<engine::SceneObject> FindGOForHotClass(const quillrun::ScriptObject& instance);

  /// `value` converted to `target`: unchanged when it is nil or already of
  /// that type; an empty text gives the target's default silently. A value
  /// that cannot be converted logs an error naming the value and the type,
  /// and gives the default (0, false, nil for reference types).
  static reflect::Value ConvertSimpleType(const reflect::Value& value, const reflect::TypeRef& target);
};

}  // namespace HotDll::Core
