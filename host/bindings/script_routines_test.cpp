// Script enumerators as engine routines, from Lua: a Lua coroutine wrapped
// by quill.routine and a script class with MoveNext/Current, started on a
// host behaviour, stepped by the engine's frame loop on the manual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/bindings/register_helpers.h"
#include "platform/engine/async_operation.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"

namespace HotDll {
namespace {

using ::testing::HasSubstr;
using namespace quillrun::testing;

// Each Note appends its text and the current frame number to Probe.trail, so one string shows both
// the order and the frame of every resume; Take returns the trail and empties it. Start stores the
// runner that StartTicker, StopTicker, Failing and Misuse use, so it has to run before them.
const char* const kScripts = R"(
local Probe = quill.class("Probe")
Probe.trail = {}
local function Note(text) Probe.trail[#Probe.trail + 1] = text .. "@" .. Engine.Time.FrameCount end
function Probe.Take() local t = table.concat(Probe.trail, " ") Probe.trail = {} return t end

local Runner = quill.class("Game.Runner", { base = "Engine.Behaviour" })

-- A script class enumerator: waits 0.03 scaled seconds, then one frame.
local Steps = quill.class("Game.Steps", { base = "System.Collections.IEnumerator", fields = { {"i", "int32"} } })
function Steps:MoveNext() self.i = self.i + 1 Note("steps" .. self.i) return self.i <= 2 end
function Steps:get_Current() if self.i == 1 then return Engine.WaitForSeconds(0.03) end return nil end

function Probe.Body(op)
  Note("start")
  coroutine.yield()
  Note("next")
  coroutine.yield(Engine.WaitForSeconds(0.04))
  Note("scaled")
  coroutine.yield(Engine.WaitForSecondsRealtime(0.02))
  Note("real")
  coroutine.yield(Engine.WaitForEndOfFrame())
  Note("endOfFrame")
  coroutine.yield(Engine.WaitForFixedUpdate())
  Note("fixed")
  coroutine.yield(op)
  Note("op")
  coroutine.yield(quill.new(Game.Steps))
  Note("afterSteps")
  coroutine.yield(quill.routine(function(x) Note("inner" .. x) coroutine.yield() Note("innerEnd") end, 7))
  Note("end")
end

function Probe.Start(op)
  Probe.runner = Engine.SceneObject.Create("runner"):AddComponent(Game.Runner)
  Probe.runner:StartCoroutine(quill.routine(Probe.Body, op))
end

function Probe.StartTicker()
  Probe.ticker = quill.routine(function() while true do Note("tick") coroutine.yield() end end)
  Probe.runner:StartCoroutine(Probe.ticker)
  Probe.runner:StartCoroutine(quill.new(Game.Steps))
end
function Probe.StopTicker() Probe.runner:StopCoroutine(Probe.ticker) end

function Probe.Failing()
  Probe.runner:StartCoroutine(quill.routine(function() coroutine.yield() error("routine broke") end))
end
function Probe.Misuse()
  local out = {}
  for _, f in ipairs({
    function() quill.routine(nil) end,
    function() Probe.runner:StartCoroutine(42) end,
    function() local r = quill.routine(function() end) r:Reset() end,
    function() Probe.runner:StartCoroutine(nil) end,
  }) do local ok, err = pcall(f) out[#out + 1] = tostring(ok) .. ":" .. tostring(err) end
  return table.concat(out, "\n")
end
)";

class ScriptRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    world = engine::Engine::CreateManual();
    domain = LoadDomain(Modules({{"Probe", kScripts}}));
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  // Methods are looked up by name and argument count, so `args` must match the Lua parameter list:
  // Start needs one argument, Take none.
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    return domain->Invoke(*m, nullptr, args);
  }
  std::string Take() { return Run("Take").AsString(); }
  // A step of 10 is 0.01 s of script time, so a wait of 0.04 entered in frame 2 ends in frame 6.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Step(10.0f);
  }

  // The world goes first: its script components call into the domain as
  // they are destroyed.
  std::unique_ptr<quillrun::AppDomain> domain;
  std::unique_ptr<engine::Engine> world;
  // Built with the fixture, before SetUp runs, so it is already in place when the world and the
  // domain are set up.
  engine::CaptureSink log;
};

TEST_F(ScriptRoutines, ACoroutineHonoursEveryKindOfYield) {
  world->Step(10.0f);  // frame 1
  auto op = std::make_shared<engine::AsyncOperation>();
  // Body runs up to its first yield inside StartCoroutine, hence start@1 with no further step.
  Run("Start", {reflect::Value::Object(op)});
  Frames(12);
  // Thirteen frames have run by now and Body has been waiting on `op` since frame 10; only this
  // completion lets it go on, and the trail shows it doing so in frame 15.
  op->Complete();
  Frames(8);
  // Nested enumerators hold Body until they finish. Steps starts in frame 15, waits 0.03 s to
  // frame 18, then one frame for its nil Current; MoveNext returns false in frame 19 and
  // afterSteps follows in that same frame. Likewise innerEnd and end share frame 20.
  EXPECT_EQ(Take(),
            "start@1 next@2 scaled@6 real@8 endOfFrame@8 fixed@10 op@15 steps1@15 steps2@18 steps3@19 "
            "afterSteps@19 inner7@19 innerEnd@20 end@20");
}

TEST_F(ScriptRoutines, StopCoroutineStopsTheRoutineOfThatEnumerator) {
  world->Step(10.0f);
  Run("Start", {reflect::Value::Object(std::make_shared<engine::AsyncOperation>())});
  // Drops start@1, so the expected trail begins with the ticker.
  Take();
  Run("StartTicker");
  Frames(2);
  Run("StopTicker");
  Frames(2);
  // The ticker stops after frame 3, while Steps, started on the same runner, still resumes in
  // frames 4 and 5. Body adds only next@2, as its 0.04 s wait would last until frame 6.
  EXPECT_EQ(Take(), "tick@1 steps1@1 next@2 tick@2 tick@3 steps2@4 steps3@5");
}

TEST_F(ScriptRoutines, ErrorsAndMisuseEndInLuaErrors) {
  world->Step(10.0f);
  Run("Start", {reflect::Value::Object(std::make_shared<engine::AsyncOperation>())});
  Run("Failing");
  // The failing routine yields once before its error, so the error arises inside a frame step and
  // is looked for in the log, not in the call that started the routine.
  Frames(2);
  EXPECT_THAT(log.Texts(), ::testing::Contains(HasSubstr("routine broke")));
  // Misuse catches each error with pcall and joins the results by newlines, so the whole message
  // texts are compared.
  EXPECT_EQ(Run("Misuse").AsString(),
            "false:bad argument #1 to 'routine' (function expected, got nil)\n"
            "false:bad argument #1 to 'StartCoroutine' (IEnumerator expected, got number)\n"
            "false:a script coroutine cannot be reset\n"
            "false:bad argument #1 to 'StartCoroutine' (IEnumerator expected, got nil)");
}

}  // namespace
}  // namespace HotDll
