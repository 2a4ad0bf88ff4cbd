/*
 * Tests script components from end to end: Lua classes note each event they receive in a shared
 * list, and the tests compare that list with the expected order. The fixture creates a manually
 * stepped engine world, loads the scripts into a domain and registers the host bindings. A test
 * adds components through the scripts' own AddComponent, steps the world or sends events, then
 * takes the list, which also empties it. The later tests cover component look-up, error texts and
 * the adaptors for enumerators, exceptions, state machines and messages.
 */
#include "host/bindings/component_adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/bindings/register_helpers.h"
#include "host/bindings/script_adaptors.h"
#include "platform/engine/contacts.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"

namespace HotDll {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace quillrun::testing;

// Script types that record their events into Probe.events, one text each.
const char* const kScripts = R"(
local Probe = quill.class("Probe")
Probe.events = {}
function Probe.Note(text) Probe.events[#Probe.events + 1] = text end
function Probe.Take() local e = Probe.events Probe.events = {} return table.concat(e, ",") end

local Mover = quill.class("Game.Mover", { base = "Engine.Behaviour" })
function Mover:ctor() Probe.Note("ctor") end
function Mover:Awake() Probe.Note("Awake") end
function Mover:OnEnable() Probe.Note("OnEnable") end
function Mover:Start() Probe.Note("Start") end
function Mover:Update() Probe.Note("Update") end
function Mover:LateUpdate() Probe.Note("LateUpdate") end
function Mover:OnDisable() Probe.Note("OnDisable") end
function Mover:OnDestroy() Probe.Note("OnDestroy") end
function Mover:OnGUI() Probe.Note("OnGUI") end
function Mover:OnMouseDown() Probe.Note("OnMouseDown") end
function Mover:OnApplicationPause(p) Probe.Note("Pause " .. tostring(p)) end
function Mover:OnRenderImage(a, b) Probe.Note("OnRenderImage " .. a .. b) end
function Mover:OnTriggerEnter(other) Probe.Note("OnTriggerEnter " .. tostring(other ~= nil)) end
function Mover:OnCollisionExit2D(collision) Probe.Note("OnCollisionExit2D") end
function Mover:ToString() return "mover!" end

-- Two types whose full names end with "Enemy", in this order.
local EnemyA = quill.class("A.Enemy", { base = "Engine.Behaviour" })
local EnemyB = quill.class("B.Enemy", { base = "Engine.Behaviour" })
local Boss = quill.class("B.Boss", { base = "B.Enemy" })
function Boss:Awake() Probe.Note("Boss Awake") end
function Boss:Partner() return self:GetComponent(B.Enemy) end

function Probe.Add(go, cls) return go:AddComponent(cls) end
function Probe.AddByName(go, name) return go:AddComponent(name) end
function Probe.Get(go, cls) return go:GetComponent(cls) end
function Probe.GetAll(go, cls) return #go:GetComponents(cls) end
function Probe.GetNamed(go, name) local c = go:GetComponent(name) return c and quill.typeof(c) or "none" end
function Probe.AddToGone(cls) local go = Engine.SceneObject.Create("gone") Engine.Object.DestroyImmediate(go) return go:AddComponent(cls) end

local Counter = quill.class("Game.Counter", { base = "System.Collections.IEnumerator", fields = { {"n", "int32"} } })
function Counter:MoveNext() self.n = self.n + 1 return self.n <= 2 end
Counter["System.Collections.IEnumerator.get_Current"] = function(self) return self.n * 10 end

local Oops = quill.class("Game.Oops", { base = "System.Exception" })
function Oops:get_Message() return "script says oops" end
local Machine = quill.class("Game.Machine", { base = "System.Runtime.CompilerServices.IAsyncStateMachine", fields = { {"steps", "int32"} } })
function Machine:MoveNext() self.steps = self.steps + 1 end
function Machine:ToString() return "machine at " .. self.steps end

local Msg = quill.class("Game.Msg", { base = "ProtoBuf.IMessage" })
function Msg:MergeFrom(input) end
function Msg:WriteTo(output) end
)";

// Gives each test its own world and domain, so the event list and the loaded types start fresh.
class ScriptHostComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    world = engine::Engine::CreateManual();
    domain = LoadDomain(Modules({{"Scripts", kScripts}}));
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  void TearDown() override {
    // The order is set by hand because the members' own destruction would run the other way:
    // domain is declared after world and would go first.
    world.reset();  // components go before the domain their instances live in
    domain.reset();
  }
  // Calls a function of the script class Probe, chosen by name and number of arguments: "Add" with
  // two values runs Probe.Add(go, cls). The look-up result is used unchecked, so both must match a
  // function in kScripts. There is no self, hence the null instance.
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    return domain->Invoke(*m, nullptr, args);
  }
  // Returns the notes since the last call, joined by commas, and clears them; an empty text means
  // that nothing was recorded.
  std::string Events() { return Run("Take").AsString(); }
  // Wraps the script type in a shared_ptr without ownership, since the domain owns it; the value
  // must not be used after the domain is gone.
  reflect::Value Class(const char* name) {
    return reflect::Value::Object(std::shared_ptr<const quillrun::ScriptType>(std::shared_ptr<void>(), domain->GetType(name)));
  }
  reflect::Value Add(const std::shared_ptr<engine::SceneObject>& go, const char* type) {
    return Run("Add", {reflect::Value::Object(go), Class(type)});
  }

  std::unique_ptr<engine::Engine> world;
  std::unique_ptr<quillrun::AppDomain> domain;
  engine::CaptureSink log;
};

