/*
 * Converts Values between kinds along two paths that share one integer core. That core reduces a
 * number to a sign and a magnitude, tests it against the target's range, and only then builds the
 * signed or unsigned result. ConvertSimple is the loose path: it parses and formats text, rounds
 * fractions to integers and throws standard exceptions. ToSigned, ToUnsigned and EnumNumberOf are
 * the strict path under FromValue: they parse no digits, refuse fractions and throw
 * ConversionError. CanConvert runs the same kind and range tests but answers with a bool.
 */
#include "platform/reflect/convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <cctype>
#include <cstdint>
#include <optional>

namespace reflect {
namespace {

// Bounds are inclusive. Min is signed and Max unsigned so that one type can hold both INT64_MIN
// and UINT64_MAX.
struct IntRange {
  bool Signed;
  int64_t Min;
  uint64_t Max;
};

IntRange RangeOf(SimpleType simple) {
  switch (simple) {
    case SimpleType::Int8: return {true, INT8_MIN, INT8_MAX};
    case SimpleType::Int16: return {true, INT16_MIN, INT16_MAX};
    case SimpleType::Int32: return {true, INT32_MIN, INT32_MAX};
    case SimpleType::Int64: return {true, INT64_MIN, INT64_MAX};
    case SimpleType::UInt8: return {false, 0, UINT8_MAX};
    case SimpleType::UInt16: return {false, 0, UINT16_MAX};
    case SimpleType::UInt32: return {false, 0, UINT32_MAX};
    case SimpleType::UInt64: return {false, 0, UINT64_MAX};
    // A type that is not an integer gets a range holding only 0, so callers check the target type
    // before they rely on the result.
    default: return {true, 0, 0};
  }
}

// Depends on SimpleType declaring the integer types as one unbroken run from Int8 to UInt64; an
// enumerator added inside that run would count as an integer here.
bool IsIntegerType(SimpleType simple) {
  return simple >= SimpleType::Int8 && simple <= SimpleType::UInt64;
}

// Exact integer value of a number kind, as sign and magnitude, if it has one.
struct Integer {
  bool Negative;
  // With the sign kept apart, 64 bits of magnitude cover both INT64_MIN (2^63) and UINT64_MAX,
  // which no single 64-bit type can.
  uint64_t Magnitude;
};

// Empty for fractions, NaN, infinities and non-number kinds. Bool is not covered either, so a
// caller that accepts Bool maps it to 0 or 1 itself.
std::optional<Integer> IntegerOf(const Value& value) {
  switch (value.GetKind()) {
    case Kind::Int:
    case Kind::Enum: {
      int64_t i = value.AsInt();
      // The cast comes before the negation because -INT64_MIN overflows a signed type; in unsigned
      // arithmetic, 0 - 2^63 wraps to 2^63, the right magnitude.
      return Integer{i < 0, i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i)};
    }
    case Kind::UInt: return Integer{false, value.AsUInt()};
    case Kind::Double: {
      double d = value.AsDouble();
      if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
      if (std::fabs(d) >= 18446744073709551616.0) return Integer{d < 0, UINT64_MAX};  // too big
      return Integer{d < 0, static_cast<uint64_t>(std::fabs(d))};
    }
    default: return std::nullopt;
  }
}

bool Fits(const Integer& n, const IntRange& range) {
  if (n.Negative) {
    // Subtracting Min from 0 in unsigned arithmetic gives the largest negative magnitude allowed.
    // For Int8, Min is -128 and the limit 128, so -128 passes and -129 does not. Unsigned ranges
    // refuse every negative.
    return range.Signed && n.Magnitude <= 0 - static_cast<uint64_t>(range.Min);
  }
  return n.Magnitude <= range.Max;
}

// Expects a number that already passed Fits for this type; there is no check here, and a larger
// magnitude would wrap.
Value MakeInteger(const Integer& n, SimpleType simple) {
  // For a negative number, 0 - 5 wraps to 2^64 - 5, which the cast turns into -5. The same route
  // yields INT64_MIN without signed overflow.
  if (RangeOf(simple).Signed)
    return Value::Int(n.Negative ? static_cast<int64_t>(0 - n.Magnitude)
                                 : static_cast<int64_t>(n.Magnitude));
  return Value::UInt(n.Magnitude);
}

// The result is a view into the caller's characters, not a copy, so it must not outlive them. Text
// made only of blanks gives an empty view.
std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative arguments, which a plain char above 127 can be,
           // hence the unsigned char casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Decimal integer text with an optional sign.
std::optional<Integer> ParseInteger(std::string_view text, bool& overflow) {
  // An empty result with overflow set means well-formed digits that need more than 64 bits; with
  // overflow clear, the text is not an integer. ConvertToInteger picks its exception by this flag.
  overflow = false;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A digit must come right after the sign, so "-", "+-5" and "- 5" are all refused.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // from_chars moves end past all the digits even when they overflow, so trailing junk is caught
  // first: twenty nines followed by "x" is malformed text, not an overflow.
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    overflow = true;
    return std::nullopt;
  }
  // "-0" comes out as non-negative, so it still fits unsigned targets.
  return Integer{negative && magnitude != 0, magnitude};
}

