// MessageSend.Send to ten host listeners plus the script side: time per
// send, and heap allocations per send. The script side is either a C++
// stand-in (the bus's own cost) or the real dispatcher, the script's
// HotFixMessageSend.SendFromMain in a loaded assembly reached through the
// script host. Last, sends from script code.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "core/core.h"
#include "host/bindings/register_helpers.h"
#include "host/main_script.h"
#include "platform/quillrun/quillrun.h"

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
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations());
}

// One iteration is one send without arguments.
void BM_MessageSend(benchmark::State& state) {
  Bus bus;
  MessageSend::Send(7);  // finds the dispatcher
  const long before = bench::AllocationCount();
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
  const long before = bench::AllocationCount();
  for (auto _ : state) {
    MessageSend::Send(7, reflect::Value::Array({reflect::Value::Int(1), reflect::Value::Int(2)}));
  }
  Report(state, before);
  benchmark::DoNotOptimize(bus.scriptSum);
}
BENCHMARK(BM_MessageSendTwoArguments);

// A dispatcher as script code writes one: handlers by message id.
constexpr const char* kDispatcher = R"(
local HotFixMessageSend = quill.class("HotFixMessageSend")
local handlers = {}
HotFixMessageSend.count = 0
handlers[7] = function(objs) HotFixMessageSend.count = HotFixMessageSend.count + 1 end
function HotFixMessageSend.SendFromMain(msgId, objs)
  local handler = handlers[msgId]
  if handler then handler(objs) end
end
)";

// Ten host listeners on id 7 and the script host's dispatcher over a loaded
// assembly.
struct ScriptBus {
  ScriptBus() {
    for (auto& l : listeners) {
      l = std::make_shared<CountingListener>();
      l->RegistEventListen(l);
    }
    const quillrun::KeyPair keys = quillrun::GenerateKeyPair();
    quillrun::DomainSettings settings;
    settings.VerificationKeyPem = keys.PublicPem;
    auto domain = std::make_shared<quillrun::AppDomain>(settings);
    quillrun::PackOptions options;
    options.SignKeyPem = keys.PrivatePem;
    const quillrun::PackedAssembly packed = quillrun::PackAssembly(
        std::vector<quillrun::ModuleSource>{{"HotFixMessageSend", "HotFixMessageSend.lua", kDispatcher}}, options);
    quillrun::MemoryStream stream(packed.Assembly);
    domain->LoadAssembly(stream);
    MainScript::Appdomain = domain;
    MainScript::InstallMessageDispatcher();
  }
  ~ScriptBus() {
    for (auto& l : listeners) l->UnRegistEventListen(l);
    MessageSend::SetScriptDispatcher({});
    MainScript::Appdomain.reset();
  }
  std::shared_ptr<CountingListener> listeners[10];
};

void BM_MessageSendScriptDispatcher(benchmark::State& state) {
  ScriptBus bus;
  MessageSend::Send(7);
  const long before = bench::AllocationCount();
  for (auto _ : state) {
    MessageSend::Send(7);
  }
  Report(state, before);
}
BENCHMARK(BM_MessageSendScriptDispatcher);


// Script code sending as the demo does, MessageSend.SendFromHot(id, {name})
// in a loop, through the full interpreter set-up, with one host listener.
// Counters: host allocations (operator new) per send, and every allocation
// per send (the script's own table of arguments included).
constexpr const char* kSender = R"(
local Sender = quill.class("Sender")
local names = { "AssetCenter.AddressMgr", "UIHudLabel" }
function Sender.Run(n)
  for i = 1, n do MessageSend.SendFromHot(2002, { names[i % 2 + 1] }) end
end
)";

class NameListener : public IEventLister {
 public:
  std::vector<uint16_t> msgIds() const override { return {2002}; }
  void RegistEventListen(const std::shared_ptr<IEventLister>& self) override {
    MessageCtrl::Instance().RegisterEvent(self, {2002});
  }
  void UnRegistEventListen(const std::shared_ptr<IEventLister>& self) override {
    MessageCtrl::Instance().UnRegistEventListen(self, {2002});
  }
  void ProcessEvent(const MessageBody& msg) override { Length += msg.Objs()[0].AsString().size(); }
  size_t Length = 0;
};

void BM_MessageSendFromScript(benchmark::State& state) {
  constexpr int kPerCall = 1000;
  const quillrun::KeyPair keys = quillrun::GenerateKeyPair();
  quillrun::DomainSettings settings;
  settings.VerificationKeyPem = keys.PublicPem;
  quillrun::AppDomain domain(settings);
  quillrun::PackOptions options;
  options.SignKeyPem = keys.PrivatePem;
  const quillrun::PackedAssembly packed =
      quillrun::PackAssembly(std::vector<quillrun::ModuleSource>{{"Sender", "Sender.lua", kSender}}, options);
  quillrun::MemoryStream stream(packed.Assembly);
  domain.LoadAssembly(stream);
  HotDll::LoadScriptRuntime::InitializeScriptRuntime(domain);
  auto listener = std::make_shared<NameListener>();
  listener->RegistEventListen(listener);
  const quillrun::ScriptMethod* run = domain.GetType("Sender")->GetMethod("Run", 1);
  const reflect::Value count = reflect::Value::Int(kPerCall);
  domain.Invoke(*run, nullptr, {count});
  const long before = bench::AllocationCount();
  const long newsBefore = bench::NewCount();
  for (auto _ : state) domain.Invoke(*run, nullptr, {count});
  const double sends = static_cast<double>(state.iterations()) * kPerCall;
  state.counters["host_allocs_per_send"] = static_cast<double>(bench::NewCount() - newsBefore) / sends;
  state.counters["allocs_per_send"] = static_cast<double>(bench::AllocationCount() - before) / sends;
  state.counters["ns_per_send"] = benchmark::Counter(sends, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  listener->UnRegistEventListen(listener);
  benchmark::DoNotOptimize(listener->Length);
}
BENCHMARK(BM_MessageSendFromScript);

}  // namespace

BENCHMARK_MAIN();
