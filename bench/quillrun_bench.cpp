// The script runtime's three performance goals:
//  - a static script method called through an invocation context, next to a
//    bare lua_pcall of the same function (counter ns_per_call);
//  - Vector3 addition in a Lua loop through the value-type binder, next to
//    the generic binding path over reflected operators and to plain Lua
//    tables with a metatable __add, as a Lua programmer would write it
//    (counters ns_per_add, and allocs_per_add: heap allocations of every
//    path, the Lua allocator's included, so each new Lua object counts);
//  - loading a 1 MiB signed assembly through a stream that decrypts each
//    4 KiB piece, next to the raw decryption of the same bytes and to the
//    interpreter's own undump of the same chunks from memory, the floor
//    under any load (bytes_per_second, shown as MiB/s).
#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/side_by_side.h"
#include "platform/engine/vector3.h"
#include "platform/quillrun/quillrun.h"
#include "platform/reflect/reflect.h"

namespace bench {

// The generic path needs reflected operator methods, and Engine.Vector3 is
// registered without them (the engine leaves its operators to the binder),
// so a generic Engine.Vector3 addition would only raise "no operator". This
// struct has Vector3's layout and constructor plus a reflected op_Addition:
// adding two of them goes through exactly the steps a reflected Vector3
// would (boxed userdata, overload resolution in the registry, a call through
// the type-erased invoker, a new boxed result). The binder side runs on the
// real Engine.Vector3.
struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3() = default;
  Vec3(float a, float b, float c) : x(a), y(b), z(c) {}
  static Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
};

}  // namespace bench

QUILL_REFLECT(bench::Vec3, "Bench.Vec3") {
  t.ValueType();
  t.Field("x", &bench::Vec3::x);
  t.Field("y", &bench::Vec3::y);
  t.Field("z", &bench::Vec3::z);
  t.StaticMethod("op_Addition", &bench::Vec3::Add);
  t.Constructor<float, float, float>();
}

namespace {

using namespace quillrun;

const KeyPair& Keys() {
  static const KeyPair keys = GenerateKeyPair();
  return keys;
}

std::unique_ptr<AppDomain> Load(const std::string& source) {
  DomainSettings settings;
  settings.VerificationKeyPem = Keys().PublicPem;
  auto domain = std::make_unique<AppDomain>(settings);
  PackOptions options;
  options.SignKeyPem = Keys().PrivatePem;
  const PackedAssembly packed = PackAssembly(std::vector<ModuleSource>{{"Bench", "Bench.lua", source}}, options);
  MemoryStream stream(packed.Assembly);
  domain->LoadAssembly(stream);
  return domain;
}

constexpr const char* kCalls = R"(
local B = quill.class("Bench.Calls")
function B.None() return 1 end
function B.One(x) return x + 1 end
)";

