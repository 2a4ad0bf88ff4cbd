// Method closures and member caches keep what they resolved: calls made
// again and again still choose the overload the values ask for, and a
// registration made later reaches the next call.
#include "platform/quillrun/binding_test_fixture.h"

namespace mtest {

// Overloads of one count told apart by the values.
struct Picky {
  static std::string Pick(int64_t) { return "number"; }
  static std::string Pick(const std::string&) { return "text"; }
};

class Gauge : public engine::Object {
 public:
  double Level = 0;
  double Scale(double by) { return Level * by; }
  double Reading() const { return Level; }
  void SetReading(double v) { Level = v; }
  void Kill() { MarkDestroyed(); }
};
class LateGauge : public Gauge {};

// Sensor's base, registered by a test after the domain has called Sensor.
class Dial : public engine::Object {
 public:
  static double Scale(std::shared_ptr<Dial>, double) { return -1; }
};
class Sensor : public Dial {
 public:
  double Scale(double by) { return 3 * by; }
};

// A host base with a bound value type's property, read and written in
// place. Not an engine object: script instances hold such host objects
// strongly.
class Mover {
 public:
  engine::Vector3 At;
  engine::Vector3 Where() const { return At; }
  void SetWhere(engine::Vector3 v) { At = v; }
  engine::Vector3 Heading() const { return {0, 1, 0}; }
};

// A struct too large to sit in a Value, which calls take by const
// reference (kept as a copy), by value and by reference (changed in place).
struct Ledger {
  std::vector<int> Items;
};
struct Clerk {
  static inline Ledger Kept;
  static void Keep(const Ledger& l) { Kept = l; }
  static int Total(Ledger l) {
    int sum = 0;
    for (int i : l.Items) sum += i;
    return sum;
  }
  static int Stamp(Ledger& l) {
    l.Items.push_back(0);
    return static_cast<int>(l.Items.size());
  }
};

// Calls back into script code between taking its text and reading it.
struct Relay {
  static std::string Pass(const std::string& text, const reflect::Function& inner) {
    const std::string got = inner ? inner({}).AsString() : "";
    return text + "|" + got;
  }
};

}  // namespace mtest

QUILL_REFLECT(mtest::Ledger, "MTest.Ledger") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Items", &mtest::Ledger::Items);
}
QUILL_REFLECT(mtest::Clerk, "MTest.Clerk") {
  t.StaticMethod("Keep", &mtest::Clerk::Keep);
  t.StaticMethod("Total", &mtest::Clerk::Total);
  t.StaticMethod("Stamp", &mtest::Clerk::Stamp);
}
QUILL_REFLECT(mtest::Picky, "MTest.Picky") {
  t.StaticMethod("Pick", static_cast<std::string (*)(int64_t)>(&mtest::Picky::Pick));
  t.StaticMethod("Pick", static_cast<std::string (*)(const std::string&)>(&mtest::Picky::Pick));
}
QUILL_REFLECT(mtest::Gauge, "MTest.Gauge") {
  t.Base<engine::Object>();
  t.Field("Level", &mtest::Gauge::Level);
  t.Method("Scale", &mtest::Gauge::Scale);
  t.Property("Reading", &mtest::Gauge::Reading, &mtest::Gauge::SetReading);
  t.Constructor<>();
}
QUILL_REFLECT(mtest::Mover, "MTest.Mover") {
  t.Property("Where", &mtest::Mover::Where, &mtest::Mover::SetWhere);
  t.Property("Heading", &mtest::Mover::Heading);
  t.Constructor<>();
}
QUILL_REFLECT(mtest::Relay, "MTest.Relay") { t.StaticMethod("Pass", &mtest::Relay::Pass); }
QUILL_REFLECT(mtest::LateGauge, "MTest.LateGauge") { t.Base<mtest::Gauge>(); }
QUILL_REFLECT(mtest::Sensor, "MTest.Sensor") {
  t.Base<mtest::Dial>();
  t.Method("Scale", &mtest::Sensor::Scale);
  t.Constructor<>();
}

