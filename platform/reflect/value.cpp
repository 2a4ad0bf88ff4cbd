/*
 * Holds the runtime side of reflection values: building a tagged Value, reading it back as a C++
 * type, and naming types for error text. Factories put data into one variant alternative,
 * recording a type descriptor beside enums and objects. Accessors check the held kind and either
 * convert exactly or throw ConversionError, whose text comes from Describe and so from the
 * descriptor's name. Descriptors find their registered TypeInfo on demand, and PointerTo uses that
 * to cast host objects and structs between registered types. Values keep bare pointers to
 * descriptors, so a descriptor must outlive the Values that name it.
 */
#include "platform/reflect/value.h"

#include <cmath>
#include <limits>

#include "platform/reflect/type_info.h"

namespace reflect {

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::Nil: return "nil";
    case Kind::Bool: return "boolean";
    case Kind::Int: return "integer";
    case Kind::UInt: return "unsigned";
    case Kind::Double: return "number";
    case Kind::String: return "string";
    case Kind::Enum: return "enum";
    case Kind::Object: return "object";
    case Kind::Struct: return "struct";
    case Kind::Array: return "array";
    case Kind::Function: return "function";
    case Kind::Type: return "type";
  }
  // Reached only when the number in kind is none of the enumerators.
  return "?";
}

// ---- TypeRef ------------------------------------------------------------------

TypeRef::TypeRef(Kind kind, SimpleType simple, std::type_index cpp, std::string_view builtinName,
                 const TypeRef* element, std::span<const TypeRef* const> params)
    : m_kind(kind), m_simple(simple), m_cpp(cpp), m_builtinName(builtinName), m_element(element), m_params(params) {}

Value IdentifiedFunction::operator()(std::span<const Value> args) const { return Fn(args); }

// target() matches the exact stored callable type, so an empty Function, or one wrapping a lambda
// around an IdentifiedFunction, gives null.
const void* IdentityOf(const Function& fn) {
  const auto* identified = fn.target<IdentifiedFunction>();
  return identified != nullptr ? identified->Identity : nullptr;
}

// Compares the C++ type because the kind is not enough: void is described with Kind::Nil too.
bool TypeRef::IsAny() const { return m_cpp == typeid(Value); }

// A shared_ptr descriptor hands the question to its pointee, so the cache lives in the pointee's
// descriptor. Kinds other than enum and struct end with null before any lookup.
const TypeInfo* TypeRef::Info() const {
  if (m_kind == Kind::Object && m_element) return m_element->Info();
  if (m_kind != Kind::Enum && m_kind != Kind::Struct) return nullptr;
  const TypeInfo* info = m_info.load(std::memory_order_acquire);
  if (!info) {
    info = FindType(m_cpp);
    // Only a hit is stored; caching a miss would hide a type registered later. The release store
    // pairs with the acquire load above, so a thread that sees the pointer also sees the writes
    // made before it was stored. Two threads may both do the lookup.
    if (info) m_info.store(info, std::memory_order_release);
  }
  return info;
}

// Enum, struct and object descriptors are made with an empty built-in name and fall through to the
// later steps. For std::shared_ptr<T> the answer is T's name, with no sign of the pointer.
std::string_view TypeRef::Name() const {
  if (!m_builtinName.empty()) return m_builtinName;
  if (m_kind == Kind::Object && m_element) return m_element->Name();
  if (const TypeInfo* info = Info()) return info->FullName();
  return m_cpp.name();
}

namespace detail {
std::string_view SimpleTypeName(SimpleType simple) {
  switch (simple) {
    case SimpleType::None: return {};
    case SimpleType::Bool: return "bool";
    case SimpleType::Int8: return "int8";
    case SimpleType::Int16: return "int16";
    case SimpleType::Int32: return "int32";
    case SimpleType::Int64: return "int64";
    case SimpleType::UInt8: return "uint8";
    case SimpleType::UInt16: return "uint16";
    case SimpleType::UInt32: return "uint32";
    case SimpleType::UInt64: return "uint64";
    case SimpleType::Float: return "float";
    case SimpleType::Double: return "double";
    case SimpleType::Decimal: return "decimal";
    case SimpleType::String: return "string";
    case SimpleType::Enum: return "enum";
  }
  return {};
}
}  // namespace detail

