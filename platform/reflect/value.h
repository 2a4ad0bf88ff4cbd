// reflect::Value: the type-erased value every reflection consumer trades in
// (script bindings, the JSON mapper, scene loading, text tables).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/reflect/type_ref.h"

namespace reflect {

/// A value could not be converted to the type asked for. Expected is the
/// target type's name ("int32", "Engine.Camera"), Actual describes the value
/// ("string", "nil", "Engine.Transform", "integer out of range").
class ConversionError : public std::invalid_argument {
 public:
  ConversionError(std::string expected, std::string actual);
  const std::string& Expected() const { return m_expected; }
  const std::string& Actual() const { return m_actual; }

 private:
  std::string m_expected;
  std::string m_actual;
};

/// The one text of an argument error, as Lua words its own:
/// "bad argument #2 to 'Play' (int32 expected, got string)" for
/// (2, "Play", "int32 expected, got string").
std::string BadArgumentText(int index, std::string_view function, std::string_view detail);

/// An argument of a reflected call could not be converted. Index is 1-based;
/// 0 stands for the object an instance method was called on.
/// what(): "bad argument #2 to 'Play' (int32 expected, got string)".
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(int index, std::string method, std::string expected, std::string actual);
  int Index() const { return m_index; }
  const std::string& Method() const { return m_method; }
  const std::string& Expected() const { return m_expected; }
  const std::string& Actual() const { return m_actual; }

 private:
  int m_index;
  std::string m_method;
  std::string m_expected;
  std::string m_actual;
};

/// A dynamically typed value. Copying is cheap for everything but arrays and
/// structs, which copy deeply (they are values); objects copy the shared
/// pointer, so both copies name the same host object.
class Value {
 public:
  Value() = default;

  static Value Nil() { return {}; }
  static Value Bool(bool v);
  static Value Int(int64_t v);
  static Value UInt(uint64_t v);
  static Value Double(double v);
  static Value String(std::string v);
  /// Moves the text of a String into `into`, storage and all, and leaves
  /// this nil; false (nothing changed) for other kinds. With String(), a
  /// caller can reuse one text's storage for value after value.
  bool TakeString(std::string& into);
  /// A number of the enumeration `type` (TypeOf<E>()).
  static Value Enum(int64_t number, const TypeRef& type);
  static Value Array(std::vector<Value> items);
  /// An empty function gives nil.
  static Value Callable(Function fn);
  static Value Type(const TypeInfo& type);

  /// A host object. A polymorphic object is recorded under its most derived
  /// registered type, so a Camera passed as shared_ptr<Component> still
  /// reads as a Camera. A null pointer gives nil.
  template <class T> static Value Object(std::shared_ptr<T> object);
  /// A host object whose pointer points at an object of exactly `type`.
  static Value Object(std::shared_ptr<void> object, const TypeRef& type);
  /// A value-type struct, copied into the Value.
  template <class T> static Value Struct(T value);
  /// This struct Value's struct, named without a copy and without owning it,
  /// for a call that only reads it: valid while this Value lives and stays
  /// where it is. Copies of the borrowed Value are copies of the struct as
  /// usual. A struct held inline, and any other kind, give a plain copy.
  Value Borrow() const;

  Kind GetKind() const { return static_cast<Kind>(m_data.index()); }
  bool IsNil() const { return GetKind() == Kind::Nil; }
  /// Int, UInt or Double.
  bool IsNumber() const;

  // Strict readers: throw ConversionError unless the kind fits. The number
  // readers accept every number kind and enums, with range checks; AsInt of
  // a Double needs an exact integer.
  bool AsBool() const;
  int64_t AsInt() const;
  uint64_t AsUInt() const;
  double AsDouble() const;
  /// The number of a Double value, else null: the inline fast path of
  /// conversions to floating point.
  const double* IfDouble() const { return std::get_if<double>(&m_data); }
  const std::string& AsString() const;
  std::span<const Value> AsArray() const;
  std::vector<Value>& MutableArray();
  const Function& AsCallable() const;
  const TypeInfo& AsType() const;

  /// The C++ type held by an Enum, Object or Struct value, else null.
  const TypeRef* HeldType() const;
  /// The registered type of an Enum, Object or Struct value, else null.
  const TypeInfo* HeldInfo() const;
  /// "nil", "integer", ..., or the full name of an object's or struct's type.
  std::string Describe() const;

  /// The object or struct as a pointer to `target` (the held type, a base
  /// or an interface of it), or null when it is none of those. A struct is
  /// changed in place through this pointer.
  void* PointerTo(const TypeRef& target) const;
  /// The object as std::shared_ptr<T> (upcast as needed), or null.
  template <class T> std::shared_ptr<T> AsObject() const;
  /// The struct as T (the held type or a base of it), or null.
  template <class T> T* AsStruct() const;
  /// The object's shared pointer as stored (pointing at the held type).
  std::shared_ptr<void> SharedObject() const;

