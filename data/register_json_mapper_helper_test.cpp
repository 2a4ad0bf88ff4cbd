/*
 * Runs the registered converters through the JSON mapper on two reflected models, then tests
 * ParseValue by itself. The fixture registers before each test and empties the mapper's registry
 * afterwards, so the mapper tests depend on HelperRegister having run in SetUp. The cases cover
 * the exact JSON text, reading it back, and the kind of exception that leaves the mapper when a
 * string does not parse.
 */
#include "data/register_json_mapper_helper.h"

#include <gtest/gtest.h>

#include "data/bindable_property.h"
#include "data/value_parse.h"
#include "platform/json/json.h"

namespace {

using HotDll::Core::BindableProperty;
using HotDll::Core::Decimal;
using HotDll::Core::Object;

struct Model {
  BindableProperty<int32_t> hp{0};
  float speed = 0;
};

// Holds one member for each kind of text that needs its own check: word, reference, small integer,
// character, scaled decimal and double.
struct Flags {
  BindableProperty<bool> alive{false};
  BindableProperty<Object> tag{nullptr};
  BindableProperty<uint8_t> level{0};
  BindableProperty<char16_t> grade{u'A'};
  BindableProperty<Decimal> gold{Decimal()};
  BindableProperty<double> ratio{0};
};

}  // namespace

// The names given here become the JSON keys, and the expected strings below list them in this same
// order.
QUILL_REFLECT(Model, "DataTest.Model") {
  t.Constructor<>().Field("hp", &Model::hp).Field("speed", &Model::speed);
}
QUILL_REFLECT(Flags, "DataTest.Flags") {
  t.Constructor<>()
      .Field("alive", &Flags::alive)
      .Field("tag", &Flags::tag)
      .Field("level", &Flags::level)
      .Field("grade", &Flags::grade)
      .Field("gold", &Flags::gold)
      .Field("ratio", &Flags::ratio);
}

namespace HotDll::RegisterHelper {
namespace {

class RegisterJsonMapperHelperTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterJsonMapperHelper::HelperRegister(); }
  // The registry is shared by the whole process, so converters left behind would reach later
  // tests.
  void TearDown() override { json::JsonMapper::UnregisterAll(); }
};

TEST_F(RegisterJsonMapperHelperTest, RegistersAnExporterAndAStringImporterForFifteenTypes) {
  const std::type_index kTypes[] = {
      typeid(float), typeid(BindableProperty<Object>), typeid(BindableProperty<uint8_t>),
      typeid(BindableProperty<int8_t>), typeid(BindableProperty<int32_t>), typeid(BindableProperty<uint32_t>),
      typeid(BindableProperty<bool>), typeid(BindableProperty<int16_t>), typeid(BindableProperty<uint16_t>),
      typeid(BindableProperty<int64_t>), typeid(BindableProperty<uint64_t>), typeid(BindableProperty<char16_t>),
      typeid(BindableProperty<double>), typeid(BindableProperty<float>), typeid(BindableProperty<Decimal>)};
  for (std::type_index type : kTypes) {
    EXPECT_TRUE(json::JsonMapper::HasExporter(type)) << type.name();
    EXPECT_TRUE(json::JsonMapper::HasImporter(json::JsonKind::String, type)) << type.name();
    // Only strings are read: a JSON integer has no importer for these types.
    EXPECT_FALSE(json::JsonMapper::HasImporter(json::JsonKind::Int, type)) << type.name();
  }
}

TEST_F(RegisterJsonMapperHelperTest, HolderAndFloatAreWrittenAsStringsAndReadBack) {
  auto model = std::make_shared<Model>();
  model->hp.SetValue(100);
  model->speed = 2.5f;
  const std::string text = json::JsonMapper::ToJson(model);
  // Both numbers are quoted, as the exporters write text and not JSON numbers.
  EXPECT_EQ(text, R"({"hp":"100","speed":"2.5"})");
  auto back = json::JsonMapper::ToObject<std::shared_ptr<Model>>(text);
  EXPECT_EQ(back->hp.Value(), 100);
  EXPECT_EQ(back->speed, 2.5f);
}

