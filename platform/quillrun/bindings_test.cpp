// Host types, members, overloads, enums, errors, delegates, adaptors,
// redirections and binders as script code meets them.
#include "platform/quillrun/binding_test_fixture.h"

// Enum values reach script as plain numbers: the Enums test adds Sad and Happy in Lua and reads
// the sum back as an int.
QUILL_REFLECT(qtest::Mood, "QTest.Mood") {
  t.Value("None", qtest::Mood::None);
  t.Value("Happy", qtest::Mood::Happy);
  t.Value("Sad", qtest::Mood::Sad);
}

// The strings are the names that script code and error messages use, so renaming one here breaks
// the Lua snippets and the expected messages below, even though the C++ still compiles.
QUILL_REFLECT(qtest::Thing, "QTest.Thing") {
  t.Base<engine::Object>();
  t.Field("Count", &qtest::Thing::Count);
  t.Field("Feeling", &qtest::Thing::Feeling);
  // Both overloads share the name Add, so each needs a cast to choose its member pointer; a bare
  // &Thing::Add would be ambiguous. They differ in argument count, which is how the redirection
  // test looks up the two-argument one.
  t.Method("Add", static_cast<int (qtest::Thing::*)(int, int)>(&qtest::Thing::Add));
  t.Method("Add", static_cast<int (qtest::Thing::*)(int)>(&qtest::Thing::Add));
  t.Method("Kill", &qtest::Thing::Kill);
  t.StaticMethod("Greet", &qtest::Thing::Greet);
  t.StaticMethod("Make", &qtest::Thing::Make);
  t.StaticMethod("Total", &qtest::Thing::Total);
  t.StaticMethod("Names", &qtest::Thing::Names);
  t.StaticMethod("Use", &qtest::Thing::Use);
  t.Constructor<>();
}

QUILL_REFLECT(qtest::Hooks, "QTest.Hooks") {
  t.StaticMethod("SetOnCount", &qtest::Hooks::SetOnCount);
  t.StaticMethod("SetOnText", &qtest::Hooks::SetOnText);
  t.StaticMethod("Note", &qtest::Hooks::Note);
}

QUILL_REFLECT(qtest::Greeter, "QTest.Greeter") {
  t.Method("Greet", &qtest::Greeter::Greet);
  t.Property("Kind", &qtest::Greeter::Kind);
  // A property given a setter can be assigned from script. Kind above has only a getter, and
  // assigning it raises the read-only error that a later test expects.
  t.Property("Enabled", &qtest::Greeter::Enabled, &qtest::Greeter::SetEnabled);
  t.Field("Level", &qtest::Greeter::Level);
}
// The declared base tells the registry that an adaptor is a Greeter, so an adaptor object can
// stand where host code asks for one.
QUILL_REFLECT(qtest::GreeterAdaptor, "QTest.GreeterAdaptor") { t.Base<qtest::Greeter>(); }
QUILL_REFLECT(qtest::Greeting, "QTest.Greeting") { t.StaticMethod("Ask", &qtest::Greeting::Ask); }

namespace qtest {
// A value type without a binder: its operators are its reflected statics.
struct Money {
  int64_t Cents = 0;
  static Money Add(Money a, Money b) { return {a.Cents + b.Cents}; }
  static Money Negate(Money a) { return {-a.Cents}; }
};
}  // namespace qtest
QUILL_REFLECT(qtest::Money, "QTest.Money") {
  t.ValueType();
  // Money declares no constructor, so this lambda supplies what the script call QTest.Money(150)
  // runs.
  t.Factory([](int64_t cents) { return qtest::Money{cents}; });
  t.Field("Cents", &qtest::Money::Cents);
  // Script operators find these statics by name: + looks for op_Addition and unary - for
  // op_UnaryNegation. No op_Subtraction is registered, and the NoOperator case depends on that.
  t.StaticMethod("op_Addition", &qtest::Money::Add);
  t.StaticMethod("op_UnaryNegation", &qtest::Money::Negate);
}

