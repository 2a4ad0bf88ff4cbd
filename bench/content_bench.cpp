// Content download and load speed against a loopback content server.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/content/content.h"
#include "platform/engine/world.h"
#include "platform/net/net.h"

namespace {

namespace fs = std::filesystem;

fs::path TempRoot(const char* name) {
  fs::path p = fs::temp_directory_path() / ("quill_bench_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// 64 groups of one incompressible 1 MiB file each: 64 bundles of ~1 MiB.
struct Served {
  fs::path Root = TempRoot("download");
  std::unique_ptr<net::LoopbackServer> Server;
  content::BuildResult Build;
  Served() {
    uint32_t x = 7;
    for (int i = 0; i < 64; ++i) {
      std::string blob(1 << 20, '\0');
      for (auto& c : blob) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
      }
      WriteFile(Root / "src/Assets/HotUpdateResources/Blobs" / std::to_string(i) / "blob.bytes", blob);
    }
    Build = content::BuildContent(Root / "src", Root / "out");
    Server = content::Serve(Root / "out", 0);
  }
  ~Served() {
    Server.reset();
    fs::remove_all(Root);
  }
  int64_t TotalBytes() const {
    int64_t n = 0;
    for (const auto& b : Build.Catalog.Bundles) n += b.Size;
    return n;
  }
};

Served& Fixture() {
  static Served served;
  return served;
}

void Pump(engine::Engine& world, const content::OperationHandle& h) {
  while (!h.IsDone()) {
    world.Step(16.0f);
    if (!h.IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// The asset system's download of all 64 bundles, `range(0)` in flight.
void BM_DownloadBundles(benchmark::State& state) {
  Served& s = Fixture();
  auto world = engine::Engine::CreateManual();
  for (auto _ : state) {
    state.PauseTiming();
    fs::path cache = s.Root / "cache";
    fs::remove_all(cache);
    content::AssetSystemOptions options;
    options.SettingsFile = s.Root / "out" / "settings.json";
    options.CacheRoot = cache;
    options.MaxConcurrentDownloads = static_cast<int>(state.range(0));
    options.LogFailures = false;
    content::AssetSystem system(options);
    std::string base = s.Server->BaseUrl();
    system.Hooks().TransformInternalId = [base](const std::string& id) {
      return content::ReplacePlaceholder(id, base);
    };
    auto init = system.InitializeAsync();
    Pump(*world, init);
    auto keys = system.ResourceLocators().at(0)->Keys();
    state.ResumeTiming();
    auto d = system.DownloadDependenciesAsync(keys);
    Pump(*world, d);
    if (d.Status() != content::AsyncOperationStatus::Succeeded) state.SkipWithError(d.OperationException().c_str());
    d.Release();
    init.Release();
  }
  state.SetBytesProcessed(state.iterations() * s.TotalBytes());
}
BENCHMARK(BM_DownloadBundles)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same files fetched one after another by curl.
void BM_CurlSequential(benchmark::State& state) {
  Served& s = Fixture();
  net::HttpClient client;
  fs::path file = s.Root / "curl.part";
  for (auto _ : state) {
    for (const auto& b : s.Build.Catalog.Bundles) {
      net::HttpRequest r;
      r.Url = s.Server->BaseUrl() + "/" + b.Name;
      r.OutputFile = file;
      auto resp = client.Send(r);
      if (!resp.Ok()) state.SkipWithError(resp.Error.c_str());
    }
  }
  state.SetBytesProcessed(state.iterations() * s.TotalBytes());
}
BENCHMARK(BM_CurlSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 small text assets loaded from cached bundles; time per asset.
void BM_LoadCachedTextAssets(benchmark::State& state) {
  fs::path root = TempRoot("load");
  for (int i = 0; i < 1000; ++i) {
    WriteFile(root / "src/Assets/HotUpdateResources/Txts" / std::to_string(i % 10) / (std::to_string(i) + ".txt"),
              "row " + std::to_string(i) + "|cell|cell\n");
  }
  auto build = content::BuildContent(root / "src", root / "out");
  auto server = content::Serve(root / "out", 0);
  auto world = engine::Engine::CreateManual();
  content::AssetSystemOptions options;
  options.SettingsFile = root / "out" / "settings.json";
  options.CacheRoot = root / "cache";
  content::AssetSystem system(options);
  std::string base = server->BaseUrl();
  system.Hooks().TransformInternalId = [base](const std::string& id) { return content::ReplacePlaceholder(id, base); };
  auto init = system.InitializeAsync();
  Pump(*world, init);
  auto d = system.DownloadDependenciesAsync(system.ResourceLocators().at(0)->Keys());
  Pump(*world, d);
  d.Release();
  std::vector<std::string> addresses;
  for (const auto& e : build.Catalog.Entries) addresses.push_back(e.Address);
  for (auto _ : state) {
    std::vector<content::AsyncOperationHandle<std::shared_ptr<engine::TextAsset>>> handles;
    handles.reserve(addresses.size());
    for (const auto& a : addresses) handles.push_back(system.LoadAssetAsync<engine::TextAsset>(a));
    world->Step(16.0f);
    for (auto& h : handles) {
      benchmark::DoNotOptimize(h.Result());
      h.Release();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(addresses.size()));
  // An inverted rate of assets per microsecond: microseconds per asset.
  state.counters["us_per_asset"] = benchmark::Counter(static_cast<double>(addresses.size()) * 1e-6,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
  init.Release();
  server.reset();
  fs::remove_all(root);
}
BENCHMARK(BM_LoadCachedTextAssets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