std::optional<double> ParseDouble(std::string_view text) {
  // from_chars accepts a leading minus but not a plus, so the plus is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double d = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return d;
}

// Checks the form without computing a value, so length and precision are unlimited. "5." and ".5"
// pass; "." has no digit and "1e5" has an exponent, so both fail.
bool IsDecimalText(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  bool digits = false, dot = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) digits = true;
    else if (c == '.' && !dot) dot = true;
    else return false;
  }
  return digits;
}

std::string FormatDouble(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // The shortest text of a double takes at most 24 characters, so to_chars cannot run out of room
  // and its error code is not examined.
  char buffer[64];
  // A double that came from a float prints as the float's shortest text, so
  // 0.1f reads "0.1" rather than "0.10000000149011612".
  float f = static_cast<float>(d);
  auto result = static_cast<double>(f) == d
                    ? std::to_chars(buffer, buffer + sizeof buffer, f)
                    : std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, result.ptr);
}

// For input that cannot be read as the target at all; a number that was understood but does not
// fit goes to OutOfRange, which throws a different exception type.
[[noreturn]] void CannotConvert(const Value& value, const TypeRef& target) {
  std::string shown = value.GetKind() == Kind::String ? "'" + value.AsString() + "'"
                                                        : value.Describe() + " '" + ToText(value) + "'";
  throw std::invalid_argument("cannot convert " + shown + " to " + std::string(target.Name()));
}

[[noreturn]] void OutOfRange(const Value& value, const TypeRef& target) {
  throw std::out_of_range("'" + ToText(value) + "' is out of range for " +
                          std::string(target.Name()));
}

bool IsSimpleKind(Kind kind) {
  return kind == Kind::Bool || kind == Kind::Int || kind == Kind::UInt || kind == Kind::Double ||
         kind == Kind::String || kind == Kind::Enum;
}

// Round half to even, the usual rule for numeric type conversion.
double RoundEven(double d) { return d - std::remainder(d, 1.0); }

Value ConvertToInteger(const Value& value, const TypeRef& target) {
  SimpleType simple = target.Simple();
  IntRange range = RangeOf(simple);
  std::optional<Integer> n;
  switch (value.GetKind()) {
    // IntegerOf gives nothing for Bool, so the 0 or 1 is made here.
    case Kind::Bool: n = Integer{false, value.AsBool() ? 1u : 0u}; break;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Enum: n = IntegerOf(value); break;
    case Kind::Double: {
      double d = value.AsDouble();
      if (!std::isfinite(d)) OutOfRange(value, target);
      // Rounding comes before the range test. For Int8, 127.4 becomes 127 and fits, while 127.5
      // becomes 128 and is out of range. The rounded value is whole, so IntegerOf has an answer
      // for it.
      n = IntegerOf(Value::Double(RoundEven(d)));
      break;
    }
    case Kind::String: {
      bool overflow = false;
      n = ParseInteger(Trim(value.AsString()), overflow);
      // Has to precede the test of n, since an overflow leaves n empty too and would be reported
      // as unreadable text.
      if (overflow) OutOfRange(value, target);
      if (!n) CannotConvert(value, target);
      break;
    }
    default: CannotConvert(value, target);
  }
  if (!n || !Fits(*n, range)) OutOfRange(value, target);
  return MakeInteger(*n, simple);
}