namespace quillrun {
namespace {

using namespace quillrun::testing;
using ::testing::HasSubstr;

TEST_F(Bindings, CachedCallsStillChooseOverloadsBySelfCountAndValue) {
  Load(R"(
function Probe.Loop()
  local out = {}
  local t = QTest.Thing.Make(10)
  local g = MTest.Gauge()
  g.Level = 2
  for i = 1, 3 do
    out[#out + 1] = t:Add(i) .. "/" .. t:Add(i, 1) .. "/" .. MTest.Picky.Pick(i) .. "/" .. MTest.Picky.Pick("x")
    out[#out + 1] = g:Scale(i) .. "/" .. MTest.Gauge.Scale(g, i)
  end
  return table.concat(out, " ")
end
function Probe.BadSelf()
  local g = MTest.Gauge()
  g:Scale(1)
  return g.Scale(QTest.Thing.Make(1), 1)
end
)");
  EXPECT_EQ(Run("Loop").AsString(),
            "11/12/number/text 2.0/2.0 12/13/number/text 4.0/4.0 13/14/number/text 6.0/6.0");
  // A closure that met a Gauge still checks what it is called on.
  EXPECT_THAT(ErrorOf("BadSelf"), HasSubstr("calling 'Scale' on bad self (Gauge expected, got Thing)"));
}

TEST_F(Bindings, CachedMembersReadWriteThroughBasesAndSeeDestruction) {
  Load(R"(
function Probe.Keep(g) Probe.g = g end
function Probe.Use()
  local g = Probe.g
  for i = 1, 3 do g.Reading = g.Reading + i; g.Level = g.Level * 2 end
  return g.Reading
end
function Probe.Scale() return Probe.g:Scale(1) end
function Probe.Bad() Probe.g.Reading = "high" end
)");
  auto gauge = std::make_shared<mtest::LateGauge>();
  Run("Keep", {reflect::Value::Object(gauge)});
  EXPECT_DOUBLE_EQ(Run("Use").AsDouble(), 22.0);  // Reading (which is Level) += i, then Level *= 2, three times
  EXPECT_DOUBLE_EQ(gauge->Level, 22.0);
  EXPECT_THAT(ErrorOf("Bad"), HasSubstr("bad argument #3 to 'Reading' (number expected, got string)"));
  EXPECT_DOUBLE_EQ(Run("Scale").AsDouble(), 22.0);
  gauge->Kill();
  EXPECT_THAT(ErrorOf("Use"), HasSubstr("MTest.LateGauge has been destroyed"));
  EXPECT_THAT(ErrorOf("Scale"), HasSubstr("has been destroyed"));
}

TEST_F(Bindings, RegistrationsAfterACallReachTheNextCall) {
  Load(R"(
function Probe.Add() return QTest.Thing.Make(1):Add(4, 5) end
function Probe.One() return QTest.Thing.Make(1):Add(2) end
function Probe.Scale() return MTest.Sensor.Scale(MTest.Sensor(), 2) end
)");
  EXPECT_EQ(Run("Add").AsInt(), 10);
  EXPECT_EQ(Run("One").AsInt(), 3);
  EXPECT_DOUBLE_EQ(Run("Scale").AsDouble(), 6.0);  // the instance method, object first

  domain->RegisterMethodRedirection("QTest.Thing", "Add", 0, 2, [](const RedirectionContext& c) -> std::optional<reflect::Value> {
    return reflect::Value::Int(c.Args[1].AsInt() * c.Args[2].AsInt());
  });
  EXPECT_EQ(Run("Add").AsInt(), 20);  // the handler's 4 * 5, not 4 + 5 + 1
  EXPECT_EQ(Run("One").AsInt(), 3);              // another argument count: untouched

  // A base registered now brings a static of that name and count, which is
  // what Type.Name(obj, x) means from here on.
  reflect::TypeBuilder<mtest::Dial>("MTest.Dial")
      .Base<engine::Object>()
      .StaticMethod("Scale", &mtest::Dial::Scale)
      .Finish();
  EXPECT_DOUBLE_EQ(Run("Scale").AsDouble(), -1.0);
}

// Calls from Lua take their arguments in values kept from call to call: a
// call made while a host method or a redirection runs has values of its
// own, texts past the small-string size included, and what a call was given
// is let go once it returns.
TEST_F(Bindings, CallArgumentsBelongToTheirCallAndAreLetGoAfterIt) {
  Load(R"(
function Probe.Inner() return QTest.Thing.Greet(1, "the inner call's text, longer than a small string") end
function Probe.Outer() return QTest.Thing.Greet(2, "the outer call's text, also longer than that") end
function Probe.Count(thing) return QTest.Thing.Use(thing) end
function Probe.Relay()
  return MTest.Relay.Pass("the outer text, longer than a small string", function()
    return MTest.Relay.Pass("the inner text, longer than that too", nil)
  end)
end
)",
       [this](AppDomain& d) {
         d.RegisterMethodRedirection("QTest.Thing", "Greet", 0, 2, [this](const RedirectionContext& c) -> std::optional<reflect::Value> {
           const std::string inner = c.Args[0].AsInt() == 2 ? Run("Inner").AsString() : "";
           return reflect::Value::String(c.Args[1].AsString() + "|" + inner);
         });
         d.RegisterMethodRedirection("QTest.Thing", "Use", 0, 1, [](const RedirectionContext& c) -> std::optional<reflect::Value> {
           return reflect::Value::Int(c.Args[0].AsObject<qtest::Thing>()->Count);
         });
       });
  EXPECT_EQ(Run("Outer").AsString(),
            "the outer call's text, also longer than that|the inner call's text, longer than a small string|");
  EXPECT_EQ(Run("Inner").AsString(), "the inner call's text, longer than a small string|");
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Run("Relay").AsString(), "the outer text, longer than a small string|the inner text, longer than that too|");

  auto thing = qtest::Thing::Make(7);
  const std::weak_ptr<qtest::Thing> watched = thing;
  EXPECT_EQ(Run("Count", {reflect::Value::Object(std::move(thing))}).AsInt(), 7);
  lua_gc(domain->State(), LUA_GCCOLLECT, 0);
  EXPECT_TRUE(watched.expired());
}

// Script instances of a class derived from a host type reach the host
// base's members through a cache per base; value-type properties go between
// the host object and Lua values without a type-erased copy.
TEST_F(Bindings, HostMembersKeepValueSemanticsAndTheirCacheFollowsRegistrations) {
  Load(R"(
local Walker = quill.class("Walker", { base = "MTest.Mover" })
function Probe.Walk()
  local w, out = Walker.new(), {}
  for i = 1, 3 do
    w.Where = Engine.Vector3(w.Where.x + i, 2, 3)
    out[#out + 1] = w.Where.x
  end
  local copy = w.Where
  copy.x = 100  -- a read is a copy of the host's value
  local heading = w.Heading
  out[#out + 1] = w.Where.x .. "/" .. heading.y .. "/" .. tostring(w.Missing)
  Probe.w = w
  return table.concat(out, " ")
end
function Probe.Boxed()
  local m = MTest.Mover()
  m.Where = Engine.Vector3(4, 5, 6)
  local v = m.Where
  v.y = 0
  return m.Where.y + v.x
end
function Probe.Late() return Probe.w:Missing() end
function Probe.NotAVector() Probe.w.Where = 5 end
function Probe.ReadOnly() Probe.w.Heading = Engine.Vector3(1, 1, 1) end
)",
       [](AppDomain& d) {
         d.RegisterValueTypeBinder(MakeVector3Binder());
         d.RegisterCrossBindingAdaptor({"MTest.Mover", "MTest.Mover", [](AppDomain&, const ScriptObject&) {
                                          return reflect::Value::Object(std::make_shared<mtest::Mover>());
                                        }});
       });
  EXPECT_EQ(Run("Walk").AsString(), "1.0 3.0 6.0 6.0/1.0/nil");
  EXPECT_DOUBLE_EQ(Run("Boxed").AsDouble(), 9.0);  // 5 kept by the host + 4 of the copy
  EXPECT_THAT(ErrorOf("NotAVector"), HasSubstr("bad argument #3 to 'Where' (Vector3 expected, got number)"));
  EXPECT_THAT(ErrorOf("ReadOnly"), HasSubstr("MTest.Mover property 'Heading' is read-only"));

  // A name the base did not have when first read means something after a
  // registration: the cached "nothing" is gone.
  domain->RegisterMethodRedirection("MTest.Mover", "Missing", 0, 0, [](const RedirectionContext&) -> std::optional<reflect::Value> {
    return reflect::Value::String("found");
  });
  EXPECT_EQ(Run("Late").AsString(), "found");
}

// A boxed struct is lent to a call that only reads it, and copied for one
// that may change it: either way the script's value is its own.
TEST_F(Bindings, LargeStructArgumentsStayTheScriptsOwn) {
  Load(R"(
function Probe.Lend()
  local l = MTest.Ledger()
  l.Items = { 1, 2, 3 }
  MTest.Clerk.Keep(l)
  l.Items = { 7 }
  local stamped = MTest.Clerk.Stamp(l)
  return MTest.Clerk.Total(l) .. " " .. #l.Items .. " " .. stamped
end
function Probe.NotALedger() MTest.Clerk.Keep(Engine.Vector3(1, 2, 3)) end
)",
       [](AppDomain& d) { d.RegisterValueTypeBinder(MakeVector3Binder()); });
  EXPECT_EQ(Run("Lend").AsString(), "7 1 2");
  EXPECT_EQ(mtest::Clerk::Kept.Items, (std::vector<int>{1, 2, 3}));
  EXPECT_THAT(ErrorOf("NotALedger"), HasSubstr("bad argument #1 to 'Keep' (Ledger expected, got Vector3)"));
  mtest::Clerk::Kept = {};
}

TEST_F(Bindings, PreparedCallsFromInsideAScriptCallRunAndFailCleanly) {
  Load(R"(
Probe.ticks = 0
function Probe.Tick() Probe.ticks = Probe.ticks + 1 end
function Probe.Fail() error("probe failed") end
function Probe.Reenter() QTest.Hooks.Note() return Probe.ticks end
function Probe.Got(n, v) Probe.got = n .. ":" .. tostring(v and v[1]) end
function Probe.Last() return Probe.got end
)");
  const PreparedCall tick = domain->PrepareStaticCall(*domain->GetType("Probe")->GetMethod("Tick", 0));
  const PreparedCall fail = domain->PrepareStaticCall(*domain->GetType("Probe")->GetMethod("Fail", 0));
  const PreparedCall got = domain->PrepareStaticCall(*domain->GetType("Probe")->GetMethod("Got", 2));
  std::string trace;
  int top = -1, after = -2;
  domain->RegisterMethodRedirection("QTest.Hooks", "Note", 0, 0, [&](const RedirectionContext&) -> std::optional<reflect::Value> {
    lua_State* L = domain->State();
    top = lua_gettop(L);
    tick.Call();
    got.Call(9, reflect::Value::Array({reflect::Value::String("inside")}));
    got.Call(10, reflect::Value());
    got.Call(11, reflect::Value::Array({reflect::Value::String("inside")}));
    try {
      fail.Call();
    } catch (const ScriptError& e) {
      trace = e.Message() + " | " + e.StackTrace();
    }
    after = lua_gettop(L);
    return std::nullopt;
  });
  EXPECT_EQ(Run("Reenter").AsInt(), 1);
  EXPECT_THAT(trace, HasSubstr("probe failed"));
  EXPECT_THAT(trace, HasSubstr("at Probe.Fail"));
  EXPECT_EQ(after, top);
  EXPECT_EQ(Run("Last").AsString(), "11:inside");
  tick.Call();  // and from the frame loop again
  EXPECT_EQ(Run("Reenter").AsInt(), 3);
}

}  // namespace
}  // namespace quillrun
