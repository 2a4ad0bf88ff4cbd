/*
 * Loads small Lua modules into a script domain, looks up the classes they declare through
 * reflection and calls their methods from host code. Calls go through Invoke on the domain,
 * through an InvocationContext that pushes arguments, invokes and reads results, or through a
 * PreparedCall bound once to a static method. These routes share one Lua stack, so several tests
 * record its height first and compare it afterwards. The later tests check how script failures
 * come back to the host as exceptions with messages and traces.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include "platform/quillrun/test_support.h"

namespace quillrun {
namespace {

using namespace quillrun::testing;
using ::testing::HasSubstr;

const auto kGame = Modules({
    {"Game.Entity", R"(
local Entity = quill.class("Game.Entity", {
  fields = { {"hp", "int32", public = true}, {"m_name", "string"} },
})
function Entity:ctor(name) self.m_name = name; self.hp = 10 end
function Entity:GetName() return self.m_name end
function Entity:Hit(amount) self.hp = self.hp - amount; return self.hp end
function Entity.Count() return 3 end
)"},
    {"Game.Player", R"(
local Player = quill.class("Game.Player", {
  base = "Game.Entity",
  fields = { {"score", "float", public = true}, {"m_tags", "object"} },
})
function Player:Hit(amount, multiplier) return Game.Entity.Hit(self, amount * multiplier) end
function Player:ToString() return "Player " .. self.m_name end
Player["System.Collections.IEnumerator.get_Current"] = function(self) return self.hp end
function Player.Echo(flag, id, text, number, object, list)
  return { flag, id, text, number, object, list }
end
function Player.Kinds(flag, id, text, number)
  return type(flag) .. "," .. math.type(id) .. "," .. type(text) .. "," .. math.type(number)
end
function Player.Sum(list) local s = 0 for _, v in ipairs(list) do s = s + v end return s end
function Player.Fail(reason)
  error("player failed: " .. reason)
end
function Player.Outer() local r = Game.Player.Fail("deep") return r end
function Player.Tail() return Game.Player.Fail("tail") end
function Player.Trace() return quill.stacktrace() end
function Player.Pair() return 1, "b" end
)"},
});

// GoogleTest builds a new fixture object for each test, so objects and globals changed by one test
// do not carry over to the next.
class Domain : public ::testing::Test {
 protected:
  std::unique_ptr<AppDomain> domain = LoadDomain(kGame);
  // Throws on an unknown name, so a mistyped type fails the test with that name in the message
  // instead of dereferencing null.
  const ScriptType& Type(const char* name) {
    const ScriptType* type = domain->GetType(name);
    if (type == nullptr) throw std::runtime_error(std::string("no type ") + name);
    return *type;
  }
};

TEST_F(Domain, TypesByFullNameInLoadOrderWithTheirReflectionView) {
  ASSERT_EQ(domain->LoadedTypes().size(), 2u);
  EXPECT_EQ(domain->LoadedTypes()[0]->FullName(), "Game.Entity");
  // Lookup needs the full name: Player without its namespace finds nothing, and a failed lookup
  // gives null rather than an exception.
  EXPECT_EQ(domain->GetType("Player"), nullptr);
  EXPECT_EQ(domain->GetType("Game.Nope"), nullptr);

  const ScriptType& player = Type("Game.Player");
  EXPECT_EQ(player.Name(), "Player");
  EXPECT_EQ(player.Namespace(), "Game");
  EXPECT_EQ(player.BaseType(), &Type("Game.Entity"));
  EXPECT_EQ(player.BaseTypeFullName(), "Game.Entity");
  EXPECT_TRUE(player.OverridesToString());
  EXPECT_FALSE(Type("Game.Entity").OverridesToString());

  // Writes each field as its name plus + for public or - otherwise, so one comparison covers
  // names, visibility and order. Entity's fields must come before those Player adds.
  std::vector<std::string> fields;
  for (const ScriptField* f : player.Fields()) fields.push_back(f->Name + (f->IsPublic ? "+" : "-"));
  EXPECT_THAT(fields, ::testing::ElementsAre("hp+", "m_name-", "score+", "m_tags-"));
  std::vector<std::string> methods;
  for (const ScriptMethod* m : player.DeclaredMethods()) methods.push_back(m->Name());
  EXPECT_EQ(methods.front(), "Hit");
  EXPECT_THAT(methods, ::testing::Contains("System.Collections.IEnumerator.get_Current"));
}

TEST_F(Domain, MethodLookupByNameAndCount) {
  const ScriptType& player = Type("Game.Player");
  struct Case {
    const char* Name;
    int Count;
    bool DeclaredOnly;
    bool Found;
    bool Static;
  };
  // Player's Hit takes amount and multiplier, so a count of 2 finds it, while a count of 1 falls
  // through to Entity's Hit unless DeclaredOnly stops the search at Player. The enumerator method
  // is assigned under a string key with an explicit self, yet it still counts as an instance
  // method with 0 arguments.
  const Case cases[] = {
      {"Hit", 2, false, true, false},      // own override (self not counted)
      {"Hit", 1, false, true, false},      // inherited from the base
      {"Hit", 1, true, false, false},      // not declared on Player
      {"GetName", 0, false, true, false},
      {"Count", 0, false, true, true},
      {"Echo", 6, false, true, true},
      {"Echo", 5, false, false, false},    // wrong count: none, no error
      {"Missing", 0, false, false, false},
      {"System.Collections.IEnumerator.get_Current", 0, true, true, false},
  };
  for (const Case& c : cases) {
    const ScriptMethod* m = player.GetMethod(c.Name, c.Count, c.DeclaredOnly);
    EXPECT_EQ(m != nullptr, c.Found) << c.Name << "/" << c.Count;
    // EXPECT_EQ does not end the test, so a null m has to be skipped before it is dereferenced.
    if (m && c.Found) {
      EXPECT_EQ(m->IsStatic(), c.Static) << c.Name;
    }
  }
}

TEST_F(Domain, InstancesWithAndWithoutConstructor) {
  const ScriptType& player = Type("Game.Player");
  // With true the constructor runs: Player has no ctor, so the one inherited from Entity sets
  // m_name to ann and hp to 10. With false none runs, and m_name stays nil.
  ScriptObject built = domain->CreateInstance(player, true, std::vector{reflect::Value::String("ann")});
  ScriptObject bare = domain->CreateInstance(player, false);
  EXPECT_EQ(&built.Type(), &player);
  EXPECT_EQ(domain->Invoke(*player.GetMethod("GetName", 0), &built).AsString(), "ann");
  EXPECT_TRUE(domain->Invoke(*player.GetMethod("GetName", 0), &bare).IsNil());
  // Fields start at their type's default without a constructor.
  EXPECT_EQ(domain->Invoke(*player.GetMethod("System.Collections.IEnumerator.get_Current", 0), &bare).AsInt(), 0);
  EXPECT_EQ(domain->Invoke(*player.GetMethod("Hit", 2), &built, {reflect::Value::Int(2), reflect::Value::Int(3)}).AsInt(), 4);
  EXPECT_FALSE(built == bare);

  // Host code walks the declared fields and reads and writes them.
  for (const ScriptField* field : player.Fields())
    if (field->Name == "score") built.SetField(field->Name, reflect::Value::Double(1.5));
  EXPECT_DOUBLE_EQ(built.GetField("score").AsDouble(), 1.5);
  EXPECT_EQ(built.GetField("hp").AsInt(), 4);  // 10, hit for 2 * 3
  EXPECT_TRUE(bare.GetField("m_name").IsNil());
}

TEST_F(Domain, InvocationContextPassesEachArgumentKind) {
  const ScriptMethod& echo = *Type("Game.Player").GetMethod("Echo", 6);
  ScriptObject instance = domain->CreateInstance(Type("Game.Entity"), true, std::vector{reflect::Value::String("x")});
  InvocationContext context = domain->BeginInvoke(echo);
  context.PushBool(true);
  // 65535 is the largest unsigned 16-bit value; passing it through a signed 16-bit type would turn
  // it into -1.
  context.PushUInt16(65535);
  context.PushString("text");
  context.PushNumber(2.5);
  context.PushObject(instance);
  context.PushValue(reflect::Value::Array({reflect::Value::Int(1), reflect::Value::String("two")}));
  context.Invoke();
  ASSERT_EQ(context.ResultCount(), 1);
  const reflect::Value result = context.ReadValue();
  const auto items = result.AsArray();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_TRUE(items[0].AsBool());
  EXPECT_EQ(items[1].AsInt(), 65535);
  EXPECT_EQ(items[2].AsString(), "text");
  EXPECT_DOUBLE_EQ(items[3].AsDouble(), 2.5);
  EXPECT_EQ(*items[4].AsObject<ScriptObject>(), instance);
  EXPECT_EQ(items[5].AsArray()[1].AsString(), "two");

  // Kinds reports the types as Lua sees them. math.type tells integers from floats, so 7 must
  // arrive as an integer and 1.0 must stay a float although it is whole, and the empty string must
  // not become nil.
  InvocationContext kinds = domain->BeginInvoke(*Type("Game.Player").GetMethod("Kinds", 4));
  kinds.PushBool(false);
  kinds.PushInteger(7);
  kinds.PushString("");
  kinds.PushNumber(1.0);
  kinds.Invoke();
  EXPECT_EQ(kinds.ReadString(), "boolean,integer,string,float");
}

TEST_F(Domain, ContextsCloseAndLeaveTheStackAsFound) {
  lua_State* L = domain->State();
  const int top = lua_gettop(L);
  {
    // The braces end this context before the height is read again, so its destructor has to clean
    // up even after Invoke has thrown.
    InvocationContext context = domain->BeginInvoke(*Type("Game.Player").GetMethod("Fail", 1));
    context.PushString("x");
    EXPECT_THROW(context.Invoke(), ScriptError);
  }
  EXPECT_EQ(lua_gettop(L), top);
  // outer stays open while inner and pair run to completion above it on the same stack. A value
  // left behind by either would disturb what outer.Invoke finds there.
  InvocationContext outer = domain->BeginInvoke(*Type("Game.Entity").GetMethod("Count", 0));
  {
    InvocationContext inner = domain->BeginInvoke(*Type("Game.Player").GetMethod("Sum", 1));
    inner.PushValue(reflect::Value::Array({reflect::Value::Int(4), reflect::Value::Int(5)}));
    inner.Invoke();
    EXPECT_EQ(inner.ReadInteger(), 9);
  }
  {
    InvocationContext pair = domain->BeginInvoke(*Type("Game.Player").GetMethod("Pair", 0));
    // Pair returns 1 and b; kAllResults keeps both, and result indexes start at 0, so
    // ReadString(1) reads the second.
    pair.Invoke(InvocationContext::kAllResults);
    ASSERT_EQ(pair.ResultCount(), 2);
    EXPECT_EQ(pair.ReadString(1), "b");
  }
  outer.Invoke();
  EXPECT_EQ(outer.ReadInteger(), 3);
  EXPECT_THROW(outer.ReadInteger(1), std::out_of_range);
  // outer lives until the end of the test, so it has to be closed by hand before the height is
  // compared.
  outer.Close();
  EXPECT_EQ(lua_gettop(L), top);
}

TEST(PreparedCalls, CallAsContextsDoAndLeaveTheStackAsFound) {
  auto domain = LoadDomain(Modules({{"Probe", R"(
local Probe = quill.class("Probe")
Probe.calls = 0
function Probe.Tick() Probe.calls = Probe.calls + 1 end
function Probe.Set(flag) Probe.last = flag end
function Probe.Report() return tostring(Probe.calls) .. "," .. tostring(Probe.last) end
function Probe.Fail(flag) if flag then error("probe failed") end end
function Probe.Outer(flag) Probe.Fail(flag) end
)"}}));
  const ScriptType& probe = *domain->GetType("Probe");
  const PreparedCall tick = domain->PrepareStaticCall(*probe.GetMethod("Tick", 0));
  const PreparedCall set = domain->PrepareStaticCall(*probe.GetMethod("Set", 1));
  const PreparedCall outer = domain->PrepareStaticCall(*probe.GetMethod("Outer", 1));
  lua_State* L = domain->State();
  const int top = lua_gettop(L);

  tick.Call();
  set.Call(false);
  // Inside an open context, with its function and an argument on the stack.
  InvocationContext report = domain->BeginInvoke(*probe.GetMethod("Report", 0));
  // Report has been begun but its body has not run, so it will see this second Tick and the Set
  // after it: calls is 2 and last is true.
  tick.Call();
  set.Call(true);
  report.Invoke();
  EXPECT_EQ(report.ReadString(), "2,true");
  report.Close();
  EXPECT_EQ(lua_gettop(L), top);

  outer.Call(false);
  // Fail raises only when the flag is true. Outer calls it as a plain statement, not as a tail
  // call, so Outer's frame still exists and both names appear in the trace.
  try {
    outer.Call(true);
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("probe failed"));
    EXPECT_THAT(e.StackTrace(), HasSubstr("at Probe.Fail"));
    EXPECT_THAT(e.StackTrace(), HasSubstr("at Probe.Outer"));
  }
  EXPECT_EQ(lua_gettop(L), top);
}

TEST(PreparedCalls, WithANumberAndAValue) {
  auto domain = LoadDomain(Modules({{"Probe", R"(
local Probe = quill.class("Probe")
Probe.got = {}
function Probe.Got(n, v)
  if v == "fail" then error("refused " .. n) end
  Probe.got[#Probe.got + 1] = n .. ":" .. (type(v) == "table" and table.concat(v, ",") or tostring(v))
end
function Probe.Report() return table.concat(Probe.got, " ") end
)"}}));
  const ScriptType& probe = *domain->GetType("Probe");
  const PreparedCall got = domain->PrepareStaticCall(*probe.GetMethod("Got", 2));
  lua_State* L = domain->State();
  const int top = lua_gettop(L);
  // An empty Value arrives as nil and is recorded as 7:nil. The array arrives as a table, whose
  // items are joined to give 65535:1,x.
  got.Call(7, reflect::Value());
  got.Call(65535, reflect::Value::Array({reflect::Value::Int(1), reflect::Value::String("x")}));
  // Got raises before it appends, so this call adds no entry and Report lists just the two earlier
  // ones.
  EXPECT_THROW(got.Call(3, reflect::Value::String("fail")), ScriptError);
  EXPECT_EQ(lua_gettop(L), top);
  EXPECT_EQ(domain->Invoke(*probe.GetMethod("Report", 0), nullptr).AsString(), "7:nil 65535:1,x");
}

TEST(PreparedCalls, EmptyOrOutlivedCallsRefuse) {
  EXPECT_THROW(PreparedCall().Call(), std::logic_error);
  PreparedCall outlived;
  {
    auto domain = LoadDomain(kGame);
    outlived = domain->PrepareStaticCall(*domain->GetType("Game.Entity")->GetMethod("Count", 0));
    // Shows that the call works while the domain lives, so the refusals below come from the
    // domain's end and not from a bad setup.
    EXPECT_NO_THROW(outlived.Call());
  }
  EXPECT_THROW(outlived.Call(), std::logic_error);
  EXPECT_THROW(outlived.Call(true), std::logic_error);
  EXPECT_THROW(outlived.Call(1, reflect::Value()), std::logic_error);
}

TEST(DomainErrors, ScriptErrorCarriesMessageAndTrace) {
  // Repeats one failure without and with symbols: function names are in the trace either way, but
  // file and line positions need symbols.
  for (bool symbols : {false, true}) {
    auto domain = LoadDomain(kGame, symbols);
    const ScriptMethod& outer = *domain->GetType("Game.Player")->GetMethod("Outer", 0);
    try {
      domain->Invoke(outer, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
      EXPECT_THAT(e.Message(), HasSubstr("player failed: deep"));
      EXPECT_THAT(e.StackTrace(), HasSubstr("at Game.Player.Fail"));
      // Outer stores Fail's result in a local before returning it, which avoids a tail call; with
      // a direct return its frame would be gone and this name missing.
      EXPECT_THAT(e.StackTrace(), HasSubstr("at Game.Player.Outer"));
      if (symbols) {
        EXPECT_THAT(e.StackTrace(), HasSubstr("at Game.Player.Fail (Game/Player.lua:17)"));
        EXPECT_THAT(e.Message(), HasSubstr("Game/Player.lua:17:"));
      } else {
        EXPECT_THAT(e.StackTrace(), ::testing::Not(HasSubstr(".lua:")));
      }
    }
  }
}

// Tail returns Fail's result directly, so Lua reuses its frame for Fail. The trace can then no
// longer name Tail and shows a marker in its place.
TEST_F(Domain, TailCallsAreMarkedInTraces) {
  try {
    domain->Invoke(*Type("Game.Player").GetMethod("Tail", 0), nullptr);
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_THAT(e.StackTrace(), HasSubstr("at Game.Player.Fail\n  at (tail call)"));
  }
}

TEST_F(Domain, CurrentStackTraceFromInsideAScriptCall) {
  EXPECT_EQ(domain->CurrentStackTrace(), "");
  const reflect::Value trace = domain->Invoke(*Type("Game.Player").GetMethod("Trace", 0), nullptr);
  EXPECT_THAT(trace.AsString(), HasSubstr("at Game.Player.Trace"));
}

// Declarations run at the top level of a module, so their errors come out of LoadAssembly as
// LoadError, not as ScriptError.
TEST(DomainErrors, ClassDeclarationErrors) {
  struct Case {
    const char* Source;
    const char* Message;
  };
  // The number 42 must be refused although Lua's usual string argument check accepts numbers. In
  // the last case A names B before B exists, so the loop is complete only with the second
  // declaration.
  const Case cases[] = {
      {"quill.class('A') quill.class('A')", "declared twice"},
      {"quill.class(42)", "bad argument #1 to 'class' (string expected, got number)"},
      {"quill.class('A', {base = 'B'}) quill.class('B', {base = 'A'})", "derives from itself"},
  };
  for (const Case& c : cases) {
    AppDomain domain(VerifyingSettings());
    const PackedAssembly packed = PackSigned(Modules({{"M", c.Source}}));
    MemoryStream stream(packed.Assembly);
    try {
      domain.LoadAssembly(stream);
      ADD_FAILURE() << c.Source;
    } catch (const LoadError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.Message)) << c.Source;
    }
  }
}

TEST(DomainErrors, MemoryLimitStopsARunawayScript) {
  DomainSettings settings = VerifyingSettings();
  // 8u << 20 is 8,388,608, far below what a table of 1e8 integers needs, so the loop hits the
  // limit long before it ends.
  settings.MemoryLimit = 8u << 20;
  AppDomain domain(settings);
  const PackedAssembly packed = PackSigned(Modules({{"Hog", R"(
local Hog = quill.class("Hog")
function Hog.Eat() local t = {} for i = 1, 1e8 do t[i] = i end end
)"}}));
  MemoryStream stream(packed.Assembly);
  domain.LoadAssembly(stream);
  EXPECT_THROW(domain.Invoke(*domain.GetType("Hog")->GetMethod("Eat", 0), nullptr), ScriptError);
}

}  // namespace
}  // namespace quillrun