Value ConvertToEnum(const Value& value, const TypeRef& target) {
  if (value.GetKind() == Kind::String) {
    std::string_view text = Trim(value.AsString());
    bool overflow = false;
    // Digits are tried before names, and the number need not belong to a declared enumerator.
    if (auto n = ParseInteger(text, overflow)) {
      // Enum values are carried as int64_t, so the limit is the Int64 range.
      // "18446744073709551615" parses but stops here.
      if (!Fits(*n, RangeOf(SimpleType::Int64))) OutOfRange(value, target);
      return Value::Enum(MakeInteger(*n, SimpleType::Int64).AsInt(), target);
    }
    const TypeInfo* info = target.Info();
    // An enumeration without type info has no names to search, so its text form can only be a
    // number.
    if (auto number = info ? info->EnumNumber(text) : std::nullopt)
      return Value::Enum(*number, target);
    CannotConvert(value, target);
  }
  if (value.GetKind() == Kind::Bool) CannotConvert(value, target);
  std::optional<Integer> n = IntegerOf(value);
  // A fraction is refused here rather than rounded as ConvertToInteger does: 2.0 becomes
  // enumerator 2, 2.5 throws.
  if (!n) CannotConvert(value, target);
  if (!Fits(*n, RangeOf(SimpleType::Int64))) OutOfRange(value, target);
  return Value::Enum(MakeInteger(*n, SimpleType::Int64).AsInt(), target);
}

}  // namespace

// ---- detail helpers used by FromValue ---------------------------------------------

namespace detail {

void ThrowConversion(const Value& value, const TypeRef& target) {
  throw ConversionError(std::string(target.Name()), value.Describe());
}

void ThrowOutOfRange(const Value& value, const TypeRef& target) {
  // Asks IntegerOf again to tell the reasons apart: 2.5 has no integer value, while 300 for an
  // int8_t has one that does not fit.
  std::string what = value.GetKind() == Kind::Double && IntegerOf(value) == std::nullopt
                         ? "number with a fraction"
                         : value.Describe() + " out of range";
  throw ConversionError(std::string(target.Name()), what);
}

// The bounds must satisfy min <= 0 <= max, because Fits compares magnitudes separately for each
// sign. A Double of 2.0 gives 2, while 2.5 throws.
int64_t ToSigned(const Value& value, const TypeRef& target, int64_t min, int64_t max) {
  if (!value.IsNumber() && value.GetKind() != Kind::Enum) ThrowConversion(value, target);
  std::optional<Integer> n = IntegerOf(value);
  if (!n || !Fits(*n, IntRange{true, min, static_cast<uint64_t>(max)}))
    ThrowOutOfRange(value, target);
  return n->Negative ? static_cast<int64_t>(0 - n->Magnitude) : static_cast<int64_t>(n->Magnitude);
}

uint64_t ToUnsigned(const Value& value, const TypeRef& target, uint64_t max) {
  if (!value.IsNumber() && value.GetKind() != Kind::Enum) ThrowConversion(value, target);
  std::optional<Integer> n = IntegerOf(value);
  if (!n || !Fits(*n, IntRange{false, 0, max})) ThrowOutOfRange(value, target);
  // The sign can be dropped because Fits has refused negative numbers for an unsigned range.
  return n->Magnitude;
}

void ThrowArgument(int index, std::string_view method, const Value& value,
                   const TypeRef& expected) {
  throw ArgumentError(index, std::string(method), std::string(expected.Name()), value.Describe());
}

// Adds the argument's position and method name to a conversion failure, keeping its expected and
// actual texts.
void ThrowArgument(int index, std::string_view method, const ConversionError& error) {
  throw ArgumentError(index, std::string(method), error.Expected(), error.Actual());
}

}  // namespace detail

// ---- public conversions ------------------------------------------------------------------

int64_t EnumNumberOf(const Value& value, const TypeRef& type) {
  if (value.GetKind() == Kind::Enum) {
    // A number of another enumeration is a mistake, not a conversion.
    if (value.HeldType()->Cpp() != type.Cpp()) detail::ThrowConversion(value, type);
    return value.AsInt();
  }
  if (value.GetKind() == Kind::String) {
    const TypeInfo* info = type.Info();
    // The name is looked up untrimmed and digits are not parsed here, unlike in ConvertToEnum.
    if (auto number = info ? info->EnumNumber(value.AsString()) : std::nullopt) return *number;
    throw ConversionError(std::string(type.Name()), "unknown name '" + value.AsString() + "'");
  }
  return detail::ToSigned(value, type, INT64_MIN, INT64_MAX);
}


