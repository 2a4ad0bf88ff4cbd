// Conversions between C++ values and reflect::Value, and between simple
// value types.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/reflect/type_info.h"
#include "platform/reflect/type_ref.h"
#include "platform/reflect/value.h"

namespace reflect {

/// Wraps a C++ value: arithmetic types become Bool/Int/UInt/Double, strings
/// String, enums Enum, std::shared_ptr<T> Object, std::vector<T> Array,
/// std::function Function, other classes Struct (a copy).
template <class T> Value ToValue(T&& value);

/// Converts a Value to T with the same loose rules fields and parameters
/// use: numbers convert between each other when the number fits (a Double
/// to an integer only when it is integral), numbers and enumerator names to
/// enums, nil to empty shared pointers and empty functions, arrays element
/// by element. Throws ConversionError otherwise.
template <class T> std::remove_cvref_t<T> FromValue(const Value& value);

/// The identity of a host callable converted by FromValue from an
/// IdentifiedFunction (a script function), or null.
template <class S> const void* IdentityOf(const std::function<S>& fn);

/// True when FromValue to `type` would succeed for `value`.
bool CanConvert(const Value& value, const TypeRef& type);

/// Converts between simple value types (bool, integers of each width, float,
/// double, decimal, string, enum), parsing and formatting text as needed:
/// "12" → 12, 12 → "12", "Active" → the enumerator, 1.0 → true. Text is
/// trimmed of surrounding blanks; numbers are read and written in the "C"
/// locale. Throws std::invalid_argument when the value cannot be read as
/// the target (with a message naming both) and std::out_of_range when a
/// number does not fit it.
Value ConvertSimple(const Value& value, const TypeRef& target);
/// The simple type with that name: "bool", "int8" … "int64", "uint8" …
/// "uint64", "float", "double", "decimal", "string"; null for others.
const TypeRef* FindSimpleType(std::string_view name);
/// The default of a type: false, 0, the enumeration's 0, a default-made
/// struct of a registered value type with a no-argument constructor; nil
/// for strings, objects and everything else (reference types).
Value DefaultValue(const TypeRef& type);

/// The number of the enumerator of `type` that `value` stands for: an Enum
/// of that type, a number, or a String naming an enumerator of a registered
/// enumeration. Throws ConversionError otherwise.
int64_t EnumNumberOf(const Value& value, const TypeRef& type);

/// The text form used in logs and ConvertSimple: "42", "1.5", "true",
/// the text itself, the enumerator's name (its number if it has none), a
/// type's full name for objects, structs and types, "nil".
std::string ToText(const Value& value);

// ---- implementation ----------------------------------------------------------

namespace detail {

[[noreturn]] void ThrowConversion(const Value& value, const TypeRef& target);
[[noreturn]] void ThrowOutOfRange(const Value& value, const TypeRef& target);
// Exact conversions of a number kind to an integer range; throw as above.
int64_t ToSigned(const Value& value, const TypeRef& target, int64_t min, int64_t max);
uint64_t ToUnsigned(const Value& value, const TypeRef& target, uint64_t max);

template <class T> T FromValueImpl(const Value& value);

// A host callable made from a Function: converts the arguments to Values and
// the result back. A named type, so IdentityOf can look through it.
template <class R, class... A> struct FromFunction {
  Function Fn;
  R operator()(A... args) const {
    const Value argv[] = {ToValue(std::forward<A>(args))..., Value{}};
    Value result = Fn(std::span<const Value>(argv, sizeof...(A)));
    if constexpr (!std::is_void_v<R>) return FromValueImpl<std::remove_cvref_t<R>>(result);
  }
  QUILL_POOLED_NEW
};

template <class T> struct FunctionSignature;
template <class R, class... A> struct FunctionSignature<std::function<R(A...)>> {
  using Result = R;
  using Args = std::tuple<A...>;
  using Adapter = FromFunction<R, A...>;
};
template <class Tag, class S> struct FunctionSignature<NamedFunction<Tag, S>> : FunctionSignature<std::function<S>> {};

template <class T> T FromValueImpl(const Value& value) {
  const TypeRef& target = TypeOf<T>();
  if constexpr (std::is_same_v<T, Value>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.GetKind() != Kind::Bool) ThrowConversion(value, target);
    return value.AsBool();
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<T>(ToSigned(value, target, std::numeric_limits<T>::min(),
                                   std::numeric_limits<T>::max()));
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(ToUnsigned(value, target, std::numeric_limits<T>::max()));
  } else if constexpr (std::is_floating_point_v<T>) {
    if (const double* d = value.IfDouble()) return static_cast<T>(*d);
    if (!value.IsNumber() && value.GetKind() != Kind::Enum) ThrowConversion(value, target);
    return static_cast<T>(value.AsDouble());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (value.GetKind() != Kind::String) ThrowConversion(value, target);
    return value.AsString();
  } else if constexpr (std::is_same_v<T, Decimal>) {
    return Decimal{ConvertSimple(value, target).AsString()};
  } else if constexpr (std::is_same_v<T, const TypeInfo*>) {
    if (value.IsNil()) return nullptr;
    if (value.GetKind() != Kind::Type) ThrowConversion(value, target);
    return &value.AsType();
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(EnumNumberOf(value, target));
  } else if constexpr (IsSharedPtr<T>::value) {
    using P = typename IsSharedPtr<T>::Pointee;
    if (value.IsNil()) return nullptr;
    auto object = value.AsObject<std::remove_cv_t<P>>();
    if (!object) ThrowConversion(value, target);
    return object;
  } else if constexpr (IsVector<T>::value) {
    using E = typename IsVector<T>::Element;
    if (value.GetKind() != Kind::Array) ThrowConversion(value, target);
    T result;
    result.reserve(value.AsArray().size());
    for (const Value& item : value.AsArray()) result.push_back(FromValueImpl<E>(item));
    return result;
  } else if constexpr (IsStdFunction<T>::value) {
    if (value.IsNil()) return T{};
    if (value.GetKind() != Kind::Function) ThrowConversion(value, target);
    // The generic callable is the value's own: wrapped in an adapter it
    // would be handed its argument list as one value.
    if constexpr (std::is_same_v<T, Function>) return value.AsCallable();
    else return T(typename FunctionSignature<T>::Adapter{value.AsCallable()});
  } else {
    static_assert(std::is_class_v<T>, "unsupported type for reflection");
    const T* p = value.AsStruct<T>();
    if (!p) {
      // A host object may stand where a T is read by value.
      if (value.GetKind() == Kind::Object) p = static_cast<const T*>(value.PointerTo(target));
      if (!p) ThrowConversion(value, target);
    }
    return *p;
  }
}

template <class R, class... A>
Value CallTyped(const std::function<R(A...)>& fn, std::span<const Value> args) {
  static const Value nil;
  auto arg = [&](std::size_t i) -> const Value& { return i < args.size() ? args[i] : nil; };
  return [&]<std::size_t... I>(std::index_sequence<I...>) -> Value {
    if constexpr (std::is_void_v<R>) {
      fn(FromValue<A>(arg(I))...);
      return {};
    } else {
      return ToValue(fn(FromValue<A>(arg(I))...));
    }
  }(std::index_sequence_for<A...>{});
}

}  // namespace detail