TEST_F(ScriptHostComponents, AwakeRunsBeforeTheConstructorThenEnableStartAndFrameEvents) {
  auto go = engine::SceneObject::Create("Hero");
  const reflect::Value added = Add(go, "Game.Mover");
  ASSERT_NE(added.AsObject<quillrun::ScriptObject>(), nullptr);
  // The object is active, so the adaptor's Awake runs through at once inside AddComponent, and the
  // constructor follows as the last step.
  EXPECT_EQ(Events(), "Awake,OnEnable,ctor");
  world->Step(16.0f);
  EXPECT_EQ(Events(), "Start,Update,LateUpdate");

  // Named events by name, with their arguments.
  go->SendEngineEvent("OnGUI");
  go->SendEngineEvent("OnMouseDown");
  // The arguments must be std::string objects: a bare literal would be stored as a char pointer,
  // reach the script as an empty value and break the text joining in "OnRenderImage".
  const std::any args[] = {std::string("src"), std::string("dst")};
  go->SendEngineEvent("OnRenderImage", args);
  go->SendEngineEvent("OnMouseDrag");  // no such script method: nothing happens
  world->SendApplicationPause(true);
  // "OnMouseDrag" leaves no trace: it has a slot, but Mover has no method for it.
  EXPECT_EQ(Events(), "OnGUI,OnMouseDown,OnRenderImage srcdst,Pause true");
  // Contact events arrive in the fixed step, with their record.
  engine::ReportTrigger(go, engine::ContactPhase::Enter, engine::Collider{});
  engine::ReportCollision2D(go, engine::ContactPhase::Exit, engine::Collision2D{});
  engine::ReportTrigger2D(go, engine::ContactPhase::Stay, engine::Collider2D{});  // no script method
  world->Step(40.0f);
  // Checks a part of the text only, because the same step also records frame events such as
  // "Update".
  EXPECT_THAT(Events(), HasSubstr("OnTriggerEnter true,OnCollisionExit2D"));

  auto adaptor = go->GetComponent<ComponentAdapter::Adaptor>();
  ASSERT_NE(adaptor, nullptr);
  // Mover has its own ToString, which wins over the type's full name.
  EXPECT_EQ(adaptor->ToString(), "mover!");
  adaptor->SetEnabled(false);
  engine::Destroy(go);
  world->Step(16.0f);
  // The exact text shows two things: a disabled component gets no more frame events, and
  // destroying it does not send a second "OnDisable".
  EXPECT_EQ(Events(), "OnDisable,OnDestroy");
}