void ReportPerCall(benchmark::State& state) {
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The static call the call benchmarks time: "One" takes a number, "None" nothing.
const ScriptMethod& CallsMethod(AppDomain& domain, bool one) {
  return *domain.GetType("Bench.Calls")->GetMethod(one ? "One" : "None", one ? 1 : 0);
}

// Arg 0: no argument, 1: one number.
void BM_BareLuaPcall(benchmark::State& state) {
  auto domain = Load(kCalls);
  const bool one = state.range(0) == 1;
  const ScriptMethod& method = CallsMethod(*domain, one);
  lua_State* L = domain->State();
  method.Push(L);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (one) lua_pushnumber(L, 2.0);
    lua_pcall(L, one ? 1 : 0, 1, 0);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  ReportPerCall(state);
}
BENCHMARK(BM_BareLuaPcall)->Arg(0)->Arg(1);

void BM_InvocationContext(benchmark::State& state) {
  auto domain = Load(kCalls);
  const bool one = state.range(0) == 1;
  const ScriptMethod& method = CallsMethod(*domain, one);
  for (auto _ : state) {
    InvocationContext context = domain->BeginInvoke(method);
    if (one) context.PushNumber(2.0);
    context.Invoke();
    benchmark::DoNotOptimize(context.ReadNumber());
  }
  ReportPerCall(state);
}
BENCHMARK(BM_InvocationContext)->Arg(0)->Arg(1);

// The goals' figures: the two above on the same domain, timed in alternating
// blocks (see side_by_side.h); counters context_ns and bare_ns.
void BM_InvocationContextBesideBarePcall(benchmark::State& state) {
  auto domain = Load(kCalls);
  const bool one = state.range(0) == 1;
  const ScriptMethod& method = CallsMethod(*domain, one);
  lua_State* L = domain->State();
  method.Push(L);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  bench::SideBySide(
      state, "context_ns",
      [&] {
        InvocationContext context = domain->BeginInvoke(method);
        if (one) context.PushNumber(2.0);
        context.Invoke();
        benchmark::DoNotOptimize(context.ReadNumber());
      },
      "bare_ns",
      [&] {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (one) lua_pushnumber(L, 2.0);
        lua_pcall(L, one ? 1 : 0, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
      });
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
BENCHMARK(BM_InvocationContextBesideBarePcall)->Arg(0)->Arg(1);

constexpr int kAdds = 10000;

void RunAddLoop(benchmark::State& state, AppDomain& domain) {
  const ScriptMethod& loop = *domain.GetType("Bench.Adds")->GetMethod("Loop", 1);
  auto once = [&] {
    InvocationContext context = domain.BeginInvoke(loop);
    context.PushInteger(kAdds);
    context.Invoke();
    benchmark::DoNotOptimize(context.ReadNumber());
  };
  once();
  const long before = bench::AllocationCount();
  for (auto _ : state) once();
  state.counters["allocs_per_add"] = static_cast<double>(bench::AllocationCount() - before) /
                                     (static_cast<double>(state.iterations()) * kAdds);
  state.counters["ns_per_add"] = benchmark::Counter(static_cast<double>(state.iterations()) * kAdds * 1e-9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Vector3AddBinder(benchmark::State& state) {
  auto domain = Load(R"(
local A = quill.class("Bench.Adds")
function A.Loop(n)
  local v, d = Engine.Vector3(0, 0, 0), Engine.Vector3(1, 2, 3)
  for i = 1, n do v = v + d end
  return v.x
end
)");
  domain->RegisterValueTypeBinder(MakeVector3Binder());
  RunAddLoop(state, *domain);
}
BENCHMARK(BM_Vector3AddBinder)->Unit(benchmark::kMicrosecond);

void BM_Vector3AddGeneric(benchmark::State& state) {
  auto domain = Load(R"(
local A = quill.class("Bench.Adds")
function A.Loop(n)
  local v, d = Bench.Vec3(0, 0, 0), Bench.Vec3(1, 2, 3)
  for i = 1, n do v = v + d end
  return v.x
end
)");
  RunAddLoop(state, *domain);
}
BENCHMARK(BM_Vector3AddGeneric)->Unit(benchmark::kMicrosecond);

void BM_Vector3AddLuaTables(benchmark::State& state) {
  auto domain = Load(R"(
local A = quill.class("Bench.Adds")
local mt = {}
mt.__add = function(a, b) return setmetatable({ x = a.x + b.x, y = a.y + b.y, z = a.z + b.z }, mt) end
local function vec(x, y, z) return setmetatable({ x = x, y = y, z = z }, mt) end
function A.Loop(n)
  local v, d = vec(0, 0, 0), vec(1, 2, 3)
  for i = 1, n do v = v + d end
  return v.x
end
)");
  RunAddLoop(state, *domain);
}
BENCHMARK(BM_Vector3AddLuaTables)->Unit(benchmark::kMicrosecond);

// ---- loading -------------------------------------------------------------------

constexpr size_t kPiece = 4096;
constexpr unsigned char kAesKey[16] = {'q', 'u', 'i', 'l', 'l', 'r', 'u', 'n', '-', 'b', 'e', 'n', 'c', 'h', '1', '6'};

// About 1 MiB of compiled modules.
const std::vector<CompiledModule>& Compiled() {
  static const std::vector<CompiledModule> compiled = [] {
    std::vector<ModuleSource> modules;
    size_t size = 0;
    for (int m = 0; size < (1u << 20); ++m) {
      std::string source = "local T = quill.class('Bench.M" + std::to_string(m) + "')\n";
      for (int f = 0; f < 40; ++f) {
        source += "function T:F" + std::to_string(f) + "(a, b)\n  local s = 0\n";
        for (int l = 0; l < 20; ++l)
          source += "  s = s + a * " + std::to_string(l) + " - b / " + std::to_string(l + 1) + " .. 'k" + std::to_string(m * 1000 + f * 20 + l) + "'\n";
        source += "  return s\nend\n";
      }
      modules.push_back({"Bench.M" + std::to_string(m), "Bench/M" + std::to_string(m) + ".lua", source});
      size += CompileModules(std::span(&modules.back(), 1)).front().Chunk.size();
    }
    return CompileModules(modules);
  }();
  return compiled;
}

const Bytes& PlainAssembly() {
  static const Bytes bytes = [] {
    PackOptions options;
    options.SignKeyPem = Keys().PrivatePem;
    return WriteContainers(Compiled(), options).Assembly;
  }();
  return bytes;
}

// AES-128-ECB without padding over the assembly padded to whole pieces.
const Bytes& EncryptedAssembly() {
  static const Bytes bytes = [] {
    Bytes plain = PlainAssembly();
    plain.resize((plain.size() + kPiece - 1) / kPiece * kPiece);
    Bytes out(plain.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kAesKey, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
  }();
  return bytes;
}

// Decrypts one 4 KiB piece at a time into a window and serves reads from it.
class DecryptingStream final : public Stream {
 public:
  DecryptingStream(const Bytes& cipher, size_t plainSize) : m_cipher(cipher), m_plainSize(plainSize) {
    m_ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(m_ctx, EVP_aes_128_ecb(), nullptr, kAesKey, nullptr);
    EVP_CIPHER_CTX_set_padding(m_ctx, 0);
  }
  ~DecryptingStream() override { EVP_CIPHER_CTX_free(m_ctx); }

  size_t Read(std::span<std::byte> buffer) override {
    if (m_windowAt == m_windowSize) {
      if (m_next >= m_cipher.size()) return 0;
      int n = 0;
      EVP_DecryptUpdate(m_ctx, reinterpret_cast<unsigned char*>(m_window), &n,
                        reinterpret_cast<const unsigned char*>(m_cipher.data() + m_next), static_cast<int>(kPiece));
      m_windowSize = std::min(kPiece, m_plainSize - m_next);
      m_windowAt = 0;
      m_next += kPiece;
    }
    const size_t count = std::min(buffer.size(), m_windowSize - m_windowAt);
    std::memcpy(buffer.data(), m_window + m_windowAt, count);
    m_windowAt += count;
    return count;
  }

 private:
  const Bytes& m_cipher;
  size_t m_plainSize;
  EVP_CIPHER_CTX* m_ctx;
  std::byte m_window[kPiece];
  size_t m_windowAt = 0, m_windowSize = 0, m_next = 0;
};

void BM_LoadAssembly1MiB(benchmark::State& state) {
  const Bytes& cipher = EncryptedAssembly();
  const size_t plainSize = PlainAssembly().size();
  DomainSettings settings;
  settings.VerificationKeyPem = Keys().PublicPem;
  settings.ReadPieceSize = kPiece;
  for (auto _ : state) {
    AppDomain domain(settings);
    DecryptingStream stream(cipher, plainSize);
    domain.LoadAssembly(stream);
    benchmark::DoNotOptimize(domain.LoadedTypes().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plainSize));
  state.counters["assembly_bytes"] = static_cast<double>(plainSize);
}
BENCHMARK(BM_LoadAssembly1MiB)->Unit(benchmark::kMillisecond);

// The floor under the load: a fresh state and lua_load of the same chunks
// straight from memory, with no stream, hashing, signature or type set-up.
void BM_UndumpOnly1MiB(benchmark::State& state) {
  const std::vector<CompiledModule>& compiled = Compiled();
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    for (const CompiledModule& module : compiled) {
      luaL_loadbufferx(L, reinterpret_cast<const char*>(module.Chunk.data()), module.Chunk.size(), "=m", "b");
      lua_pop(L, 1);
    }
    lua_close(L);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PlainAssembly().size()));
}
BENCHMARK(BM_UndumpOnly1MiB)->Unit(benchmark::kMillisecond);


void BM_RawDecrypt1MiB(benchmark::State& state) {
  const Bytes& cipher = EncryptedAssembly();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kAesKey, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::vector<unsigned char> out(kPiece);
  for (auto _ : state) {
    for (size_t at = 0; at < cipher.size(); at += kPiece) {
      int n = 0;
      EVP_DecryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(cipher.data() + at),
                        static_cast<int>(kPiece));
      benchmark::DoNotOptimize(out.data());
    }
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PlainAssembly().size()));
}
BENCHMARK(BM_RawDecrypt1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
