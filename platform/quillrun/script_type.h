// Script types as the host sees them: the reflection view of a type declared
// with quill.class, its fields and methods, and handles on script instances.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quillrun/ref.h"
#include "platform/reflect/value.h"

namespace quillrun {

class AppDomain;
class ScriptType;

struct ScriptField {
  std::string Name;
  std::string TypeName;  ///< as declared: "int32", "string", "Engine.Vector3", ...
  bool IsPublic = false;
  const ScriptType* DeclaringType = nullptr;
};

/// A function of a script type. Instance methods take `self` first; their
/// ParameterCount() does not count it.
class ScriptMethod {
 public:
  const std::string& Name() const { return m_name; }
  int ParameterCount() const { return m_parameterCount; }
  bool IsStatic() const { return m_isStatic; }
  const ScriptType& DeclaringType() const { return *m_declaring; }
  /// "Ns.Type.Method".
  std::string FullName() const;
  /// Pushes the Lua function (bindings and benchmarks).
  void Push(lua_State* L) const { m_function.Push(L); }

 private:
  friend class AppDomain;
  friend class ScriptType;
  std::string m_name;
  int m_parameterCount = 0;
  bool m_isStatic = true;
  const ScriptType* m_declaring = nullptr;
  Ref m_function;
};

class ScriptType {
 public:
  ScriptType(const ScriptType&) = delete;
  ScriptType& operator=(const ScriptType&) = delete;

  const std::string& FullName() const { return m_fullName; }
  /// The part after the last '.'.
  std::string_view Name() const;
  std::string_view Namespace() const;

  /// The script base type, or null (no base, or a host base).
  const ScriptType* BaseType() const { return m_base; }
  /// The host type named as base, if the base is not a script type.
  const std::string& HostBaseName() const { return m_hostBaseName; }
  /// The base's full name as the reflection view reports it: a script base
  /// by its name; a host base by the instance type of the adaptor registered
  /// for it (the host base's own name while none is registered); empty if none.
  std::string BaseTypeFullName() const;
  /// The first host type up the chain (through script bases), empty if none.
  std::string FirstHostBaseName() const;
  /// This type or a script type it derives from.
  bool IsA(const ScriptType& other) const;

  /// Fields declared on this type, in declaration order.
  const std::vector<ScriptField>& DeclaredFields() const { return m_fields; }
  /// Inherited fields first, from the root base down, then this type's.
  std::vector<const ScriptField*> Fields() const;
  /// Methods declared on this type, in declaration order.
  std::vector<const ScriptMethod*> DeclaredMethods() const;
  /// By name and parameter count (without `self`), searching this type and
  /// then its bases unless `declaredOnly`. Null when there is none.
  const ScriptMethod* GetMethod(std::string_view name, int parameterCount, bool declaredOnly = false) const;
  /// The constructor ("ctor"), declared or inherited; null if none.
  const ScriptMethod* Constructor() const;
  /// True when this type or a script base declares ToString.
  bool OverridesToString() const { return GetMethod("ToString", 0) != nullptr; }

  AppDomain& Domain() const { return *m_domain; }
  /// Pushes the class table.
  void Push(lua_State* L) const { m_class.Push(L); }

 private:
  friend class AppDomain;
  explicit ScriptType(AppDomain& domain) : m_domain(&domain) {}
  AppDomain* m_domain;
  std::string m_fullName;
  std::string m_baseName;  // as declared
  const ScriptType* m_base = nullptr;
  std::string m_hostBaseName;
  std::vector<ScriptField> m_fields;
  std::vector<std::unique_ptr<ScriptMethod>> m_methods;
  Ref m_class;
};

/// A handle on a script instance; copies name the same instance. Holding one
/// keeps the instance alive; a handle must not outlive its domain.
class ScriptObject {
 public:
  ScriptObject() = default;
  explicit operator bool() const { return static_cast<bool>(m_data); }
  const ScriptType& Type() const { return *m_data->Type; }
  /// The host-side object standing for this instance: the one set with
  /// SetHostObject, else, when the type derives from a host type with a
  /// registered adaptor, one made by the adaptor's factory on first use;
  /// nil when there is neither. An engine object (a component adaptor) is
  /// held weakly: the engine owns it, and once it is gone this reads nil.
  reflect::Value HostObject() const;
  void SetHostObject(reflect::Value object) const;
  /// The instance's field `name` (declared or not) as a host value; nil
  /// when unset.
  reflect::Value GetField(std::string_view name) const;
  /// Stores a host value in the field `name`.
  void SetField(std::string_view name, const reflect::Value& value) const;
  void Push(lua_State* L) const { m_data->Table.Push(L); }
  /// Same instance.
  bool operator==(const ScriptObject& other) const;

 private:
  friend class AppDomain;
  struct Data {
    const ScriptType* Type = nullptr;
    Ref Table;
    const void* Identity = nullptr;
  };
  std::shared_ptr<Data> m_data;
};

}  // namespace quillrun
