// What hostile or careless script code meets at the boundary: the sandbox,
// nested and bounded re-entry, host exceptions, finalizers and delegates
// that outlive their domain, the optional generated-bindings hook.
#include "platform/quillrun/binding_test_fixture.h"

namespace quillrun {
namespace {

using namespace quillrun::testing;
using ::testing::HasSubstr;

// Outcome of Probe.<name>(): its result as text, or "error: <message>".
std::string Outcome(Bindings& b, AppDomain& domain, const char* name) {
  (void)b;
  try {
    // The lookups are dereferenced unchecked, so the test's script must define the named function
    // without parameters. Only a string counts as a usable result; anything else gives "not text".
    const reflect::Value v = domain.Invoke(*domain.GetType("Probe")->GetMethod(name, 0), nullptr);
    return v.GetKind() == reflect::Kind::String ? v.AsString() : "not text";
  } catch (const ScriptError& e) {
    return std::string("error: ") + e.Message();
  }
}

// The cases run one after another in the same domain, so damage done by an earlier one could also
// show in those after it.
TEST_F(Bindings, HostileScriptsMeetTheSandboxNotTheHost) {
  Load(R"(
function Probe.MetaOfObject() return tostring(getmetatable(QTest.Thing())) end
function Probe.SwapGc()
  local mt = getmetatable(Engine.Vector3(1, 2, 3))
  mt.__gc = getmetatable(QTest.Thing()).__gc
  return tostring(QTest.Thing.Use(Engine.Vector3(1, 2, 3)))
end
function Probe.ReplaceTypeMeta() setmetatable(QTest.Thing, nil) end
function Probe.ReplaceStaticsMeta() setmetatable(Engine.Vector3, {}) end
function Probe.Typeof() return quill.typeof(QTest.Thing()) .. "," .. quill.typeof(Engine.Vector3(0, 0, 0)) end
function Probe.StopGc() collectgarbage("stop") end
function Probe.Generational() collectgarbage("generational") end
function Probe.CountGc() return math.type(collectgarbage("count")) .. "," .. tostring(collectgarbage() == 0) end
function Probe.Dump() return tostring(string.dump) end
function Probe.HugeRep() return #string.rep("x", 1 << 40) end
function Probe.OverCap() return #string.rep("x", 1 << 30) end
function Probe.LoadBinary() local f, err = load("\27Lua") return tostring(f) .. ": " .. err end
function Probe.Files()
  return tostring(io) .. tostring(os) .. tostring(debug) .. tostring(package) .. tostring(require)
      .. tostring(dofile) .. tostring(loadfile)
end
function Probe.GcError()
  setmetatable({}, { __gc = function() error("in gc") end })
  collectgarbage()
  return "survived"
end
function Probe.CloseError()
  do local x <close> = setmetatable({}, { __close = function() error("in close") end }) end
  return "not raised"
end
)",
       [](AppDomain& d) { d.RegisterValueTypeBinder(MakeVector3Binder()); });
  struct Case {
    const char* Method;
    const char* Outcome;
  };
  // getmetatable hands scripts a type name instead of the real table, so in SwapGc the write to
  // mt.__gc fails on a string and Use is not reached. HugeRep asks for 1 << 40 bytes, which
  // string.rep itself rejects; OverCap asks for 1 << 30, or 1,073,741,824, which passes that check
  // and fails on allocation. An error in a finalizer does not reach the running script, while one
  // in a __close handler does. Files joins seven globals, hence seven times nil.
  const Case cases[] = {
      {"MetaOfObject", "QTest.Thing"},
      {"SwapGc", "attempt to index a string value"},
      {"ReplaceTypeMeta", "error: cannot change a protected metatable"},
      {"ReplaceStaticsMeta", "error: cannot change a protected metatable"},
      {"Typeof", "QTest.Thing,Engine.Vector3"},
      {"StopGc", "error: collectgarbage option 'stop' is not available to scripts"},
      {"Generational", "error: collectgarbage option 'generational' is not available to scripts"},
      {"CountGc", "float,true"},
      {"Dump", "nil"},
      {"HugeRep", "error: resulting string too large"},
      {"OverCap", "error: not enough memory"},
      {"LoadBinary", "nil: attempt to load a binary chunk"},
      {"Files", "nilnilnilnilnilnilnil"},
      {"GcError", "survived"},
      {"CloseError", "in close"},
  };
  for (const Case& c : cases) EXPECT_THAT(Outcome(*this, *domain, c.Method), HasSubstr(c.Outcome)) << c.Method;
}

// Ask is host code that calls Greet on the object it is given, here a script object wrapped by the
// adaptor. Echo's Greet passes itself to Ask again, so Forever nests without end, while Polite and
// Grumpy go one level deep.
TEST_F(Bindings, ScriptHostScriptReentrancyNestsAndIsBounded) {
  Load(R"(
local Polite = quill.class("Polite", { base = "QTest.Greeter" })
function Polite:Greet(who) return "script greets " .. who end
local Echo = quill.class("Echo", { base = "QTest.Greeter" })
function Echo:Greet(who) return QTest.Greeting.Ask(self) end
local Grumpy = quill.class("Grumpy", { base = "QTest.Greeter" })
function Grumpy:Greet(who) error("not talking to " .. who) end
function Probe.InCoroutine() return coroutine.wrap(function() return QTest.Greeting.Ask(Polite.new()) end)() end
function Probe.Forever() return QTest.Greeting.Ask(Echo.new()) end
function Probe.Inner()
  local ok, err = pcall(QTest.Greeting.Ask, Grumpy.new())
  return tostring(ok) .. " " .. err
end
)",
       [](AppDomain& d) {
         d.RegisterCrossBindingAdaptor({"QTest.Greeter", "QTest.GreeterAdaptor", [](AppDomain& domain, const ScriptObject& o) {
                                          return reflect::Value::Object(std::make_shared<qtest::GreeterAdaptor>(domain, o));
                                        }});
       });
  // Here the host is entered from a coroutine, so its call back into Greet has to work while a Lua
  // thread other than the main one is running.
  EXPECT_EQ(Outcome(*this, *domain, "InCoroutine"), "script greets bob");
  // The inner script error comes back to the outer script as a Lua error.
  EXPECT_THAT(Outcome(*this, *domain, "Inner"), HasSubstr("false "));
  EXPECT_THAT(Outcome(*this, *domain, "Inner"), HasSubstr("not talking to bob"));
  // Unbounded script -> host -> script recursion ends in an error, not a
  // host stack overflow.
  EXPECT_THAT(Outcome(*this, *domain, "Forever"), HasSubstr("error: "));
  EXPECT_THAT(Outcome(*this, *domain, "Forever"), HasSubstr("stack overflow"));
  // The domain is still usable afterwards.
  EXPECT_EQ(Outcome(*this, *domain, "InCoroutine"), "script greets bob");
}

