// The asset pool and the effect manager: a pool hit and give-back cycle,
// the pool's ageing walk per idle entry, and the effect manager's tick with
// 1,000 effects playing. Allocations are counted per operation.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "assets/assets.h"
#include "bench/allocation_counter.h"
#include "bench/bench_files.h"
#include "effects/effects.h"
#include "host/scene_roots.h"
#include "platform/content/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"

namespace {

namespace fs = std::filesystem;
using namespace AssetCenter;

const std::string kCube = "Assets/HotUpdateResources/Prefabs/Cube.prefab";

using bench::WriteFile;

// A small content tree built and put straight into the bundle cache, so
// that loads read the cache and nothing goes over the network.
struct Content {
  Content() {
    root = bench::TempRoot("assets");
    const fs::path prefabs = root / "src/Assets/HotUpdateResources/Prefabs";
    WriteFile(prefabs / "Cube.prefab", R"({"objects": [{"name": "Cube"}]})");
    WriteFile(prefabs / "Effects/Long.prefab",
              R"({"objects": [{"name": "Fx", "components": [{"type": "Engine.ParticleSystem", "fields": {"Main": )"
              R"({"Loop": false, "StartDelayMultiplier": 0, "StartLifetimeMultiplier": 1000000}}}]}]})");
    content::BuildContent(root / "src", root / "app");
    world = engine::Engine::CreateManual();
    engine::Debug::SetEnabled(false);
    content::AssetSystemOptions options;
    options.SettingsFile = root / "app" / "settings.json";
    options.CacheRoot = root / "cache";
    system = std::make_unique<content::AssetSystem>(std::move(options));
    content::AssetSystem::SetCurrent(system.get());
    auto init = system->InitializeAsync();
    while (!init.IsDone()) world->Step(0.0f);
    for (const auto& locator : system->ResourceLocators()) {
      for (const auto& bundle : locator->Bundles()) {
        const fs::path cached = system->CachedBundlePath(bundle);
        fs::create_directories(cached.parent_path());
        fs::copy_file(root / "app" / bundle.Name, cached, fs::copy_options::overwrite_existing);
      }
    }
    RootTools::ActivePool = engine::SceneObject::Create("ActivePool");
    RootTools::ResetPool = engine::SceneObject::Create("ResetPool");
  }
  ~Content() {
    content::AssetSystem::SetCurrent(nullptr);
    fs::remove_all(root);
  }
  fs::path root;
  std::unique_ptr<engine::Engine> world;
  std::unique_ptr<content::AssetSystem> system;
};

// The content's folder goes at exit; the content itself is kept, since the
// pool outlives every benchmark.
struct RemoveAtExit {
  fs::path Root;
  ~RemoveAtExit() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
};

Content& Shared() {
  static Content* content = new Content();
  static const RemoveAtExit tidy{content->root};
  return *content;
}

void BM_PoolHitAndGiveBack(benchmark::State& state) {
  Shared();
  AddressMgr::ResetAddressGobj(AddressMgr::Instantiate(kCube, false));
  long told = 0;
  const auto cycle = [&] {
    AddressGObjRef entry = AddressMgr::InstantiateAsync(kCube, [&told](SceneObjectRef) { ++told; }, false);
    AddressMgr::ResetAddressGobj(entry);
  };
  cycle();  // warm
  const long before = bench::AllocationCount();
  for (auto _ : state) cycle();
  state.counters["allocs_per_cycle"] =
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations());
  if (told != static_cast<long>(state.iterations()) + 1) state.SkipWithError("the callback was not called each time");
}
BENCHMARK(BM_PoolHitAndGiveBack);

void BM_UpdateStatePerIdleEntry(benchmark::State& state) {
  Shared();
  AssetTime::SetAssetRetainTime(1.0e9f);  // nothing comes due: every tick walks every entry
  constexpr int kPools = 100, kPerPool = 100;
  // Entries without instances are enough: ageing only reads their state.
  content::AssetSystem::SetCurrent(nullptr);
  for (int p = 0; p < kPools; ++p) {
    const std::string address = "bench/pool/" + std::to_string(p);
    std::vector<AddressGObjRef> entries;
    for (int i = 0; i < kPerPool; ++i) entries.push_back(AddressMgr::InstantiateAsync(address, [](SceneObjectRef) {}, false));
    for (const auto& e : entries) AddressMgr::ResetAddressGobj(e);
  }
  content::AssetSystem::SetCurrent(Shared().system.get());
  AddressMgr& mgr = AddressMgr::instance();
  for (auto _ : state) mgr.UpdateState(0, 0.0f);
  state.counters["ns_per_entry"] = benchmark::Counter(static_cast<double>(kPools * kPerPool) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  mgr.ClearAssets();
  AssetTime::SetAssetRetainTime(3.0f);
}
BENCHMARK(BM_UpdateStatePerIdleEntry);

void BM_EffectUpdate1000(benchmark::State& state) {
  Content& c = Shared();
  auto parent = std::static_pointer_cast<engine::Transform>(RootTools::ActivePool->GetTransform()->shared_from_this());
  for (int i = 0; i < 1000; ++i) {
    EffectManager::PlayEffect("Long", parent, {}, engine::Quaternion::Identity, {1, 1, 1}, false, [](int) {});
  }
  EffectManager& mgr = EffectManager::Instance();
  for (int frame = 0; frame < 100; ++frame) {
    c.world->Step(0.0f);
    bool all = true;
    for (const auto& [id, effect] : mgr.m_ActiveEffects) all = all && effect->State() == ParticleState::Playing;
    if (all) break;
  }
  mgr.EffectUpdate(16.0f);  // warm
  const long before = bench::AllocationCount();
  for (auto _ : state) mgr.EffectUpdate(16.0f);
  state.counters["allocs_per_tick"] =
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations());
  for (const auto& [id, effect] : mgr.m_ActiveEffects) {
    if (effect->State() != ParticleState::Playing) {
      state.SkipWithError("not every effect was playing");
      break;
    }
  }
  // The library runs this function several times (to size the runs, then
  // once per repetition): each run starts again from 1,000 effects.
  EffectManager::StopAllEffect();
}
// One iteration is one tick: real_time is the time per tick.
BENCHMARK(BM_EffectUpdate1000);

}  // namespace

BENCHMARK_MAIN();
