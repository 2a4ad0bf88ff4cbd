// The demo's battle scene crowded: 200 monsters chasing the hero along A*
// paths, 100 looping effects and about 100 floating numbers in flight, all
// from the demo's own scripts and content. BM_DemoBattleSimulation is one
// frame without drawing (scripts, timers, entities, effects, HUD, canvas
// rebuild); BM_DemoBattleDrawing draws the frame that is there, at the
// portrait reference screen. Counters: ms_per_frame; host_allocations per
// frame (the host's and the engine's operator new) and script_allocations
// per frame (the Lua state's allocator), reported apart; and a census of
// the field (monsters with models, effects in play, numbers in flight).
// QUILL_DEMO_CROWD=M,E,N measures another crowd; QUILL_BENCH_LOG=1 keeps the
// game's log on the console.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "assets/address_mgr.h"
#include "bench/allocation_counter.h"
#include "content_update/updater.h"
#include "effects/effect_manager.h"
#include "effects/particle.h"
#include "geometry/astar_util.h"
#include "hud/ui_hud_label.h"
#include "ui/ui_outlet.h"
#include "bench/bench_files.h"
#include "core/time_mgr.h"
#include "host/encryption.h"
#include "host/host.h"
#include "platform/content/content.h"
#include "platform/engine/engine.h"
#include "platform/quillrun/quillrun.h"
#include "platform/render/render.h"
#include "telemetry/log_mgr.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMonsters = 200;
constexpr int kEffects = 100;
constexpr int kNumbers = 100;
constexpr float kFrameMs = 1000.0f / 60.0f;

// Allocations of the Lua state, counted by wrapping its allocator.
struct LuaAllocations {
  lua_Alloc Inner = nullptr;
  void* InnerData = nullptr;
  long Count = 0;
  static void* Allocate(void* ud, void* ptr, size_t oldSize, size_t newSize) {
    auto* self = static_cast<LuaAllocations*>(ud);
    if (newSize > (ptr == nullptr ? 0 : oldSize)) ++self->Count;
    return self->Inner(self->InnerData, ptr, oldSize, newSize);
  }
};

// The libraries whose types the start scene and the demo's scripts name
// register them as they load; a program that calls none of their code would
// not load them at all.
[[maybe_unused]] void (*volatile const kKeepLinked[])() = {
    [] { EffectManager::StopEffect(0); },   [] { AssetCenter::AddressMgr::instance(); },
    [] { AStar::AStarUtil().ClearAllWall(); }, [] { UIOutlet().GetObj(""); },
    [] { UIHudLabel().OnReset(); },          [] { Particle().Reset(); },
    [] { Updater().Quit(); },                [] { LogMgr::Instance().HeartRequest(); },
};

