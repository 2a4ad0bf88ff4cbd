// Script code calling the host's service classes through the full set-up:
// one test per class family, each a few Lua lines with asserted results.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/message_ctrl.h"
#include "core/message_send.h"
#include "core/time_mgr.h"
#include "core/txt_data.h"
#include "geometry/rect_transform_tool.h"
#include "host/app_settings.h"
#include "host/bindings/delegate_types.h"
#include "host/bindings/register_helpers.h"
#include "host/scene_roots.h"
#include "host/velmo_helper.h"
#include "platform/engine/camera.h"
#include "platform/engine/contacts.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/text_asset.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/loopback_server.h"
#include "platform/quillrun/test_support.h"
#include "telemetry/flog_utils.h"

namespace HotDll {
namespace {

using namespace quillrun::testing;
using ::testing::HasSubstr;

// Gives each test a manually stepped engine, a script domain and a log capture. A test passes Lua
// source to Load, which puts it into a class called Probe, then calls Probe's functions through
// Run or Text and compares what they return. Much of the host state the tests touch is static,
// such as the timers, the message dispatcher, the table loader and the cameras, so TearDown puts
// it back for the next test.
class ScriptFacing : public ::testing::Test {
 protected:
  // Only the engine is made here. The domain stays null until the test calls Load, so Run and Text
  // must come after it.
  void SetUp() override {
    world = engine::Engine::CreateManual();
    // Keeps the telemetry library linked in: its types register as it loads.
    ASSERT_EQ(ZR::FLogUtils::GetString(""), "null");
  }
  void TearDown() override {
    // Script components forward their last events into the domain: the
    // scene goes first.
    world.reset();
    TimeMgr::Instance().Awake();  // drops timers holding script functions
    // The dispatchers the tests install capture a raw domain pointer and a method belonging to it.
    // They must be gone before the domain, which dies with the fixture after TearDown.
    MessageSend::SetScriptDispatcher({});
    // A test's loader may capture its local variables by reference, so it must not stay installed
    // after the test.
    Main::TXTData::TxtSettings::LoadTextAsset() = savedLoader;
    Main::TXTData::TxtSettings::Decrypt = nullptr;
    // The camera and canvas roots are static and would otherwise still refer to objects of the
    // engine just destroyed.
    RootTools::MainCamera = nullptr;
    UIRoot::UICamera = nullptr;
    UIRoot::UICanvasRect = nullptr;
    AppSet::DownDis = 0;
  }

  // Puts the Probe class in front of the body, adds any further modules after it, and then runs
  // the same set-up as the host on the new domain. That set-up also installs the table decryption,
  // so a test that wants other host settings must change them after this call.
  void Load(const std::string& body, std::vector<std::pair<std::string, std::string>> more = {}) {
    std::vector<quillrun::ModuleSource> modules = Modules({{"Probe", "local Probe = quill.class('Probe')\n" + body}});
    for (const auto& [name, source] : more) modules.push_back({name, name + ".lua", source});
    domain = LoadDomain(modules);
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  // Picks the Probe function by name and by the number of arguments, and invokes it without an
  // instance, as a static function. A name or count that does not match throws, so a mistyped
  // probe fails with its name instead of dereferencing null.
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    if (m == nullptr) throw std::runtime_error(std::string("no method ") + name);
    return domain->Invoke(*m, nullptr, args);
  }
  // For probes that return text. The Lua side joins its findings into one string, so a single
  // comparison covers several results.
  std::string Text(const char* name, std::vector<reflect::Value> args = {}) { return Run(name, std::move(args)).AsString(); }