namespace quillrun {
namespace {

using namespace quillrun::testing;
using ::testing::HasSubstr;

// Each probe packs several checks into one result. In Members, Count goes from 5 to 6, so Add(1)
// gives 7, Add(1, 2) gives 9, and the call through the type with t as explicit self gives 16; Add
// leaves Count as it was. In Arrays, the total 6, the length 2 and the second name b join to
// "62b", which also shows that host arrays are indexed from 1 in script.
TEST_F(Bindings, HostTypesByFullNameWithMembersOverloadsEnumsAndArrays) {
  Load(R"(
function Probe.Statics() return QTest.Thing.Greet(2, "ann") end
function Probe.Members()
  local t = QTest.Thing.Make(5)
  t.Count = t.Count + 1
  return t:Add(1) .. "," .. t:Add(1, 2) .. "," .. QTest.Thing.Add(t, 10)
end
function Probe.Enums()
  local t = QTest.Thing()
  t.Feeling = QTest.Mood.Sad
  return t.Feeling + QTest.Mood.Happy
end
function Probe.Arrays() local names = QTest.Thing.Names() return QTest.Thing.Total({1, 2, 3}) .. #names .. names[2] end
function Probe.Identity() local t = QTest.Thing.Make(1) return t == QTest.Thing.Make(1), t == t end
)");
  EXPECT_EQ(Run("Statics").AsString(), "hi ann;hi ann;");
  EXPECT_EQ(Run("Members").AsString(), "7,9,16");
  EXPECT_EQ(Run("Enums").AsInt(), 7);
  EXPECT_EQ(Run("Arrays").AsString(), "62b");
  // Two objects made from the same number are still different objects, so equality goes by
  // identity and not by content.
  EXPECT_FALSE(Run("Identity").AsBool());
}

// Argument numbers start at 1 and leave out self, which has its own message. BadSelf uses a dot
// instead of a colon, so the nil lands in the place of self and 1 becomes the argument.
TEST_F(Bindings, ArgumentErrorsReadLikeLuasOwn) {
  Load(R"(
function Probe.NilText() return QTest.Thing.Greet(1, nil) end
function Probe.TextForNumber() return QTest.Thing.Greet("x", "y") end
function Probe.WrongCount() return QTest.Thing.Greet(1) end
function Probe.BadObject() return QTest.Thing.Use(42) end
function Probe.BadSelf() local t = QTest.Thing() return t.Add(nil, 1) end
function Probe.NoMember() local t = QTest.Thing() t.Nope = 1 end
function Probe.HostThrows() return QTest.Thing.Greet(1, {}) end
)");
  struct Case {
    const char* Method;
    const char* Message;
  };
  const Case cases[] = {
      {"NilText", "bad argument #2 to 'Greet' (string expected, got nil)"},
      {"TextForNumber", "bad argument #1 to 'Greet' (number expected, got string)"},
      {"WrongCount", "no overload of 'Greet' on QTest.Thing takes 1 argument"},
      {"BadObject", "bad argument #1 to 'Use' (Thing expected, got number)"},
      {"BadSelf", "calling 'Add' on bad self (Thing expected, got nil)"},
      {"NoMember", "QTest.Thing has no writable member 'Nope'"},
      {"HostThrows", "bad argument #2 to 'Greet' (string expected, got table)"},
  };
  // The messages are matched as substrings, so text around them does not matter. A failed row
  // prints its method name and the loop goes on to the next one.
  for (const Case& c : cases) EXPECT_THAT(ErrorOf(c.Method), HasSubstr(c.Message)) << c.Method;
}

// Kill marks the object as destroyed while the local shared_ptr still holds it, so the test covers
// a live C++ object that script must treat as gone. Reading a member and passing the object as an
// argument fail with different messages, because one is reported by the member access and the
// other by the argument check.
TEST_F(Bindings, DestroyedEngineObjectsReadAsGone) {
  Load(R"(
function Probe.Keep(t) Probe.kept = t return quill.alive(t) end
function Probe.Check() return quill.alive(Probe.kept) end
function Probe.Touch() return Probe.kept.Count end
function Probe.Pass() return QTest.Thing.Use(Probe.kept) end
)");
  auto thing = qtest::Thing::Make(3);
  EXPECT_TRUE(Run("Keep", {reflect::Value::Object(thing)}).AsBool());
  thing->Kill();
  EXPECT_FALSE(Run("Check").AsBool());
  EXPECT_THAT(ErrorOf("Touch"), HasSubstr("QTest.Thing has been destroyed"));
  EXPECT_THAT(ErrorOf("Pass"), HasSubstr("(Thing expected, got destroyed Thing)"));
  // Handed over again, a destroyed object arrives as nil.
  EXPECT_FALSE(Run("Keep", {reflect::Value::Object(thing)}).AsBool());
}

// Here the script itself destroys the object, through the static on Engine.Object, and the effect
// is visible at once without stepping the engine. The error names Engine.SceneObject, the type of
// the object, and not the base on which DestroyImmediate was called.
TEST_F(Bindings, DestroyedSceneObjectsReadAsGoneThroughTheEngineRegistration) {
  engine::Engine world(std::make_unique<engine::ManualClock>());
  Load(R"(
function Probe.Keep(o) Probe.kept = o return quill.alive(o), o.Name end
function Probe.Check() return quill.alive(Probe.kept) end
function Probe.Touch() return Probe.kept.Name end
function Probe.Destroy() Engine.Object.DestroyImmediate(Probe.kept) end
)");
  ASSERT_NE(reflect::FindType<engine::Object>(), nullptr);
  std::shared_ptr<engine::SceneObject> object = engine::SceneObject::Create("Probe Object");
  EXPECT_TRUE(Run("Keep", {reflect::Value::Object(object)}).AsBool());
  Run("Destroy");
  EXPECT_TRUE(object->IsDestroyed());
  EXPECT_FALSE(Run("Check").AsBool());
  EXPECT_THAT(ErrorOf("Touch"), HasSubstr("Engine.SceneObject has been destroyed"));
}

// The test owns the only lasting strong reference to the host object, so dropping it must end the
// object's life even though the script instance was given it.
TEST_F(Bindings, EngineOwnedHostObjectsAreHeldWeakly) {
  Load("quill.class('Part', { base = 'QTest.Thing' })");
  ScriptObject part = domain->CreateInstance(*domain->GetType("Part"), false);
  auto thing = qtest::Thing::Make(9);
  part.SetHostObject(reflect::Value::Object(thing));
  // The value returned by HostObject() is used only as a temporary here. Keeping it, or the
  // pointer taken from it, in a local would hold the object and stop the weak pointer from
  // expiring below.
  EXPECT_EQ(part.HostObject().AsObject<qtest::Thing>(), thing);
  std::weak_ptr<qtest::Thing> watch = thing;
  thing.reset();
  EXPECT_TRUE(watch.expired());  // the script instance did not keep it alive
  EXPECT_TRUE(part.HostObject().IsNil());
}

// The two registrations are added one at a time to show which error each one removes: first the
// missing convertor for the callable type, then the undeclared signature. Only with both in place
// does SetOnCount accept a Lua function.
TEST_F(Bindings, DelegatesNeedAConvertorAndADeclaredSignature) {
  Load(R"(
function Probe.Count() QTest.Hooks.SetOnCount(function(n) Probe.got = n end) end
function Probe.Text() QTest.Hooks.SetOnText(function(s) end) end
function Probe.Got() return Probe.got end
)");
  EXPECT_THAT(ErrorOf("Text"), HasSubstr("no delegate convertor is registered for host callable type"));
  domain->Delegates().RegisterDelegateConvertor<qtest::OnCount>("OnCount");
  EXPECT_THAT(ErrorOf("Count"), HasSubstr("delegate signature void(int64) of 'OnCount' is not declared"));
  domain->Delegates().RegisterMethodDelegate<int64_t>();
  EXPECT_EQ(ErrorOf("Count"), "");
  qtest::Hooks::Stored(12);
  EXPECT_EQ(Run("Got").AsInt(), 12);
  // Stored is static and outlives this test's domain, so the callable that wraps a Lua function is
  // cleared before the domain goes away.
  qtest::Hooks::Stored = nullptr;
}

// A Lua state must not be entered from two threads at once, so a converted delegate called on a
// worker has to be queued and run later by the main thread.
TEST_F(Bindings, ConvertedDelegateCalledOffThreadRunsOnMainThreadNextFrame) {
  engine::Engine world(std::make_unique<engine::ManualClock>());
  Load(R"(
function Probe.Make() return function(n) Probe.got = n end end
function Probe.Got() return Probe.got end
)");
  domain->Delegates().RegisterMethodDelegate<int64_t>();
  domain->Delegates().RegisterDelegateConvertor<qtest::OnCount>("OnCount");
  InvocationContext context = domain->BeginInvoke(*domain->GetType("Probe")->GetMethod("Make", 0));
  context.Invoke();
  // The function returned by Make is read from the top of the stack at index -1, so the conversion
  // comes before the context is closed.
  const qtest::OnCount callback = domain->Delegates().Convert<qtest::OnCount>(domain->DelegateAt(domain->State(), -1));
  context.Close();

  std::thread worker([&] { callback(42); });
  // The main thread is blocked here, so the callback must return without waiting for the main
  // thread to run it; otherwise this join would never end. Joining first also makes the nil check
  // below free of races.
  worker.join();
  EXPECT_TRUE(Run("Got").IsNil());  // not run on the worker, not yet on the main thread
  world.Step(16.0f);
  EXPECT_EQ(Run("Got").AsInt(), 42);
}

// Polite overrides Greet in script and Plain does not, so the pair shows both paths through the
// adaptor: a call from host code reaches the script method if there is one and falls back to the
// host behaviour if there is none.
TEST_F(Bindings, AdaptorLetsAScriptTypeStandInForAHostBase) {
  Load(R"(
local Polite = quill.class("Polite", { base = "QTest.Greeter" })
function Polite:Greet(who) return "script greets " .. who end
local Plain = quill.class("Plain", { base = "QTest.Greeter" })
function Probe.Ask() return QTest.Greeting.Ask(Polite.new()) end
function Probe.Inherited() local p = Plain.new() return p:Greet("zed") .. "/" .. p.Kind end
)",
       [](AppDomain& d) {
         // The registration pairs the host base with its adaptor by their reflected names, and the
         // factory builds the host-side object for a given script instance.
         d.RegisterCrossBindingAdaptor({"QTest.Greeter", "QTest.GreeterAdaptor", [](AppDomain& domain, const ScriptObject& o) {
                                          return reflect::Value::Object(std::make_shared<qtest::GreeterAdaptor>(domain, o));
                                        }});
       });
  const ScriptType& polite = *domain->GetType("Polite");
  EXPECT_EQ(polite.BaseTypeFullName(), "QTest.GreeterAdaptor");
  // BaseType() covers script parents only. The parent here is a host type, so it is null and the
  // name above is the way to see it.
  EXPECT_EQ(polite.BaseType(), nullptr);

