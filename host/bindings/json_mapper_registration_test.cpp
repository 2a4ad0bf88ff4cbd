/*
 * Checks how script instances and host records pass through JsonMapper in both directions. A
 * fixture joins a fixed set of script models with each test's own "Probe" functions and loads both
 * into a fresh domain that gets the launch registrations. Tests call Probe functions by name, hand
 * in JSON text or host values, and examine the results from the host side. Load has to come before
 * Run, because it creates the domain. The mapper's registrations are static rather than tied to a
 * domain, so they are cleared after each test.
 */
#include "host/bindings/json_mapper_registration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/bindable_property.h"
#include "host/bindings/register_helpers.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"
#include "platform/reflect/reflect.h"

namespace {

using HotDll::Core::BindableProperty;
using HotDll::Core::Object;

// A host record shaped like the script model "Game.Model".
struct Stats {
  // A bindable value is written as the text of what it holds, so 100 appears in the JSON as "100"
  // with quotes.
  BindableProperty<int32_t> hp{0};
  float speed = 0;
};

}  // namespace

// Scripts use this name twice: as the declared type of Game.Party's "stats" field, and as the
// class passed to ToObject. The field order repeats that of Game.Model's public fields, which is
// why both can write identical text.
QUILL_REFLECT(Stats, "JsonScriptTest.Stats") {
  t.Constructor<>().Field("hp", &Stats::hp).Field("speed", &Stats::speed);
}

namespace HotDll {
namespace {

using ::testing::HasSubstr;
using namespace quillrun::testing;

// The argument's exact type picks the holder: uint8_t{0} gives the UInt8 holder that "level" is
// declared with, while a plain 0 would give an int one.
reflect::Value Holder(auto value) {
  using T = decltype(value);
  return reflect::Value::Object(std::make_shared<BindableProperty<T>>(value));
}

// The reference points into the shared object, not into a copy. The local pointer ends with the
// call, so something else, here the script instance whose field was read, has to keep the holder
// alive.
template <class T>
const BindableProperty<T>& HolderIn(const reflect::Value& value) {
  auto holder = value.AsObject<BindableProperty<T>>();
  // Throws because gtest's ASSERT macros need a void function; the exception still fails the test
  // and names the value found.
  if (!holder) throw std::runtime_error("not a holder: " + value.Describe());
  return *holder;
}

// Script models beside the probe's functions, in a domain set up as the
// launch sequence sets it up.
class JsonMapperScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    world = engine::Engine::CreateManual();
    // The models cover separate cases: a private field with a default, holders of several types, a
    // derived class with a constructor, sequences of models and floats, an untyped field, and a
    // node that can point to itself.
    models = R"(
quill.class("Game.Model", { fields = {
  {"hp", "HotDll.Core.BindableProperty.Int32", public = true}, {"speed", "float", public = true},
  {"m_secret", "int32", default = 7} } })
quill.class("Game.Flags", { fields = {
  {"alive", "HotDll.Core.BindableProperty.Bool", public = true},
  {"tag", "HotDll.Core.BindableProperty.Object", public = true},
  {"level", "HotDll.Core.BindableProperty.UInt8", public = true} } })
local Hero = quill.class("Game.Hero", { base = "Game.Model", fields = { {"name", "string", public = true} } })
function Hero:ctor() self.name = "nobody" end
quill.class("Game.Party", { fields = {
  {"leader", "Game.Hero", public = true}, {"members", "Game.Model[]", public = true},
  {"scores", "List<float>", public = true}, {"stats", "JsonScriptTest.Stats", public = true},
  {"extra", "object", public = true} } })
quill.class("Game.Node", { fields = { {"next", "Game.Node", public = true} } })
)";
  }

  // The Probe class is declared ahead of the body, so a test only adds functions to it. The
  // registrations run after loading, so JsonMapper calls belong inside those functions and not at
  // the top level of a body.
  void Load(const std::string& body) {
    domain = LoadDomain(Modules({{"Models", models}, {"Probe", "local Probe = quill.class('Probe')\n" + body}}));
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  // Looks the function up by name and argument count, so the arguments passed must match the
  // script's parameter list. The null instance fits functions called without self.
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    if (m == nullptr) throw std::runtime_error(std::string("no method ") + name);
    return domain->Invoke(*m, nullptr, args);
  }
  static quillrun::ScriptObject Instance(const reflect::Value& value) {
    auto instance = value.AsObject<quillrun::ScriptObject>();
    if (!instance) throw std::runtime_error("not a script instance: " + value.Describe());
    return *instance;
  }
  // Without the clearing, registrations made for this domain would still be in place when the next
  // test sets up its own.
  void TearDown() override {
    domain.reset();
    json::JsonMapper::UnregisterAll();
  }

  std::string models;
  std::unique_ptr<engine::Engine> world;
  std::unique_ptr<quillrun::AppDomain> domain;
};