template <class S> const void* IdentityOf(const std::function<S>& fn) {
  if constexpr (std::is_same_v<std::function<S>, Function>) {
    return IdentityOf(static_cast<const Function&>(fn));
  } else {
    using Adapter = typename detail::FunctionSignature<std::function<S>>::Adapter;
    const Adapter* adapter = fn.template target<Adapter>();
    return adapter != nullptr ? IdentityOf(adapter->Fn) : nullptr;
  }
}

template <class T> std::remove_cvref_t<T> FromValue(const Value& value) {
  return detail::FromValueImpl<std::remove_cvref_t<T>>(value);
}

template <class T> Value ToValue(T&& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Value>) {
    return std::forward<T>(value);
  } else if constexpr (std::is_same_v<U, bool>) {
    return Value::Bool(value);
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    return Value::Int(static_cast<int64_t>(value));
  } else if constexpr (std::is_integral_v<U>) {
    return Value::UInt(static_cast<uint64_t>(value));
  } else if constexpr (std::is_floating_point_v<U>) {
    return Value::Double(static_cast<double>(value));
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
    return Value::String(std::string(value));
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    return value ? Value::String(value) : Value{};
  } else if constexpr (std::is_array_v<U> &&
                       std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
    return Value::String(std::string(value));
  } else if constexpr (std::is_same_v<U, Decimal>) {
    return Value::String(value.Text);
  } else if constexpr (std::is_same_v<U, const TypeInfo*> || std::is_same_v<U, TypeInfo*>) {
    return value ? Value::Type(*value) : Value{};
  } else if constexpr (std::is_enum_v<U>) {
    return Value::Enum(static_cast<int64_t>(value), TypeOf<U>());
  } else if constexpr (detail::IsSharedPtr<U>::value) {
    return Value::Object(value);
  } else if constexpr (detail::IsVector<U>::value) {
    std::vector<Value> items;
    items.reserve(value.size());
    for (auto&& item : value) items.push_back(ToValue(item));
    return Value::Array(std::move(items));
  } else if constexpr (detail::IsStdFunction<U>::value) {
    if (!value) return {};
    return Value::Callable([fn = U(value)](std::span<const Value> args) -> Value {
      return detail::CallTyped(fn, args);
    });
  } else {
    static_assert(std::is_class_v<U>, "unsupported type for reflection");
    return Value::Struct<U>(std::forward<T>(value));
  }
}

}  // namespace reflect