  ScriptObject instance = domain->CreateInstance(polite);
  auto greeter = instance.HostObject().AsObject<qtest::Greeter>();
  ASSERT_NE(greeter, nullptr);
  EXPECT_EQ(greeter->Greet("ann"), "script greets ann");
  EXPECT_EQ(instance.HostObject().SharedObject(), instance.HostObject().SharedObject());  // made once
  // Script code passes the instance where the host expects the base.
  EXPECT_EQ(Run("Ask").AsString(), "script greets bob");
  // No script method of that name: the base's behaviour.
  ScriptObject plain = domain->CreateInstance(*domain->GetType("Plain"));
  EXPECT_EQ(plain.HostObject().AsObject<qtest::Greeter>()->Greet("ann"), "host greets ann");
  // Script code reaches the host base's members on its own instances.
  EXPECT_EQ(Run("Inherited").AsString(), "host greets zed/greeter");
}

// Assignments on a script instance go to one of two places. Enabled and Level belong to the host
// base and are written to the adaptor object, while the declared field note and the undeclared
// extra stay in the instance.
TEST_F(Bindings, WritesOfHostMembersFromScriptInstancesReachTheHostObject) {
  Load(R"(
local Switch = quill.class("Switch", { base = "QTest.Greeter", fields = { {"note", "string"} } })
local Shadow = quill.class("Shadow", { base = "Switch", fields = { {"Level", "object"} } })
local Orphan = quill.class("Orphan", { base = "QTest.Thing" })
function Switch:Toggle() self.Enabled = false self.Level = 7 self.note = "kept" self.extra = 1 return self.Enabled end
function Probe.Make() local s = Switch.new() s:Toggle() return s end
function Probe.Shadowed() local s = Shadow.new() s.Level = 3 return s end
function Probe.ReadOnly() Switch.new().Kind = "x" end
function Probe.BadValue() Switch.new().Enabled = "yes" end
function Probe.NoHost() Orphan.new().Count = 1 end
)",
       [](AppDomain& d) {
         d.RegisterCrossBindingAdaptor({"QTest.Greeter", "QTest.GreeterAdaptor", [](AppDomain& domain, const ScriptObject& o) {
                                          return reflect::Value::Object(std::make_shared<qtest::GreeterAdaptor>(domain, o));
                                        }});
       });
  const ScriptObject made = *Run("Make").AsObject<ScriptObject>();
  auto greeter = made.HostObject().AsObject<qtest::Greeter>();
  ASSERT_NE(greeter, nullptr);
  EXPECT_FALSE(greeter->Enabled());
  EXPECT_EQ(greeter->Level, 7);
  // Host members are not copied into the instance; script fields stay in it.
  EXPECT_TRUE(made.GetField("Enabled").IsNil());
  EXPECT_TRUE(made.GetField("Level").IsNil());
  EXPECT_EQ(made.GetField("note").AsString(), "kept");
  EXPECT_EQ(made.GetField("extra").AsInt(), 1);

