// Script code calling the host's service classes through the full set-up:
// one test per class family, each a few Lua lines with asserted results.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/message_send.h"
#include "core/time_mgr.h"
#include "core/txt_data.h"
#include "geometry/rect_transform_tool.h"
#include "host/bindings/register_helpers.h"
#include "host/scene_roots.h"
#include "host/velmo_helper.h"
#include "platform/engine/camera.h"
#include "platform/engine/contacts.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/text_asset.h"
#include "platform/engine/world.h"
#include "platform/net/loopback_server.h"
#include "platform/quillrun/test_support.h"
#include "telemetry/flog_utils.h"

namespace HotDll {
namespace {

using namespace quillrun::testing;
using ::testing::HasSubstr;

class ScriptFacing : public ::testing::Test {
 protected:
  void SetUp() override {
    world = engine::Engine::CreateManual();
    // Keeps the telemetry library linked in: its types register as it loads.
    ASSERT_EQ(ZR::FLogUtils::GetString(""), "null");
  }
  void TearDown() override {
    TimeMgr::Instance().Awake();  // drops timers holding script functions
    MessageSend::SetScriptDispatcher({});
    Main::TXTData::TxtSettings::LoadTextAsset() = savedLoader;
    Main::TXTData::TxtSettings::Decrypt = nullptr;
    RootTools::MainCamera = nullptr;
    UIRoot::UICamera = nullptr;
  }

  void Load(const std::string& body, std::vector<std::pair<std::string, std::string>> more = {}) {
    std::vector<quillrun::ModuleSource> modules = Modules({{"Probe", "local Probe = quill.class('Probe')\n" + body}});
    for (const auto& [name, source] : more) modules.push_back({name, name + ".lua", source});
    domain = LoadDomain(modules);
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    if (m == nullptr) throw std::runtime_error(std::string("no method ") + name);
    return domain->Invoke(*m, nullptr, args);
  }
  std::string Text(const char* name, std::vector<reflect::Value> args = {}) { return Run(name, std::move(args)).AsString(); }

  std::unique_ptr<engine::Engine> world;
  std::unique_ptr<quillrun::AppDomain> domain;
  engine::CaptureSink log;
  Main::TXTData::TxtSettings::Loader savedLoader = Main::TXTData::TxtSettings::LoadTextAsset();
};

TEST_F(ScriptFacing, PathfindingOnAGridWithAWall) {
  Load(R"(
local function Cells(path)
  local out = {}
  for _, n in ipairs(path) do out[#out + 1] = n.x .. "," .. n.y end
  return table.concat(out, " ")
end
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
)");
  EXPECT_EQ(Text("Path"), "0,1 0,2 1,2 2,2 2,1 2,0|2,1|true");
  // Off-grid world positions clamp to the nearest cell; diagonals are allowed again.
  EXPECT_EQ(Text("World"), "0,1 0,2");
  EXPECT_THAT(Text("Outside"), HasSubstr("false"));
}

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
  EXPECT_EQ(Text("Curve"), "1.0,1.0 2.0,0.0");
  EXPECT_EQ(Text("Math"), "5.0 false true 01:05.4 02:05 6");
}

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
  EXPECT_EQ(Text("Rest"), "null 2-13");
}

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
  EXPECT_EQ(Text("Int"), "5,7|0");
  EXPECT_EQ(Text("Others"), "d2.25,ob|2.25|b|65A");
  EXPECT_EQ(Text("Bad"), "false 1");
}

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
  EXPECT_EQ(Run("Start").AsInt(), 64);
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
  Run("Start");
  world->Step(30.0f);
  TimeMgr::Instance().Update();
  world->Step(30.0f);
  TimeMgr::Instance().Update();
  EXPECT_EQ(Text("Log"), "false false");
  for (const char* what : {"awake", "ctor", "next", "back", "clock", "msTime", "node"})
    EXPECT_EQ(Text("Try", {reflect::Value::String(what)}), "false") << what;
  EXPECT_EQ(Text("Hidden"), "nilnilnilnil");
  EXPECT_EQ(Text("Clock"), "60.0 60");
}