// ---- errors -------------------------------------------------------------------

ConversionError::ConversionError(std::string expected, std::string actual)
    : std::invalid_argument(expected + " expected, got " + actual),
      m_expected(std::move(expected)),
      m_actual(std::move(actual)) {}

// For example, index 2, function "Move" and detail "int32 expected, got string" give: bad argument
// #2 to 'Move' (int32 expected, got string).
std::string BadArgumentText(int index, std::string_view function, std::string_view detail) {
  std::string text = "bad argument #";
  text += std::to_string(index);
  text += " to '";
  text += function;
  text += "' (";
  text += detail;
  text += ')';
  return text;
}

// The base class is initialized first, so the message is built from the strings while they are
// intact; only then are they moved into the members.
ArgumentError::ArgumentError(int index, std::string method, std::string expected,
                             std::string actual)
    : std::invalid_argument(BadArgumentText(index, method, expected + " expected, got " + actual)),
      m_index(index),
      m_method(std::move(method)),
      m_expected(std::move(expected)),
      m_actual(std::move(actual)) {}

// ---- Value ----------------------------------------------------------------------

Value Value::Bool(bool v) { return Value(Data(std::in_place_type<bool>, v)); }
// Naming the alternative keeps overload resolution out of it: the number lands in exactly this
// slot, never in a neighbouring numeric or bool one.
Value Value::Int(int64_t v) { return Value(Data(std::in_place_type<int64_t>, v)); }
Value Value::UInt(uint64_t v) { return Value(Data(std::in_place_type<uint64_t>, v)); }
Value Value::Double(double v) { return Value(Data(std::in_place_type<double>, v)); }
Value Value::String(std::string v) {
  return Value(Data(std::in_place_type<std::string>, std::move(v)));
}
// Stores the address of type, not a copy. Descriptors from TypeOf are function-local statics and
// meet this need.
Value Value::Enum(int64_t number, const TypeRef& type) {
  return Value(Data(std::in_place_type<EnumData>, EnumData{number, &type}));
}
Value Value::Array(std::vector<Value> items) {
  return Value(Data(std::in_place_type<std::vector<Value>>, std::move(items)));
}
// An empty function becomes a default Value, so a callable stored here can be invoked without
// std::bad_function_call.
Value Value::Callable(Function fn) {
  if (!fn) return {};
  return Value(Data(std::in_place_type<Function>, std::move(fn)));
}
Value Value::Type(const TypeInfo& type) {
  return Value(Data(std::in_place_type<const TypeInfo*>, &type));
}
Value Value::Object(std::shared_ptr<void> object, const TypeRef& type) {
  if (!object) return {};
  // Objects are recorded under their class, not under std::shared_ptr<class>.
  const TypeRef* held = type.ValueKind() == Kind::Object && type.Element() ? type.Element() : &type;
  return Value(Data(std::in_place_type<ObjectData>, ObjectData{std::move(object), held}));
}

// Both pointers mean the same object, but with multiple inheritance their addresses can differ. A
// shared_ptr<void> cannot be adjusted afterwards, so each pointer must be recorded with its own
// type; PointerTo returns the address unchanged when the types match.
Value Value::ObjectOfDynamicType(std::shared_ptr<void> mostDerived, const std::type_info& type,
                                 std::shared_ptr<void> asStatic, const TypeRef& staticType) {
  // A most derived type that is not registered (a test's own subclass, say)
  // is recorded as the static type, which the caller knows to be right.
  if (const TypeInfo* info = FindType(std::type_index(type)))
    return Object(std::move(mostDerived), info->Ref());
  return Object(std::move(asStatic), staticType);
}

bool Value::IsNumber() const {
  Kind k = GetKind();
  return k == Kind::Int || k == Kind::UInt || k == Kind::Double;
}

// There is no truthiness: an integer 1 or a nil throws.
bool Value::AsBool() const {
  if (const bool* b = std::get_if<bool>(&m_data)) return *b;
  throw ConversionError("bool", Describe());
}

