/*
 * Loads Lua text into a new script domain, prepares it with InitializeScriptRuntime, and checks
 * what that set-up registered or what the scripts then do. Each test writes the body of a script
 * type named Probe, passes it to Load, and calls its static methods through Run, so Load has to
 * come first. Results return as reflected values, while log output is read from a capture sink
 * that lives as long as the fixture. A small reflected type counts the set-up's calls into the
 * generated bindings through static fields, which outlive a single test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/bindings/component_adapter.h"
#include "host/bindings/delegate_types.h"
#include "host/bindings/register_helpers.h"
#include "host/bindings/script_adaptors.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"
#include "platform/reflect/reflect.h"

namespace HotDll {
namespace {

// The generated-bindings hook: set-up calls its Initialize with the domain.
struct GeneratedBindings {
  static inline int Calls = 0;
  static inline bool GotDomain = false;
  // Takes the domain as a reflected value, so the set-up can call it by name without this type
  // being known to it. The hook only records: how often it ran, and whether the latest call passed
  // something other than nil.
  static void Initialize(reflect::Value domain) {
    ++Calls;
    GotDomain = !domain.IsNil();
  }
};

}  // namespace
}  // namespace HotDll

// The strings here are the contract with the set-up. No test calls Initialize directly, so the
// call count rises only when the hook is found under this type and method name.
QUILL_REFLECT(HotDll::GeneratedBindings, "Quillrun.Runtime.Generated.CLRBindings") {
  t.StaticMethod("Initialize", &HotDll::GeneratedBindings::Initialize);
}

namespace HotDll {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace quillrun::testing;

// A domain with one script type "Probe" whose static methods the tests run,
// set up as the launch sequence sets it up.
class ScriptHostRuntime : public ::testing::Test {
 protected:
  // Only the engine is made here, because the script text differs from test to test. Until the
  // test body calls Load, the domain pointer is null and Run must not be used.
  void SetUp() override { world = engine::Engine::CreateManual(); }

  void Load(const std::string& body, const std::string& more = "") {
    std::vector<quillrun::ModuleSource> modules = Modules({{"Probe", "local Probe = quill.class('Probe')\n" + body}});
    if (!more.empty()) modules.push_back({"More", "More.lua", more});
    domain = LoadDomain(modules, /*withSymbols=*/true);
    // Must follow LoadDomain, which fills the pointer, and come before any Run, because the
    // scripts use the adaptors, redirections and convertors put in place here.
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    // Methods are found by name and parameter count together, so the arguments passed must match
    // the Lua parameter list in number.
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    // A misspelled name would otherwise dereference null. Throwing fails the test with the name in
    // the message; the ASSERT macros cannot be used in a function that returns a value.
    if (m == nullptr) throw std::runtime_error(std::string("no method ") + name);
    return domain->Invoke(*m, nullptr, args);
  }
  std::string ErrorOf(const char* name) {
    try {
      Run(name);
    } catch (const quillrun::ScriptError& e) {
      return e.Message();
    }
    return "";
  }

  std::unique_ptr<engine::Engine> world;
  std::unique_ptr<quillrun::AppDomain> domain;
  engine::CaptureSink log;
};