class DemoBattle {
 public:
  DemoBattle() : m_root(bench::TempRoot("demo_battle")) {
    const fs::path demo = fs::path(QUILL_SOURCE_DIR) / "demo";
    // The built-in resources: the text tables' encryption rules, the start scene.
    const fs::path builtin = fs::path(QUILL_SOURCE_DIR) / "app/resources/builtin";
    engine::Resources::SetRoot(builtin);
    engine::ProjectSettings::Load(fs::path(QUILL_SOURCE_DIR) / "app/resources/project.json");
    EncryptionScriptObject::SetResourceFolder(builtin);
    content::BuildOptions build;
    build.TransformTextTable = [](std::string_view, std::string_view text) { return Encryption::Encrypt(text); };
    content::BuildContent(demo / "content", m_root / "app", build);
    m_server = content::Serve(m_root / "app", 0);
    engine::Screen::SetResolution(1080, 1920);
    if (std::getenv("QUILL_BENCH_LOG") == nullptr) engine::Debug::RemoveSink(engine::Debug::Console());
    engine::Application::SetPersistentDataPath((m_root / "persistent").string());
    content::AssetSystemOptions options;
    options.SettingsFile = m_root / "app" / "settings.json";
    options.CacheRoot = m_root / "cache";
    m_assets = std::make_unique<content::AssetSystem>(options);
    m_assets->Hooks().TransformInternalId = [base = m_server->BaseUrl()](const std::string& id) {
      return content::ReplacePlaceholder(id, base);
    };
    content::AssetSystem::SetCurrent(m_assets.get());
    auto init = m_assets->InitializeAsync();
    Await([&] { return init.IsDone(); });
    std::vector<std::string> keys;
    for (const auto& l : m_assets->ResourceLocators()) keys.insert(keys.end(), l->Keys().begin(), l->Keys().end());
    auto download = m_assets->DownloadDependenciesAsync(keys);
    Await([&] { return download.IsDone(); });
    download.Release();

    // The start scene's roots, then the demo's scripts as the launch loads them.
    engine::SceneManager::LoadScene("Start");
    engine::DestroyImmediate(engine::SceneObject::Find("Updater"));
    const quillrun::KeyPair keysPair = quillrun::GenerateKeyPair();
    quillrun::PackOptions pack;
    pack.SignKeyPem = keysPair.PrivatePem;
    const quillrun::PackedAssembly packed = quillrun::PackAssembly(demo / "scripts", pack);
    quillrun::DomainSettings settings;
    settings.VerificationKeyPem = keysPair.PublicPem;
    MainScript::Appdomain = std::make_shared<quillrun::AppDomain>(settings);
    quillrun::MemoryStream stream(packed.Assembly);
    MainScript::Appdomain->LoadAssembly(stream);
    HotDll::LoadScriptRuntime::InitializeScriptRuntime(*MainScript::Appdomain);
    auto bridge = engine::SceneObject::Create("TimeBehaviour");
    bridge->SetPersistent(true);
    bridge->AddComponent<TimeBehaviour>();

    quillrun::AppDomain& domain = *MainScript::Appdomain;
    const quillrun::ScriptMethod* crowd = domain.GetType("HotUpdateScripts.Game.Crowd")->GetMethod("Start", 3);
    int monsters = kMonsters, effects = kEffects, numbers = kNumbers;
    // QUILL_DEMO_CROWD=M,E,N measures another crowd, to see what each part costs.
    if (const char* crowdSize = std::getenv("QUILL_DEMO_CROWD"))
      std::sscanf(crowdSize, "%d,%d,%d", &monsters, &effects, &numbers);
    domain.Invoke(*crowd, nullptr, {reflect::Value::Int(monsters), reflect::Value::Int(effects),
                                    reflect::Value::Int(numbers)});
    // Loading, then a few seconds of play: every monster has its model, the
    // effects play, the pools hold what the numbers take and give back.
    const quillrun::ScriptMethod* running = domain.GetType("HotUpdateScripts.Game.Battle")->GetMethod("IsRunning", 0);
    Await([&] { return domain.Invoke(*running, nullptr, {}).AsBool(); });
    for (int i = 0; i < 300; ++i) Frame();

    lua_State* L = domain.State();
    m_lua.Inner = lua_getallocf(L, &m_lua.InnerData);
    lua_setallocf(L, &LuaAllocations::Allocate, &m_lua);
  }
  ~DemoBattle() {
    lua_setallocf(MainScript::Appdomain->State(), m_lua.Inner, m_lua.InnerData);
    m_world.reset();
    TimeMgr::Instance().Awake();
    MainScript::Appdomain.reset();
    content::AssetSystem::SetCurrent(nullptr);
    m_assets.reset();
    m_server.reset();
    fs::remove_all(m_root);
  }

  void Frame() { m_world->Step(kFrameMs); }
  /// What is on the field now: models of monsters in play (not parked),
  /// effects in play, floating numbers in flight.
  void Census(benchmark::State& state) const {
    int monsters = 0, numbers = 0;
    for (const auto& o : m_world->Objects()) {
      const bool parked = o->GetTransform()->Position().x < -4000;
      if (o->Name() == "Slime(Clone)" && !parked) ++monsters;
      if (o->Name() == "HudNumber(Clone)" && !parked && o->ActiveInHierarchy()) ++numbers;
    }
    state.counters["monsters"] = monsters;
    state.counters["effects"] = static_cast<double>(EffectManager::Instance().m_ActiveEffects.size());
    state.counters["numbers"] = numbers;
  }
  long LuaAllocationCount() const { return m_lua.Count; }
  void Draw() { m_renderer.Render(m_frame); }

 private:
  template <class Done>
  void Await(Done done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
      m_world->Step(0.0f);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!done()) throw std::runtime_error("the demo battle did not get ready");
  }

  fs::path m_root;
  std::unique_ptr<net::LoopbackServer> m_server;
  std::unique_ptr<engine::Engine> m_world = engine::Engine::CreateManual();
  std::unique_ptr<content::AssetSystem> m_assets;
  LuaAllocations m_lua;
  render::Renderer m_renderer;
  render::FrameBuffer m_frame;
};

DemoBattle& Battle() {
  static DemoBattle battle;
  return battle;
}

void ReportFrames(benchmark::State& state, long hostAllocations, long scriptAllocations) {
  const double frames = static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] =
      benchmark::Counter(frames * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["host_allocations"] = static_cast<double>(hostAllocations) / frames;
  state.counters["script_allocations"] = static_cast<double>(scriptAllocations) / frames;
}

void BM_DemoBattleSimulation(benchmark::State& state) {
  DemoBattle& battle = Battle();
  const long host = bench::NewCount();
  const long script = battle.LuaAllocationCount();
  for (auto _ : state) battle.Frame();
  ReportFrames(state, bench::NewCount() - host, battle.LuaAllocationCount() - script);
  battle.Census(state);
}
BENCHMARK(BM_DemoBattleSimulation)->Unit(benchmark::kMillisecond);

void BM_DemoBattleDrawing(benchmark::State& state) {
  DemoBattle& battle = Battle();
  battle.Draw();
  const long host = bench::NewCount();
  for (auto _ : state) battle.Draw();
  ReportFrames(state, bench::NewCount() - host, 0);
}
BENCHMARK(BM_DemoBattleDrawing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
