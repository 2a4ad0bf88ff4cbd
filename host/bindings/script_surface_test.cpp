// Members script code reaches through the generic binding path, called from
// Lua through the full set-up: class parameters taken by reference, type
// arguments of every form, overloads told apart by their callable, the
// encryption helpers, handler removal on bindable values, and callables that
// must keep their errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/time_mgr.h"
#include "host/app_settings.h"
#include "host/bindings/delegate_types.h"
#include "host/bindings/register_helpers.h"
#include "host/scene_roots.h"
#include "host/velmo_helper.h"
#include "platform/engine/contacts.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"

namespace HotDll {
namespace {

using namespace quillrun::testing;
using ::testing::HasSubstr;

// Scripts in these tests create scene objects and components and hand functions to host objects,
// so the fixture has to control the order in which world and domain go away.
class ScriptSurface : public ::testing::Test {
 protected:
  void SetUp() override { world = engine::Engine::CreateManual(); }
  void TearDown() override {
    // Script components forward their last events into the domain: the
    // scene goes first.
    world.reset();
    // The time manager and the two static fields below outlive the fixture. Without this reset a
    // value set by one test, such as DownDis = 10, would still be there for the next.
    TimeMgr::Instance().Awake();
    UIRoot::UICanvasRect = nullptr;
    AppSet::DownDis = 0;
  }
  void Load(const std::string& body) {
    // Loaded without asking for symbols: the tests here compare messages and results, not script
    // line numbers.
    domain = LoadDomain(Modules({{"Probe", "local Probe = quill.class('Probe')\n" + body}}));
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    // The argument count is part of the lookup, so Place(rect) is found only when one value is
    // passed.
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    if (m == nullptr) throw std::runtime_error(std::string("no method ") + name);
    return domain->Invoke(*m, nullptr, args);
  }
  // For Probe methods that return a string. Most tests join several results into one text, so a
  // single comparison covers them all.
  std::string Text(const char* name, std::vector<reflect::Value> args = {}) { return Run(name, std::move(args)).AsString(); }