int64_t Value::AsInt() const {
  switch (GetKind()) {
    case Kind::Int: return std::get<int64_t>(m_data);
    case Kind::Enum: return std::get<EnumData>(m_data).Number;
    case Kind::UInt: {
      uint64_t u = std::get<uint64_t>(m_data);
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return static_cast<int64_t>(u);
      throw ConversionError("int64", "integer out of range");
    }
    case Kind::Double: {
      double d = std::get<double>(m_data);
      // 2.0 passes and 2.5 throws. NaN differs from itself and so is rejected here too, while
      // infinities pass on to the range check.
      if (std::trunc(d) != d) throw ConversionError("int64", "number with a fraction");
      // The upper bound is exclusive because 2^63 is exact as a double but one above the int64
      // maximum. Casting an out-of-range double is undefined behaviour, so this must come before
      // the cast.
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        throw ConversionError("int64", "number out of range");
      return static_cast<int64_t>(d);
    }
    default: throw ConversionError("int64", Describe());
  }
}

uint64_t Value::AsUInt() const {
  switch (GetKind()) {
    case Kind::UInt: return std::get<uint64_t>(m_data);
    case Kind::Int:
    case Kind::Enum: {
      // AsInt cannot throw here, since both kinds already hold an int64_t.
      int64_t i = AsInt();
      if (i < 0) throw ConversionError("uint64", "negative integer");
      return static_cast<uint64_t>(i);
    }
    case Kind::Double: {
      double d = std::get<double>(m_data);
      if (std::trunc(d) != d) throw ConversionError("uint64", "number with a fraction");
      // The limit 2^64 is exclusive for the same reason as in AsInt. Negative zero passes and
      // becomes 0.
      if (!(d >= 0.0 && d < 18446744073709551616.0))
        throw ConversionError("uint64", "number out of range");
      return static_cast<uint64_t>(d);
    }
    default: throw ConversionError("uint64", Describe());
  }
}

// Unlike the integer accessors this one may round: integers beyond 2^53 can lose low digits, so
// 9007199254740993 reads as 9007199254740992.
double Value::AsDouble() const {
  switch (GetKind()) {
    case Kind::Double: return std::get<double>(m_data);
    case Kind::Int: return static_cast<double>(std::get<int64_t>(m_data));
    case Kind::UInt: return static_cast<double>(std::get<uint64_t>(m_data));
    case Kind::Enum: return static_cast<double>(std::get<EnumData>(m_data).Number);
    default: throw ConversionError("double", Describe());
  }
}

// Moves the text out without a copy and resets this Value, so it no longer holds a string. On
// false, neither side has changed.
bool Value::TakeString(std::string& into) {
  auto* s = std::get_if<std::string>(&m_data);
  if (s == nullptr) return false;
  into = std::move(*s);
  m_data = std::monostate();
  return true;
}

const std::string& Value::AsString() const {
  if (const auto* s = std::get_if<std::string>(&m_data)) return *s;
  throw ConversionError("string", Describe());
}

// The span points into this Value, so it dies with the Value and can be invalidated by growing the
// vector through MutableArray.
std::span<const Value> Value::AsArray() const {
  if (const auto* a = std::get_if<std::vector<Value>>(&m_data)) return *a;
  throw ConversionError("array", Describe());
}

std::vector<Value>& Value::MutableArray() {
  if (auto* a = std::get_if<std::vector<Value>>(&m_data)) return *a;
  throw ConversionError("array", Describe());
}

const Function& Value::AsCallable() const {
  if (const auto* f = std::get_if<Function>(&m_data)) return *f;
  throw ConversionError("function", Describe());
}

const TypeInfo& Value::AsType() const {
  if (const auto* t = std::get_if<const TypeInfo*>(&m_data)) return **t;
  throw ConversionError("type", Describe());
}

// Non-null for the three kinds that carry a descriptor; Describe dereferences the result for just
// those.
const TypeRef* Value::HeldType() const {
  switch (GetKind()) {
    case Kind::Enum: return std::get<EnumData>(m_data).Type;
    case Kind::Object: return std::get<ObjectData>(m_data).Type;
    case Kind::Struct: return std::get<StructData>(m_data).Type;
    default: return nullptr;
  }
}

const TypeInfo* Value::HeldInfo() const {
  const TypeRef* type = HeldType();
  return type ? type->Info() : nullptr;
}

std::string Value::Describe() const {
  switch (GetKind()) {
    case Kind::Enum:
    case Kind::Object:
    case Kind::Struct: return std::string(HeldType()->Name());
    default: return std::string(KindName(GetKind()));
  }
}

