// Host members called from a Lua loop through the bindings, next to a bare
// C binding of the same shape: a userdata whose __index is a C function
// over a method cache (upvalue table), methods as plain lua_CFunctions, and
// properties as getter and setter C functions found by name in a table.
// Each benchmark runs one script loop of kCalls calls per iteration and
// reports ns_per_call and allocs_per_call (every heap allocation, the Lua
// allocator's included).
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/quillrun/quillrun.h"
#include "platform/reflect/reflect.h"

namespace bench {

// A host type with a method taking one number and a read-write property;
// Leaf inherits both from two levels up.
class Counter : public engine::Object {
 public:
  void Add(double amount) { m_total += amount; }
  double Total() const { return m_total; }
  void SetTotal(double total) { m_total = total; }

 private:
  double m_total = 0;
};
class Middle : public Counter {};
class Leaf : public Middle {};

}  // namespace bench

QUILL_REFLECT(bench::Counter, "Bench.Counter") {
  t.Base<engine::Object>();
  t.Method("Add", &bench::Counter::Add);
  t.Property("Total", &bench::Counter::Total, &bench::Counter::SetTotal);
  t.Constructor<>();
}
QUILL_REFLECT(bench::Middle, "Bench.Middle") { t.Base<bench::Counter>(); }
QUILL_REFLECT(bench::Leaf, "Bench.Leaf") {
  t.Base<bench::Middle>();
  t.Constructor<>();
}

namespace {

using namespace quillrun;

constexpr int kCalls = 1000;

// The same loops drive the bare binding and the host's.
constexpr const char* kLoops = R"(
local B = quill.class("Bench.Loops")
function B.Add(o, n) for i = 1, n do o:Add(1.5) end end
function B.Id(o, n) local id for i = 1, n do id = o:GetInstanceID() end return id end
function B.Flag(o, n) for i = 1, n do o:SetActive(true) end end
function B.Read(o, n) local s = 0 for i = 1, n do s = s + o.Total end return s end
function B.Write(o, n) for i = 1, n do o.Total = i end end
)";

std::unique_ptr<AppDomain> Load() {
  static const KeyPair keys = GenerateKeyPair();
  DomainSettings settings;
  settings.VerificationKeyPem = keys.PublicPem;
  auto domain = std::make_unique<AppDomain>(settings);
  PackOptions options;
  options.SignKeyPem = keys.PrivatePem;
  const PackedAssembly packed = PackAssembly(std::vector<ModuleSource>{{"Bench", "Bench.lua", kLoops}}, options);
  MemoryStream stream(packed.Assembly);
  domain->LoadAssembly(stream);
  return domain;
}

// ---- the bare binding -------------------------------------------------------------

struct BareObject {
  double Total = 0;
  int Id = 7;
  bool Active = false;
};
constexpr const char* kBareMeta = "bench.bare";

BareObject& Self(lua_State* L) { return *static_cast<BareObject*>(luaL_checkudata(L, 1, kBareMeta)); }
int BareAdd(lua_State* L) {
  Self(L).Total += luaL_checknumber(L, 2);
  return 0;
}
int BareId(lua_State* L) {
  lua_pushinteger(L, Self(L).Id);
  return 1;
}
int BareSetActive(lua_State* L) {
  luaL_checktype(L, 2, LUA_TBOOLEAN);
  Self(L).Active = lua_toboolean(L, 2);
  return 0;
}
int BareGetTotal(lua_State* L) {
  lua_pushnumber(L, Self(L).Total);
  return 1;
}
int BareSetTotal(lua_State* L) {
  Self(L).Total = luaL_checknumber(L, 3);
  return 0;
}

// Upvalue 1: the method cache, upvalue 2: getters by name.
int BareIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TLIGHTUSERDATA) {
    auto* getter = reinterpret_cast<lua_CFunction>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return getter(L);
  }
  return 0;
}

// Upvalue 1: setters by name.
int BareNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) return luaL_error(L, "no member");
  auto* setter = reinterpret_cast<lua_CFunction>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return setter(L);
}