bool CanConvert(const Value& value, const TypeRef& type) {
  if (type.IsAny()) return true;
  Kind kind = value.GetKind();
  switch (type.ValueKind()) {
    case Kind::Nil: return false;  // void
    case Kind::Bool: return kind == Kind::Bool;
    case Kind::Int:
    case Kind::UInt: {
      if (!value.IsNumber() && kind != Kind::Enum) return false;
      std::optional<Integer> n = IntegerOf(value);
      // The declared width decides, not just the kind: 300.0 is integral but exceeds 255, so it
      // does not convert to uint8.
      return n && Fits(*n, RangeOf(type.Simple()));
    }
    case Kind::Double: return value.IsNumber() || kind == Kind::Enum;
    case Kind::String:
      if (type.Simple() == SimpleType::Decimal) {
        if (kind == Kind::String) return IsDecimalText(Trim(value.AsString()));
        return value.IsNumber() && std::isfinite(value.AsDouble());
      }
      return kind == Kind::String;
    case Kind::Enum:
      if (kind == Kind::Enum) return value.HeldType()->Cpp() == type.Cpp();
      if (kind == Kind::String) {
        const TypeInfo* info = type.Info();
        return info && info->EnumNumber(value.AsString()).has_value();
      }
      if (!value.IsNumber()) return false;
      return IntegerOf(value) && Fits(*IntegerOf(value), RangeOf(SimpleType::Int64));
    // Nil stands for an empty pointer here, whereas the Struct case below has no empty state and
    // refuses it.
    case Kind::Object: return kind == Kind::Nil || (kind == Kind::Object && value.PointerTo(type));
    case Kind::Struct:
      return (kind == Kind::Struct || kind == Kind::Object) && value.PointerTo(type);
    case Kind::Array: {
      if (kind != Kind::Array) return false;
      // Elements are tested recursively, so nested arrays are checked to the innermost level. An
      // empty array passes for every element type, and without a known element type only the kind
      // counts.
      const TypeRef* element = type.Element();
      for (const Value& item : value.AsArray())
        if (element && !CanConvert(item, *element)) return false;
      return true;
    }
    // Signatures are not compared; a mismatch in arguments or result shows only when the function
    // is called.
    case Kind::Function: return kind == Kind::Nil || kind == Kind::Function;
    case Kind::Type: return kind == Kind::Nil || kind == Kind::Type;
  }
  return false;
}

Value ConvertSimple(const Value& value, const TypeRef& target) {
  SimpleType simple = target.Simple();
  // Tested before nil, so a target that is not simple throws even for a nil value.
  if (simple == SimpleType::None)
    throw std::invalid_argument("'" + std::string(target.Name()) + "' is not a simple type");
  // Nil stays nil for every simple target; it does not become DefaultValue.
  if (value.IsNil()) return {};
  if (!IsSimpleKind(value.GetKind())) CannotConvert(value, target);
  Kind kind = value.GetKind();

  if (simple == SimpleType::Bool) {
    if (kind == Kind::Bool) return value;
    if (kind == Kind::String) {
      std::string_view text = Trim(value.AsString());
      if (EqualsIgnoreCase(text, "true")) return Value::Bool(true);
      if (EqualsIgnoreCase(text, "false")) return Value::Bool(false);
      CannotConvert(value, target);
    }
    // Only numbers and enums get this far. NaN compares unequal to 0 and so becomes true.
    return Value::Bool(value.AsDouble() != 0.0);
  }
  if (IsIntegerType(simple)) return ConvertToInteger(value, target);
  if (simple == SimpleType::Float || simple == SimpleType::Double) {
    double d = 0;
    if (kind == Kind::Bool) d = value.AsBool() ? 1 : 0;
    else if (kind == Kind::String) {
      auto parsed = ParseDouble(Trim(value.AsString()));
      if (!parsed) CannotConvert(value, target);
      d = *parsed;
    } else {
      d = value.AsDouble();
    }
    // Rounds to float precision while still storing a double; FormatDouble later recognises such
    // values and prints the short float text.
    if (simple == SimpleType::Float) d = static_cast<float>(d);
    return Value::Double(d);
  }
  if (simple == SimpleType::Decimal) {
    if (kind == Kind::String) {
      std::string_view text = Trim(value.AsString());
      if (!IsDecimalText(text)) CannotConvert(value, target);
      // The digits are kept as text and never pass through a binary double, so " 1.50 " becomes
      // "1.50" with its trailing zero.
      return Value::String(std::string(text));
    }
    if (kind == Kind::Bool) return Value::String(value.AsBool() ? "1" : "0");
    if (kind == Kind::Double && !std::isfinite(value.AsDouble())) OutOfRange(value, target);
    // Handled before ToText, which would give the enumerator's name instead of its number.
    if (kind == Kind::Enum) return Value::String(std::to_string(value.AsInt()));
    return Value::String(ToText(value));
  }
  if (simple == SimpleType::String) return kind == Kind::String ? value : Value::String(ToText(value));
  return ConvertToEnum(value, target);
}