  /// Same kind and equal content; objects compare by identity, enums by
  /// number and type, functions never equal (except both empty).
  bool operator==(const Value& other) const;

 private:
  struct EnumData {
    int64_t Number;
    const TypeRef* Type;
  };
  struct ObjectData {
    std::shared_ptr<void> Ptr;
    const TypeRef* Type;
  };
  // A struct. One that is small and trivially copyable (a Vector3, a
  // Color) sits in the Value itself, so making, copying and passing it
  // allocate nothing; a larger one lives in a box on the heap, which a copy
  // of the Value copies through Clone. Either way a copy is a copy. A
  // pointer into the struct lasts as long as the Value stays where it is.
  struct StructData {
    static constexpr std::size_t kInlineSize = 16;
    using CloneFn = std::shared_ptr<void> (*)(const void*);
    const TypeRef* Type;
    CloneFn Clone;  // null for a struct held inline
    union {
      std::shared_ptr<void> Box;
      alignas(8) std::byte Inline[kInlineSize];
    };
    StructData(std::shared_ptr<void> box, const TypeRef* type, CloneFn clone)
        : Type(type), Clone(clone), Box(std::move(box)) {}
    StructData(const void* bytes, std::size_t size, const TypeRef* type) : Type(type), Clone(nullptr), Inline{} {
      std::memcpy(Inline, bytes, size);
    }
    StructData(const StructData& other) : Type(other.Type), Clone(other.Clone) {
      if (Clone) new (&Box) std::shared_ptr<void>(Clone(other.Box.get()));
      else std::memcpy(Inline, other.Inline, kInlineSize);
    }
    StructData(StructData&& other) noexcept : Type(other.Type), Clone(other.Clone) {
      if (Clone) new (&Box) std::shared_ptr<void>(std::move(other.Box));
      else std::memcpy(Inline, other.Inline, kInlineSize);
    }
    ~StructData() {
      if (Clone) Box.~shared_ptr();
    }
    StructData& operator=(const StructData& other) {
      if (this != &other) *this = StructData(other);
      return *this;
    }
    StructData& operator=(StructData&& other) noexcept {
      if (this != &other) {
        this->~StructData();
        new (this) StructData(std::move(other));
      }
      return *this;
    }
    void* Storage() const { return Clone ? Box.get() : const_cast<std::byte*>(Inline); }
  };
  template <class U>
  static constexpr bool kHeldInline = std::is_trivially_copyable_v<U> && sizeof(U) <= StructData::kInlineSize &&
                                      alignof(U) <= 8;
  // The order matches Kind.
  using Data = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string,
                            EnumData, ObjectData, StructData, std::vector<Value>, Function,
                            const TypeInfo*>;

  explicit Value(Data data) : m_data(std::move(data)) {}
  static Value ObjectOfDynamicType(std::shared_ptr<void> mostDerived, const std::type_info& type,
                                   std::shared_ptr<void> asStatic, const TypeRef& staticType);

  Data m_data;
};

// ---- templates ------------------------------------------------------------

template <class T> Value Value::Object(std::shared_ptr<T> object) {
  using U = std::remove_cv_t<T>;
  if (!object) return {};
  std::shared_ptr<void> asStatic = std::const_pointer_cast<U>(std::move(object));
  if constexpr (std::is_polymorphic_v<U>) {
    U* typed = static_cast<U*>(asStatic.get());
    std::shared_ptr<void> mostDerived(asStatic, dynamic_cast<void*>(typed));
    return ObjectOfDynamicType(std::move(mostDerived), typeid(*typed), std::move(asStatic),
                               TypeOf<U>());
  } else {
    return Object(std::move(asStatic), TypeOf<U>());
  }
}

template <class T> Value Value::Struct(T value) {
  using U = std::remove_cvref_t<T>;
  static_assert(std::is_copy_constructible_v<U>, "a struct Value must be copyable");
  if constexpr (kHeldInline<U>) {
    return Value(Data(std::in_place_type<StructData>, static_cast<const void*>(&value), sizeof(U), &TypeOf<U>()));
  } else {
    auto clone = [](const void* p) -> std::shared_ptr<void> {
      return std::make_shared<U>(*static_cast<const U*>(p));
    };
    return Value(Data(std::in_place_type<StructData>, std::make_shared<U>(std::move(value)), &TypeOf<U>(), +clone));
  }
}

template <class T> std::shared_ptr<T> Value::AsObject() const {
  const auto* object = std::get_if<ObjectData>(&m_data);
  if (!object) return nullptr;
  void* p = PointerTo(TypeOf<T>());
  if (!p) return nullptr;
  return std::shared_ptr<T>(object->Ptr, static_cast<T*>(p));
}

template <class T> T* Value::AsStruct() const {
  if (GetKind() != Kind::Struct) return nullptr;
  return static_cast<T*>(PointerTo(TypeOf<T>()));
}

}  // namespace reflect
