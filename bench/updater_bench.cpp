// The content update through the start scene's Updater against a loopback
// content server, beside the bare asset-system download of the same content;
// and the update screen's per-frame cost while a download runs.
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/allocation_counter.h"
#include "bench/bench_files.h"
#include "content_update/updater.h"
#include "content_update/updater_view.h"
#include "content_update/version_file.h"
#include "platform/content/content.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/net/net.h"

namespace {

namespace fs = std::filesystem;

// 64 incompressible 1 MiB files in groups of their own: 64 bundles, published
// as release 1 with its version file; the app's built-in settings are the
// same build.
struct Served {
  fs::path Root = bench::TempRoot("updater");
  std::unique_ptr<net::LoopbackServer> Server;
  Served() {
    bench::WriteBlobBundles(Root / "src", 64, 11);
    content::BuildContent(Root / "src", Root / "server" / "1");
    Server = content::Serve(Root / "server", 0);
    PublishVersionFile(Root / "server" / "Version.txt", Server->BaseUrl(), "1");
  }
  ~Served() {
    Server.reset();
    fs::remove_all(Root);
  }
};

Served& Fixture() {
  static Served served;
  return served;
}

// Sees the launch hand-over in the log.
struct EnterSink final : engine::LogSink {
  bool Entered = false;
  void Write(engine::LogLevel, std::string_view text) override {
    if (text == "进入游戏") Entered = true;
  }
};

content::AssetSystemOptions FreshOptions(const Served& s) {
  fs::remove_all(s.Root / "cache");
  content::AssetSystemOptions options;
  options.SettingsFile = s.Root / "server" / "1" / "settings.json";
  options.CacheRoot = s.Root / "cache";
  options.LogFailures = false;
  return options;
}

void Idle() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }

// Version file, custom address, catalog check, size, the accepted question,
// the download and the hand-over, all through the Updater.
void BM_UpdaterFlow(benchmark::State& state) {
  Served& s = Fixture();
  engine::Application::SetPlatform(engine::Platform::Android);
  engine::Debug::RemoveSink(engine::Debug::Console());
  double asked = 0;  // milliseconds from the start to the size question, summed
  for (auto _ : state) {
    state.PauseTiming();
    auto world = engine::Engine::CreateManual();
    content::AssetSystem system(FreshOptions(s));
    content::AssetSystem::SetCurrent(&system);
    EnterSink sink;
    engine::Debug::AddSink(sink);
    auto object = engine::SceneObject::Create("Updater");
    object->SetActive(false);
    auto updater = object->AddComponent<Updater>();
    updater->VersionURL = s.Server->BaseUrl() + "/Version.txt";
    auto start = std::chrono::steady_clock::now();
    updater->ResourceSize = [raw = updater.get(), &asked, &start](int64_t) {
      asked += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      raw->StartDownLoad();
    };
    state.ResumeTiming();
    start = std::chrono::steady_clock::now();
    object->SetActive(true);
    while (!sink.Entered) {
      world->Step(16.0f);
      if (!sink.Entered) Idle();
    }
    state.PauseTiming();
    engine::Debug::RemoveSink(sink);
    engine::DestroyImmediate(object);
    content::AssetSystem::SetCurrent(nullptr);
    state.ResumeTiming();
  }
  state.counters["ms_to_question"] = asked / static_cast<double>(state.iterations());
  engine::Debug::AddSink(engine::Debug::Console());
}
BENCHMARK(BM_UpdaterFlow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same content downloaded by hand: initialize, then download every key.
void BM_BareDownload(benchmark::State& state) {
  Served& s = Fixture();
  for (auto _ : state) {
    state.PauseTiming();
    auto world = engine::Engine::CreateManual();
    content::AssetSystem system(FreshOptions(s));
    const std::string base = s.Server->BaseUrl() + "/1";
    system.Hooks().TransformInternalId = [base](const std::string& id) { return content::ReplacePlaceholder(id, base); };
    state.ResumeTiming();
    auto init = system.InitializeAsync();
    while (!init.IsDone()) world->Step(16.0f);
    auto download = system.DownloadDependenciesAsync(system.ResourceLocators().at(0)->Keys());
    while (!download.IsDone()) {
      world->Step(16.0f);
      if (!download.IsDone()) Idle();
    }
    if (download.Status() != content::AsyncOperationStatus::Succeeded)
      state.SkipWithError(download.OperationException().c_str());
    download.Release();
    init.Release();
  }
}
BENCHMARK(BM_BareDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the start scene while the download reports progress, in the
// frames between two refreshes of the status line.
void BM_UpdateScreenFrame(benchmark::State& state) {
  engine::Debug::RemoveSink(engine::Debug::Console());
  auto world = engine::Engine::CreateManual();
  engine::Screen::SetResolution(1080, 1920);
  engine::Resources::SetRoot(fs::path(QUILL_SOURCE_DIR) / "app/resources/builtin");
  engine::SceneManager::LoadScene("Start");
  engine::DestroyImmediate(engine::SceneObject::Find("MainScript"));
  auto updater = engine::SceneObject::Find("Updater")->GetComponent<Updater>();
  auto view = engine::SceneObject::Find("UIRoot/Canvas/UpdaterView")->GetComponent<UpdaterView>();
  updater->Hot = false;
  world->Step(16.0f);
  updater->m_HotState = HotState::Download;
  view->DataSize = 64 << 20;
  // Warm up with the bar part-filled: its first filled frame makes the
  // mesh's storage, which later frames reuse.
  float progress = 0.0f;
  updater->DowonloadPercent(0.5f);
  for (int i = 0; i < 3; ++i) world->Step(16.0f);
  long allocations = 0;
  for (auto _ : state) {
    progress = progress >= 1.0f ? 0.0f : progress + 0.001f;
    view->timer = 0.0f;  // keep between refreshes
    const long before = bench::AllocationCount();
    updater->DowonloadPercent(progress);
    world->Step(16.0f);
    allocations += bench::AllocationCount() - before;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  engine::Debug::AddSink(engine::Debug::Console());
}
BENCHMARK(BM_UpdateScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
