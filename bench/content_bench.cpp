// Content download and load speed against a loopback content server.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "bench/bench_files.h"
#include "platform/content/content.h"
#include "platform/engine/world.h"
#include "platform/net/net.h"

namespace {

namespace fs = std::filesystem;

using bench::TempRoot;
using bench::WriteFile;

// 64 groups of one incompressible 1 MiB file each: 64 bundles of ~1 MiB.
struct Served {
  fs::path Root = TempRoot("download");
  std::unique_ptr<net::LoopbackServer> Server;
  content::BuildResult Build;
  Served() {
    bench::WriteBlobBundles(Root / "src", 64, 7);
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

// Megabytes (10^6 bytes) per second of real time over all iterations.
benchmark::Counter MegabytesPerSecond(const benchmark::State& state, int64_t bytesPerIteration) {
  return benchmark::Counter(static_cast<double>(bytesPerIteration) * static_cast<double>(state.iterations()) / 1e6,
                            benchmark::Counter::kIsRate);
}

// Runs a program found on PATH and returns its exit status, or -1 when it
// could not be started.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  state.counters["MB_per_s"] = MegabytesPerSecond(state, s.TotalBytes());
}
BENCHMARK(BM_DownloadBundles)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the curl program fetching the same 64 files one after
// another, one process for all of them (so it keeps its connection), each
// written to a file as the asset system writes its downloads. Starting the
// process is part of the measured time, as it is a few milliseconds against
// a transfer of 64 MiB.
void BM_CurlSequential(benchmark::State& state) {
  Served& s = Fixture();
  fs::path dir = s.Root / "curl";
  std::vector<std::string> args = {"curl", "--silent", "--show-error", "--fail", "--proto", "=http"};
  for (const auto& b : s.Build.Catalog.Bundles) {
    args.push_back("--output");
    args.push_back((dir / b.Name).string());
    args.push_back(s.Server->BaseUrl() + "/" + b.Name);
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    fs::create_directories(dir);
    state.ResumeTiming();
    int status = RunProgram(args);
    if (status != 0) {
      state.SkipWithError(status < 0 ? "cannot run curl" : "curl failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * s.TotalBytes());
  state.counters["MB_per_s"] = MegabytesPerSecond(state, s.TotalBytes());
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
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::vector<content::AsyncOperationHandle<std::shared_ptr<engine::TextAsset>>> handles;
    handles.reserve(addresses.size());
    for (const auto& a : addresses) handles.push_back(system.LoadAssetAsync<engine::TextAsset>(a));
    world->Step(16.0f);
    for (auto& h : handles) {
      benchmark::DoNotOptimize(h.Result());
      h.Release();
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(addresses.size()));
  // A plain figure: a rate counter would be printed as a rate per second.
  state.counters["us_per_asset"] =
      seconds * 1e6 / (static_cast<double>(state.iterations()) * static_cast<double>(addresses.size()));
  init.Release();
  server.reset();
  fs::remove_all(root);
}
BENCHMARK(BM_LoadCachedTextAssets)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