TEST_F(JsonMapperScripts, ModelFieldsGoThroughTheExportersOfTheirDeclaredTypes) {
  Load(R"(
function Probe.Write()
  local m = Game.Model.new()
  m.hp = HotDll.Core.BindableProperty.Int32(100)
  m.speed = 2.5
  return JsonMapper.ToJson(m)
end
function Probe.Read(text) return JsonMapper.ToObject(text, "Game.Model") end
function Probe.Sum(text) local m = JsonMapper.ToObject(text, "Game.Model") return m.hp.Value + m.speed end
)");
  const std::string text = Run("Write").AsString();
  // The float also comes out as quoted text, and m_secret is absent because it is not public.
  EXPECT_EQ(text, R"({"hp":"100","speed":"2.5"})");
  EXPECT_EQ(Run("Sum", {reflect::Value::String(text)}).AsDouble(), 102.5);

  const quillrun::ScriptObject back = Instance(Run("Read", {reflect::Value::String(text)}));
  // Comparing addresses shows that the result has the domain's own type and not merely one of the
  // same name.
  EXPECT_EQ(&back.Type(), domain->GetType("Game.Model"));
  EXPECT_EQ(HolderIn<int32_t>(back.GetField("hp")).Value(), 100);
  EXPECT_EQ(back.GetField("speed").AsDouble(), 2.5);

  // Unknown members are skipped and private fields are neither written nor read.
  const quillrun::ScriptObject partial =
      Instance(Run("Read", {reflect::Value::String(R"({"mana":3,"m_secret":9,"speed":"0.1"})")}));
  // The text offers 9, but the field keeps its default of 7.
  EXPECT_EQ(partial.GetField("m_secret").AsInt(), 7);
  // A member missing from the text leaves its field as the constructor left it; no empty holder is
  // made for hp.
  EXPECT_TRUE(partial.GetField("hp").IsNil());
  // Compared as float because 0.1 has no exact binary form: the nearest float, widened to double,
  // differs from the double 0.1.
  EXPECT_EQ(static_cast<float>(partial.GetField("speed").AsDouble()), 0.1f);
}