void PushBareObject(lua_State* L) {
  new (lua_newuserdatauv(L, sizeof(BareObject), 0)) BareObject{};
  if (luaL_newmetatable(L, kBareMeta)) {
    lua_newtable(L);
    const luaL_Reg methods[] = {{"Add", BareAdd}, {"GetInstanceID", BareId}, {"SetActive", BareSetActive}};
    for (const luaL_Reg& m : methods) {
      lua_pushcfunction(L, m.func);
      lua_setfield(L, -2, m.name);
    }
    lua_newtable(L);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&BareGetTotal));
    lua_setfield(L, -2, "Total");
    lua_pushcclosure(L, BareIndex, 2);
    lua_setfield(L, -2, "__index");
    lua_newtable(L);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&BareSetTotal));
    lua_setfield(L, -2, "Total");
    lua_pushcclosure(L, BareNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
  }
  lua_setmetatable(L, -2);
}

// ---- the loop ----------------------------------------------------------------------

enum class Host { Bare, Counter, Leaf, Transform, SceneObject };

// Pushes the object the loops run over; engine objects need `world`.
void PushObject(lua_State* L, AppDomain& domain, Host host, std::shared_ptr<engine::SceneObject>& sceneObject) {
  switch (host) {
    case Host::Bare: PushBareObject(L); break;
    case Host::Counter: domain.PushValue(L, reflect::Value::Object(std::make_shared<bench::Counter>())); break;
    case Host::Leaf: domain.PushValue(L, reflect::Value::Object(std::make_shared<bench::Leaf>())); break;
    case Host::Transform:
    case Host::SceneObject:
      sceneObject = engine::SceneObject::Create("Bench");
      if (host == Host::SceneObject) {
        domain.PushValue(L, reflect::Value::Object(sceneObject));
      } else {
        engine::Transform* transform = sceneObject->GetTransform();
        domain.PushValue(L, reflect::Value::Object(std::static_pointer_cast<engine::Transform>(
                                std::shared_ptr<engine::Object>(transform->shared_from_this()))));
      }
      break;
  }
}

// One round of the loop `name` (kCalls calls) over the object at `object`.
bool RunOnce(benchmark::State& state, lua_State* L, const ScriptMethod& loop, int object) {
  loop.Push(L);
  lua_pushvalue(L, object);
  lua_pushinteger(L, kCalls);
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_pop(L, 1);
    return false;
  }
  benchmark::DoNotOptimize(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return true;
}

// A domain with the loops, and the world engine objects need.
struct LoopBench {
  LoopBench(const char* name, Host host)
      : world(host == Host::Transform || host == Host::SceneObject ? engine::Engine::CreateManual() : nullptr),
        domain(Load()),
        L(domain->State()),
        loop(*domain->GetType("Bench.Loops")->GetMethod(name, 2)) {}
  // Pushes an object of `host` and returns its stack index.
  int Push(Host host) {
    PushObject(L, *domain, host, sceneObject);
    return lua_gettop(L);
  }
  bool Once(benchmark::State& state, int object) { return RunOnce(state, L, loop, object); }

  std::unique_ptr<engine::Engine> world;
  std::unique_ptr<AppDomain> domain;
  lua_State* L;
  const ScriptMethod& loop;
  std::shared_ptr<engine::SceneObject> sceneObject;
};

