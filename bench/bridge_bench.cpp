// The script bridge's per-frame cost: TimeBehaviour's frame event (the timer
// manager's update, then the script's static "Update" through a prepared
// call) with an empty script method, next to a bare lua_pcall of the same
// function (counter ns_per_frame), each on its own and both side by side on
// one state (counters frame_ns and bare_ns, which the goal reads).
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "core/time_mgr.h"
#include "host/main_script.h"
#include "host/time_behaviour.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/quillrun/quillrun.h"

namespace {

using namespace quillrun;

constexpr const char* kTimeScript = R"(
local T = quill.class("HotUpdateScripts.Frame.Time.HotTimeBehaviour")
function T.Awake() end
function T.OnEnable() end
function T.Update() end
function T.LateUpdate() end
function T.FixedUpdate() end
function T.OnApplicationFocus(f) end
function T.OnApplicationPause(p) end
)";

std::shared_ptr<AppDomain> Load() {
  const KeyPair keys = GenerateKeyPair();
  DomainSettings settings;
  settings.VerificationKeyPem = keys.PublicPem;
  auto domain = std::make_shared<AppDomain>(settings);
  PackOptions options;
  options.SignKeyPem = keys.PrivatePem;
  const PackedAssembly packed =
      PackAssembly(std::vector<ModuleSource>{{"Frame.Time.HotTimeBehaviour", "HotTimeBehaviour.lua", kTimeScript}}, options);
  MemoryStream stream(packed.Assembly);
  domain->LoadAssembly(stream);
  return domain;
}

void ReportPerFrame(benchmark::State& state) {
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BareLuaPcall(benchmark::State& state) {
  auto domain = Load();
  const ScriptMethod& method = *domain->GetType(TimeBehaviour::kScriptType)->GetMethod("Update", 0);
  lua_State* L = domain->State();
  method.Push(L);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pcall(L, 0, 0, 0);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  ReportPerFrame(state);
}
BENCHMARK(BM_BareLuaPcall);

void BM_TimeBehaviourUpdate(benchmark::State& state) {
  auto world = engine::Engine::CreateManual();
  MainScript::Appdomain = Load();
  auto bridge = engine::SceneObject::Create("TimeBehaviour")->AddComponent<TimeBehaviour>();
  world->Step(16.0f);
  for (auto _ : state) bridge->Update();
  ReportPerFrame(state);
  bridge.reset();
  world.reset();
  MainScript::Appdomain.reset();
}
BENCHMARK(BM_TimeBehaviourUpdate);

// The goal's figures: the two above on the same domain and state, timed in
// alternating blocks (see side_by_side.h).
void BM_TimeBehaviourUpdateBesideBarePcall(benchmark::State& state) {
  auto world = engine::Engine::CreateManual();
  MainScript::Appdomain = Load();
  auto bridge = engine::SceneObject::Create("TimeBehaviour")->AddComponent<TimeBehaviour>();
  world->Step(16.0f);
  lua_State* L = MainScript::Appdomain->State();
  MainScript::Appdomain->GetType(TimeBehaviour::kScriptType)->GetMethod("Update", 0)->Push(L);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  bench::SideBySide(
      state, "frame_ns", [&] { bridge->Update(); }, "bare_ns",
      [&] {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pcall(L, 0, 0, 0);
      });
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  bridge.reset();
  world.reset();
  MainScript::Appdomain.reset();
}
BENCHMARK(BM_TimeBehaviourUpdateBesideBarePcall);

// The parts of the bridge's frame, apart: the prepared call the bridge makes,
// a general invocation context for comparison, and the timer manager's
// update alone.
void BM_PreparedCallOnly(benchmark::State& state) {
  auto domain = Load();
  const PreparedCall call =
      domain->PrepareStaticCall(*domain->GetType(TimeBehaviour::kScriptType)->GetMethod("Update", 0));
  for (auto _ : state) call.Call();
  ReportPerFrame(state);
}
BENCHMARK(BM_PreparedCallOnly);

void BM_InvocationOnly(benchmark::State& state) {
  auto domain = Load();
  const ScriptMethod& method = *domain->GetType(TimeBehaviour::kScriptType)->GetMethod("Update", 0);
  for (auto _ : state) {
    InvocationContext context = domain->BeginInvoke(method);
    context.Invoke();
  }
  ReportPerFrame(state);
}
BENCHMARK(BM_InvocationOnly);

void BM_TimeMgrOnly(benchmark::State& state) {
  TimeMgr::Instance().Awake();
  for (auto _ : state) TimeMgr::Instance().Update();
  ReportPerFrame(state);
}
BENCHMARK(BM_TimeMgrOnly);

}  // namespace

BENCHMARK_MAIN();