TEST_F(ScriptHostComponents, AwakeWaitsForAnInactiveObjectAndNeverRunsWhenDestroyedFirst) {
  auto sleeper = engine::SceneObject::Create("Sleeper");
  sleeper->SetActive(false);
  Add(sleeper, "Game.Mover");
  // Only the constructor has run: the adaptor found the object inactive and set a timer instead of
  // calling "Awake".
  EXPECT_EQ(Events(), "ctor");
  for (int i = 0; i < 5; ++i) world->Step(16.0f);
  // While the object is inactive neither the polls nor the frame loop reach the script, so "Start"
  // and "Update" are missing as well.
  EXPECT_EQ(Events(), "");
  sleeper->SetActive(true);
  // The waiting "Awake" checks again every 20 ms of real time and resumes in
  // the routine step, after the frame's Start and Update: those do not wait
  // for it.
  world->Step(25.0f);
  world->Step(25.0f);
  // The first step gives "Start,Update,Awake,OnEnable,LateUpdate", with the poll resuming between
  // "Update" and "LateUpdate"; the second gives only "Update,LateUpdate".
  EXPECT_EQ(Events(), "Start,Update,Awake,OnEnable,LateUpdate,Update,LateUpdate");

  auto doomed = engine::SceneObject::Create("Doomed");
  doomed->SetActive(false);
  Add(doomed, "Game.Mover");
  EXPECT_EQ(Events(), "ctor");
  // Destroys the adaptor while its "Awake" is still waiting; the object itself stays, so it can be
  // activated afterwards.
  engine::Destroy(doomed->GetComponent<ComponentAdapter::Adaptor>());
  world->Step(25.0f);
  doomed->SetActive(true);
  // Several steps give a leftover timer every chance to fire after the activation.
  for (int i = 0; i < 4; ++i) world->Step(25.0f);
  // Looks only for "Awake", because other notes such as "OnDestroy" may be there: they do not
  // depend on "Awake" having run.
  EXPECT_THAT(Events(), Not(HasSubstr("Awake")));
}

TEST_F(ScriptHostComponents, GetComponentFindsScriptTypesExactlyAndByName) {
  auto go = engine::SceneObject::Create("Enemies");
  Add(go, "B.Boss");
  Add(go, "B.Enemy");
  // Throws away the notes made while adding, such as "Boss Awake".
  Events();
  // Exact type: the derived Boss is not an Enemy here.
  const auto enemy = Run("Get", {reflect::Value::Object(go), Class("B.Enemy")}).AsObject<quillrun::ScriptObject>();
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(enemy->Type().FullName(), "B.Enemy");
  // The object carries a B.Boss and a B.Enemy; since derived types do not match, the count is 1
  // and not 2.
  EXPECT_EQ(Run("GetAll", {reflect::Value::Object(go), Class("B.Enemy")}).AsInt(), 1);
  EXPECT_TRUE(Run("Get", {reflect::Value::Object(go), Class("A.Enemy")}).IsNil());
  EXPECT_EQ(HotComponentsOfType(*go, *domain->GetType("B.Boss")).size(), 1u);
  // Called on a script component, the search runs on its scene object.
  const quillrun::ScriptObject boss = HotComponentsOfType(*go, *domain->GetType("B.Boss")).front();
  // Passes the instance as self, so Partner searches from the Boss component and must find the
  // B.Enemy beside it.
  const auto partner = domain->Invoke(*boss.Type().GetMethod("Partner", 0), &boss).AsObject<quillrun::ScriptObject>();
  ASSERT_NE(partner, nullptr);
  // Compares the script objects and not the pointers, since each result may come in a wrapper of
  // its own.
  EXPECT_TRUE(*partner == *enemy);
  EXPECT_EQ(HotComponentsNamed(*go, "B.Enemy").size(), 1u);
  // Here the short name is enough: the host function compares the text with the names of the
  // components on the object.
  EXPECT_EQ(HotComponentsNamed(*go, "Boss").size(), 1u);

  // By text: "Enemy" picks A.Enemy, the first loaded type ending with it,
  // although this object only carries a B.Enemy.
  EXPECT_EQ(Run("GetNamed", {reflect::Value::Object(go), reflect::Value::String("Enemy")}).AsString(), "none");
  EXPECT_EQ(Run("GetNamed", {reflect::Value::Object(go), reflect::Value::String("B.Boss")}).AsString(), "B.Boss");
  Add(go, "A.Enemy");
  // The same query as before now succeeds, because the object finally carries the type that
  // "Enemy" stands for.
  EXPECT_EQ(Run("GetNamed", {reflect::Value::Object(go), reflect::Value::String("Enemy")}).AsString(), "A.Enemy");
  // The engine's own look-up comes first.
  EXPECT_EQ(Run("GetNamed", {reflect::Value::Object(go), reflect::Value::String("Transform")}).AsString(),
            "Engine.Transform");
}