TEST_F(JsonMapperScripts, HolderTextsOfBoolAndReference) {
  Load(R"(
function Probe.Write(alive, tag, level)
  local f = Game.Flags.new() f.alive = alive f.tag = tag f.level = level
  return JsonMapper.ToJson(f)
end
function Probe.Read(text) return JsonMapper.ToObject(text, Game.Flags) end
)");
  EXPECT_EQ(Run("Write", {Holder(true), Holder(Object()), Holder(uint8_t{0})}).AsString(),
            R"({"alive":"True","tag":"null","level":"0"})");
  // Writing gives "True", but reading takes either spelling. The level of 255 is the largest a
  // uint8 holds; the failure cases try 300.
  for (const char* word : {"True", "true"}) {
    const std::string text = std::string(R"({"alive":")") + word + R"(","tag":"null","level":"255"})";
    const quillrun::ScriptObject back = Instance(Run("Read", {reflect::Value::String(text)}));
    EXPECT_TRUE(HolderIn<bool>(back.GetField("alive")).Value()) << word;
    const Object& tag = HolderIn<Object>(back.GetField("tag")).Value();
    ASSERT_NE(tag, nullptr);  // the text "null", not no object
    EXPECT_EQ(tag->ToString(), "null");
    EXPECT_EQ(HolderIn<uint8_t>(back.GetField("level")).Value(), 255);
  }
}

// Each source is compiled by load and run under pcall, so an error comes back as text. A source
// that did not compile would yield a different message and fail its check rather than pass
// unnoticed.
TEST_F(JsonMapperScripts, FailuresReachTheScriptCallerAsErrors) {
  Load(R"(
function Probe.Try(source)
  local ok, err = pcall(load(source, "case", "t", _ENV))
  return ok and "no error" or tostring(err)
end
)");
  struct Case { const char* source; const char* message; };
  const Case kCases[] = {
      {R"(JsonMapper.ToObject('{"level":"300"}', "Game.Flags"))", "too large or too small"},
      {R"(JsonMapper.ToObject('{"hp":"abc"}', "Game.Model"))", "Input string was not in a correct format: \"abc\""},
      {R"(JsonMapper.ToObject('{"alive":"yes"}', Game.Flags))", "was not recognized as a valid Boolean"},
      {R"(JsonMapper.ToObject('{"speed":"2,5"}', Game.Model))", "not in a correct format"},
      {R"(JsonMapper.ToObject('5', "Game.Model"))", "Can't assign a JSON integer to type Game.Model"},
      {R"(JsonMapper.ToObject('{"members":{}}', "Game.Party"))", "Can't assign a JSON object to type Game.Model[]"},
      {R"(JsonMapper.ToObject('{', "Game.Model"))", "malformed JSON"},
      {R"(JsonMapper.ToObject('{}', "Game.Nothing"))", "no type named 'Game.Nothing'"},
      {R"(JsonMapper.ToObject('{}', 3))", "bad argument #2 to 'ToObject' (type expected, got integer)"},
      {R"(local n = Game.Node.new() n.next = n JsonMapper.ToJson(n))", "Can't write Game.Node: it holds itself"},
  };
  for (const Case& c : kCases)
    EXPECT_THAT(Run("Try", {reflect::Value::String(c.source)}).AsString(), HasSubstr(c.message)) << c.source;
}

TEST_F(JsonMapperScripts, NestedModelsSequencesAndHostRecordsSideBySide) {
  Load(R"(
function Probe.Party(stats)
  local leader = Game.Hero.new() leader.speed = 1.5 leader.name = "ann"
  local p = Game.Party.new()
  p.leader = leader
  p.members = { Game.Model.new(), leader }
  p.scores = { 0.1, 2 }
  p.stats = stats
  p.extra = { true, "x" }
  return JsonMapper.ToJson(p)
end
function Probe.Record(stats) return JsonMapper.ToJson(stats) end
function Probe.Read(text) return JsonMapper.ToObject(Game.Party, text) end
function Probe.ReadRecord(text) local s = JsonMapper.ToObject(text, JsonScriptTest.Stats) return s end
)");
  auto stats = std::make_shared<Stats>();
  stats->hp.SetValue(100);
  stats->speed = 2.5f;
  const reflect::Value record = reflect::Value::Object(stats);
  // The host record and the script model of the same shape write the same text.
  EXPECT_EQ(Run("Record", {record}).AsString(), R"({"hp":"100","speed":"2.5"})");

  const std::string text = Run("Party", {record}).AsString();
  // Unset fields differ by type: hp, a holder, becomes null, while speed becomes "0". The second
  // member is a Game.Hero in a Game.Model[] and still writes its name, so the instance's own type
  // picks the fields. The same leader is written twice without error; only an object that contains
  // itself is refused. Elements of "extra" have no declared type, so true stays unquoted.
  EXPECT_EQ(text,
            R"({"leader":{"hp":null,"speed":"1.5","name":"ann"},)"
            R"("members":[{"hp":null,"speed":"0"},{"hp":null,"speed":"1.5","name":"ann"}],)"
            R"("scores":["0.1","2"],"stats":{"hp":"100","speed":"2.5"},"extra":[true,"x"]})");

  const quillrun::ScriptObject party = Instance(Run("Read", {reflect::Value::String(
      R"({"leader":{"hp":"3","name":"bo"},"members":[{"speed":"4"},null],"scores":["0.5"],)"
      R"("stats":{"hp":"9","speed":"1.5"},"extra":[1,"y"]})")}));
  const quillrun::ScriptObject leader = Instance(party.GetField("leader"));
  EXPECT_EQ(&leader.Type(), domain->GetType("Game.Hero"));
  // The importer turned the text "3" into a holder, and "bo" replaced the "nobody" set by the
  // constructor.
  EXPECT_EQ(HolderIn<int32_t>(leader.GetField("hp")).Value(), 3);
  EXPECT_EQ(leader.GetField("name").AsString(), "bo");
  const reflect::Value members = party.GetField("members");
  ASSERT_EQ(members.AsArray().size(), 1u);  // a nil ends a Lua sequence
  EXPECT_EQ(Instance(members.AsArray()[0]).GetField("speed").AsDouble(), 4.0);
  const reflect::Value scores = party.GetField("scores");
  ASSERT_EQ(scores.AsArray().size(), 1u);
  EXPECT_EQ(scores.AsArray()[0].AsDouble(), 0.5);
  auto readStats = party.GetField("stats").AsObject<Stats>();
  ASSERT_NE(readStats, nullptr);
  EXPECT_EQ(readStats->hp.Value(), 9);
  EXPECT_EQ(readStats->speed, 1.5f);
  const reflect::Value extra = party.GetField("extra");
  // With the declared type "object", the JSON integer arrives as an integer, without passing
  // through text.
  EXPECT_EQ(extra.AsArray()[0].AsInt(), 1);

  // A constructor without parameters runs before the members are read.
  const quillrun::ScriptObject hero = Instance(JsonToObject(*domain, "{}", "Game.Hero"));
  EXPECT_EQ(hero.GetField("name").AsString(), "nobody");

  // Here the second argument is a registered host class, so the result is a Stats object and not a
  // script instance.
  auto host = Run("ReadRecord", {reflect::Value::String(R"({"hp":"7","speed":"0.25"})")}).AsObject<Stats>();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->hp.Value(), 7);
  EXPECT_EQ(host->speed, 0.25f);
}

}  // namespace
}  // namespace HotDll
