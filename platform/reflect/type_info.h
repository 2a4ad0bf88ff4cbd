// The registry of host types and what it knows about each: fields,
// properties, methods, constructors, enumeration values.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/reflect/type_ref.h"
#include "platform/reflect/value.h"

namespace reflect {

/// Visibility of a field or property.
enum class Access : uint8_t { Public, NonPublic };
inline constexpr Access Public = Access::Public;
inline constexpr Access NonPublic = Access::NonPublic;

/// Member filters for look-ups. A member matches when its visibility bit
/// (Public / NonPublic) and its placement bit (Instance / Static) are both
/// set; DeclaredOnly leaves out what base types declare.
enum class Binding : uint32_t {
  Instance = 1,
  Static = 2,
  Public = 4,
  NonPublic = 8,
  DeclaredOnly = 16,
  Default = Instance | Static | Public | NonPublic,
};
constexpr Binding operator|(Binding a, Binding b) {
  return static_cast<Binding>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasAny(Binding set, Binding bits) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(bits)) != 0;
}

class TypeInfo;
template <class T> class TypeBuilder;

/// A data member, instance or static.
class FieldInfo {
 public:
  const std::string& Name() const { return m_name; }
  const TypeRef& Type() const { return *m_type; }
  bool IsPublic() const { return m_access == Access::Public; }
  bool IsStatic() const { return m_isStatic; }
  bool IsReadOnly() const { return !m_set; }
  /// The type whose registration declared the field.
  const TypeInfo& DeclaringType() const { return *m_declaring; }

  /// Reads the field of `self` (an object or struct of the declaring type or
  /// of a type derived from it; ignored for static fields).
  Value Get(const Value& self = {}) const;
  /// Converts `value` to the field's type and stores it. A struct `self` is
  /// changed in place. Throws std::invalid_argument naming the field, the
  /// expected type and what was given when the value does not convert.
  void Set(const Value& self, const Value& value) const;

  /// The same on a pointer to an instance of the declaring type.
  Value GetAt(const void* object) const;
  void SetAt(void* object, const Value& value) const;
  /// Where the field is stored within an instance of the declaring type,
  /// for callers that know the field's C++ type (Type().Cpp()) and write it
  /// directly; null for a field that is read-only or static.
  void* AddressAt(void* object) const { return m_address ? m_address(object) : nullptr; }

 private:
  template <class T> friend class TypeBuilder;
  friend class TypeInfo;
  FieldInfo() = default;
  void* Resolve(const Value& self) const;

  std::string m_name;
  const TypeRef* m_type = nullptr;
  Access m_access = Access::Public;
  bool m_isStatic = false;
  const TypeInfo* m_declaring = nullptr;
  std::function<Value(const void*)> m_get;
  std::function<void(void*, const Value&)> m_set;
  std::function<void*(void*)> m_address;
};

/// A getter with an optional setter, instance or static.
class PropertyInfo {
 public:
  const std::string& Name() const { return m_name; }
  const TypeRef& Type() const { return *m_type; }
  bool IsPublic() const { return m_access == Access::Public; }
  bool IsStatic() const { return m_isStatic; }
  bool CanWrite() const { return static_cast<bool>(m_set); }
  const TypeInfo& DeclaringType() const { return *m_declaring; }

  Value Get(const Value& self = {}) const;
  /// Throws std::invalid_argument for a read-only property or a value that
  /// does not convert.
  void Set(const Value& self, const Value& value) const;

  /// Whether GetAt and SetAt may be used: an instance property registered
  /// with a getter (and setter) on the object itself.
  bool HasPointerAccess() const { return static_cast<bool>(m_getAt); }
  /// The same on a pointer to an instance of the declaring type, for callers
  /// that already hold one (the script bindings' hot path).
  Value GetAt(void* object) const { return m_getAt(object); }
  void SetAt(void* object, const Value& value) const;

