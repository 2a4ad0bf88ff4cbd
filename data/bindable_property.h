// BindableProperty<T>: a value holder that calls its change handlers when a
// different value is assigned. Main thread only; handlers run synchronously
// inside the assignment.
#pragma once

#include <cmath>
#include <concepts>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "data/decimal.h"
#include "data/object.h"
#include "data/value_text.h"

namespace HotDll::Core {

namespace detail {

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename U>
struct IsSharedPtr<std::shared_ptr<U>> : std::true_type {};

template <typename U>
bool ObjectEquals(const U& a, const U& b) {
  if constexpr (requires { { a.Equals(b) } -> std::convertible_to<bool>; }) {
    return a.Equals(b);
  } else if constexpr (std::equality_comparable<U>) {
    return a == b;
  } else {
    return &a == &b;
  }
}

template <typename U>
std::string ObjectText(const U& value) {
  if constexpr (requires { { value.ToString() } -> std::convertible_to<std::string>; }) {
    return value.ToString();
  } else if constexpr (std::is_convertible_v<const U&, std::string>) {
    return std::string(value);
  } else if constexpr (requires(std::ostream& out) { out << value; }) {
    std::ostringstream out;
    out << value;
    return out.str();
  } else {
    return typeid(U).name();
  }
}

}  // namespace detail

/// Equality of the set operation: the same object, or both present and equal
/// by the held value's own equality. Not-a-number equals not-a-number, 0
/// equals -0, decimals compare by amount.
template <typename T>
bool BindableEquals(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return a == b || (std::isnan(a) && std::isnan(b));
  } else if constexpr (detail::IsSharedPtr<T>::value) {
    if (a == b) return true;
    return a && b && detail::ObjectEquals(*a, *b);
  } else {
    return a == b;
  }
}

/// The holder's text form of a value: "null" for no object.
template <typename T>
std::string BindableText(const T& value) {
  if constexpr (detail::IsSharedPtr<T>::value) {
    return value ? detail::ObjectText(*value) : "null";
  } else {
    return ValueText(value);
  }
}

/// Held types: bool, uint8_t, int8_t, int16_t, uint16_t, int32_t, uint32_t,
/// int64_t, uint64_t, char16_t, float, double, Decimal, and references as
/// std::shared_ptr (Object for any object, text included).
template <typename T>
class BindableProperty {
 public:
  using onChange = std::function<void(T)>;

  /// Handlers in the order added; code adds and removes them directly.
  std::vector<onChange> OnChange;

  /// Stores `val`; no handler is called.
  explicit BindableProperty(T val) : _value(std::move(val)) {}

  const T& Value() const { return _value; }

  /// A value equal to the held one changes nothing. Otherwise the new value
  /// is stored first, then every handler is called with it. Handlers may set
  /// the holder again; that runs the handlers again from inside the call.
  void SetValue(T value) {
    if (BindableEquals(_value, value)) return;
    _value = std::move(value);
    // The handlers as they stand now: one that adds or removes handlers
    // changes the next assignment, not this one.
    // Every handler of this assignment gets this assignment's value, even
    // when one of them assigns again.
    const std::vector<onChange> handlers = OnChange;
    const T assigned = _value;
    for (const onChange& handler : handlers) {
      if (handler) handler(assigned);
    }
  }

  /// Back to the type's empty value (0, false, the zero character, no
  /// object) without calling any handler.
  void Clear() { _value = T{}; }

  std::string ToString() const { return BindableText(_value); }

  operator const T&() const { return _value; }  // NOLINT: converts like its value

 private:
  T _value;
};

}  // namespace HotDll::Core
