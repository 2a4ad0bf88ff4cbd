// Shared by the tests of the asset, entity and effect rooms: a content tree
// of small templates built into a catalog, the asset system over it, a world
// on the manual clock, and the timer manager advanced every frame as the
// script bridge advances it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/time_mgr.h"
#include "host/scene_roots.h"
#include "platform/content/content.h"
#include "platform/net/loopback_server.h"
#include "platform/engine/component.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"

namespace assets_testing {

namespace fs = std::filesystem;

inline const std::string kCube = "Assets/HotUpdateResources/Prefabs/Cube.prefab";
inline const std::string kBall = "Assets/HotUpdateResources/Prefabs/Ball.prefab";
inline const std::string kScene = "Assets/HotUpdateResources/Scene/Demo.scene";
inline const std::string kTexture = "Assets/HotUpdateResources/Textures/Dot.png";
inline const std::string kMaterial = "Assets/HotUpdateResources/Materials/Glow.mat";

inline std::string EffectAddress(const std::string& name) {
  return "Assets/HotUpdateResources/Prefabs/Effects/" + name + ".prefab";
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

/// A particle system component of a template, with its main settings.
inline std::string Particles(bool loop, float delay, float lifetime) {
  return R"({"type": "Engine.ParticleSystem", "fields": {"Main": {"Loop": )" +
         std::string(loop ? "true" : "false") + R"(, "Duration": 1, "StartDelay": 1, "StartDelayMultiplier": )" +
         std::to_string(delay) + R"(, "StartLifetime": 1, "StartLifetimeMultiplier": )" + std::to_string(lifetime) +
         R"(, "StartSpeed": 0.8, "StartSize": 0.5, "StartColor": "#FF9030"}}})";
}

/// Advances the timer manager at the start of each frame's updates, as the
/// script bridge does.
class TimerDriver final : public engine::Behaviour {
 public:
  void Update() override { TimeMgr::Instance().Update(); }
};

class PoolWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("quill_assets_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    fs::copy(fs::path(QUILL_SOURCE_DIR) / "demo/content", m_root / "src", fs::copy_options::recursive);
    const fs::path prefabs = m_root / "src/Assets/HotUpdateResources/Prefabs";
    WriteFile(prefabs / "Ball.prefab", R"({"objects": [{"name": "Ball", "layer": 3, "transform": {"position": [4, 5, 6]}}]})");
    WriteFile(prefabs / "Effects/Burst.prefab", Effect({Particles(false, 0.5f, 1.5f), Particles(false, 0.2f, 0.3f)}));
    WriteFile(prefabs / "Effects/Ring.prefab", Effect({Particles(false, 0, 1), Particles(true, 0, 1)}));
    WriteFile(prefabs / "Effects/Empty.prefab", Effect({}));
    WriteFile(m_root / "src/Assets/HotUpdateResources/Scene/Other.scene", R"({"objects": [{"name": "OtherRoot"}]})");
    WriteFile(m_root / "src" / kMaterial, R"({"color": [1, 0, 0, 1]})");
    content::BuildContent(m_root / "src", m_root / "app");
    // Bundles always come over HTTP: the built content is served on
    // loopback and the load paths point there.
    server = content::Serve(m_root / "app", 0);
    world = engine::Engine::CreateManual();
    engine::SceneObject::Create("Timers")->AddComponent<TimerDriver>();
    content::AssetSystemOptions options;
    options.SettingsFile = m_root / "app" / "settings.json";
    options.CacheRoot = m_root / "cache";
    system = std::make_unique<content::AssetSystem>(std::move(options));
    system->Hooks().TransformInternalId = [base = server->BaseUrl()](const std::string& id) {
      return content::ReplacePlaceholder(id, base);
    };
    content::AssetSystem::SetCurrent(system.get());
    auto init = system->InitializeAsync();
    Await(init);
    ASSERT_EQ(init.Status(), content::AsyncOperationStatus::Succeeded) << init.OperationException();
    // Everything downloaded up front, as the content update does before the
    // game starts, so loads read the cache.
    std::vector<std::string> keys;
    for (const auto& l : system->ResourceLocators()) keys.insert(keys.end(), l->Keys().begin(), l->Keys().end());
    auto download = system->DownloadDependenciesAsync(keys);
    Await(download);
    ASSERT_EQ(download.Status(), content::AsyncOperationStatus::Succeeded) << download.OperationException();
    download.Release();
  }

  void TearDown() override {
    content::AssetSystem::SetCurrent(nullptr);
    system.reset();
    world.reset();
    server.reset();
    fs::remove_all(m_root);
  }

  static std::string Effect(std::initializer_list<std::string> systems) {
    std::string components;
    for (const std::string& s : systems) components += (components.empty() ? "" : ", ") + s;
    // On layer 8, which the effect tests give to AppLayers::Effect3D.
    return R"({"objects": [{"name": "Fx", "layer": 8, "components": [)" + components +
           R"(], "children": [{"name": "Spark", "components": []}]}]})";
  }

  /// Frames of no game time until `done`, so that loading never moves the
  /// clock the timers run on; the cap only guards against a hang.
  template <class Done>
  void AwaitUntil(Done done) {
    for (int frame = 0; frame < 20000 && !done(); ++frame) {
      world->Step(0.0f);
      if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(done());
  }
  void Await(const content::OperationHandle& h) {
    AwaitUntil([&] { return h.IsDone(); });
  }
  /// The pool's parents that entities park their models under.
  void MakePoolRoots() {
    RootTools::ActivePool = engine::SceneObject::Create("ActivePool");
    RootTools::ResetPool = engine::SceneObject::Create("ResetPool");
  }
  static void DropPoolRoots() {
    RootTools::ActivePool.reset();
    RootTools::ResetPool.reset();
  }
  /// `n` firings of a 1,000 ms interval timer: four frames of 250 ms each
  /// (the engine caps a frame at a third of a second).
  void Ticks(int n) { Frames(4 * n, 250.0f); }
  /// `n` frames of `ms` each.
  void Frames(int n, float ms) {
    for (int i = 0; i < n; ++i) world->Step(ms);
  }

  fs::path m_root;
  std::unique_ptr<engine::Engine> world;
  std::unique_ptr<net::LoopbackServer> server;
  std::unique_ptr<content::AssetSystem> system;
  engine::CaptureSink log;
};

}  // namespace assets_testing