  /// Whether ReadInto may be used: an instance property of a plain struct
  /// type (trivially copyable) with a getter on the object itself.
  bool HasRawRead() const { return static_cast<bool>(m_readInto); }
  /// Copies the property of the object at `object` into `out`, a value of
  /// Type()'s C++ type, with no Value in between (a struct Value lives on the
  /// heap): for callers that keep such values in storage of their own.
  void ReadInto(void* object, void* out) const { m_readInto(object, out); }
  /// Whether WriteFrom may be used: the setter takes Type() itself.
  bool HasRawWrite() const { return static_cast<bool>(m_writeFrom); }
  /// Sets the property of the object at `object` from `in`, a value of
  /// Type()'s C++ type.
  void WriteFrom(void* object, const void* in) const { m_writeFrom(object, in); }

 private:
  template <class T> friend class TypeBuilder;
  friend class TypeInfo;
  PropertyInfo() = default;

  std::string m_name;
  const TypeRef* m_type = nullptr;
  Access m_access = Access::Public;
  bool m_isStatic = false;
  const TypeInfo* m_declaring = nullptr;
  std::function<Value(const Value& self)> m_get;
  std::function<void(const Value& self, const Value&)> m_set;
  std::function<Value(void* self)> m_getAt;
  std::function<void(void* self, const Value&)> m_setAt;
  std::function<void(void* self, void* out)> m_readInto;
  std::function<void(void* self, const void* in)> m_writeFrom;
};

/// The type-erased body of a method: the object (nil for static methods)
/// and the arguments, already checked for their count.
using Invoker = std::function<Value(const Value& self, std::span<const Value> args)>;
/// The same on a pointer to an instance of the declaring type.
using PointerInvoker = std::function<Value(void* self, std::span<const Value> args)>;

/// Takes the items of a list that a method returns, one by one, for a
/// caller that builds a list of its own from them (a script table) and needs
/// no array Value in between; see MethodInfo::InvokeItemsAt.
class ItemSink {
 public:
  /// Called once, before the items, with their count.
  virtual void Begin(std::size_t count) = 0;
  virtual void Item(const Value& item) = 0;

 protected:
  ~ItemSink() = default;
};
/// The body of InvokeItemsAt.
using ItemsInvoker = std::function<void(void* self, std::span<const Value> args, ItemSink& out)>;

/// A method; overloads are separate MethodInfos with the same name.
class MethodInfo {
 public:
  const std::string& Name() const { return m_name; }
  bool IsStatic() const { return m_isStatic; }
  std::size_t ParamCount() const { return m_params.size(); }
  /// Parameter types in order (without the object of an instance method);
  /// ValueKind() of each is the kind of Value the parameter wants.
  std::span<const TypeRef* const> Params() const { return m_params; }
  const TypeRef& ReturnType() const { return *m_return; }
  const TypeInfo& DeclaringType() const { return *m_declaring; }

  /// Calls the method. `self` is the object for instance methods (an object
  /// or struct of the declaring type or derived) and is ignored by static
  /// ones. Throws ArgumentError (index 0 for a bad `self`) when an argument
  /// does not convert or is missing, std::invalid_argument when there are
  /// too many; exceptions of the method itself pass through.
  Value Invoke(const Value& self, std::span<const Value> args) const;
  Value Invoke(const Value& self, std::initializer_list<Value> args) const {
    return Invoke(self, std::span<const Value>(args.begin(), args.size()));
  }
  /// True when every argument would convert to its parameter.
  bool Accepts(std::span<const Value> args) const;
  /// Whether the method takes parameter `index` as a plain C++ value, by
  /// value or by const reference, so it cannot change the caller's struct
  /// through it: such an argument may be lent for the call (Value::Borrow)
  /// instead of copied. False for hand-written invokers, which get Values.
  bool TakesAsInput(std::size_t index) const { return index < 32 && ((m_inputParams >> index) & 1u) != 0; }

