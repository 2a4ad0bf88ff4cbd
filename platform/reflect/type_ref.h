// C++ type descriptors: what kind of Value a C++ type maps to, its name, and
// the registered TypeInfo behind it (if any).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/reflect/block_pool.h"

namespace reflect {

class TypeInfo;
class Value;

/// The kinds a Value can hold.
enum class Kind : uint8_t {
  Nil,       // no value; also "any Value" as a parameter kind
  Bool,
  Int,       // int64_t: every signed integer type
  UInt,      // uint64_t: every unsigned integer type
  Double,    // float and double
  String,    // std::string (also std::string_view, const char*, Decimal)
  Enum,      // a number with its enumeration type
  Object,    // a host object held by std::shared_ptr
  Struct,    // a value-type struct held by value (engine::Vector3, ...)
  Array,     // std::vector<Value>
  Function,  // reflect::Function, for delegates
  Type,      // a registered type as a value (const TypeInfo*)
};

/// "nil", "boolean", "integer", "unsigned", "number", "string", "enum",
/// "object", "struct", "array", "function", "type".
std::string_view KindName(Kind kind);

/// The simple value types that ConvertSimple converts between.
enum class SimpleType : uint8_t {
  None,  // not a simple type
  Bool, Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64,
  Float, Double,
  Decimal,  // a decimal number kept as its text, see reflect::Decimal
  String,
  Enum,
};

/// A decimal number carried as its exact text ("12.50"); the host has no
/// decimal arithmetic, only conversion to and from text and numbers.
struct Decimal {
  std::string Text;
  bool operator==(const Decimal&) const = default;
};

/// Describes one C++ type as reflection sees it. One instance per C++ type,
/// obtained with TypeOf<T>(); compare them by Cpp(), not by address, since a
/// descriptor may exist once per shared library.
class TypeRef {
 public:
  TypeRef(Kind kind, SimpleType simple, std::type_index cpp, std::string_view builtinName,
          const TypeRef* element, std::span<const TypeRef* const> params = {});
  TypeRef(const TypeRef&) = delete;
  TypeRef& operator=(const TypeRef&) = delete;

  /// The kind of Value that carries this type.
  Kind ValueKind() const { return m_kind; }
  SimpleType Simple() const { return m_simple; }
  /// The C++ type; for std::shared_ptr<T> this is T.
  std::type_index Cpp() const { return m_cpp; }
  /// Element type of std::vector<T>, pointee of std::shared_ptr<T>; else null.
  const TypeRef* Element() const { return m_element; }
  /// The parameter types of a callable type (std::function<R(A...)>: A...),
  /// in order; empty for other kinds.
  std::span<const TypeRef* const> Params() const { return m_params; }
  /// True for reflect::Value itself: a parameter of this type takes anything.
  bool IsAny() const;

  /// The registered type behind a class or enumeration type (for
  /// std::shared_ptr<T>: behind T), or null. Resolved on first use and then
  /// cached, so a type registered by a later library is still found.
  const TypeInfo* Info() const;
  /// "bool", "int32", "float", "string", ..., the registered full name, or
  /// the C++ name of an unregistered type.
  std::string_view Name() const;

 private:
  Kind m_kind;
  SimpleType m_simple;
  std::type_index m_cpp;
  std::string_view m_builtinName;
  const TypeRef* m_element;
  std::span<const TypeRef* const> m_params;
  mutable std::atomic<const TypeInfo*> m_info{nullptr};
};

/// A callable Value: takes the arguments, returns the result (nil for none).
using Function = std::function<Value(std::span<const Value>)>;

/// A callable type of its own with the shape of std::function<S>. Host
/// callable types of one shape whose callers expect different behaviour (a
/// fire-and-forget action beside one whose errors reach the caller) are
/// kept apart by their tags, so each gets its own delegate convertor.
template <class Tag, class S>
struct NamedFunction : std::function<S> {
  using std::function<S>::function;
  NamedFunction() = default;
  NamedFunction(std::function<S> fn) : std::function<S>(std::move(fn)) {}  // NOLINT: implicit by design
};

/// A Function that knows where it came from: a script function carries the
/// function itself as its identity, so host code holding converted handlers
/// can find the one made from a given function (to remove it).
struct IdentifiedFunction {
  const void* Identity = nullptr;
  Function Fn;
  Value operator()(std::span<const Value> args) const;
  // Too big to sit inside a Function: each one and each copy is a block.
  QUILL_POOLED_NEW
};

/// The identity of a callable made from an IdentifiedFunction (directly or
/// converted to a host callable type by FromValue), or null.
const void* IdentityOf(const Function& fn);

namespace detail {

template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
  using Pointee = T;
};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {
  using Element = T;
};
template <class T> struct IsStdFunction : std::false_type {};
template <class S> struct IsStdFunction<std::function<S>> : std::true_type {};
template <class Tag, class S> struct IsStdFunction<NamedFunction<Tag, S>> : std::true_type {};

// The parameter types of a callable type, for TypeRef::Params.
template <class T> struct CallableParams;
template <class R, class... A> struct CallableParams<std::function<R(A...)>> {
  static std::span<const TypeRef* const> Get();
};
template <class Tag, class S> struct CallableParams<NamedFunction<Tag, S>> : CallableParams<std::function<S>> {};

template <class T> constexpr SimpleType SimpleOf() {
  if constexpr (std::is_same_v<T, bool>) return SimpleType::Bool;
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    if constexpr (sizeof(T) == 1) return SimpleType::Int8;
    else if constexpr (sizeof(T) == 2) return SimpleType::Int16;
    else if constexpr (sizeof(T) == 4) return SimpleType::Int32;
    else return SimpleType::Int64;
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (sizeof(T) == 1) return SimpleType::UInt8;
    else if constexpr (sizeof(T) == 2) return SimpleType::UInt16;
    else if constexpr (sizeof(T) == 4) return SimpleType::UInt32;
    else return SimpleType::UInt64;
  } else if constexpr (std::is_same_v<T, float>) return SimpleType::Float;
  else if constexpr (std::is_floating_point_v<T>) return SimpleType::Double;
  else if constexpr (std::is_same_v<T, Decimal>) return SimpleType::Decimal;
  else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>)
    return SimpleType::String;
  else if constexpr (std::is_enum_v<T>) return SimpleType::Enum;
  else return SimpleType::None;
}