TEST_F(ScriptHostRuntime, SetUpRegistersAdaptorsSignaturesConvertorsAndRunsGeneratedBindings) {
  // The counter is static and every Load in the process raises it, so it is cleared to make the
  // expected count of 1 independent of which tests ran earlier.
  GeneratedBindings::Calls = 0;
  Load("");
  EXPECT_EQ(GeneratedBindings::Calls, 1);
  for (const char* base : {"Engine.Behaviour", "System.Collections.IEnumerator", "System.Exception",
                           "System.Runtime.CompilerServices.IAsyncStateMachine", "ProtoBuf.IMessage"})
    EXPECT_NE(domain->FindAdaptor(base), nullptr) << base;
  EXPECT_EQ(domain->FindAdaptor("Engine.Behaviour")->AdaptorTypeName, "ComponentAdapter.Adaptor");

  const quillrun::DelegateManager& d = domain->Delegates();
  using quillrun::SignatureName;
  // A sample across both tables and the protocol-buffer signatures.
  for (const std::string& s : {SignatureName<void, reflect::Value, reflect::Value, reflect::Value, reflect::Value>(),
                               SignatureName<void, int64_t>(), SignatureName<bool, ScriptInstance>(),
                               SignatureName<void, engine::Collider2D>(), SignatureName<void, bool, std::shared_ptr<engine::SceneObject>>(),
                               SignatureName<int32_t, std::string, std::string>(), SignatureName<engine::Vector3>(),
                               SignatureName<int32_t, std::shared_ptr<IMessageAdaptor::Adaptor>>()})
    EXPECT_TRUE(d.IsDeclared(s)) << s;
  // Convertors are looked up by C++ type, unlike the signatures above, which are looked up by
  // name. Two delegate types of the same shape therefore each need their own entry.
  for (std::type_index t : {std::type_index(typeid(OnChangeInt64)), std::type_index(typeid(OnChangeObject)),
                            std::type_index(typeid(UIAction)), std::type_index(typeid(ComparisonString)),
                            std::type_index(typeid(DragCallBackFn)), std::type_index(typeid(AddressInstSuccessSceneObject)),
                            std::type_index(typeid(TweenGetterVector3)), std::type_index(typeid(ElapsedEventHandler))})
    EXPECT_TRUE(d.HasConvertor(t)) << t.name();
  EXPECT_TRUE(GeneratedBindings::GotDomain);
}

TEST_F(ScriptHostRuntime, LogRedirectionsAppendTheScriptStackTrace) {
  Load(R"(
function Probe.Info() Engine.Debug.Log(42) end
function Probe.Warn() Engine.Debug.LogWarning("careful") end
function Probe.Error() Engine.Debug.LogError(nil) end
function Probe.Stack() return HotStackInfo.GetHotStack() end
)");
  Run("Info");
  Run("Warn");
  Run("Error");
  const std::vector<engine::LogLine> lines = log.Lines();
  // Stops the test on a wrong count, since the checks below index the lines. It also means that
  // set-up itself may not log anything into the sink.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Level, engine::LogLevel::Info);
  EXPECT_THAT(lines[0].Text, StartsWith("42\n\n==========Quillrun StackTrace==========\n  at Probe.Info (Probe.lua:3)"));
  EXPECT_THAT(lines[0].Text, EndsWith("\n========== END ==========\n"));
  EXPECT_EQ(lines[1].Level, engine::LogLevel::Warning);
  EXPECT_THAT(lines[1].Text, StartsWith("careful\n\n==========Quillrun StackTrace==========\n  at Probe.Warn"));
  // Only the info form is expected to carry the closing END line; the warning ends with the trace.
  EXPECT_THAT(lines[1].Text, Not(HasSubstr("END")));
  EXPECT_EQ(lines[2].Level, engine::LogLevel::Error);
  EXPECT_THAT(lines[2].Text, StartsWith("Null\n\n=========="));
  // Called from the host with no script function running, there is no script stack to describe, so
  // the text is empty.
  EXPECT_EQ(HotStackInfo::GetHotStack(), "");
  EXPECT_THAT(Run("Stack").AsString(), HasSubstr("at Probe.Stack (Probe.lua:6)"));
}

TEST_F(ScriptHostRuntime, UIActionFromARaisingScriptFunctionDoesNotInterruptTheCaller) {
  Load(R"(
function Probe.Make() return function() Probe.ran = true error("boom") end end
function Probe.Ran() return Probe.ran end
)");
  quillrun::InvocationContext context = domain->BeginInvoke(*domain->GetType("Probe")->GetMethod("Make", 0));
  context.Invoke();
  // The function returned by Make is read from the top of the Lua stack, index -1, so the
  // conversion has to happen after Invoke and before Close.
  const UIAction action = domain->Delegates().Convert<UIAction>(domain->DelegateAt(domain->State(), -1));
  context.Close();
  EXPECT_NO_THROW(action());
  // Shows that the function really ran up to its error, so the quiet return above is not the
  // result of an action that does nothing.
  EXPECT_TRUE(Run("Ran").AsBool());
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_THAT(log.Lines().back().Text, HasSubstr("boom"));
}