  /// Whether InvokeAt may be used: an instance method that takes the object
  /// by reference (a member function, or a callable taking T&).
  bool HasPointerInvoke() const { return static_cast<bool>(m_invokeAt); }
  /// Calls the instance method on `self`, a pointer to an instance of the
  /// declaring type that the caller has already checked; the arguments are
  /// checked as Invoke checks them. Spares the hot path of the script
  /// bindings the casts Invoke repeats on the object.
  Value InvokeAt(void* self, std::span<const Value> args) const {
    if (args.size() != m_params.size()) [[unlikely]] ThrowArgumentCount(args);
    return m_invokeAt(self, args);
  }
  /// Whether InvokeItemsAt may be used: InvokeAt may, and the method
  /// returns a std::vector.
  bool HasItemsInvoke() const { return static_cast<bool>(m_invokeItemsAt); }
  /// InvokeAt with the items of the list the method returns handed to
  /// `out` instead of gathered into an array Value. Nothing reaches `out`
  /// when the call throws.
  void InvokeItemsAt(void* self, std::span<const Value> args, ItemSink& out) const {
    if (args.size() != m_params.size()) [[unlikely]] ThrowArgumentCount(args);
    m_invokeItemsAt(self, args, out);
  }

 private:
  template <class T> friend class TypeBuilder;
  MethodInfo() = default;
  [[noreturn]] void ThrowArgumentCount(std::span<const Value> args) const;

  std::string m_name;
  bool m_isStatic = false;
  std::vector<const TypeRef*> m_params;
  std::uint32_t m_inputParams = 0;  // bit i: TakesAsInput(i)
  const TypeRef* m_return = nullptr;
  const TypeInfo* m_declaring = nullptr;
  Invoker m_invoke;
  PointerInvoker m_invokeAt;
  ItemsInvoker m_invokeItemsAt;
};

/// A constructor: a factory taking ParamCount() arguments. It gives an
/// Object value (held by std::shared_ptr) for reference types and a Struct
/// value for value types.
class ConstructorInfo {
 public:
  std::size_t ParamCount() const { return m_params.size(); }
  std::span<const TypeRef* const> Params() const { return m_params; }
  const TypeInfo& DeclaringType() const { return *m_declaring; }
  Value Invoke(std::span<const Value> args = {}) const;

 private:
  template <class T> friend class TypeBuilder;
  ConstructorInfo() = default;

  std::vector<const TypeRef*> m_params;
  const TypeInfo* m_declaring = nullptr;
  std::function<Value(std::span<const Value>)> m_invoke;
};

struct EnumEntry {
  std::string Name;
  int64_t Number;
};

/// A registered host type. Owned by the registry for the life of the
/// process; pointers to it and to its members stay valid.
class TypeInfo {
 public:
  TypeInfo(const TypeInfo&) = delete;
  TypeInfo& operator=(const TypeInfo&) = delete;

  /// "AssetCenter.AddressMgr".
  const std::string& FullName() const { return m_fullName; }
  /// "AddressMgr": the part after the last '.'.
  std::string_view ShortName() const;
  /// "AssetCenter": the part before the last '.', empty if none.
  std::string_view Namespace() const;
  const TypeRef& Ref() const { return *m_ref; }
  std::type_index CppType() const { return m_ref->Cpp(); }

  bool IsInterface() const { return m_isInterface; }
  bool IsValueType() const { return m_isValueType; }
  bool IsEnum() const { return m_isEnum; }
  bool IsAbstract() const { return m_isAbstract; }
  /// A static class: only static members, no constructor.
  bool IsStatic() const { return m_isStatic; }

  /// The base type, or null when there is none or it is not registered.
  /// Resolved on use, so a type may register before its base.
  const TypeInfo* Base() const;
  /// Interfaces this type itself declares (not those of its bases).
  std::vector<const TypeInfo*> Interfaces() const;
  /// True when this is `other`, derives from it or implements it.
  bool IsA(const TypeInfo& other) const;
  /// Converts a pointer to an instance of this type to a pointer to
  /// `target` (this type, a base or an interface); null if unrelated.
  void* CastTo(void* object, const TypeInfo& target) const;

  // Fields. Fields() lists inherited fields first, from the root base down
  // to this type, each type's in declaration order.
  std::span<const FieldInfo> DeclaredFields() const { return m_fields; }
  std::vector<const FieldInfo*> Fields(Binding binding = Binding::Default) const;
  /// Searches this type first, then its bases.
  const FieldInfo* FindField(std::string_view name, Binding binding = Binding::Default) const;