std::string_view SimpleTypeName(SimpleType simple);

template <class T> const TypeRef& MakeTypeRef();

}  // namespace detail

/// The descriptor of T (cv and reference qualifiers are dropped).
template <class T> const TypeRef& TypeOf() {
  return detail::MakeTypeRef<std::remove_cvref_t<T>>();
}

namespace detail {

template <class T> const TypeRef& MakeTypeRef() {
  static_assert(!std::is_pointer_v<T> || std::is_same_v<T, const char*> ||
                    std::is_same_v<T, const TypeInfo*>,
                "reflection carries host objects as std::shared_ptr, not raw pointers");
  if constexpr (std::is_void_v<T>) {
    static const TypeRef ref(Kind::Nil, SimpleType::None, typeid(void), "void", nullptr);
    return ref;
  } else if constexpr (std::is_same_v<T, Value>) {
    static const TypeRef ref(Kind::Nil, SimpleType::None, typeid(T), "any", nullptr);
    return ref;
  } else if constexpr (std::is_same_v<T, bool>) {
    static const TypeRef ref(Kind::Bool, SimpleType::Bool, typeid(T), "bool", nullptr);
    return ref;
  } else if constexpr (std::is_integral_v<T>) {
    constexpr SimpleType simple = SimpleOf<T>();
    static const TypeRef ref(std::is_signed_v<T> ? Kind::Int : Kind::UInt, simple, typeid(T),
                             SimpleTypeName(simple), nullptr);
    return ref;
  } else if constexpr (std::is_floating_point_v<T>) {
    constexpr SimpleType simple = SimpleOf<T>();
    static const TypeRef ref(Kind::Double, simple, typeid(T), SimpleTypeName(simple), nullptr);
    return ref;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                       std::is_same_v<T, const char*>) {
    static const TypeRef ref(Kind::String, SimpleType::String, typeid(T), "string", nullptr);
    return ref;
  } else if constexpr (std::is_same_v<T, Decimal>) {
    static const TypeRef ref(Kind::String, SimpleType::Decimal, typeid(T), "decimal", nullptr);
    return ref;
  } else if constexpr (std::is_same_v<T, const TypeInfo*>) {
    static const TypeRef ref(Kind::Type, SimpleType::None, typeid(T), "type", nullptr);
    return ref;
  } else if constexpr (std::is_enum_v<T>) {
    static const TypeRef ref(Kind::Enum, SimpleType::Enum, typeid(T), {}, nullptr);
    return ref;
  } else if constexpr (IsSharedPtr<T>::value) {
    static const TypeRef ref(Kind::Object, SimpleType::None,
                             typeid(std::remove_cv_t<typename IsSharedPtr<T>::Pointee>), {},
                             &TypeOf<typename IsSharedPtr<T>::Pointee>());
    return ref;
  } else if constexpr (IsVector<T>::value) {
    static const TypeRef ref(Kind::Array, SimpleType::None, typeid(T), "array",
                             &TypeOf<typename IsVector<T>::Element>());
    return ref;
  } else if constexpr (IsStdFunction<T>::value) {
    static const TypeRef ref(Kind::Function, SimpleType::None, typeid(T), "function", nullptr,
                             CallableParams<T>::Get());
    return ref;
  } else {
    static_assert(std::is_class_v<T>, "unsupported type for reflection");
    static const TypeRef ref(Kind::Struct, SimpleType::None, typeid(T), {}, nullptr);
    return ref;
  }
}

template <class R, class... A>
std::span<const TypeRef* const> CallableParams<std::function<R(A...)>>::Get() {
  if constexpr (sizeof...(A) == 0) {
    return {};
  } else {
    static const TypeRef* const params[] = {&TypeOf<A>()...};
    return params;
  }
}

}  // namespace detail
}  // namespace reflect
