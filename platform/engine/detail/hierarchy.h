// The engine's in-memory form of a scene or template file: a tree of object
// descriptions whose component members hold already converted values. Files
// are parsed into it (every check happens there), live hierarchies are
// captured into it, and one builder turns it into scene objects.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/quaternion.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"
#include "platform/reflect/type_info.h"
#include "platform/reflect/value.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace engine::detail {

/// A member value: a plain value, a reference to an object or component of
/// the same hierarchy by local id, a list whose items may be references, or
/// a value of a registered value type with references among its fields.
struct StoredValue {
  enum class Form { Plain, Ref, List, Struct };
  Form Shape = Form::Plain;
  /// Plain: the value. Struct: the value with its plain fields set.
  reflect::Value Plain;
  int RefId = 0;
  /// List: the items. Struct: the values of Fields, one for one.
  std::vector<StoredValue> Items;
  std::vector<const reflect::FieldInfo*> Fields;
};

struct MemberDesc {
  // Exactly one of the two is set.
  const reflect::FieldInfo* Field = nullptr;
  const reflect::PropertyInfo* Property = nullptr;
  StoredValue Value;
  /// Where it came from, for messages: a JSON pointer, or a path of names.
  std::string Place;
};

struct ComponentDesc {
  /// The component factory's full name of the type.
  std::string TypeName;
  /// The type's registration in the reflect registry, which lists the
  /// members; null for a component type without one.
  const reflect::TypeInfo* Type = nullptr;
  int Id = 0;
  /// Behaviours only; false on another component is an error of the builder.
  bool Enabled = true;
  std::vector<MemberDesc> Members;
  std::string Place;
};

struct TransformDesc {
  bool IsRect = false;
  int Id = 0;
  Vector3 LocalPosition;
  Quaternion LocalRotation;
  Vector3 LocalScale = Vector3::One;
  Vector2 AnchoredPosition;
  Vector2 SizeDelta{100.0f, 100.0f};
  Vector2 AnchorMin{0.5f, 0.5f};
  Vector2 AnchorMax{0.5f, 0.5f};
  Vector2 Pivot{0.5f, 0.5f};
};

struct ObjectDesc {
  int Id = 0;
  std::string Name;
  std::string Tag = "Untagged";
  int Layer = 0;
  bool Active = true;
  bool Static = false;
  TransformDesc Transform;
  std::vector<ComponentDesc> Components;
  std::vector<ObjectDesc> Children;
  std::string Place;
};

struct Hierarchy {
  /// The file or source name, for messages.
  std::string Source;
  std::vector<ObjectDesc> Roots;
};

/// Parses a scene or template document ({"objects": [...]}); every fault is
/// a SerializationError naming `source` and the JSON place.
Hierarchy ParseHierarchy(std::string_view jsonText, std::string_view source);

/// Describes a live hierarchy so that Build makes an independent copy:
/// registered fields and writable properties of every component, with
/// references inside the hierarchy turned into local ids.
Hierarchy Capture(const SceneObject& root);

struct BuildOptions {
  Transform* Parent = nullptr;
  bool WorldPositionStays = false;
  /// Appended to each root's name ("(Clone)" for instances).
  std::string RootSuffix;
  /// World placement of the (single) root, applied before it is parented.
  std::optional<Vector3> RootPosition;
  std::optional<Quaternion> RootRotation;
  std::optional<Vector3> RootScale;
  /// False leaves the roots inactive; the caller then calls Activate.
  bool Activate = true;
};

/// Makes the objects of the current engine's scene. Every component gets
/// its members before any Awake runs: roots are built inactive and switched
/// to their own active state at the end. On failure nothing is left behind
/// and a SerializationError names the place.
std::vector<std::shared_ptr<SceneObject>> Build(const Hierarchy& hierarchy, const BuildOptions& options = {});
/// Switches roots built with Activate = false to their described state.
void Activate(const Hierarchy& hierarchy, const std::vector<std::shared_ptr<SceneObject>>& roots);

}  // namespace engine::detail