void* Value::PointerTo(const TypeRef& target) const {
  void* raw = nullptr;
  const TypeRef* held = nullptr;
  if (const auto* o = std::get_if<ObjectData>(&m_data)) {
    raw = o->Ptr.get();
    held = o->Type;
  } else if (const auto* s = std::get_if<StructData>(&m_data)) {
    raw = s->Storage();
    held = s->Type;
  } else {
    return nullptr;
  }
  // A std::shared_ptr<T> target is reduced to T, because objects are recorded under their class.
  const TypeRef& want = target.ValueKind() == Kind::Object && target.Element() ? *target.Element()
                                                                                : target;
  // An exact match needs no registration, so unregistered types still work here. Any other pair
  // needs TypeInfo on both sides, or the result is null.
  if (held->Cpp() == want.Cpp()) return raw;
  const TypeInfo* from = held->Info();
  const TypeInfo* to = want.Info();
  if (!from || !to) return nullptr;
  return from->CastTo(raw, *to);
}

// Lends a struct without cloning it. The result must not outlive the owner of the box, as it does
// not keep the box alive. Other kinds, and structs with no Clone, come back as an ordinary copy.
Value Value::Borrow() const {
  const auto* s = std::get_if<StructData>(&m_data);
  if (s == nullptr || s->Clone == nullptr) return *this;
  // An empty owner: the pointer is the borrowed struct's, and nothing is
  // counted or freed for it.
  return Value(Data(std::in_place_type<StructData>, std::shared_ptr<void>(std::shared_ptr<void>(), s->Box.get()),
                    s->Type, s->Clone));
}

std::shared_ptr<void> Value::SharedObject() const {
  if (const auto* o = std::get_if<ObjectData>(&m_data)) return o->Ptr;
  return nullptr;
}

bool Value::operator==(const Value& other) const {
  if (IsNumber() && other.IsNumber()) {
    Kind a = GetKind(), b = other.GetKind();
    if (a == Kind::Double || b == Kind::Double) return AsDouble() == other.AsDouble();
    if (a == b) return a == Kind::Int ? AsInt() == other.AsInt() : AsUInt() == other.AsUInt();
    // One signed, one unsigned: equal only when both are non-negative.
    int64_t i = a == Kind::Int ? AsInt() : other.AsInt();
    uint64_t u = a == Kind::UInt ? AsUInt() : other.AsUInt();
    // The sign test must come first: -1 cast to uint64_t is 18446744073709551615 and would
    // otherwise equal that unsigned value.
    return i >= 0 && static_cast<uint64_t>(i) == u;
  }
  // Enums are not numbers to IsNumber, so an enum never equals a plain integer, even with the same
  // number.
  if (GetKind() != other.GetKind()) return false;
  switch (GetKind()) {
    case Kind::Nil: return true;
    case Kind::Bool: return AsBool() == other.AsBool();
    case Kind::String: return AsString() == other.AsString();
    case Kind::Enum: {
      const auto& x = std::get<EnumData>(m_data);
      const auto& y = std::get<EnumData>(other.m_data);
      return x.Number == y.Number && x.Type->Cpp() == y.Type->Cpp();
    }
    case Kind::Object: {
      // The same object, whatever type each Value records it under.
      const auto& x = std::get<ObjectData>(m_data);
      const auto& y = std::get<ObjectData>(other.m_data);
      // Under one type the addresses decide. Under different types a base and a derived pointer to
      // one object may differ in address, so shared ownership is compared instead: neither
      // ordering before the other means one control block.
      if (x.Type->Cpp() == y.Type->Cpp()) return x.Ptr == y.Ptr;
      return !x.Ptr.owner_before(y.Ptr) && !y.Ptr.owner_before(x.Ptr);
    }
    case Kind::Struct:
      // Structs have no generic comparison; a Value only equals itself.
      return this == &other;
    // Compares sizes, then elements with this same operator, so integer 1 matches double 1.0
    // inside arrays, while an array holding a function does not equal even itself.
    case Kind::Array: return std::get<std::vector<Value>>(m_data) ==
                             std::get<std::vector<Value>>(other.m_data);
    case Kind::Function: return false;
    case Kind::Type: return &AsType() == &other.AsType();
    default: return false;
  }
}

}  // namespace reflect