// Each script function returns the index of its first false check, or 0. In Vector3, for example,
// a result of 8 points at the dot product, 1*4 + 2*5 + 3*6 = 32. Every entry must be a boolean:
// ipairs stops at nil, which would skip the remaining checks and still give 0.
TEST_F(ScriptHostRuntime, ValueTypeBindersRunEveryOperationNatively) {
  Load(R"(
function Probe.Vector3()
  local V3 = Engine.Vector3
  local a, b = V3(1, 2, 3), V3.new(4, 5, 6)
  local checks = {
    (a + b) == V3(5, 7, 9), (b - a) == V3(3, 3, 3), (a * 2) == V3(2, 4, 6), (2 * a) == V3(2, 4, 6),
    (b / 2) == V3(2, 2.5, 3), (-a) == V3(-1, -2, -3), a ~= b, V3.Dot(a, b) == 32,
    V3.Cross(V3(1, 0, 0), V3(0, 1, 0)) == V3(0, 0, 1), V3.Distance(V3(0, 0, 0), V3(0, 3, 4)) == 5,
    V3(0, 3, 4).magnitude == 5, V3(0, 3, 4).sqrMagnitude == 25, V3(0, 0, 9).normalized == V3(0, 0, 1),
    V3.one == V3(1, 1, 1), V3.zero == V3(0, 0, 0), V3(1, 2) == V3(1, 2, 0),
  }
  for i, ok in ipairs(checks) do if not ok then return i end end
  return 0
end
function Probe.Vector2()
  local V2, V3 = Engine.Vector2, Engine.Vector3
  local a, b = V2(1, 2), V2(3, 5)
  local checks = {
    (a + b) == V2(4, 7), (b - a) == V2(2, 3), (a * 3) == V2(3, 6), (3 * a) == V2(3, 6), (b / 1) == b,
    (-a) == V2(-1, -2), a ~= b, V2.Dot(a, b) == 13, V2.Distance(V2(0, 0), V2(3, 4)) == 5,
    V2(3, 4).magnitude == 5, V2(3, 4).sqrMagnitude == 25, V2(0, 2).normalized == V2(0, 1),
    V2.one == V2(1, 1), V2.zero == V2(0, 0),
    V2.FromVector3(V3(1, 2, 3)) == V2(1, 2), V2.ToVector3(V2(1, 2)) == V3(1, 2, 0),
  }
  for i, ok in ipairs(checks) do if not ok then return i end end
  return 0
end
function Probe.Quaternion()
  local V3, Q = Engine.Vector3, Engine.Quaternion
  local q = Q.Euler(0, 90, 0)
  local checks = {
    Q(0, 0, 0, 1) == Q.identity, (q * Q.identity) == q, q ~= Q.identity,
    (q * V3(0, 0, 1)) == V3(1, 0, 0), math.abs(Q.Dot(q, q) - 1) < 1e-5, math.abs(Q.Angle(Q.identity, q) - 90) < 1e-3,
    Q.Euler(V3(0, 90, 0)) == q, math.abs(q.eulerAngles.y - 90) < 1e-3,
  }
  for i, ok in ipairs(checks) do if not ok then return i end end
  return 0
end
)");
  EXPECT_EQ(Run("Vector3").AsInt(), 0) << "first failing check";
  EXPECT_EQ(Run("Vector2").AsInt(), 0) << "first failing check";
  // Angles are in degrees. A turn of 90 about y takes the z axis to the x axis, and the dot
  // product and angle are compared within a tolerance because they carry rounding errors.
  EXPECT_EQ(Run("Quaternion").AsInt(), 0) << "first failing check";
}

}  // namespace
}  // namespace HotDll