TEST_F(RegisterJsonMapperHelperTest, TextFormsOfBoolReferenceCharAndDecimal) {
  auto flags = std::make_shared<Flags>();
  flags->alive.SetValue(true);
  flags->grade.SetValue(u'中');
  flags->gold.SetValue(Decimal::Parse("1.50"));
  flags->ratio.SetValue(0.1);
  // tag was never set, so its null reference is written as the string "null".
  EXPECT_EQ(json::JsonMapper::ToJson(flags),
            R"({"alive":"True","tag":"null","level":"0","grade":"中","gold":"1.50","ratio":"0.1"})");

  // Bool words are read in any letter case, though the exporter writes "True" and "False".
  for (const char* word : {"True", "true", "TRUE"}) {
    auto back = json::JsonMapper::ToObject<std::shared_ptr<Flags>>(std::string(R"({"alive":")") + word + "\"}");
    EXPECT_TRUE(back->alive.Value()) << word;
  }
  auto back = json::JsonMapper::ToObject<std::shared_ptr<Flags>>(
      R"({"tag":"null","grade":"中","gold":"1.50","level":"255"})");
  ASSERT_NE(back->tag.Value(), nullptr);  // the text "null", not no object
  EXPECT_EQ(back->tag.ToString(), "null");
  EXPECT_EQ(back->grade.Value(), u'中');
  EXPECT_EQ(back->gold.ToString(), "1.50");
  EXPECT_EQ(back->level.Value(), 255);
}

TEST_F(RegisterJsonMapperHelperTest, StringsThatDoNotParseRaiseOutOfTheMapper) {
  struct Case { const char* text; bool range; };
  // The flag separates a number outside the type's range from text of the wrong form. For a
  // uint8_t, "300" and "-1" are well-formed but out of range, while "1.5" leaves ".5" unread and
  // is a format error; the decimal reader takes no exponent.
  for (Case c : {Case{R"({"level":"300"})", true}, Case{R"({"level":"-1"})", true},
                 Case{R"({"level":"1.5"})", false}, Case{R"({"alive":"yes"})", false},
                 Case{R"({"grade":"ab"})", false}, Case{R"({"gold":"1e3"})", false}}) {
    try {
      json::JsonMapper::ToObject<std::shared_ptr<Flags>>(c.text);
      // Reached only if nothing was thrown, which would otherwise let the case pass unnoticed.
      ADD_FAILURE() << c.text;
    } catch (const std::out_of_range&) {
      EXPECT_TRUE(c.range) << c.text;
    } catch (const std::invalid_argument&) {
      EXPECT_FALSE(c.range) << c.text;
    }
  }
}

// Needs no fixture, since ParseValue does not use the mapper. Blanks around the number and one
// leading plus are allowed, but the rest must be consumed completely.
TEST(ValueParse, NumbersAreStrictAndRangeChecked) {
  EXPECT_EQ(Core::ParseValue<int32_t>(" +42 "), 42);
  EXPECT_EQ(Core::ParseValue<int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(Core::ParseValue<uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_THROW(Core::ParseValue<int16_t>("32768"), std::out_of_range);
  EXPECT_THROW(Core::ParseValue<int32_t>("4x"), std::invalid_argument);
  EXPECT_THROW(Core::ParseValue<int32_t>(""), std::invalid_argument);
  EXPECT_THROW(Core::ParseValue<int32_t>("++1"), std::invalid_argument);
  EXPECT_EQ(Core::ParseValue<double>("2.5"), 2.5);
  EXPECT_TRUE(std::isnan(Core::ParseValue<float>("NaN")));
  EXPECT_EQ(Core::ParseValue<float>("-Infinity"), -std::numeric_limits<float>::infinity());
  EXPECT_THROW(Core::ParseValue<double>("2,5"), std::invalid_argument);
  // The largest float is about 3.4e38, so this overflows float although a double could hold it.
  EXPECT_THROW(Core::ParseValue<float>("1e39"), std::out_of_range);
}

}  // namespace
}  // namespace HotDll::RegisterHelper
