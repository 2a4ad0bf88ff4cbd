/*
 * Pins down how a reflect::Value changes kind along two routes. ConvertSimple reads and prints
 * text, rounds fractions, lets nil through and reports failure with standard exceptions; the As
 * readers and FromValue are stricter and throw ConversionError. A small enum and a struct are
 * registered under Test names, so the same tables can cover built-in and reflected targets. Table
 * rows run under a SCOPED_TRACE showing the source value and the target, so a failing row
 * identifies itself. The tests keep no state between them and do not depend on their order.
 */
#include "platform/reflect/convert.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "platform/reflect/builder.h"

namespace convert_fixture {
// The numbers leave a gap on purpose of the checks: Blue is 4 but third in the list, so a
// conversion that used the position (2) instead of the value would fail.
enum class Flag : uint8_t { None = 0, Red = 1, Blue = 4 };
struct Point {
  int X = 0, Y = 0;
};
}  // namespace convert_fixture

// These strings are what text conversion matches and what error messages print: "Blue" reads as 4,
// 4 prints as "Blue", and a failure names Test.Flag rather than the C++ type.
QUILL_REFLECT(convert_fixture::Flag, "Test.Flag") {
  t.Value("None", convert_fixture::Flag::None);
  t.Value("Red", convert_fixture::Flag::Red);
  t.Value("Blue", convert_fixture::Flag::Blue);
}

QUILL_REFLECT(convert_fixture::Point, "Test.Point") {
  // Being a value type is what makes the default of Point a usable struct; a default for a
  // shared_ptr is nil instead.
  t.ValueType();
  t.Field("X", &convert_fixture::Point::X);
  t.Constructor<>();
}