  // A field a script type declares wins over the host member of that name.
  const ScriptObject shadow = *Run("Shadowed").AsObject<ScriptObject>();
  EXPECT_EQ(shadow.GetField("Level").AsInt(), 3);
  // Shadow declares its own Level, so the 3 stays in the instance and the host object keeps its
  // initial 0.
  EXPECT_EQ(shadow.HostObject().AsObject<qtest::Greeter>()->Level, 0);

  EXPECT_THAT(ErrorOf("ReadOnly"), HasSubstr("QTest.Greeter property 'Kind' is read-only"));
  // The value counts as argument 3 because an assignment hands over the instance, the key and then
  // the value.
  EXPECT_THAT(ErrorOf("BadValue"), HasSubstr("bad argument #3 to 'Enabled' (boolean expected, got string)"));
  // Orphan derives from QTest.Thing, for which this test registers no adaptor, so there is no host
  // object to receive the write.
  EXPECT_THAT(ErrorOf("NoHost"), HasSubstr("cannot set 'Count': the Orphan has no host-side QTest.Thing"));
}

TEST_F(Bindings, RedirectionReplacesABoundMethod) {
  Load(R"(
function Probe.Add() local t = QTest.Thing.Make(100) return t:Add(6, 7) end
function Probe.Generic() return QTest.Thing.Make(QTest.Mood) end
function Probe.Stack() return QTest.Thing.Greet(0, "x") end
function Probe.Silent() return select('#', QTest.Thing.Silent()) end
)",
       [](AppDomain& d) {
         // Looking the method up by name and argument count ties the redirection to the
         // two-argument Add alone.
         const reflect::MethodInfo* add = reflect::FindType("QTest.Thing")->FindMethod("Add", 2);
         d.RegisterMethodRedirection(*add, [](const RedirectionContext& c) -> std::optional<reflect::Value> {
           EXPECT_EQ(c.Method->Name(), "Add");
           // Args[0] is self for an instance method, so the script arguments start at 1. The
           // handler gives 6 * 7 = 42, where the bound method would give 100 + 6 + 7 = 113.
           return reflect::Value::Int(c.Args[1].AsInt() * c.Args[2].AsInt());
         });
         // A generic form the registry cannot describe: one type argument.
         d.RegisterMethodRedirection("QTest.Thing", "Make", 1, 0, [](const RedirectionContext& c) -> std::optional<reflect::Value> {
           EXPECT_EQ(c.Args[0].GetKind(), reflect::Kind::Type);
           return reflect::Value::String(c.Method == nullptr ? "generic" : "bound");
         });
         d.RegisterMethodRedirection("QTest.Thing", "Greet", 0, 2, [](const RedirectionContext& c) -> std::optional<reflect::Value> {
           return reflect::Value::String(c.Domain.CurrentStackTrace());
         });
         // A handler without a result leaves nothing on the stack.
         d.RegisterMethodRedirection("QTest.Thing", "Silent", 0, 0,
                                     [](const RedirectionContext&) -> std::optional<reflect::Value> { return std::nullopt; });
       });
  EXPECT_EQ(Run("Add").AsInt(), 42);
  EXPECT_EQ(Run("Generic").AsString(), "generic");
  EXPECT_THAT(Run("Stack").AsString(), HasSubstr("at Probe.Stack"));
  // select('#') counts the values returned, so 0 tells a call without a result from one that
  // returns nil, which would count as 1.
  EXPECT_EQ(Run("Silent").AsInt(), 0);
}

