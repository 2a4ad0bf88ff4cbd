// MessageSend.Send to ten host listeners plus a script dispatcher hook: time
// per send, and heap allocations per send.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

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

class CountingListener : public IEventLister {
 public:
  std::vector<uint16_t> msgIds() const override { return {7}; }
  void RegistEventListen(const std::shared_ptr<IEventLister>& self) override {
    MessageCtrl::Instance().RegisterEvent(self, {7});
  }
  void UnRegistEventListen(const std::shared_ptr<IEventLister>& self) override {
    MessageCtrl::Instance().UnRegistEventListen(self, {7});
  }
  void ProcessEvent(const MessageBody& msg) override { Sum += msg.msgId + msg.Objs().size(); }
  uint64_t Sum = 0;
};

// Ten listeners on id 7 and a dispatcher standing in for the script's
// SendFromMain, so the figure is the bus's own cost.
struct Bus {
  Bus() {
    for (auto& l : listeners) {
      l = std::make_shared<CountingListener>();
      l->RegistEventListen(l);
    }
    MessageSend::SetScriptDispatcher([this] {
      return [this](uint16_t id, const reflect::Value& objs) {
        scriptSum += id + (objs.IsNil() ? 0 : objs.AsArray().size());
      };
    });
  }
  ~Bus() {
    for (auto& l : listeners) l->UnRegistEventListen(l);
    MessageSend::SetScriptDispatcher({});
  }
  std::shared_ptr<CountingListener> listeners[10];
  uint64_t scriptSum = 0;
};

void Report(benchmark::State& state, long before) {
  state.counters["allocs_per_send"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}

// One iteration is one send without arguments.
void BM_MessageSend(benchmark::State& state) {
  Bus bus;
  MessageSend::Send(7);  // finds the dispatcher
  const long before = g_allocations.load();
  for (auto _ : state) {
    MessageSend::Send(7);
  }
  Report(state, before);
  benchmark::DoNotOptimize(bus.scriptSum);
}
BENCHMARK(BM_MessageSend);

// One iteration is one send of two numbers, with the argument array built
// by the sender each time as callers do.
void BM_MessageSendTwoArguments(benchmark::State& state) {
  Bus bus;
  MessageSend::Send(7);
  const long before = g_allocations.load();
  for (auto _ : state) {
    MessageSend::Send(7, reflect::Value::Array({reflect::Value::Int(1), reflect::Value::Int(2)}));
  }
  Report(state, before);
  benchmark::DoNotOptimize(bus.scriptSum);
}
BENCHMARK(BM_MessageSendTwoArguments);

}  // namespace

BENCHMARK_MAIN();
