// Bindable values as script code sees them. BindableProperty<T> is generic;
// script code reaches each held type under "HotDll.Core.BindableProperty."
// followed by the type's word: Bool, UInt8, Int8, Int16, UInt16, Int32,
// UInt32, Int64, UInt64, Char16, Float, Double, Decimal and Object
// (references). The words are the host's own names of the simple types, so
// a script data model reads the same whichever platform built it.
//
// Each holder has "Value" (read and write), "Clear", "ToString", and
// "AddOnChange" / "RemoveOnChange" / "ClearOnChange" for its handler list
// (the list itself is not handed out: a copy in script code would change
// nothing).
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "data/bindable_property.h"
#include "data/value_parse.h"
#include "platform/reflect/builder.h"
#include "platform/reflect/convert.h"

namespace {

using HotDll::Core::BindableProperty;
using HotDll::Core::Decimal;
using HotDll::Core::Object;
using HotDll::Core::ObjectValue;

/// A script value held as an object: its text is the value's text; equal to
/// another such object holding an equal value.
class ScriptValueObject final : public ObjectValue {
 public:
  explicit ScriptValueObject(reflect::Value value) : Value(std::move(value)) {}
  std::string ToString() const override { return reflect::ToText(Value); }
  bool Equals(const ObjectValue& other) const override {
    auto* held = dynamic_cast<const ScriptValueObject*>(&other);
    return held != nullptr && held->Value == Value;
  }
  const reflect::Value Value;
};

// How a held value crosses to and from script code. Numbers and flags go as
// themselves; a character as its code (a one-character text is read too);
// a decimal as its exact text (numbers are read too); an object as the
// script value it was made from, text as text.
template <class T>
struct Script {
  // The handler type script functions are converted to.
  using Handler = typename BindableProperty<T>::onChange;
  static T From(const reflect::Value& value) { return reflect::FromValue<T>(value); }
  static reflect::Value To(const T& value) { return reflect::ToValue(value); }
  static typename BindableProperty<T>::onChange Wrap(Handler handler) { return handler; }
};

template <>
struct Script<char16_t> {
  using Handler = BindableProperty<char16_t>::onChange;
  static char16_t From(const reflect::Value& value) {
    if (value.GetKind() == reflect::Kind::String) return HotDll::Core::ParseValue<char16_t>(value.AsString());
    return reflect::FromValue<char16_t>(value);
  }
  static reflect::Value To(char16_t value) { return reflect::Value::UInt(value); }
  static Handler Wrap(Handler handler) { return handler; }
};

template <>
struct Script<Decimal> {
  using Handler = std::function<void(reflect::Value)>;
  static Decimal From(const reflect::Value& value) {
    if (value.GetKind() == reflect::Kind::String || value.IsNumber()) return Decimal::Parse(reflect::ToText(value));
    throw reflect::ConversionError("decimal", value.Describe());
  }
  static reflect::Value To(const Decimal& value) { return reflect::Value::String(value.ToString()); }
  static BindableProperty<Decimal>::onChange Wrap(Handler handler) {
    return [handler = std::move(handler)](Decimal value) { handler(To(value)); };
  }
};

template <>
struct Script<Object> {
  using Handler = std::function<void(reflect::Value)>;
  static Object From(const reflect::Value& value) {
    if (value.IsNil()) return nullptr;
    if (value.GetKind() == reflect::Kind::String) return HotDll::Core::MakeText(value.AsString());
    return std::make_shared<const ScriptValueObject>(value);
  }
  static reflect::Value To(const Object& value) {
    if (!value) return {};
    if (auto* held = dynamic_cast<const ScriptValueObject*>(value.get())) return held->Value;
    return reflect::Value::String(value->ToString());
  }
  static BindableProperty<Object>::onChange Wrap(Handler handler) {
    return [handler = std::move(handler)](Object value) { handler(To(value)); };
  }
};

// A handler added by script code, with the identity of the script function
// it was made from, so RemoveOnChange finds it again.
template <class T>
struct ScriptHandler {
  const void* Identity;
  typename BindableProperty<T>::onChange Fn;
  void operator()(T value) const { Fn(std::move(value)); }
};

template <class T>
void BindHolder(reflect::TypeBuilder<BindableProperty<T>>& t) {
  using Holder = BindableProperty<T>;
  t.Factory([](const reflect::Value& val) { return std::make_shared<Holder>(Script<T>::From(val)); });
  t.Property(
      "Value", [](const Holder& holder) { return Script<T>::To(holder.Value()); },
      [](Holder& holder, const reflect::Value& value) { holder.SetValue(Script<T>::From(value)); });
  t.Method("Clear", &Holder::Clear);
  t.Method("ToString", &Holder::ToString);
  t.Method("AddOnChange", [](Holder& holder, typename Script<T>::Handler handler) {
    if (!handler) throw std::invalid_argument("AddOnChange: the handler is nil");
    const void* identity = reflect::IdentityOf(handler);
    holder.OnChange.push_back(ScriptHandler<T>{identity, Script<T>::Wrap(std::move(handler))});
  });
  // Removes the first handler added with this function, as a list removes
  // one equal element; true if there was one.
  t.Method("RemoveOnChange", [](Holder& holder, const typename Script<T>::Handler& handler) {
    const void* identity = reflect::IdentityOf(handler);
    if (identity == nullptr) return false;
    auto it = std::find_if(holder.OnChange.begin(), holder.OnChange.end(), [&](const auto& h) {
      const auto* added = h.template target<ScriptHandler<T>>();
      return added != nullptr && added->Identity == identity;
    });
    if (it == holder.OnChange.end()) return false;
    holder.OnChange.erase(it);
    return true;
  });
  t.Method("ClearOnChange", [](Holder& holder) { holder.OnChange.clear(); });
  t.Property("OnChangeCount", [](const Holder& holder) { return static_cast<int>(holder.OnChange.size()); });
}

}  // namespace

#define QUILL_BIND_HOLDER(T, Word) \
  QUILL_REFLECT(BindableProperty<T>, "HotDll.Core.BindableProperty." Word) { BindHolder<T>(t); }

QUILL_BIND_HOLDER(bool, "Bool")
QUILL_BIND_HOLDER(uint8_t, "UInt8")
QUILL_BIND_HOLDER(int8_t, "Int8")
QUILL_BIND_HOLDER(int16_t, "Int16")
QUILL_BIND_HOLDER(uint16_t, "UInt16")
QUILL_BIND_HOLDER(int32_t, "Int32")
QUILL_BIND_HOLDER(uint32_t, "UInt32")
QUILL_BIND_HOLDER(int64_t, "Int64")
QUILL_BIND_HOLDER(uint64_t, "UInt64")
QUILL_BIND_HOLDER(char16_t, "Char16")
QUILL_BIND_HOLDER(float, "Float")
QUILL_BIND_HOLDER(double, "Double")
QUILL_BIND_HOLDER(HotDll::Core::Decimal, "Decimal")
QUILL_BIND_HOLDER(HotDll::Core::Object, "Object")

#undef QUILL_BIND_HOLDER
