// One frame step over 10,000 behaviours with an empty Update, against a
// plain loop of virtual calls over the same behaviours; and the heap
// allocations of a steady-state frame (which must be none).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "platform/engine/engine.h"

namespace {

constexpr int kCount = 10000;

// Reported as nanoseconds per behaviour per frame: a rate counter over
// 1e-9 * items, inverted, reads as seconds per item times 1e9.
void SetPerItemCounter(benchmark::State& state) {
  state.counters["ns_per_behaviour"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCount * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class Empty final : public engine::Behaviour {
 public:
  __attribute__((noinline)) void Update() override { benchmark::ClobberMemory(); }
};

void BM_FrameStep(benchmark::State& state) {
  auto world = engine::Engine::CreateManual();
  std::vector<std::shared_ptr<engine::SceneObject>> objects;
  for (int i = 0; i < kCount; ++i) {
    objects.push_back(engine::SceneObject::Create("b"));
    objects.back()->AddComponent<Empty>();
  }
  // Warm up: Start runs, unused hooks drop out, lists reach their size.
  for (int i = 0; i < 4; ++i) world->Step(16.0f);
  long before = bench::AllocationCount();
  for (auto _ : state) world->Step(16.0f);
  long allocations = bench::AllocationCount() - before;
  SetPerItemCounter(state);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameStep);

// The same objects as BM_FrameStep, their Update called directly from a
// vector of pointers: the floor any frame loop is measured against.
void BM_PlainVirtualLoop(benchmark::State& state) {
  auto world = engine::Engine::CreateManual();
  std::vector<std::shared_ptr<engine::SceneObject>> objects;
  std::vector<engine::Behaviour*> behaviours;
  for (int i = 0; i < kCount; ++i) {
    objects.push_back(engine::SceneObject::Create("b"));
    behaviours.push_back(objects.back()->AddComponent<Empty>().get());
  }
  for (auto _ : state) {
    for (engine::Behaviour* b : behaviours) b->Update();
    benchmark::ClobberMemory();
  }
  SetPerItemCounter(state);
}
BENCHMARK(BM_PlainVirtualLoop);

}  // namespace

BENCHMARK_MAIN();