const TypeRef* FindSimpleType(std::string_view name) {
  // Filled on the first call and reused afterwards, which relies on TypeOf returning references
  // that stay valid. The lookup is exact, including case.
  static const TypeRef* const kTypes[] = {
      &TypeOf<bool>(),     &TypeOf<int8_t>(),   &TypeOf<int16_t>(),  &TypeOf<int32_t>(),
      &TypeOf<int64_t>(),  &TypeOf<uint8_t>(),  &TypeOf<uint16_t>(), &TypeOf<uint32_t>(),
      &TypeOf<uint64_t>(), &TypeOf<float>(),    &TypeOf<double>(),   &TypeOf<Decimal>(),
      &TypeOf<std::string>(),
  };
  for (const TypeRef* type : kTypes)
    if (type->Name() == name) return type;
  return nullptr;
}

Value DefaultValue(const TypeRef& type) {
  switch (type.Simple()) {
    case SimpleType::Bool: return Value::Bool(false);
    case SimpleType::Int8:
    case SimpleType::Int16:
    case SimpleType::Int32:
    case SimpleType::Int64: return Value::Int(0);
    case SimpleType::UInt8:
    case SimpleType::UInt16:
    case SimpleType::UInt32:
    case SimpleType::UInt64: return Value::UInt(0);
    case SimpleType::Float:
    case SimpleType::Double: return Value::Double(0);
    // Decimals are held as strings, but unlike a plain string their default is a readable zero,
    // not nil.
    case SimpleType::Decimal: return Value::String("0");
    case SimpleType::Enum: return Value::Enum(0, type);
    case SimpleType::String:
    case SimpleType::None: break;
  }
  if (type.ValueKind() == Kind::Struct) {
    const TypeInfo* info = type.Info();
    // The struct needs type info, value semantics and a constructor found for 0; if one is
    // lacking, the default is nil.
    if (info && info->IsValueType() && info->FindConstructor(0)) return info->Create();
  }
  return {};
}

std::string ToText(const Value& value) {
  switch (value.GetKind()) {
    case Kind::Nil: return "nil";
    case Kind::Bool: return value.AsBool() ? "true" : "false";
    case Kind::Int: return std::to_string(value.AsInt());
    case Kind::UInt: return std::to_string(value.AsUInt());
    case Kind::Double: return FormatDouble(value.AsDouble());
    case Kind::String: return value.AsString();
    case Kind::Enum: {
      const TypeInfo* info = value.HeldInfo();
      std::string_view name = info ? info->EnumName(value.AsInt()) : std::string_view{};
      // The number is the fallback both for an enumeration without type info and for a value with
      // no named enumerator.
      return name.empty() ? std::to_string(value.AsInt()) : std::string(name);
    }
    case Kind::Type: return value.AsType().FullName();
    case Kind::Object:
    case Kind::Struct: return value.Describe();
    case Kind::Array:
    // Gives only the name of the kind; array elements are not listed.
    case Kind::Function: return std::string(KindName(value.GetKind()));
  }
  return {};
}

}  // namespace reflect