  std::unique_ptr<engine::Engine> world;
  // Declared after the engine, so it is destroyed first if both are still alive; in TearDown the
  // engine is released explicitly before it.
  std::unique_ptr<quillrun::AppDomain> domain;
  engine::CaptureSink log;
  // Read when the fixture is constructed, before a test body can install its own loader.
  Main::TXTData::TxtSettings::Loader savedLoader = Main::TXTData::TxtSettings::LoadTextAsset();
};

// Lua: a path's cells as "x,y x,y ...".
const char* const kCells = R"(
local function Cells(path)
  local out = {}
  for _, n in ipairs(path) do out[#out + 1] = n.x .. "," .. n.y end
  return table.concat(out, " ")
end
)";

// The four probes share one grid and must run in this order: Path builds the 3 by 3 grid with
// walls at 1,0 and 1,1, and the later ones search what it left behind. World and Resize run with
// diagonal steps allowed, so the way from 0,0 to 2,0 that takes six cells in Path takes four in
// Resize, over 0,1 then 1,2 then 2,1 to 2,0.
TEST_F(ScriptFacing, PathfindingOnAGridWithAWall) {
  Load(std::string(kCells) + R"(
function Probe.Path()
  local a = AStar.AStarUtil.Instance
  a:InitAStarGrid(Engine.Vector3(0, 0, 0), 1, 3, 3)
  a:Exclude(AStar.Exclude.Oblique)
  a:ISWall(1, 0, true)
  a:ISWall(1, 1, true)
  local path = a:FindPath(0, 0, 2, 0)
  local last = path[#path]
  return Cells(path) .. "|" .. last:GetParent().x .. "," .. last:GetParent().y .. "|" .. tostring(a:ISWall(1, 1))
end
function Probe.World()
  local a = AStar.AStarUtil.Instance
  a:Exclude(AStar.Exclude.None)
  return Cells(a:FindPath(Engine.Vector3(-5, -5, 0), Engine.Vector3(0.5, 2.5, 0)))
end
function Probe.Outside()
  local ok, err = pcall(function() AStar.AStarUtil.Instance:FindPath(0, 0, 7, 0) end)
  return tostring(ok) .. " " .. err
end
function Probe.Resize()
  local grid = AStar.AStarUtil.Instance.grid
  local ok = pcall(function() grid.Width = 1000 end)
  return grid.Width .. "x" .. grid.Height .. " " .. tostring(ok) .. " " .. #AStar.AStarUtil.Instance:FindPath(0, 0, 2, 0)
end
)");
  // Without diagonals the two walls force the way up the first column, across the top row and down
  // the last. The start cell is not listed, the goal is, and the goal's parent is the cell before
  // it. ISWall with two arguments reads the flag that the three-argument form set.
  EXPECT_EQ(Text("Path"), "0,1 0,2 1,2 2,2 2,1 2,0|2,1|true");
  // Off-grid world positions clamp to the nearest cell; diagonals are allowed again.
  EXPECT_EQ(Text("World"), "0,1 0,2");
  // Column 7 does not exist in a grid three cells wide. Cell indexes raise an error there, whereas
  // the world positions in the World probe are clamped.
  EXPECT_THAT(Text("Outside"), HasSubstr("false"));
  // The size is the arrays' own: a script cannot make the grid index past them.
  EXPECT_EQ(Text("Resize"), "3x3 false 4");
}

// A path is a table of the grid's own cell handles: the cells that At and
// GetParent give, and a table of its own, which later searches leave alone.
TEST_F(ScriptFacing, PathsHoldTheGridsCellsAndOutliveLaterSearches) {
  // The identity checks run after the second search, so they also show that the first table and
  // its parent links were left as they were. rawequal compares the handles themselves, without any
  // equality metamethod. World position 3.5,0.5 lies in cell 3,0, hence the second path runs 2,0
  // 1,0 0,0. A search whose start is also its goal gives an empty table, counted as 0.
  Load(std::string(kCells) + R"(
function Probe.Paths()
  local a = AStar.AStarUtil.Instance
  a:InitAStarGrid(Engine.Vector3(0, 0, 0), 1, 4, 4)
  a:Exclude(AStar.Exclude.Oblique)
  local first = a:FindPath(0, 0, 0, 3)
  local second = a:FindPath(Engine.Vector3(3.5, 0.5, 0), Engine.Vector3(0.5, 0.5, 0))
  local grid = a.grid
  local same = rawequal(first[2], grid:At(0, 2)) and rawequal(first[3]:GetParent(), first[2])
    and rawequal(second[#second], grid:At(0, 0))
  local empty = a:FindPath(1, 1, 1, 1)
  return Cells(first) .. "|" .. Cells(second) .. "|" .. #empty .. "|" .. tostring(same)
end
)");
  EXPECT_EQ(Text("Paths"), "0,1 0,2 0,3|2,0 1,0 0,0|0|true");
}

// The point count is shared by all curves, so the Curve probe sets it back to 5 once it has its
// path. Each probe returns one string, with Lua's float formatting visible in it: 1.0 is a float,
// 6 an integer.
TEST_F(ScriptFacing, CurveDistanceAndClockHelpers) {
  Load(R"(
function Probe.Curve()
  BeizierExt.BeizierPointCount = 2
  local path = BeizierExt.Bezier2Path(Engine.Vector3(0, 0, 0), Engine.Vector3(1, 2, 0), Engine.Vector3(2, 0, 0))
  BeizierExt.BeizierPointCount = 5
  local out = {}
  for _, p in ipairs(path) do out[#out + 1] = p.x .. "," .. p.y end
  return table.concat(out, " ")
end
function Probe.Math()
  local a, b = Engine.Vector3(0, 0, 0), Engine.Vector3(3, 4, 0)
  return MathUtil.GetDistance(a, b) .. " " .. tostring(MathUtil.ToDistance(a, b, 5)) .. " " ..
         tostring(MathUtil.ToDistance(a, b, 5.01)) .. " " .. TimeToStringExt.MSTimeToString(65432) .. " " ..
         TimeToStringExt.STimeToString(125) .. " " .. DrawType.DrawWireSphere
end
)");
  // Two points on the curve from 0,0 over control point 1,2 to 2,0 fall at t = 0.5 and t = 1. At
  // 0.5 the weights are 0.25, 0.5 and 0.25, so x is 0.5 + 0.5 = 1 and y is 0.5 * 2 = 1. The start
  // point is not part of the path.
  EXPECT_EQ(Text("Curve"), "1.0,1.0 2.0,0.0");
  // The offset 3,4 has length 5. ToDistance is strict: a limit of exactly 5 gives false and 5.01
  // gives true. 65432 ms is 1 minute and 5.432 seconds, shown with the tenths cut to one digit,
  // and 125 s is 2 minutes 5 seconds.
  EXPECT_EQ(Text("Math"), "5.0 false true 01:05.4 02:05 6");
}

// The record is one line of fields separated by the character \x01, in fixed order, so an unset
// field still holds its place. The expected literal is split before b1000 on purpose: a hex escape
// takes every hex digit that follows, so \x01b1000 in one literal would be read as a single
// escape.
TEST_F(ScriptFacing, TelemetryRecordLineAndEnumerations) {
  Load(R"(
function Probe.Heart()
  local g = ZR.MoLogGeneral()
  g.time = "t"; g.module = "heart"; g.roleid = "p1"; g.rolelevel = -3; g.timezone = "UTC+8"
  local heart = MoLog_PlayerHeart()
  heart.logGeneral = g
  return heart:ToString()
end
function Probe.Rest()
  return ZR.FLogUtils.GetString("") .. ZR.FLogUtils.GetString(" ") .. LogLevelType.Leave .. CurrLevelType.None ..
         ItemChnageType.Attack
end
)");
  // The heartbeat fills in its own event code; every empty text reads "null".
  EXPECT_EQ(Text("Heart"),
            "t\x01null\x01null\x01heart\x01null\x01"
            "b1000\x01null\x01null\x01null\x01p1\x01-3\x01null\x01null\x01null\x01UTC+8");
  // The text is "null", the single blank that came back unchanged, and then the three enumeration
  // values 2, -1 and 3 run together.
  EXPECT_EQ(Text("Rest"), "null 2-13");
}

// The handlers write down each value they receive, so the joined list shows both which assignments
// counted as changes and in what order they arrived. Values of the different property types are
// compared by their own rules before a handler runs.
TEST_F(ScriptFacing, BindablePropertiesCallLuaHandlersOnChange) {
  Load(R"(
function Probe.Int()
  local seen = {}
  local p = HotDll.Core.BindableProperty.Int32(1)
  p:AddOnChange(function(v) seen[#seen + 1] = v end)
  p.Value = 1; p.Value = 5; p.Value = 5; p.Value = 7
  p:Clear()
  return table.concat(seen, ",") .. "|" .. p.Value
end
function Probe.Others()
  local seen = {}
  local d = HotDll.Core.BindableProperty.Decimal("1.50")
  d:AddOnChange(function(v) seen[#seen + 1] = "d" .. v end)
  d.Value = 1.5           -- the same amount: no change, scale kept
  d.Value = "2.25"
  local o = HotDll.Core.BindableProperty.Object("a")
  o:AddOnChange(function(v) seen[#seen + 1] = "o" .. tostring(v) end)
  o.Value = "a"; o.Value = "b"
  local f = HotDll.Core.BindableProperty.Double(0 / 0)
  f:AddOnChange(function(v) seen[#seen + 1] = "f" end)
  f.Value = 0 / 0         -- not-a-number equals not-a-number
  local c = HotDll.Core.BindableProperty.Char16("A")
  return table.concat(seen, ",") .. "|" .. d:ToString() .. "|" .. o:ToString() .. "|" .. c.Value .. c:ToString()
end
function Probe.Bad()
  local p = HotDll.Core.BindableProperty.UInt8(1)
  local ok, err = pcall(function() p.Value = 300 end)
  return tostring(ok) .. " " .. p.Value
end
)");
  // Starting from 1, assigning 1 is no change, 5 is one, the second 5 is none and 7 is one. Clear
  // sets the value to 0 but adds no 0 to the list, so it does not call the handler.
  EXPECT_EQ(Text("Int"), "5,7|0");
  // Only the decimal's 2.25 and the object's "b" changed a value; nothing starting with f appears.
  // The last part shows a Char16 twice: its Value is the number 65 and its ToString is the letter
  // A.
  EXPECT_EQ(Text("Others"), "d2.25,ob|2.25|b|65A");
  // 300 does not fit eight unsigned bits. The assignment raises a Lua error instead of wrapping
  // round, and the property keeps its 1.
  EXPECT_EQ(Text("Bad"), "false 1");
}

// Timers advance when TimeMgr is updated, and the manager outlives each test's engine. So the test
// first clears old timers with Awake and lets one Update take the new engine's clock; only then
// does it start the interval timer.
TEST_F(ScriptFacing, TimerManagerRunsALuaIntervalTimer) {
  Load(R"(
Probe.calls = {}
function Probe.Start()
  TimeMgr.AddInterEvent(function(t1, t2) Probe.calls[#Probe.calls + 1] = t1 .. ":" .. t2 end, 100, 2)
  return TimeState.Share
end
function Probe.Calls() return table.concat(Probe.calls, " ") end
)");
  TimeMgr::Instance().Awake();
  TimeMgr::Instance().Update();  // the clock of this test's engine
  // Start returns the enumeration value Share, which script code sees as the plain integer 64.
  EXPECT_EQ(Run("Start").AsInt(), 64);
  // Eight steps of 50 ms cover 400 ms, enough for four intervals of 100 ms. With a count of 2 the
  // calls at 100 and 200 happen and those at 300 and 400 must not.
  for (int i = 0; i < 8; ++i) {
    world->Step(50.0f);
    TimeMgr::Instance().Update();
  }
  // Two calls, then the count is used up.
  EXPECT_EQ(Text("Calls"), "0:100.0 0:200.0");
}

TEST_F(ScriptFacing, TimerInternalsAreOffTheScriptSurface) {
  // An interval callback that tries to run the manager's frame from script
  // gets a Lua error, not a crash; the frame driver, the event constructor,
  // the chain links and the clocks' setters are host-side only.
  Load(R"(
Probe.log = {}
function Probe.Start()
  Probe.timer = TimeMgr.AddInterEvent(function()
    local ok, err = pcall(function() TimeMgr.Instance:Update(0) end)
    Probe.log[#Probe.log + 1] = tostring(ok)
  end, 0, -1)
end
function Probe.Log() return table.concat(Probe.log, " ") end
function Probe.Try(what)
  local mgr = TimeMgr.Instance
  local attempts = {
    awake = function() mgr:Awake() end,
    ctor = function() return TimeEvent(nil, TimeState.InterTimer, 1, 1, 0) end,
    next = function() Probe.timer.Next = Probe.timer end,
    back = function() Probe.timer.Back = function() end end,
    clock = function() mgr.currentTime = 5 end,
    msTime = function() TimeMgr.MsTime = 5 end,
    node = function() local n = MessageNode() n.next = n end,
  }
  local ok = pcall(attempts[what])
  return tostring(ok)
end
function Probe.Hidden()
  local mgr = TimeMgr.Instance
  return tostring(mgr.Update) .. tostring(mgr.Awake) .. tostring(Probe.timer.Next) .. tostring(Probe.timer.Back)
end
function Probe.Clock() return TimeMgr.Instance.currentTime .. " " .. TimeMgr.MsTime end
)");
  TimeMgr::Instance().Awake();
  TimeMgr::Instance().Update();  // the clock of this test's engine
  // The timer has interval 0 and count -1, so it runs in each of the two updates that follow. Each
  // run tries to call Update from inside the manager's own Update and logs whether that succeeded.
  Run("Start");
  world->Step(30.0f);
  TimeMgr::Instance().Update();
  world->Step(30.0f);
  TimeMgr::Instance().Update();
  // One entry for each stepped frame. The callback reached its last line both times, so the
  // refused call was caught by pcall and did not stop the timer.
  EXPECT_EQ(Text("Log"), "false false");
  // Every name picks one attempt from the Lua table. Each is run under pcall, so false means that
  // script code got an error; the streamed name tells which attempt failed the check.
  for (const char* what : {"awake", "ctor", "next", "back", "clock", "msTime", "node"})
    EXPECT_EQ(Text("Try", {reflect::Value::String(what)}), "false") << what;
  // Reading a hidden member gives nil and raises nothing, unlike calling or assigning it. The four
  // nils stand for Update, Awake, Next and Back.
  EXPECT_EQ(Text("Hidden"), "nilnilnilnil");
  // Two steps of 30 ms make 60. This is read after the attempts to set both clocks to 5, so it
  // also shows that those had no effect.
  EXPECT_EQ(Text("Clock"), "60.0 60");
}

// Follows a message from script to the host and back: Probe.Send calls the bound MessageSend.Send,
// the host calls the installed dispatcher, and that invokes SendFromMain in a second script
// module. The module stores the text in its own class, where Probe.Got reads it.
TEST_F(ScriptFacing, MessageSentFromScriptReachesTheScriptDispatcher) {
  Load(R"(
function Probe.Send() MessageSend.Send(7, {"ping", 3}) end
function Probe.Got() return HotFixMessageSend.got end
)",
       {{"HotFixMessageSend", R"(
local M = quill.class("HotFixMessageSend")
function M.SendFromMain(id, objs) M.got = id .. ":" .. objs[1] .. ":" .. objs[2] end
)"}});
  // The lookup asks for exactly two parameters, the id and the argument list. The method belongs
  // to the domain, so the lambda below may be used only while the domain lives.
  const quillrun::ScriptMethod* method = domain->GetType("HotFixMessageSend")->GetMethod("SendFromMain", 2);
  quillrun::AppDomain* d = domain.get();
  // The dispatcher is a function that returns the function to call, hence the nested lambdas. Both
  // capture by value, because the inner one is used after the outer one has returned.
  MessageSend::SetScriptDispatcher([d, method]() -> MessageSend::ScriptMethod {
    return [d, method](uint16_t id, const reflect::Value& objs) { d->Invoke(*method, nullptr, {reflect::Value::UInt(id), objs}); };
  });
  Run("Send");
  EXPECT_EQ(Text("Got"), "7:ping:3");
}

// Records what each send brought, in order.
class SendRecorder : public IEventLister {
 public:
  // The same two ids appear in the three members here and must be kept in step; the test sends its
  // messages as 7 or 8.
  std::vector<uint16_t> msgIds() const override { return {7, 8}; }
  void RegistEventListen(const std::shared_ptr<IEventLister>& self) override {
    MessageCtrl::Instance().RegisterEvent(self, {7, 8});
  }
  void UnRegistEventListen(const std::shared_ptr<IEventLister>& self) override {
    MessageCtrl::Instance().UnRegistEventListen(self, {7, 8});
  }
  void ProcessEvent(const MessageBody& msg) override {
    // Emptiness is tested before the first item is read, since the cases also send an empty list.
    // A list starting with "fail" throws before anything is recorded, so that case shows up in the
    // script's error text and not in Got.
    if (msg.objs.GetKind() == reflect::Kind::Array && !msg.objs.AsArray().empty() &&
        msg.objs.AsArray()[0] == reflect::Value::String("fail"))
      throw std::runtime_error("listener refused");
    Got.push_back(std::to_string(msg.msgId) + " " + Show(msg.objs));
  }
  // Kinds and contents (structs compare equal only to themselves).
  static std::string Show(const reflect::Value& v) {
    // Numbers are written with their description as well as their value, so an integer 1 and a
    // float 1.0 come out differently. Arrays recurse, and each item ends in a comma, the last one
    // too. The default case writes only the description, which is enough to compare nil and
    // structs.
    switch (v.GetKind()) {
      case reflect::Kind::String: return "'" + v.AsString() + "'";
      case reflect::Kind::Int:
      case reflect::Kind::Double: return v.Describe() + " " + std::to_string(v.AsDouble());
      case reflect::Kind::Bool: return v.AsBool() ? "true" : "false";
      case reflect::Kind::Array: {
        std::string out = "[";
        for (const reflect::Value& item : v.AsArray()) out += Show(item) + ",";
        return out + "]";
      }
      default: return v.Describe();
    }
  }
  std::vector<std::string> Got;
};

// SendFromHot reads plain lists itself and hands every other call to the
// binding; either way listeners and callers see what Send gives them.
TEST_F(ScriptFacing, SendFromHotDeliversWhatSendDelivers) {
  // Each case runs under pcall, so an error in one does not keep the rest from running, and the
  // outcomes become one numbered text to compare. The first list comes again as the fifth case,
  // after longer lists and other kinds of values, where anything left over in reused argument
  // storage would show. Ids -1 and 65536 lie just outside the range of uint16_t.
  Load(R"(
local cases = {
  function(send) send(7, { "AssetCenter.AddressMgr" }) end,
  function(send) send(7, { "UIHudLabel" }) end,
  function(send) send(7, { "AssetCenter.AddressMgr", "a much longer second text than fits inline" }) end,
  function(send) send(8, { 1, 2.5, true, false, "x" }) end,
  function(send) send(7, { "AssetCenter.AddressMgr" }) end,
  function(send) send(7, { 1, nil, 3 }) end,
  function(send) send(7, nil) end,
  function(send) send(7, {}) end,
  function(send) send(7.0, { "id as a float" }) end,
  function(send) send(7, { Probe, { 1 } }) end,
  function(send) send(7, { Engine.Vector3(1, 2, 3) }) end,
  function(send) send(7, Probe.new()) end,
  function(send) send(7, { "fail" }) end,
  function(send) send(-1, { "x" }) end,
  function(send) send(65536, { "x" }) end,
  function(send) send(7, "not a list") end,
  function(send) send(7) end,
  function(send) send("7", { "x" }) end,
}
function Probe.Run(hot)
  local send = hot and MessageSend.SendFromHot or MessageSend.Send
  local errors = {}
  for i, case in ipairs(cases) do
    local ok, err = pcall(case, send)
    -- Argument errors name the function called.
    errors[#errors + 1] = i .. ":" .. (ok and "ok" or (tostring(err):gsub("'Send'", "'SendFromHot'")))
  end
  return table.concat(errors, "\n")
end
)");
  auto recorder = std::make_shared<SendRecorder>();
  // The recorder is passed to itself as a shared pointer because registration takes the listener
  // in that form.
  recorder->RegistEventListen(recorder);
  // The plain Send run comes first and is the reference. Got is copied and then cleared, so that
  // each of the three runs starts from an empty list.
  const std::string sendErrors = Text("Run", {reflect::Value::Bool(false)});
  const auto sent = recorder->Got;
  recorder->Got.clear();
  const std::string hotErrors = Text("Run", {reflect::Value::Bool(true)});
  // Twice: the second time the arguments land in storage kept from the first.
  const auto firstHot = recorder->Got;
  recorder->Got.clear();
  EXPECT_EQ(Text("Run", {reflect::Value::Bool(true)}), hotErrors);
  // MessageCtrl is a singleton that goes on after this test, so the recorder is taken out again.
  recorder->UnRegistEventListen(recorder);

  EXPECT_EQ(hotErrors, sendErrors);
  EXPECT_THAT(sendErrors, HasSubstr("13:listener refused"));
  EXPECT_EQ(firstHot, sent);
  EXPECT_EQ(recorder->Got, sent);
  // Stops the test before the indexes below could run past the end; the largest one used is 10.
  // Lua numbers the cases from 1 and this vector starts at 0, so sent[2] is case 3. That holds up
  // to case 12, since all of those deliver.
  ASSERT_GE(sent.size(), 11u);
  EXPECT_EQ(sent[2], "7 ['AssetCenter.AddressMgr','a much longer second text than fits inline',]");
  // Lua's two number kinds survive the crossing: 1 arrives as an integer, 2.5 as a float.
  EXPECT_EQ(sent[3], "8 [integer 1.000000,number 2.500000,true,false,'x',]");
  // A nil between two values keeps its place, so 3 stays the third item and does not move up.
  EXPECT_EQ(sent[5], "7 [integer 1.000000,nil,integer 3.000000,]");
  // A nil argument list reaches the listener as nil, while the empty table of the next case
  // arrives as an empty array.
  EXPECT_EQ(sent[6], "7 nil");
  EXPECT_EQ(sent[7], "7 []");
  EXPECT_EQ(sent[10], "7 [Engine.Vector3,]");
}

// A send from inside a send (here the script's dispatcher answering one)
// gets argument storage of its own.
TEST_F(ScriptFacing, SendFromHotInsideASendKeepsBothArgumentLists) {
  // Message 7 makes the script send message 8 while the first send is still under way. The inner
  // message has another id, so the script does not answer it and the nesting ends at one level.
  Load(R"(
function Probe.Send() MessageSend.SendFromHot(7, { "outer", "AssetCenter.AddressMgr" }) end
)",
       {{"HotFixMessageSend", R"(
local M = quill.class("HotFixMessageSend")
function M.SendFromMain(id, objs)
  if id == 7 then MessageSend.SendFromHot(8, { "inner", "AssetCenter.AddressReferenceMgr" }) end
end
)"}});
  const quillrun::ScriptMethod* method = domain->GetType("HotFixMessageSend")->GetMethod("SendFromMain", 2);
  quillrun::AppDomain* d = domain.get();
  // What each send's arguments are once the script has run, inner sends included.
  std::vector<std::pair<uint16_t, reflect::Value>> after;
  // Each list is recorded after the script has returned, when the inner send has come and gone.
  // Had the two sends shared storage, the outer record would hold the inner texts. The vector is
  // captured by reference, so both lambdas depend on this test's local variable.
  MessageSend::SetScriptDispatcher([d, method, &after]() -> MessageSend::ScriptMethod {
    return [d, method, &after](uint16_t id, const reflect::Value& objs) {
      d->Invoke(*method, nullptr, {reflect::Value::UInt(id), objs});
      after.push_back({id, objs});
    };
  });
  Run("Send");
  Run("Send");
  using reflect::Value;
  const Value outer = Value::Array({Value::String("outer"), Value::String("AssetCenter.AddressMgr")});
  const Value inner = Value::Array({Value::String("inner"), Value::String("AssetCenter.AddressReferenceMgr")});
  // The inner send finishes first, so 8 stands before 7. The second round gives the same pair
  // again, with the argument storage already used once.
  EXPECT_EQ(after, (std::vector<std::pair<uint16_t, Value>>{{8, inner}, {7, outer}, {8, inner}, {7, outer}}));
}

// Runs against a server inside the test process. The Lua callbacks store their result in Probe,
// and the test asks for it until it is no longer nil.
TEST_F(ScriptFacing, HttpHelperCallsTheLuaCallbackOnTheMainThread) {
  net::LoopbackServer server;
  // The prefix marks the text as the server's answer, so a request body handed straight back to
  // the callback would not pass.
  server.Handle("POST", "/echo", [](const net::ServerRequest& r) {
    return net::ServerResponse{200, "got:" + r.Body, "application/json", {}};
  });
  // The server starts before BaseUrl and Port are read further down.
  server.Start();
  Load(R"(
function Probe.Post(url)
  ZR.HttpHelper.HttpRequestAsync(url, '{"a":1}', function(code, body, state)
    Probe.result = code .. " " .. body .. " " .. state
  end, "tag")
end
function Probe.Result() return Probe.result end
function Probe.Fail(url)
  ZR.HttpHelper.HttpRequestAsync(url, "{}", function(code, body, state) Probe.failed = code .. " " .. tostring(state) end)
end
function Probe.Failed() return Probe.failed end
)");
  // The callback completes on a worker thread and runs on the main thread
  // in a later frame; step frames until it has run.
  auto waitFor = [&](const char* probe) {
    // At most 2000 rounds with a pause of 5 ms, so the wait gives up after ten seconds or a little
    // more. The final call then returns nil and the comparison fails, instead of the test hanging.
    for (int i = 0; i < 2000 && Run(probe).IsNil(); ++i) {
      world->Step(16.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Run(probe);
  };
  Run("Post", {reflect::Value::String(server.BaseUrl() + "/echo")});
  // Code 0 is success here, not the HTTP status 200 the server sent. The state is the "tag" the
  // script handed over with the request, passed back as it was.
  EXPECT_EQ(waitFor("Result"), reflect::Value::String("0 got:{\"a\":1} tag"));
  // A port nobody listens on: code 1, and no state was given.
  const int port = server.Port();
  // The server is stopped after its port has been read, so the next request goes to a port that
  // was in use a moment ago and now refuses it.
  server.Stop();
  Run("Fail", {reflect::Value::String("http://127.0.0.1:" + std::to_string(port) + "/echo")});
  EXPECT_EQ(waitFor("Failed"), reflect::Value::String("1 nil"));
}

// A script class serves as the row type of a text table. Its public fields are filled from the
// cells in the order they are declared; m_hidden is not public and takes no cell, and made has no
// cell in the text. The type is given once as a class and once by name, and both forms must find
// it.
TEST_F(ScriptFacing, TextTableWithALuaRowType) {
  Load(R"(
Probe.log = {}
function Probe.Read()
  Main.TXTData.TXTReadManager.GetData(Game.ItemRow, "items", function(rows)
    for _, r in ipairs(rows) do
      Probe.log[#Probe.log + 1] = r.id .. "/" .. r.name .. "/" .. r.weight .. "/" .. r.pos.y .. "/" .. tostring(r.made)
    end
  end)
  Main.TXTData.TXTReadManager.GetSingleData("Game.ItemRow", "items", 7, function(row)
    Probe.log[#Probe.log + 1] = "single " .. row.name
  end)
  Main.TXTData.TXTReadManager.GetSingleData(Game.ItemRow, "items", 99, function(row)
    Probe.log[#Probe.log + 1] = "missing " .. tostring(row)
  end)
  return table.concat(Probe.log, ";")
end
function Probe.BadType()
  local ok, err = pcall(Main.TXTData.TXTReadManager.GetData, "Game.Nope", "items", function() end)
  return err
end
)",
       {{"Game.ItemRow", R"(
local Row = quill.class("Game.ItemRow", {
  fields = { {"id", "int32", public = true}, {"name", "string", public = true}, {"weight", "float", public = true},
             {"pos", "Engine.Vector3", public = true}, {"m_hidden", "string"}, {"made", "bool", public = true} },
})
function Row:ctor() self.made = true end
)"}});
  std::vector<std::string> asked;
  // Calls done at once, so all Lua callbacks have run by the time the Read probe joins its log.
  // The text holds what the parser must cope with: blanks around a name, Windows and Unix line
  // ends, an empty line and a weight that is not a number.
  Main::TXTData::TxtSettings::LoadTextAsset() = [&asked](const std::string& address, auto done) {
    asked.push_back(address);
    done(std::make_shared<engine::TextAsset>("3| sword |1.5|1,2,3\r\n\r\n7|shield|x|0,4,0\n"));
  };
  // Set-up points the tables at the host's decryption; these texts are plain.
  ASSERT_TRUE(Main::TXTData::TxtSettings::Decrypt);
  // Must come after Load, whose set-up installs the decryption. With it in place the plain table
  // text would be put through decryption first.
  Main::TXTData::TxtSettings::Decrypt = nullptr;

  // " sword " has lost its blanks, the empty line gave no row and the weight "x" became 0.0. made
  // is true because the row's constructor set it and no cell replaced it. Id 99 matches no row,
  // and its callback still runs, with nil.
  EXPECT_EQ(Text("Read"), "3/sword/1.5/2.0/true;7/shield/0.0/4.0/true;single shield;missing nil");
  // One request for each of the three reads, so the table is not kept between them. The short name
  // "items" is expanded to the full asset path.
  EXPECT_EQ(asked, std::vector<std::string>(3, "Assets/HotUpdateResources/TextAsset/Txts/items.txt"));
  // The weight "x" of row 7 is refused with the core's bad-cell line; the
  // rows missing "made" log their short-row line.
  bool badCell = false;
  // Searches the captured lines for the column name only, so the test does not depend on the exact
  // wording of the log line.
  for (const engine::LogLine& line : log.Lines()) badCell = badCell || line.Text.find("weight") != std::string::npos;
  EXPECT_TRUE(badCell);
  EXPECT_THAT(Text("BadType"), HasSubstr("no script type named Game.Nope"));
}

// Covers two things: Lua handlers that read fields from a contact record, and the cameras
// RectTransformTool gives out after the runtime set-up in Load.
TEST_F(ScriptFacing, ContactHandlersReadTheRecordAndSetUpWiresTheRootsCameras) {
  Load(R"(
function Probe.Watch(helper)
  helper:RegisterOnCollisionEnter(function(c) Probe.hit = c.Other.Name .. " " .. c.RelativeVelocity.x end)
  helper:RegisterOnTriggerEnter(function(c) Probe.trigger = c.Object.Name .. " " .. tostring(c.IsTrigger) end)
end
function Probe.Hit() return Probe.hit .. "|" .. Probe.trigger end
)");
  auto target = engine::SceneObject::Create("Target");
  auto other = engine::SceneObject::Create("Rock");
  auto helper = target->AddComponent<VelmoHelper>();
  Run("Watch", {reflect::Value::Object(helper)});
  // The reports are made before the step and handed to the handlers during it, so the Hit probe
  // may be read only after Step. The velocity's x is 2, which Lua prints as 2.0.
  engine::ReportCollision(target, engine::ContactPhase::Enter, engine::Collision{other, {2, 0, 0}, {}, {}});
  engine::ReportTrigger(target, engine::ContactPhase::Enter, engine::Collider{other, true});
  world->Step(20.0f);
  EXPECT_EQ(Text("Hit"), "Rock 2.0|Rock true");

  auto mainCamera = engine::SceneObject::Create("Main Camera")->AddComponent<engine::Camera>();
  auto uiCamera = engine::SceneObject::Create("UI Camera")->AddComponent<engine::Camera>();
  // Assigned after Load, so the tool must look the cameras up in the roots when asked; a copy
  // taken during set-up would still be empty.
  RootTools::MainCamera = mainCamera;
  UIRoot::UICamera = uiCamera;
  EXPECT_EQ(RectTransformTool::MainCamera(), mainCamera);
  EXPECT_EQ(RectTransformTool::UICamera(), uiCamera);
}

// Members reached through the generic binding path: class parameters taken
// by reference, type arguments of every form, overloads told apart by their
// callable, the encryption helpers, handler removal on bindable values, and
// callables that must keep their errors.

TEST_F(ScriptFacing, ClassParametersTakenByReferenceAcceptHostObjects) {
  // UIRoot.SetParent and AppSet.TopAdapter are called with a host object from Lua. The Refused
  // probe passes a vector in its place and returns the error text, which must name both the
  // expected type and the given one.
  Load(R"(
function Probe.Place(rect)
  UIRoot.SetParent(rect, 3)
  AppSet.DownDis = 10
  AppSet.TopAdapter(rect)
end
function Probe.Refused() local ok, err = pcall(UIRoot.SetParent, Engine.Vector3(1, 2, 3), 3) return err end
)");
  auto canvas = engine::SceneObject::CreateRect("canvas");
  // The canvas has to be in place before Place runs, since the element is expected to end up
  // beneath it.
  UIRoot::UICanvasRect = canvas->GetComponent<engine::RectTransform>();
  auto element = engine::SceneObject::CreateRect("element")->GetComponent<engine::RectTransform>();
  element->SetAnchoredPosition({0, 50});
  Run("Place", {reflect::Value::Object(element)});
  // Stops the test here if there is no parent, because the next line reads through it.
  ASSERT_NE(element->Parent(), nullptr);
  // The canvas is the grandparent: SetParent puts the element under an object between the two, not
  // directly under the canvas.
  EXPECT_EQ(element->Parent()->Parent(), UIRoot::UICanvasRect.get());
  // Started at y = 50 and lowered by the DownDis of 10 that the script set just before calling
  // TopAdapter.
  EXPECT_FLOAT_EQ(element->AnchoredPosition().y, 40.0f);
  EXPECT_THAT(Text("Refused"), HasSubstr("bad argument #1 to 'SetParent' (RectTransform expected, got Vector3)"));
}

// Colours, vectors and rotations go between script code and the host as
// copies: what the host was given, what it returned and what the script
// keeps change apart. A value of the wrong type is refused with its name.
TEST_F(ScriptFacing, ValueTypesCrossAsCopiesAndWrongOnesAreNamed) {
  // Copies changes each value right after it has crossed, in both directions, and then reads all
  // sides again. Refused collects four error texts in one string, separated by bars.
  Load(R"(
local function Try(f) local ok, err = pcall(f) return ok and "ok" or tostring(err) end
function Probe.Copies()
  local go = Engine.SceneObject.Create("painted")
  local sprite = go:AddComponent("Engine.SpriteRenderer")
  local tint = Engine.Color(1, 0.5, 0.25, 1)
  sprite.Color = tint
  tint.g = 0
  local read = sprite.Color
  read.b = 0
  local step = Engine.Vector3(1, 2, 0)
  go.Transform:Translate(step)
  step.x = 100
  local at = go.Transform:TransformPoint(Engine.Vector3(0, 0, 0))
  at.y = -5
  return table.concat({ sprite.Color.g, sprite.Color.b, tint.r, read.g, go.Transform.Position.x,
                        go.Transform.Position.y, at.x }, " ")
end
function Probe.Refused()
  local go = Engine.SceneObject.Create("painted")
  local sprite = go:AddComponent("Engine.SpriteRenderer")
  return table.concat({
    Try(function() sprite.Color = Engine.Vector2(1, 2) end),
    Try(function() go.Transform:Translate(Engine.Color(1, 1, 1, 1)) end),
    Try(function() go.Transform:Translate(Engine.Quaternion.identity) end),
    Try(function() go.Transform:TransformPoint(nil) end),
  }, "|")
end
)");
  // The sprite keeps g = 0.5 although the script's tint was set to 0, and b = 0.25 although the
  // colour read back was changed. The position is 1,2 although step.x became 100 after the move,
  // and setting at.y leaves both the object and at.x alone.
  EXPECT_EQ(Text("Copies"), "0.5 0.25 1.0 0.5 1.0 2.0 1.0");
  // The property error names argument 3 because Lua passes an assignment to its handler as object,
  // key and value. The method errors count from the first argument after the object.
  EXPECT_EQ(Text("Refused"),
            "bad argument #3 to 'Color' (Color expected, got Vector2)|"
            "bad argument #1 to 'Translate' (Vector3 expected, got Color)|"
            "bad argument #1 to 'Translate' (Vector3 expected, got Quaternion)|"
            "bad argument #1 to 'TransformPoint' (Vector3 expected, got nil)");
}

// Hero and Boss are both on one object, and Boss derives from Hero, so a lookup that accepted
// derived types would count 2 for Hero. The type is given as a short name, a full name and the
// class itself, and the search starts from the object, its children or a list of components.
TEST_F(ScriptFacing, ScriptComponentLookupsInEveryForm) {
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
  // The step after this lets a frame pass before the components are counted, as a destroyed
  // component need not be gone at once.
  Run("Destroy");
  world->Step(16.0f);
  // Hero is gone and Boss is still there, so only the component handed over was destroyed and not
  // the derived one next to it.
  EXPECT_EQ(Text("Left"), "0 1");
}

// Each wrong call runs under pcall and its message goes into one text, so one run of the probe
// shows that none of them ends the script. The cases cover a nil type, a number as type, a call
// with a dot and a string as the object, and nil for either argument of GetHotComponent.
TEST_F(ScriptFacing, EmptyNilAndWrongTypeArgumentsEndInLuaErrors) {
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
  // Kept in a variable because five checks read it. Each looks for a part of the text, so the
  // order and the rest of the messages do not matter.
  const std::string errors = Text("Errors");
  EXPECT_THAT(errors, HasSubstr("GetComponent: the type is missing"));
  EXPECT_THAT(errors, HasSubstr("bad argument #1 to 'GetComponent' (type expected, got integer)"));
  EXPECT_THAT(errors, HasSubstr("GetComponent: the object it is called on is missing"));
  EXPECT_THAT(errors, HasSubstr("bad argument #2 to 'GetHotComponent'"));
  EXPECT_THAT(errors, HasSubstr("no overload of 'GetHotComponent'"));
}

// RegisterOnTriggerEnter exists for 3D and for 2D contacts, and a bare Lua function does not say
// which it wants. It gets the 3D form; quill.delegate names the parameter type and so selects the
// 2D form. RegisterOnCollisionEnter has no form taking a Collider2D, so the same declared delegate
// is refused there.
TEST_F(ScriptFacing, DeclaredDelegatesReachTheTwoDimensionalTriggerForms) {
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
  auto helper = target->AddComponent<VelmoHelper>();
  Run("Register", {reflect::Value::Object(helper)});
  engine::ReportTrigger(target, engine::ContactPhase::Enter, engine::Collider{other, true});
  world->Step(20.0f);  // one physics step delivers the contacts
  // Reported after the first step, so the two contacts are delivered in separate steps and the
  // order of the expected text is fixed.
  engine::ReportTrigger2D(target, engine::ContactPhase::Enter, engine::Collider2D{other, true});
  world->Step(20.0f);
  // Each handler ran once and only for its own kind of contact. Had the declared delegate landed
  // in the 3D list, the first contact would already have called both.
  EXPECT_EQ(Text("Seen"), "3D,2D wall");
  EXPECT_THAT(Text("Mismatch", {reflect::Value::Object(helper)}),
              HasSubstr("bad argument #1 to 'RegisterOnCollisionEnter' (function expected"));
}

// Goes through text and byte encryption and back with one key. The lengths are checked too: AES
// works in blocks of 16 bytes, so three padded bytes come out as 16. The last call gets text that
// cannot be decrypted; tostring is needed because Lua cannot join nil to a string.
TEST_F(ScriptFacing, EncryptionHelpersForScriptCode) {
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

// The handlers are a, b, a. Removing a leaves b, a, so the value 2 gives b2 and a2. A second
// removal leaves b alone, and the value 3 gives b3. Removing a function that was never added
// returns false and changes nothing, so the count ends at 1.
TEST_F(ScriptFacing, ScriptCodeRemovesOneChangeHandler) {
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

TEST_F(ScriptFacing, ThreadStartsAndTweenCallbacksRaiseTheirErrors) {
  // Make returns a function that always fails. Getting hold of it raises nothing; the error comes
  // only when one of the converted delegates is called.
  Load(R"(
function Probe.Make() return function() error("script failed") end end
)");
  // The UI action of the same shape is the only fire-and-forget one.
  quillrun::InvocationContext context = domain->BeginInvoke(*domain->GetType("Probe")->GetMethod("Make", 0));
  context.Invoke();
  // Index -1 is the top of the Lua stack, where Invoke left the function Make returned. It has to
  // be taken before Close ends the invocation.
  const quillrun::ScriptDelegate failing = domain->DelegateAt(domain->State(), -1);
  // The same Lua function is converted to three callable types, so any difference in behaviour
  // below comes from the type and not from the script.
  const ThreadStart start = domain->Delegates().Convert<ThreadStart>(failing);
  const TweenCallback tween = domain->Delegates().Convert<TweenCallback>(failing);
  const UIAction action = domain->Delegates().Convert<UIAction>(failing);
  // The delegates are called only after this, so they must hold on to the Lua function themselves
  // and not rely on the stack of the closed invocation.
  context.Close();
  EXPECT_THROW(start(), quillrun::ScriptError);
  EXPECT_THROW(tween(), quillrun::ScriptError);
  EXPECT_NO_THROW(action());
  // Checked first because back() on an empty list is undefined. The last line must then carry the
  // script's message, which shows that the action logged the error it did not raise.
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_THAT(log.Lines().back().Text, HasSubstr("script failed"));
}

}  // namespace
}  // namespace HotDll