  // Members are destroyed in reverse order, which would take the domain before the world. TearDown
  // resets the world by hand to turn that order round.
  std::unique_ptr<engine::Engine> world;
  std::unique_ptr<quillrun::AppDomain> domain;
  engine::CaptureSink log;
};

TEST_F(ScriptSurface, ClassParametersTakenByReferenceAcceptHostObjects) {
  Load(R"(
function Probe.Place(rect)
  UIRoot.SetParent(rect, 3)
  AppSet.DownDis = 10
  AppSet.TopAdapter(rect)
end
function Probe.Refused() local ok, err = pcall(UIRoot.SetParent, Engine.Vector3(1, 2, 3), 3) return err end
)");
  auto canvas = engine::SceneObject::CreateRect("canvas");
  // Has to be set before the script runs, since UIRoot.SetParent places the element beneath this
  // canvas.
  UIRoot::UICanvasRect = canvas->GetComponent<engine::RectTransform>();
  auto element = engine::SceneObject::CreateRect("element")->GetComponent<engine::RectTransform>();
  element->SetAnchoredPosition({0, 50});
  Run("Place", {reflect::Value::Object(element)});
  // Guards the next check, which follows the parent pointer.
  ASSERT_NE(element->Parent(), nullptr);
  // The element hangs two levels below the canvas: its direct parent is a node in between, not the
  // canvas itself.
  EXPECT_EQ(element->Parent()->Parent(), UIRoot::UICanvasRect.get());
  // The script sets DownDis to 10 and TopAdapter lowers the element by it: 50 - 10 = 40. The
  // result also shows that the script's assignment reached the host's static field.
  EXPECT_FLOAT_EQ(element->AnchoredPosition().y, 40.0f);
  EXPECT_THAT(Text("Refused"), HasSubstr("bad argument #1 to 'SetParent' (RectTransform expected, got Vector3)"));
}

// The same lookup is tried with a class table, a short name, a full name and an array of adaptors.
// The object carries one Hero and one Boss, which derives from Hero, so a count of 1 for Hero
// shows that the match is exact.
TEST_F(ScriptSurface, ScriptComponentLookupsInEveryForm) {
  Load(R"(
local Hero = quill.class("Game.Hero", { base = "Engine.Behaviour" })
local Boss = quill.class("Game.Boss", { base = "Game.Hero" })
function Probe.Find()
  local go = Engine.SceneObject.Create("hero")
  local hero = go:AddComponent(Hero)
  go:AddComponent(Boss)
  Probe.go, Probe.hero = go, hero
  local byType = HotDll.Core.Tools.GetHotComponent(go, Hero)
  local list = HotDll.Core.Tools.GetHotComponent(go:GetComponents(ComponentAdapter.Adaptor), Hero)
  return table.concat({#HotDll.Core.Tools.GetHotComponent(go, "Hero"), #HotDll.Core.Tools.GetHotComponent(go, "Game.Hero"), #byType,
                       tostring(byType[1] == hero), #HotDll.Core.Tools.GetHotComponentInChildren(go, "Boss"), #list,
                       tostring(list[1] == hero)}, " ")
end
function Probe.Destroy() HotDll.Core.Tools.DestroyHotComponent(Probe.go, Probe.hero) end
function Probe.Left() return #HotDll.Core.Tools.GetHotComponent(Probe.go, "Hero") .. " " .. #HotDll.Core.Tools.GetHotComponent(Probe.go, "Boss") end
)");
  // Derived script types do not match the type asked for.
  EXPECT_EQ(Text("Find"), "1 1 1 true 1 1 true");
  Run("Destroy");
  // Gives the engine an update between the destroy call and the next lookup, so the test does not
  // depend on the removal taking effect at once.
  world->Step(16.0f);
  // Hero is gone and Boss remains: only the component passed in was destroyed, although both sit
  // on the same object and Boss derives from Hero.
  EXPECT_EQ(Text("Left"), "0 1");
}

TEST_F(ScriptSurface, EmptyNilAndWrongTypeArgumentsEndInLuaErrors) {
  Load(R"(
local Hero = quill.class("Game.Hero", { base = "Engine.Behaviour" })
local function Try(f, ...) local ok, err = pcall(f, ...) return ok and "ok" or tostring(err) end
function Probe.Empty()
  local go = Engine.SceneObject.Create("hero")
  go:AddComponent(Hero)
  -- Every full name ends with the empty text, so it names the first loaded
  -- type (Probe), of which the object has no component.
  return tostring(go:GetComponent(""))
end
function Probe.Errors()
  local go = Engine.SceneObject.Create("plain")
  return table.concat({
    Try(function() return go:GetComponent(nil) end),
    Try(function() return go:GetComponent(42) end),
    Try(function() return Engine.SceneObject.GetComponent("x") end),
    Try(function() return HotDll.Core.Tools.GetHotComponent(go, nil) end),
    Try(function() return HotDll.Core.Tools.GetHotComponent(nil, "Hero") end),
  }, "|")
end
)");
  EXPECT_EQ(Text("Empty"), "nil");
  // Each failing call is caught by its own pcall inside Try, so one error does not hide the
  // others, and all five messages arrive joined by a bar.
  const std::string errors = Text("Errors");
  EXPECT_THAT(errors, HasSubstr("GetComponent: the type is missing"));
  EXPECT_THAT(errors, HasSubstr("bad argument #1 to 'GetComponent' (type expected, got integer)"));
  // Called with a dot instead of a colon, so the text "x" lands in the place of the object, not of
  // the type.
  EXPECT_THAT(errors, HasSubstr("GetComponent: the object it is called on is missing"));
  // GetHotComponent is a static function, so the object counts as argument 1 and the type as
  // argument 2. In the GetComponent message above, the type is number 1 because the object is not
  // counted.
  EXPECT_THAT(errors, HasSubstr("bad argument #2 to 'GetHotComponent'"));
  // With nil first, neither the form taking an object nor the one taking a list can be chosen, so
  // the error names no single argument.
  EXPECT_THAT(errors, HasSubstr("no overload of 'GetHotComponent'"));
}

// A plain Lua function carries no parameter types and ends up in the 3D form. Wrapping it in
// quill.delegate with Engine.Collider2D declares the type, and that picks the 2D overload.
TEST_F(ScriptSurface, DeclaredDelegatesReachTheTwoDimensionalTriggerForms) {
  Load(R"(
Probe.seen = {}
function Probe.Register(helper)
  helper:RegisterOnTriggerEnter(function(c) Probe.seen[#Probe.seen + 1] = "3D" end)
  helper:RegisterOnTriggerEnter(quill.delegate(function(c) Probe.seen[#Probe.seen + 1] = "2D " .. c.Object.Name end,
                                               Engine.Collider2D))
end
function Probe.Mismatch(helper)
  local ok, err = pcall(helper.RegisterOnCollisionEnter, helper, quill.delegate(function() end, Engine.Collider2D))
  return err
end
function Probe.Seen() return table.concat(Probe.seen, ",") end
)");
  auto target = engine::SceneObject::Create("target");
  auto other = engine::SceneObject::Create("wall");
  // The helper must sit on the object the contacts are reported for, since it is the one passing
  // them on to the registered functions.
  auto helper = target->AddComponent<VelmoHelper>();
  Run("Register", {reflect::Value::Object(helper)});
  engine::ReportTrigger(target, engine::ContactPhase::Enter, engine::Collider{other, true});
  world->Step(20.0f);  // one physics step delivers the contacts
  // Reported only after the first contact was delivered, which fixes the order "3D,2D wall". The
  // name comes from the other object, not from the target.
  engine::ReportTrigger2D(target, engine::ContactPhase::Enter, engine::Collider2D{other, true});
  world->Step(20.0f);
  EXPECT_EQ(Text("Seen"), "3D,2D wall");
  // The helper is passed to pcall explicitly as the object, so argument 1 is the delegate. Its
  // declared Collider2D fits no form of RegisterOnCollisionEnter, so it is refused at registration
  // and not at the first contact.
  EXPECT_THAT(Text("Mismatch", {reflect::Value::Object(helper)}),
              HasSubstr("bad argument #1 to 'RegisterOnCollisionEnter' (function expected"));
}

// Round trips text and bytes through the helpers with a 16-character key. The three input bytes
// grow to 16, one whole AES block, and decrypt back to three. The last call is given text that
// cannot be decrypted, so that the failure path is covered too.
TEST_F(ScriptSurface, EncryptionHelpersForScriptCode) {
  Load(R"(
function Probe.Crypto()
  local key = "0123456789abcdef"
  local cipher = HotDll.Core.CryptoHelper.EncryptStr("hello", key)
  local bytes = HotDll.Core.CryptoHelper.AesEncrypt({1, 2, 3}, key)
  local plain = HotDll.Core.CryptoHelper.AesDecrypt(bytes, key)
  return HotDll.Core.CryptoHelper.DecryptStr(cipher, key) .. " " .. #bytes .. " " .. table.concat(plain, ",") .. " " ..
         #Encryption.GetKey() .. " " .. tostring(HotDll.Core.CryptoHelper.DecryptStr("%%", key))
end
)");
  // A failing helper logs its cause and gives nil.
  EXPECT_EQ(Text("Crypto"), "hello 16 1,2,3 32 nil");
}

// The handlers start as a, b, a. Removing a leaves b, a, so setting 2 records b2 and a2; removing
// a again leaves b, so setting 3 records b3 and the count is 1. A function that was never added
// gives false and changes nothing.
TEST_F(ScriptSurface, ScriptCodeRemovesOneChangeHandler) {
  Load(R"(
function Probe.Handlers()
  local p = HotDll.Core.BindableProperty.Int32(1)
  local calls = {}
  local a = function(v) calls[#calls + 1] = "a" .. v end
  local b = function(v) calls[#calls + 1] = "b" .. v end
  p:AddOnChange(a) p:AddOnChange(b) p:AddOnChange(a)
  local first = p:RemoveOnChange(a)
  p.Value = 2
  local again, never = p:RemoveOnChange(a), p:RemoveOnChange(function() end)
  p.Value = 3
  return table.concat(calls, ",") .. " " .. tostring(first) .. tostring(again) .. tostring(never) .. " " .. p.OnChangeCount
end
)");
  // One removal takes the first handler added with that function.
  EXPECT_EQ(Text("Handlers"), "b2,a2,b3 truetruefalse 1");
}

TEST_F(ScriptSurface, ThreadStartsAndTweenCallbacksRaiseTheirErrors) {
  Load(R"(
function Probe.Make() return function() error("script failed") end end
)");
  // The UI action of the same shape is the only fire-and-forget one.
  quillrun::InvocationContext context = domain->BeginInvoke(*domain->GetType("Probe")->GetMethod("Make", 0));
  context.Invoke();
  // Reads the function Make returned from the top of the Lua stack, which is why it stands between
  // Invoke and Close. All three host callables below are made from this one delegate, so only
  // their types can explain a difference in behaviour.
  const quillrun::ScriptDelegate failing = domain->DelegateAt(domain->State(), -1);
  const ThreadStart start = domain->Delegates().Convert<ThreadStart>(failing);
  const TweenCallback tween = domain->Delegates().Convert<TweenCallback>(failing);
  const UIAction action = domain->Delegates().Convert<UIAction>(failing);
  // The callables are used only after the invocation is closed, so they must not depend on its
  // stack.
  context.Close();
  EXPECT_THROW(start(), quillrun::ScriptError);
  EXPECT_THROW(tween(), quillrun::ScriptError);
  // The same failing function, now through UIAction: the error is logged and the caller carries
  // on.
  EXPECT_NO_THROW(action());
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_THAT(log.Lines().back().Text, HasSubstr("script failed"));
}

}  // namespace
}  // namespace HotDll