namespace {

using convert_fixture::Flag;
using reflect::Value;

// Turns the short names in the tables into type references. "flag" is an alias local to these
// tests, so it is handled before asking FindSimpleType. An unknown name throws, so a typo in a
// table shows up as a named error and not as a null dereference.
const reflect::TypeRef& Simple(std::string_view name) {
  if (name == "flag") return reflect::TypeOf<Flag>();
  const reflect::TypeRef* type = reflect::FindSimpleType(name);
  if (!type) throw std::runtime_error("no simple type " + std::string(name));
  return *type;
}

TEST(ConvertSimple, ConvertsBetweenSimpleTypes) {
  struct Case { Value from; const char* to; Value want; };
  // Text is trimmed and may carry a plus sign, so " -7 " gives -7 and "+5" gives 5. Decimals stay
  // text and keep their trailing zero: " 12.50 " becomes "12.50". A double sent to float is
  // narrowed, so the expected value is the float nearest 0.1 widened again, which differs from the
  // double 0.1 yet still prints as "0.1".
  const Case kCases[] = {
      {Value::String("12"), "int32", Value::Int(12)},
      {Value::String(" -7 "), "int8", Value::Int(-7)},
      {Value::String("+5"), "uint16", Value::UInt(5)},
      {Value::Double(2.5), "int32", Value::Int(2)},  // half to even
      {Value::Double(3.5), "int32", Value::Int(4)},
      {Value::Double(-2.5), "int64", Value::Int(-2)},
      {Value::Bool(true), "uint8", Value::UInt(1)},
      {Value::UInt(200), "uint8", Value::UInt(200)},
      {Value::Int(1), "bool", Value::Bool(true)},
      {Value::Double(0.0), "bool", Value::Bool(false)},
      {Value::String("TRUE"), "bool", Value::Bool(true)},
      {Value::String("False"), "bool", Value::Bool(false)},
      {Value::String("1.5"), "double", Value::Double(1.5)},
      {Value::String("1e3"), "float", Value::Double(1000)},
      {Value::Double(0.1), "float", Value::Double(static_cast<float>(0.1))},
      {Value::Int(3), "double", Value::Double(3)},
      {Value::Int(12), "string", Value::String("12")},
      {Value::Double(0.5), "string", Value::String("0.5")},
      {Value::Double(static_cast<float>(0.1)), "string", Value::String("0.1")},
      {Value::Bool(false), "string", Value::String("false")},
      {Value::String(" 12.50 "), "decimal", Value::String("12.50")},
      {Value::Int(-3), "decimal", Value::String("-3")},
      {Value::Double(2.25), "decimal", Value::String("2.25")},
      {Value::String("Blue"), "flag", Value::Enum(4, reflect::TypeOf<Flag>())},
      {Value::String("1"), "flag", Value::Enum(1, reflect::TypeOf<Flag>())},
      {Value::Int(4), "flag", Value::Enum(4, reflect::TypeOf<Flag>())},
      {Value::Enum(4, reflect::TypeOf<Flag>()), "string", Value::String("Blue")},
      {Value::Enum(4, reflect::TypeOf<Flag>()), "int32", Value::Int(4)},
      {Value::Nil(), "int32", Value::Nil()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(reflect::ToText(c.from) + " -> " + c.to);
    Value got = reflect::ConvertSimple(c.from, Simple(c.to));
    // The kind needs its own check because numbers compare equal across kinds: an Int 5 returned
    // for "uint16" would satisfy the equality below.
    EXPECT_EQ(got.GetKind(), c.want.GetKind());
    EXPECT_EQ(got, c.want) << reflect::ToText(got);
  }
}

TEST(ConvertSimple, RejectsUnreadableAndOutOfRangeValues) {
  struct Case { Value from; const char* to; bool outOfRange; const char* message; };
  // Two failures are kept apart: input that cannot be read as the target is an invalid_argument,
  // while a readable number that does not fit is an out_of_range. "12.0" is unreadable as int32
  // even though a Double with a fraction would be rounded, and twenty nines count as a number too
  // large for int64.
  const Case kCases[] = {
      {Value::String("abc"), "int32", false, "cannot convert 'abc' to int32"},
      {Value::String("12.0"), "int32", false, "cannot convert '12.0' to int32"},
      {Value::String(""), "int32", false, "cannot convert '' to int32"},
      {Value::String("yes"), "bool", false, "cannot convert 'yes' to bool"},
      {Value::String("1.2.3"), "decimal", false, "cannot convert '1.2.3' to decimal"},
      {Value::String("1x"), "double", false, "cannot convert '1x' to double"},
      {Value::String("Green"), "flag", false, "cannot convert 'Green' to Test.Flag"},
      {Value::Bool(true), "flag", false, "cannot convert boolean 'true' to Test.Flag"},
      {Value::Int(300), "uint8", true, "'300' is out of range for uint8"},
      {Value::Int(-1), "uint32", true, "'-1' is out of range for uint32"},
      {Value::String("99999999999999999999"), "int64", true,
       "'99999999999999999999' is out of range for int64"},
      {Value::Double(1e20), "int64", true, "'1e+20' is out of range for int64"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(reflect::ToText(c.from) + " -> " + c.to);
    try {
      reflect::ConvertSimple(c.from, Simple(c.to));
      // Without this, a conversion that wrongly succeeded would pass unnoticed, since the checks
      // sit in the catch blocks.
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
      EXPECT_TRUE(c.outOfRange);
      EXPECT_STREQ(e.what(), c.message);
    } catch (const std::invalid_argument& e) {
      EXPECT_FALSE(c.outOfRange);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Structs are refused on both sides, first as the target and then as the source. Just the
  // exception type is pinned here, not the text.
  EXPECT_THROW(reflect::ConvertSimple(Value::Int(1), reflect::TypeOf<convert_fixture::Point>()),
               std::invalid_argument);
  EXPECT_THROW(reflect::ConvertSimple(Value::Struct(convert_fixture::Point{}), Simple("int32")),
               std::invalid_argument);
}

TEST(ConvertSimple, DefaultsAreZeroForValueTypesAndNilForOthers) {
  EXPECT_EQ(reflect::DefaultValue(Simple("int32")), Value::Int(0));
  // Checked by kind because an Int zero would also compare equal to a UInt zero.
  EXPECT_EQ(reflect::DefaultValue(Simple("uint8")).GetKind(), reflect::Kind::UInt);
  EXPECT_EQ(reflect::DefaultValue(Simple("bool")), Value::Bool(false));
  EXPECT_EQ(reflect::DefaultValue(Simple("float")), Value::Double(0));
  EXPECT_EQ(reflect::DefaultValue(Simple("flag")), Value::Enum(0, reflect::TypeOf<Flag>()));
  EXPECT_TRUE(reflect::DefaultValue(Simple("string")).IsNil());
  EXPECT_TRUE(reflect::DefaultValue(reflect::TypeOf<std::shared_ptr<int>>()).IsNil());
  // The Value is held in a local so the pointer from AsStruct still refers to a living struct in
  // the next two checks.
  Value point = reflect::DefaultValue(reflect::TypeOf<convert_fixture::Point>());
  ASSERT_NE(point.AsStruct<convert_fixture::Point>(), nullptr);
  EXPECT_EQ(point.AsStruct<convert_fixture::Point>()->X, 0);
  // Simple types are found by names that carry the width, such as "int32"; the C++ spelling is not
  // an alias.
  EXPECT_EQ(reflect::FindSimpleType("int"), nullptr);
}

TEST(ValueReaders, NumberReadersCheckRangeAndFractions) {
  EXPECT_EQ(Value::Double(3.0).AsInt(), 3);
  EXPECT_EQ(Value::UInt(5).AsInt(), 5);
  EXPECT_EQ(Value::Int(5).AsUInt(), 5u);
  EXPECT_EQ(Value::Int(-2).AsDouble(), -2.0);
  // Unlike ConvertSimple, which rounds 3.5 to 4, the readers refuse a number that would lose its
  // fraction.
  EXPECT_THROW(Value::Double(3.5).AsInt(), reflect::ConversionError);
  EXPECT_THROW(Value::UInt(std::numeric_limits<uint64_t>::max()).AsInt(), reflect::ConversionError);
  EXPECT_THROW(Value::Int(-1).AsUInt(), reflect::ConversionError);
  EXPECT_THROW(Value::String("1").AsInt(), reflect::ConversionError);
  EXPECT_THROW(Value::Int(1).AsString(), reflect::ConversionError);
  EXPECT_THROW(Value::Nil().AsBool(), reflect::ConversionError);
  try {
    Value::Bool(true).AsDouble();
    ADD_FAILURE() << "no error";
  } catch (const reflect::ConversionError& e) {
    EXPECT_STREQ(e.what(), "double expected, got boolean");
  }
  // Numbers compare by value across kinds.
  EXPECT_EQ(Value::Int(3), Value::UInt(3));
  EXPECT_EQ(Value::Int(3), Value::Double(3.0));
  // Both hold the same 64 bits, so a comparison that cast one side to the other's type would call
  // them equal.
  EXPECT_FALSE(Value::Int(-1) == Value::UInt(std::numeric_limits<uint64_t>::max()));
  EXPECT_FALSE(Value::Int(1) == Value::String("1"));
}

TEST(FromValue, ConvertsLooselyBetweenCompatibleKinds) {
  EXPECT_EQ(reflect::FromValue<float>(Value::Int(2)), 2.0f);
  EXPECT_EQ(reflect::FromValue<int16_t>(Value::Double(-4.0)), -4);
  EXPECT_EQ(reflect::FromValue<uint8_t>(Value::UInt(255)), 255);
  EXPECT_EQ(reflect::FromValue<Flag>(Value::String("Red")), Flag::Red);
  EXPECT_EQ(reflect::FromValue<std::vector<double>>(Value::Array({Value::Int(1), Value::Double(0.5)})),
            (std::vector<double>{1.0, 0.5}));
  EXPECT_EQ(reflect::FromValue<std::shared_ptr<int>>(Value::Nil()), nullptr);
  EXPECT_EQ(reflect::FromValue<reflect::Decimal>(Value::Int(7)).Text, "7");
  EXPECT_THROW(reflect::FromValue<uint8_t>(Value::Int(256)), reflect::ConversionError);
  // An integer is not taken as a bool here, although ConvertSimple accepts Int 1 for "bool".
  EXPECT_THROW(reflect::FromValue<bool>(Value::Int(1)), reflect::ConversionError);
  EXPECT_THROW(reflect::FromValue<std::string>(Value::Int(1)), reflect::ConversionError);
  // The number 1 would fit Flag::Red, but the Value is tagged with another type, and an enum Value
  // must carry the matching one.
  EXPECT_THROW(reflect::FromValue<Flag>(Value::Enum(1, reflect::TypeOf<int>())),
               reflect::ConversionError);

  // CanConvert agrees with what FromValue does.
  struct Case { Value v; const reflect::TypeRef& type; bool ok; };
  // Answers depend on the content as well as the kind: 2.0 fits an int and 2.5 does not, "Blue" is
  // a known name and "Green" is not, and an array is judged by its elements. Nil suits a
  // shared_ptr but not a string.
  const Case kCases[] = {
      {Value::Double(2.0), reflect::TypeOf<int>(), true},
      {Value::Double(2.5), reflect::TypeOf<int>(), false},
      {Value::Int(300), reflect::TypeOf<uint8_t>(), false},
      {Value::String("Blue"), reflect::TypeOf<Flag>(), true},
      {Value::String("Green"), reflect::TypeOf<Flag>(), false},
      {Value::Nil(), reflect::TypeOf<std::shared_ptr<int>>(), true},
      {Value::Nil(), reflect::TypeOf<std::string>(), false},
      {Value::Array({Value::Int(1)}), reflect::TypeOf<std::vector<int>>(), true},
      {Value::Array({Value::String("a")}), reflect::TypeOf<std::vector<int>>(), false},
      {Value::String("x"), reflect::TypeOf<Value>(), true},
      {Value::Struct(convert_fixture::Point{}), reflect::TypeOf<convert_fixture::Point>(), true},
      {Value::Int(1), reflect::TypeOf<convert_fixture::Point>(), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(reflect::ToText(c.v) + " as " + std::string(c.type.Name()));
    EXPECT_EQ(reflect::CanConvert(c.v, c.type), c.ok);
  }
}

TEST(ToText, FormatsValuesForLogs) {
  EXPECT_EQ(reflect::ToText(Value::Int(42)), "42");
  EXPECT_EQ(reflect::ToText(Value::UInt(7)), "7");
  EXPECT_EQ(reflect::ToText(Value::Double(1.5)), "1.5");
  EXPECT_EQ(reflect::ToText(Value::Double(0.1)), "0.1");
  // Doubles print with as many digits as they need to read back the same, so 0.1 stays short while
  // a third takes sixteen digits.
  EXPECT_EQ(reflect::ToText(Value::Double(1.0 / 3.0)), "0.3333333333333333");
  EXPECT_EQ(reflect::ToText(Value::Bool(true)), "true");
  EXPECT_EQ(reflect::ToText(Value::Nil()), "nil");
  // A struct prints as its registered type name; its field values do not appear.
  EXPECT_EQ(reflect::ToText(Value::Struct(convert_fixture::Point{})), "Test.Point");
  EXPECT_EQ(reflect::ToText(Value::Type(*reflect::FindType("Test.Flag"))), "Test.Flag");
}

}  // namespace