// Runs the loop `name` over an object of `host` kCalls times per iteration.
void RunLoop(benchmark::State& state, const char* name, Host host) {
  LoopBench b(name, host);
  const int object = b.Push(host);
  // Two warm-up rounds: the first resolves and caches, the second shows
  // that nothing is left to grow.
  if (!b.Once(state, object) || !b.Once(state, object)) return;
  const long before = bench::AllocationCount();
  for (auto _ : state)
    if (!b.Once(state, object)) break;
  const double calls = static_cast<double>(state.iterations()) * kCalls;
  state.counters["allocs_per_call"] = static_cast<double>(bench::AllocationCount() - before) / calls;
  state.counters["ns_per_call"] =
      benchmark::Counter(calls * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  lua_settop(b.L, object - 1);
}

// The ratio goals: the loop over the bare object and over the host object in
// alternating timed rounds on one state, the order swapping every iteration,
// so both see the same load and caches (a ratio of two benchmarks run one
// after the other measures a shared machine's changes of speed as much as the
// code). Reports each one's nanoseconds per call.
void RunBesideBare(benchmark::State& state, const char* name, Host host) {
  using Clock = std::chrono::steady_clock;
  LoopBench b(name, host);
  const int bare = b.Push(Host::Bare);
  const int object = b.Push(host);
  for (int warm = 0; warm < 2; ++warm)
    if (!b.Once(state, bare) || !b.Once(state, object)) return;
  Clock::duration bareTime{}, hostTime{};
  const auto timed = [&](int at, Clock::duration& total) {
    const Clock::time_point start = Clock::now();
    const bool ok = b.Once(state, at);
    total += Clock::now() - start;
    return ok;
  };
  bool bareLeads = true;
  for (auto _ : state) {
    const bool ok = bareLeads ? timed(bare, bareTime) && timed(object, hostTime)
                              : timed(object, hostTime) && timed(bare, bareTime);
    if (!ok) break;
    bareLeads = !bareLeads;
  }
  const double calls = static_cast<double>(state.iterations()) * kCalls;
  state.counters["bare_ns"] = std::chrono::duration<double, std::nano>(bareTime).count() / calls;
  state.counters["host_ns"] = std::chrono::duration<double, std::nano>(hostTime).count() / calls;
  lua_settop(b.L, bare - 1);
}

void BM_BareMethod(benchmark::State& state) { RunLoop(state, "Add", Host::Bare); }
void BM_HostMethod(benchmark::State& state) { RunLoop(state, "Add", Host::Counter); }
void BM_HostInheritedMethod(benchmark::State& state) { RunLoop(state, "Add", Host::Leaf); }
BENCHMARK(BM_BareMethod);
BENCHMARK(BM_HostMethod);
BENCHMARK(BM_HostInheritedMethod);

// Engine types: transform:GetInstanceID() (declared on Object, two bases
// up) and sceneObject:SetActive(true), each beside the bare shape.
void BM_BareNoArgument(benchmark::State& state) { RunLoop(state, "Id", Host::Bare); }
void BM_TransformGetInstanceID(benchmark::State& state) { RunLoop(state, "Id", Host::Transform); }
void BM_BareFlag(benchmark::State& state) { RunLoop(state, "Flag", Host::Bare); }
void BM_SceneObjectSetActive(benchmark::State& state) { RunLoop(state, "Flag", Host::SceneObject); }
BENCHMARK(BM_BareNoArgument);
BENCHMARK(BM_TransformGetInstanceID);
BENCHMARK(BM_BareFlag);
BENCHMARK(BM_SceneObjectSetActive);

void BM_HostMethodBesideBare(benchmark::State& state) { RunBesideBare(state, "Add", Host::Counter); }
void BM_HostInheritedMethodBesideBare(benchmark::State& state) { RunBesideBare(state, "Add", Host::Leaf); }
void BM_TransformGetInstanceIDBesideBare(benchmark::State& state) { RunBesideBare(state, "Id", Host::Transform); }
void BM_SceneObjectSetActiveBesideBare(benchmark::State& state) { RunBesideBare(state, "Flag", Host::SceneObject); }
void BM_HostPropertyReadBesideBare(benchmark::State& state) { RunBesideBare(state, "Read", Host::Counter); }
void BM_HostPropertyWriteBesideBare(benchmark::State& state) { RunBesideBare(state, "Write", Host::Counter); }
BENCHMARK(BM_HostMethodBesideBare);
BENCHMARK(BM_HostInheritedMethodBesideBare);
BENCHMARK(BM_TransformGetInstanceIDBesideBare);
BENCHMARK(BM_SceneObjectSetActiveBesideBare);
BENCHMARK(BM_HostPropertyReadBesideBare);
BENCHMARK(BM_HostPropertyWriteBesideBare);

void BM_BarePropertyRead(benchmark::State& state) { RunLoop(state, "Read", Host::Bare); }
void BM_HostPropertyRead(benchmark::State& state) { RunLoop(state, "Read", Host::Counter); }
void BM_BarePropertyWrite(benchmark::State& state) { RunLoop(state, "Write", Host::Bare); }
void BM_HostPropertyWrite(benchmark::State& state) { RunLoop(state, "Write", Host::Counter); }
BENCHMARK(BM_BarePropertyRead);
BENCHMARK(BM_HostPropertyRead);
BENCHMARK(BM_BarePropertyWrite);
BENCHMARK(BM_HostPropertyWrite);

}  // namespace

BENCHMARK_MAIN();