  // Properties, ordered and searched like fields.
  std::span<const PropertyInfo> DeclaredProperties() const { return m_properties; }
  std::vector<const PropertyInfo*> Properties(Binding binding = Binding::Default) const;
  const PropertyInfo* FindProperty(std::string_view name,
                                   Binding binding = Binding::Default) const;

  // Methods. Methods() and FindMethods() list this type's methods first
  // (registration order), then each base's, so a method redeclared on a
  // derived type is found before the base's.
  std::span<const MethodInfo> DeclaredMethods() const { return m_methods; }
  std::vector<const MethodInfo*> Methods(Binding binding = Binding::Default) const;
  std::vector<const MethodInfo*> FindMethods(std::string_view name,
                                             Binding binding = Binding::Default) const;
  /// The first method of that name taking exactly `paramCount` arguments.
  const MethodInfo* FindMethod(std::string_view name, std::size_t paramCount,
                               Binding binding = Binding::Default) const;
  /// The first method of that name whose parameters accept `args`, for
  /// overloads with the same parameter count.
  const MethodInfo* ResolveMethod(std::string_view name, std::span<const Value> args,
                                  Binding binding = Binding::Default) const;

  // Constructors (declared on this type only).
  std::span<const ConstructorInfo> Constructors() const { return m_constructors; }
  const ConstructorInfo* FindConstructor(std::size_t paramCount) const;
  /// Constructs with the constructor taking args.size() arguments. Throws
  /// std::invalid_argument naming the type when there is none.
  Value Create(std::span<const Value> args = {}) const;
  /// The no-argument factory as a shared pointer to an instance of this
  /// type (engine components are made this way); null for a value type or
  /// a type without a no-argument constructor.
  std::shared_ptr<void> CreateShared() const;

  // Enumerations.
  std::span<const EnumEntry> EnumEntries() const { return m_enumEntries; }
  /// The first name with that number, empty if none.
  std::string_view EnumName(int64_t number) const;
  std::optional<int64_t> EnumNumber(std::string_view name) const;
  /// The underlying integer type of an enumeration, else null.
  const TypeRef* UnderlyingType() const { return m_underlying; }

 private:
  template <class T> friend class TypeBuilder;
  struct BaseLink {
    const TypeRef* Type;
    void* (*Upcast)(void*);
    bool IsInterface;
  };
  explicit TypeInfo(std::string fullName, const TypeRef& ref);

  std::string m_fullName;
  const TypeRef* m_ref;
  bool m_isInterface = false;
  bool m_isValueType = false;
  bool m_isEnum = false;
  bool m_isAbstract = false;
  bool m_isStatic = false;
  std::vector<BaseLink> m_bases;  // the base class (if any) first, then interfaces
  std::vector<FieldInfo> m_fields;
  std::vector<PropertyInfo> m_properties;
  std::vector<MethodInfo> m_methods;
  std::vector<ConstructorInfo> m_constructors;
  std::vector<EnumEntry> m_enumEntries;
  const TypeRef* m_underlying = nullptr;
};

// ---- the registry ------------------------------------------------------------

/// Looks a type up by full name ("Engine.Camera"); null if unknown.
const TypeInfo* FindType(std::string_view fullName);
/// Looks a type up by its C++ type; null if unregistered.
const TypeInfo* FindType(std::type_index type);
template <class T> const TypeInfo* FindType() { return TypeOf<T>().Info(); }
/// The first registered type (in registration order) with that short name.
const TypeInfo* FindTypeByShortName(std::string_view shortName);
/// Every registered type, in registration order.
std::vector<const TypeInfo*> AllTypes();

namespace detail {
extern std::atomic<std::uint64_t> g_registryGeneration;
}
/// Changes whenever a type is registered: look-ups cached against the
/// registry (a method found on a base that registered late) compare it to
/// tell whether they are stale. Cheap: one atomic load.
inline std::uint64_t RegistryGeneration() { return detail::g_registryGeneration.load(std::memory_order_acquire); }

namespace detail {
/// Hands a finished type to the registry. A second registration of the same
/// C++ type or full name is reported on stderr and dropped; the first stays.
/// Returns the registered TypeInfo (the earlier one for a duplicate).
const TypeInfo& Register(std::unique_ptr<TypeInfo> type);
}  // namespace detail

}  // namespace reflect
