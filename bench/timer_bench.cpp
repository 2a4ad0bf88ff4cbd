// TimeMgr.Update with 1,000 interval timers and one event of each feed kind:
// time per frame and heap allocations per frame (which must be none). The
// manager reads the engine's clock, so each frame also steps an empty
// engine on a manual clock; that costs little beside the walk.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "core/core.h"
#include "platform/engine/world.h"

namespace {

void BM_TimeMgrUpdate(benchmark::State& state) {
  auto world = engine::Engine::CreateManual();
  TimeMgr& mgr = TimeMgr::Instance();
  mgr.Awake();
  long fired = 0;
  for (int i = 0; i < 1000; ++i) {
    // Intervals spread from 16 ms to 1 s so that some come due every frame.
    TimeMgr::AddInterEvent([&fired](int, float) { ++fired; }, 16 + (i * 37) % 985, -1);
  }
  float fed = 0;
  for (TimeState kind : {TimeState::Index, TimeState::Float, TimeState::Share}) {
    mgr.AddEvent(kind, [&fed](int t1, float t2) { fed += static_cast<float>(t1) + t2; });
  }
  world->Step(16.0f);  // warm up
  mgr.Update();
  const long before = bench::AllocationCount();
  for (auto _ : state) {
    world->Step(16.6f);
    mgr.Update();
    benchmark::DoNotOptimize(fed);
  }
  const long allocations = bench::AllocationCount() - before;
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(fired);
}
// One iteration is one frame: real_time is the time per frame.
BENCHMARK(BM_TimeMgrUpdate);

}  // namespace

BENCHMARK_MAIN();
