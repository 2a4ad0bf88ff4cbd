// What the host registers with a domain: cross-binding adaptors, method
// redirections, value-type binders.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/quillrun/script_type.h"
#include "platform/reflect/type_info.h"
#include "platform/reflect/value.h"

struct lua_State;

namespace quillrun {

class AppDomain;

/// Lets script types derive from the host type `BaseTypeName`. For each
/// script instance of such a type, `CreateInstance` makes the host-side
/// object (of the type `AdaptorTypeName`) that stands for it in host code and
/// forwards the base's virtual members to script methods of the same name.
struct CrossBindingAdaptor {
  std::string BaseTypeName;     ///< "Engine.Behaviour"
  std::string AdaptorTypeName;  ///< "ComponentAdapter.Adaptor"
  std::function<reflect::Value(AppDomain&, const ScriptObject&)> CreateInstance;
};

/// What a redirection handler gets: the arguments as host values, the object
/// first for an instance method, then type arguments (host types as type
/// values, script types as their ScriptType), then the parameters.
struct RedirectionContext {
  AppDomain& Domain;
  std::span<const reflect::Value> Args;
  const std::string& TypeName;
  const std::string& MethodName;
  const reflect::MethodInfo* Method;  ///< the bound method, null for generic ones

  /// Argument `i`, nil past the end: a handler may be reached with fewer
  /// arguments than it expects (a static call that leaves out the object).
  const reflect::Value& Arg(size_t i) const {
    static const reflect::Value kNil;
    return i < Args.size() ? Args[i] : kNil;
  }
};
/// Returns the call's one result, or nothing for a method without one.
/// Host exceptions reach script code as Lua errors with their message.
using RedirectionHandler = std::function<std::optional<reflect::Value>(const RedirectionContext&)>;

/// Keeps one host value type unboxed in Lua with native operators.
class ValueTypeBinder {
 public:
  virtual ~ValueTypeBinder() = default;
  virtual const reflect::TypeRef& Type() const = 0;
  /// Sets up the type's metatable and its static table (by full name).
  virtual void Register(AppDomain& domain, lua_State* L) = 0;
  /// Pushes `value` (a Struct of Type()).
  virtual void Push(lua_State* L, const reflect::Value& value) = 0;
  /// Reads the bound value at `index`; false if it is not one.
  virtual bool Read(lua_State* L, int index, reflect::Value& out) = 0;
  /// Pushes a new bound value (Type()'s default) and returns its storage, for
  /// callers that write the value in place; null when the binder does not
  /// offer that (nothing is pushed then).
  virtual void* PushBlank(lua_State*) { return nullptr; }
  /// The storage of the bound value at `index`, of Type()'s C++ type; null
  /// when the value there is not exactly one.
  virtual const void* StorageAt(lua_State*, int) { return nullptr; }
};

/// Binders for engine::Vector2, engine::Vector3 and engine::Quaternion.
std::unique_ptr<ValueTypeBinder> MakeVector2Binder();
std::unique_ptr<ValueTypeBinder> MakeVector3Binder();
std::unique_ptr<ValueTypeBinder> MakeQuaternionBinder();

}  // namespace quillrun