TEST_F(Bindings, HostExceptionsReachScriptsAsLuaErrors) {
  Load(R"(
local Plain = quill.class("Plain", { base = "QTest.Greeter" })
function Probe.Pass() return QTest.Greeting.Ask(Plain.new()) end
function Probe.Caught() local ok, err = pcall(QTest.Greeting.Ask, Plain.new()) return tostring(ok) .. " " .. err end
)",
       [](AppDomain& d) {
         // The factory runs when the Plain instance is converted to a host greeter, before Greet
         // could be called. Its body only throws, so the return type must be written out: a
         // deduced one would be void.
         d.RegisterCrossBindingAdaptor({"QTest.Greeter", "QTest.GreeterAdaptor", [](AppDomain&, const ScriptObject&) -> reflect::Value {
                                          throw std::runtime_error("no adaptor today");
                                        }});
       });
  // Without pcall the text of the host exception ends up as the message of a ScriptError; with
  // pcall it stays in the script as err.
  EXPECT_THAT(Outcome(*this, *domain, "Pass"), HasSubstr("error: no adaptor today"));
  EXPECT_THAT(Outcome(*this, *domain, "Caught"), HasSubstr("false no adaptor today"));
}

// Probe.keep holds the table while the domain lives, so its finalizer runs during domain.reset().
// Note counts before Use fails, so Notes reaches 1 even though the finalizer ends in an error.
TEST_F(Bindings, FinalizersThatCallTheHostRunSafelyWhenTheDomainCloses) {
  Load(R"(
Probe.keep = setmetatable({}, { __gc = function()
  QTest.Hooks.Note()
  QTest.Thing.Use(Probe.new())  -- fails describing a script instance: the type must still exist
end })
)");
  qtest::Hooks::Notes = 0;
  domain.reset();
  EXPECT_EQ(qtest::Hooks::Notes, 1);
}

TEST_F(Bindings, DelegatesThatOutliveTheirDomainDoNotRun) {
  engine::Engine world(std::make_unique<engine::ManualClock>());
  Load("function Probe.Make() return function(n) QTest.Hooks.Note() end end");
  domain->Delegates().RegisterMethodDelegate<int64_t>();
  domain->Delegates().RegisterDelegateConvertor<qtest::OnCount>("OnCount");
  InvocationContext context = domain->BeginInvoke(*domain->GetType("Probe")->GetMethod("Make", 0));
  context.Invoke();
  // DelegateAt reads the function returned by Make from the top of the stack, so the conversion
  // has to happen before the context is closed.
  const qtest::OnCount callback = domain->Delegates().Convert<qtest::OnCount>(domain->DelegateAt(domain->State(), -1));
  context.Close();
  qtest::Hooks::Notes = 0;
  // Called on the domain's own thread, the delegate runs at once, so Notes is 1 on the next line
  // without a Step.
  callback(1);
  EXPECT_EQ(qtest::Hooks::Notes, 1);

  std::thread early([&] { callback(2); });  // posted while the domain lives
  early.join();
  domain.reset();
  try {
    callback(3);
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("closed domain"));
  }
  // This call must not throw on its own thread, because an exception leaving a std::thread
  // function terminates the program. Only the direct call above reports the closed domain.
  std::thread late([&] { callback(4); });
  late.join();
  world.Step(16.0f);  // both posted calls find the domain gone
  EXPECT_EQ(qtest::Hooks::Notes, 1);
}

struct GeneratedBindings {
  static inline AppDomain* Seen = nullptr;
  // Keeps only a raw pointer for the later comparison, so recording the domain does not prolong
  // its life.
  static void Initialize(std::shared_ptr<AppDomain> domain) { Seen = domain.get(); }
};

TEST_F(Bindings, GeneratedBindingsHookIsOptional) {
  Load("");
  EXPECT_FALSE(domain->InitializeGeneratedBindings());  // no such type registered: not an error
  // The check above relies on this type being absent, so registration has to come after it. The
  // hook then finds the type by name and calls its static Initialize with the domain.
  reflect::TypeBuilder<GeneratedBindings>(std::string(kGeneratedBindingsType))
      .StaticMethod("Initialize", &GeneratedBindings::Initialize)
      .Finish();
  EXPECT_TRUE(domain->InitializeGeneratedBindings());
  EXPECT_EQ(GeneratedBindings::Seen, domain.get());
}

}  // namespace
}  // namespace quillrun
