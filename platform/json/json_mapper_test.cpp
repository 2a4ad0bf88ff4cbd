/*
 * Checks that objects turn into JSON text and back through their reflected fields, and that
 * JsonWriter escapes and punctuates its output. The structs at the top are registered with
 * QUILL_REFLECT, and the mapper tests pass them through ToJson and ToObject. Custom converters are
 * registered through static calls on JsonMapper and outlive a test body, so the fixture removes
 * them afterwards. The last test needs no mapper and drives JsonWriter directly.
 */
#include "platform/json/json.h"

#include <gtest/gtest.h>

namespace {

struct Inner {
  int32_t x = 0;
  bool operator==(const Inner&) const = default;
};

struct Record {
  int32_t count = 0;
  float ratio = 0;
  double precise = 0;
  std::string name;
  std::vector<int64_t> values;
  Inner inner;
  // Registered as NonPublic below, so it has to stay out of the text and keep its default on the
  // way back.
  int32_t hidden = 0;
};

struct Shared {
  std::shared_ptr<Inner> inner;
};

}  // namespace

QUILL_REFLECT(Shared, "JsonTest.Shared") { t.Constructor<>().Field("inner", &Shared::inner); }
QUILL_REFLECT(Inner, "JsonTest.Inner") {
  t.ValueType().Constructor<>().Field("x", &Inner::x);
}
QUILL_REFLECT(Record, "JsonTest.Record") {
  t.Constructor<>()
      .Field("count", &Record::count)
      .Field("ratio", &Record::ratio)
      .Field("precise", &Record::precise)
      .Field("name", &Record::name)
      .Field("values", &Record::values)
      .Field("inner", &Record::inner)
      .Field("hidden", &Record::hidden, reflect::NonPublic);
}

namespace json {
namespace {

class JsonMapperTest : public ::testing::Test {
 protected:
  // Without this, a float or Inner converter from one test would still apply in the next and
  // change the default output expected there.
  void TearDown() override { JsonMapper::UnregisterAll(); }
};

TEST_F(JsonMapperTest, RecordsMapThroughTheirPublicFieldsInOrder) {
  auto record = std::make_shared<Record>();
  record->count = 3;
  // 0.1f and 0.1 are different binary values, yet both must print as 0.1, each being the shortest
  // text for its own type.
  record->ratio = 0.1f;
  record->precise = 0.1;
  record->name = "say \"hi\"\\\n\x01";
  record->values = {1, -2};
  record->inner.x = 7;
  record->hidden = 9;
  const std::string text = JsonMapper::ToJson(record);
  EXPECT_EQ(text,
            R"({"count":3,"ratio":0.1,"precise":0.1,"name":"say \"hi\"\\\n\u0001","values":[1,-2],"inner":{"x":7}})");

  auto back = JsonMapper::ToObject<std::shared_ptr<Record>>(text);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count, 3);
  EXPECT_EQ(back->ratio, 0.1f);
  EXPECT_EQ(back->name, record->name);
  EXPECT_EQ(back->values, record->values);
  EXPECT_EQ(back->inner, Inner{7});
  // The text has no "hidden" entry, so the 9 set above does not come back.
  EXPECT_EQ(back->hidden, 0);
  EXPECT_EQ(JsonMapper::ToObject<std::shared_ptr<Record>>("null"), nullptr);
}

TEST_F(JsonMapperTest, ExportersGoByExactTypeAndImportersByKindAndType) {
  JsonMapper::RegisterExporter<float>([](const float& v, JsonWriter& w) { w.Write("f" + std::to_string(int(v))); });
  // Applies to JSON strings only; substr(1) drops the leading letter, so "f5" is read as 5.
  JsonMapper::RegisterImporter<float>(JsonKind::String, [](const JsonData& d) {
    return std::stof(d.AsString().substr(1));
  });
  auto record = std::make_shared<Record>();
  record->ratio = 2;
  record->precise = 2;  // a double: not the float exporter's
  EXPECT_EQ(JsonMapper::ToJson(record),
            R"({"count":0,"ratio":"f2","precise":2,"name":"","values":[],"inner":{"x":0}})");
  auto back = JsonMapper::ToObject<std::shared_ptr<Record>>(R"({"ratio":"f5"})");
  EXPECT_EQ(back->ratio, 5.0f);
  // The number kind has no importer for float: the mapper's own rule reads it.
  EXPECT_EQ(JsonMapper::ToObject<std::shared_ptr<Record>>(R"({"ratio":1.5})")->ratio, 1.5f);
}

TEST_F(JsonMapperTest, FieldsHeldBySharedPointerTakeImportedValuesAndWriteNullWhenEmpty) {
  JsonMapper::RegisterExporter<Inner>([](const Inner& v, JsonWriter& w) { w.Write("x" + std::to_string(v.x)); });
  JsonMapper::RegisterImporter<Inner>(JsonKind::String, [](const JsonData& d) {
    return Inner{std::stoi(d.AsString().substr(1))};
  });
  // The exporter never sees an empty value.
  EXPECT_EQ(JsonMapper::ToJson(std::make_shared<Shared>()), R"({"inner":null})");
  // The importer returns a plain Inner, and the mapper has to put it behind the shared pointer.
  auto back = JsonMapper::ToObject<std::shared_ptr<Shared>>(R"({"inner":"x4"})");
  ASSERT_NE(back->inner, nullptr);
  EXPECT_EQ(*back->inner, Inner{4});
  EXPECT_EQ(JsonMapper::ToJson(back), R"({"inner":"x4"})");
}

TEST_F(JsonMapperTest, MismatchesAndMalformedTextFail) {
  struct Case { const char* text; const char* message; };
  // 3000000000 is a valid JSON integer but lies above the int32 maximum of 2147483647.
  for (Case c : {Case{R"({"count":"3"})", "Can't assign a JSON string to type int32"},
                 Case{R"({"count":3000000000})", "Can't assign 3000000000 to type int32"},
                 Case{R"({"values":{}})", "Can't assign a JSON object to type array"},
                 Case{"[1,", "malformed JSON"}, Case{"5", "Can't assign a JSON integer to type JsonTest.Record"}}) {
    try {
      JsonMapper::ToObject<std::shared_ptr<Record>>(c.text);
      // Reached only when no exception came, which is itself the failure.
      ADD_FAILURE() << c.text;
    } catch (const JsonError& e) {
      // rfind with position 0 can match only at the start, so the message may go on after the
      // expected text.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(JsonWriter, EscapesAndPlacesCommas) {
  JsonWriter w;
  w.WriteArrayStart();
  w.Write("tab\there");
  w.Write(int64_t{-1});
  w.WriteObjectStart();
  w.WritePropertyName("k\"");
  w.WriteNull();
  w.WritePropertyName("b");
  w.Write(true);
  w.WriteObjectEnd();
  w.Write(1e300);
  w.Write("中文");
  w.WriteArrayEnd();
  EXPECT_EQ(w.ToString(), R"(["tab\there",-1,{"k\"":null,"b":true},1e+300,"中文"])");
  JsonWriter bad;
  // The object is open but no name has been written, so a bare value has to throw.
  bad.WriteObjectStart();
  EXPECT_THROW(bad.Write(true), JsonError);
}

}  // namespace
}  // namespace json
