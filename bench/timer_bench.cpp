// TimeMgr.Update with 1,000 interval timers and one event of each feed kind:
// time per frame and heap allocations per frame (which must be none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/core.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Every allocation of the program is counted. The replacements pair malloc
// with free on purpose, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

void BM_TimeMgrUpdate(benchmark::State& state) {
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
  mgr.Update(16);  // warm up
  const long before = g_allocations.load();
  for (auto _ : state) {
    mgr.Update(16.6);
    benchmark::DoNotOptimize(fed);
  }
  const long allocations = g_allocations.load() - before;
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(fired);
}
// One iteration is one frame: real_time is the time per frame.
BENCHMARK(BM_TimeMgrUpdate);

}  // namespace

BENCHMARK_MAIN();