TEST_F(ScriptHostComponents, AddComponentErrors) {
  auto go = engine::SceneObject::Create("Target");
  // Runs a Probe function and returns the script error's text. A call that does not fail gives an
  // empty text, which no HasSubstr check below accepts; other exception types go through to the
  // test framework.
  auto error = [&](const char* method, std::vector<reflect::Value> args) -> std::string {
    try {
      Run(method, std::move(args));
    } catch (const quillrun::ScriptError& e) {
      return e.Message();
    }
    return "";
  };
  // The object is created and destroyed inside the script, so AddComponent is called on a
  // reference whose host object is already gone.
  EXPECT_THAT(error("AddToGone", {Class("Game.Mover")}), HasSubstr("has been destroyed"));
  EXPECT_THAT(error("Add", {reflect::Value::Object(go), reflect::Value()}), HasSubstr("the type is missing"));
  EXPECT_THAT(error("AddByName", {reflect::Value::Object(go), reflect::Value::String("Game.Nope")}),
              HasSubstr("no type named 'Game.Nope' is loaded"));
  // A name resolves among the script types, then the engine's components.
  EXPECT_NE(Run("AddByName", {reflect::Value::Object(go), reflect::Value::String("Game.Mover")}).AsObject<quillrun::ScriptObject>(),
            nullptr);
  EXPECT_NE(go->GetComponent("Engine.Transform"), nullptr);
}

TEST_F(ScriptHostComponents, OtherAdaptorsForwardToScriptMethodsAndMessageAdaptorNamesMissingOnes) {
  quillrun::ScriptObject counter = domain->CreateInstance(*domain->GetType("Game.Counter"));
  auto enumerator = counter.HostObject().AsObject<IEnumerator>();
  ASSERT_NE(enumerator, nullptr);
  std::vector<int64_t> items;
  while (enumerator->MoveNext()) items.push_back(enumerator->Current().AsInt());
  // MoveNext raises n first: n = 1 gives 10, n = 2 gives 20, and at n = 3 it returns false, so a
  // third item is never read.
  EXPECT_THAT(items, ElementsAre(10, 20));
  // Counter has no ToString of its own, so the type's full name is the answer.
  EXPECT_EQ(enumerator->ToString(), "Game.Counter");
  enumerator->Dispose();  // no script method: no effect

  // The other adaptors forward under the same rule: members without a
  // script method give nothing.
  auto oops = domain->CreateInstance(*domain->GetType("Game.Oops")).HostObject().AsObject<Exception>();
  ASSERT_NE(oops, nullptr);
  EXPECT_EQ(oops->Message(), "script says oops");
  // Game.Oops defines only get_Message, so the stack trace comes back as an empty text and not as
  // an error.
  EXPECT_EQ(oops->StackTrace(), "");
  auto machine = domain->CreateInstance(*domain->GetType("Game.Machine")).HostObject().AsObject<IAsyncStateMachine>();
  ASSERT_NE(machine, nullptr);
  machine->MoveNext();
  machine->MoveNext();
  // The count of 2 shows that both MoveNext calls reached the same script instance and that its
  // field kept its value between them.
  EXPECT_EQ(machine->ToString(), "machine at 2");

  quillrun::ScriptObject msg = domain->CreateInstance(*domain->GetType("Game.Msg"));
  auto message = msg.HostObject().AsObject<IMessage>();
  ASSERT_NE(message, nullptr);
  // Game.Msg has a MergeFrom with an empty body, so the adaptor finds the method and the call
  // passes.
  EXPECT_NO_THROW(message->MergeFrom({}));
  try {
    message->CalculateSize();
    // Reached only if nothing was thrown; it records the failure, which would otherwise go
    // unnoticed.
    ADD_FAILURE() << "CalculateSize should fail";
  } catch (const std::runtime_error& e) {
    // The message adaptor is the exception to the quiet rule above: a missing method throws, and
    // the text names the script type, the method, the interface and the parameter count.
    EXPECT_STREQ(e.what(), "can't find the method: Game.Msg.CalculateSize:ProtoBuf.IMessage, paramCount=0");
  }
}

}  // namespace
}  // namespace HotDll