TEST_F(ScriptFacing, MessageSentFromScriptReachesTheScriptDispatcher) {
  Load(R"(
function Probe.Send() MessageSend.Send(7, {"ping", 3}) end
function Probe.Got() return HotFixMessageSend.got end
)",
       {{"HotFixMessageSend", R"(
local M = quill.class("HotFixMessageSend")
function M.SendFromMain(id, objs) M.got = id .. ":" .. objs[1] .. ":" .. objs[2] end
)"}});
  const quillrun::ScriptMethod* method = domain->GetType("HotFixMessageSend")->GetMethod("SendFromMain", 2);
  quillrun::AppDomain* d = domain.get();
  MessageSend::SetScriptDispatcher([d, method]() -> MessageSend::ScriptMethod {
    return [d, method](uint16_t id, const reflect::Value& objs) { d->Invoke(*method, nullptr, {reflect::Value::UInt(id), objs}); };
  });
  Run("Send");
  EXPECT_EQ(Text("Got"), "7:ping:3");
}

TEST_F(ScriptFacing, HttpHelperCallsTheLuaCallbackOnTheMainThread) {
  net::LoopbackServer server;
  server.Handle("POST", "/echo", [](const net::ServerRequest& r) {
    return net::ServerResponse{200, "got:" + r.Body, "application/json", {}};
  });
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
    for (int i = 0; i < 2000 && Run(probe).IsNil(); ++i) {
      world->Step(16.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Run(probe);
  };
  Run("Post", {reflect::Value::String(server.BaseUrl() + "/echo")});
  EXPECT_EQ(waitFor("Result"), reflect::Value::String("0 got:{\"a\":1} tag"));
  // A port nobody listens on: code 1, and no state was given.
  const int port = server.Port();
  server.Stop();
  Run("Fail", {reflect::Value::String("http://127.0.0.1:" + std::to_string(port) + "/echo")});
  EXPECT_EQ(waitFor("Failed"), reflect::Value::String("1 nil"));
}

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
  Main::TXTData::TxtSettings::LoadTextAsset() = [&asked](const std::string& address, auto done) {
    asked.push_back(address);
    done(std::make_shared<engine::TextAsset>("3| sword |1.5|1,2,3\r\n\r\n7|shield|x|0,4,0\n"));
  };
  // Set-up points the tables at the host's decryption; these texts are plain.
  ASSERT_TRUE(Main::TXTData::TxtSettings::Decrypt);
  Main::TXTData::TxtSettings::Decrypt = nullptr;

  EXPECT_EQ(Text("Read"), "3/sword/1.5/2.0/true;7/shield/0.0/4.0/true;single shield;missing nil");
  EXPECT_EQ(asked, std::vector<std::string>(3, "Assets/HotUpdateResources/TextAsset/Txts/items.txt"));
  // The weight "x" of row 7 is refused with the core's bad-cell line; the
  // rows missing "made" log their short-row line.
  bool badCell = false;
  for (const engine::LogLine& line : log.Lines()) badCell = badCell || line.Text.find("weight") != std::string::npos;
  EXPECT_TRUE(badCell);
  EXPECT_THAT(Text("BadType"), HasSubstr("no script type named Game.Nope"));
}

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
  engine::ReportCollision(target, engine::ContactPhase::Enter, engine::Collision{other, {2, 0, 0}, {}, {}});
  engine::ReportTrigger(target, engine::ContactPhase::Enter, engine::Collider{other, true});
  world->Step(20.0f);
  EXPECT_EQ(Text("Hit"), "Rock 2.0|Rock true");

  auto mainCamera = engine::SceneObject::Create("Main Camera")->AddComponent<engine::Camera>();
  auto uiCamera = engine::SceneObject::Create("UI Camera")->AddComponent<engine::Camera>();
  RootTools::MainCamera = mainCamera;
  UIRoot::UICamera = uiCamera;
  EXPECT_EQ(RectTransformTool::MainCamera(), mainCamera);
  EXPECT_EQ(RectTransformTool::UICamera(), uiCamera);
}

}  // namespace
}  // namespace HotDll