// Math works out as (1,2,3) + (4,5,6) = (5,7,9), doubled to (10,14,18), minus the negated a,
// giving (11,16,21). Unary minus binds tighter than the division in Lua, so the last term is (-a)
// / 1.
TEST_F(Bindings, Vector3OperatorsThroughTheBinder) {
  Load(R"(
function Probe.Math()
  local a = Engine.Vector3(1, 2, 3)
  local b = Engine.Vector3.new(4, 5, 6)
  local c = (a + b) * 2 - -a / 1
  return c, Engine.Vector3.Dot(a, b), Engine.Vector3.Cross(Engine.Vector3.right, Engine.Vector3.up) == Engine.Vector3.forward
end
function Probe.Fields(v) v.x = 10 return v.x + v.y + v.z, v.magnitude end
function Probe.Bad() return Engine.Vector3(1, 2, 3) + 1 end
function Probe.Rotate() return Engine.Quaternion.Euler(0, 90, 0) * Engine.Vector3.forward end
function Probe.Euler() return Engine.Quaternion.Euler(Engine.Vector3(0, 90, 0)).eulerAngles.y end
function Probe.Flat() return Engine.Vector2.FromVector3(Engine.Vector3(1, 2, 3)) + Engine.Vector2(1, 1) end
-- Statics the binder does not redirect come from the registry; no arguments
-- give the zero value.
function Probe.Registry()
  local mid = Engine.Vector3.Lerp(Engine.Vector3(), Engine.Vector3(2, 4, 6), 0.5)
  return mid.x + mid.y + mid.z + Engine.Vector2.Angle(Engine.Vector2(1, 0), Engine.Vector2(0, 1)) + Engine.Vector2().x
end
)",
       [](AppDomain& d) {
         d.RegisterValueTypeBinder(MakeVector3Binder());
         d.RegisterValueTypeBinder(MakeQuaternionBinder());
         d.RegisterValueTypeBinder(MakeVector2Binder());
       });
  const reflect::Value math = Run("Math");
  const engine::Vector3* c = math.AsStruct<engine::Vector3>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(*c, engine::Vector3(11, 16, 21));
  // The script sets x to 10 on its (1,2,2), so the sum is 10 + 2 + 2 = 14.
  EXPECT_DOUBLE_EQ(Run("Fields", {reflect::Value::Struct(engine::Vector3(1, 2, 2))}).AsDouble(), 14.0);
  EXPECT_THAT(ErrorOf("Bad"), HasSubstr("bad argument #2 to 'op_Addition' (Vector3 expected, got number)"));
  const reflect::Value rotated = Run("Rotate");
  const engine::Vector3* r = rotated.AsStruct<engine::Vector3>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(*r, engine::Vector3(1, 0, 0));
  EXPECT_NEAR(Run("Euler").AsDouble(), 90.0, 1e-3);
  // Lerp halfway from zero to (2,4,6) gives (1,2,3), which sums to 6; the angle between the two
  // axes adds 90 and the default Vector2 adds 0.
  EXPECT_NEAR(Run("Registry").AsDouble(), 6.0 + 90.0, 1e-3);
  const reflect::Value flat = Run("Flat");
  ASSERT_NE(flat.AsStruct<engine::Vector2>(), nullptr);
  // FromVector3 drops z, so (1,2,3) becomes (1,2), and adding (1,1) gives (2,3).
  EXPECT_EQ(*flat.AsStruct<engine::Vector2>(), engine::Vector2(2, 3));
}

// Sum computes 150 + 25 = 175 and its negation, then sets a to 0. The earlier results stay as they
// were, and a fresh a + b gives 25, so the write did reach a itself.
TEST_F(Bindings, OperatorsOfUnboundStructsAreTheirReflectedStatics) {
  Load(R"(
function Probe.Sum()
  local a, b = QTest.Money(150), QTest.Money(25)
  local c = a + b
  local d = -c
  a.Cents = 0  -- operands and results are copies
  return c.Cents .. " " .. d.Cents .. " " .. (a + b).Cents
end
function Probe.NoOperator() return QTest.Money(1) - QTest.Money(2) end
function Probe.WrongOperand() return QTest.Money(1) + 5 end
)");
  EXPECT_EQ(Run("Sum").AsString(), "175 -175 25");
  EXPECT_THAT(ErrorOf("NoOperator"), HasSubstr("QTest.Money has no operator op_Subtraction for these operands"));
  // op_Addition exists, but 5 is not a Money. Without a binder this is reported as a missing
  // operator for the operands, not as the bad argument that the Vector3 binder reports.
  EXPECT_THAT(ErrorOf("WrongOperand"), HasSubstr("QTest.Money has no operator op_Addition for these operands"));
}

}  // namespace
}  // namespace quillrun
