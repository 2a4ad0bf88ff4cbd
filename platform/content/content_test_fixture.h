// The content tests' shared fixture: a content tree built into the app and,
// newer, onto a loopback content server, and an asset system on a fresh cache.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/content/content.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace content::test {

namespace fs = std::filesystem;

inline const std::string kText = "Assets/HotUpdateResources/TextAsset/Txts/Hello.txt";
inline const std::string kBig = "Assets/HotUpdateResources/TextAsset/Big/Blob.bytes";
inline const std::string kTexture = "Assets/HotUpdateResources/Textures/Dot.png";
inline const std::string kTemplate = "Assets/HotUpdateResources/Prefabs/Cube.prefab";
inline const std::string kScene = "Assets/HotUpdateResources/Scene/Demo.scene";

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Blob(size_t n, char seed) {
  std::string s(n, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Holds the requests of a server handler until the test opens it.
class Gate {
 public:
  void Pass() {
    std::unique_lock lock(m_mutex);
    ++m_entered;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return m_open; });
  }
  void AwaitEntered() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_entered > 0; });
  }
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_entered = 0;
  bool m_open = false;
};

// A content tree built twice: once into the app (the built-in catalog) and
// once, newer, onto the content server; the asset system under test sits
// on a fresh cache and the custom address points it at the server.
class ContentTest : public ::testing::Test {
 public:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("quill_content_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    // A few files of the demo's content, not all of it: the tests count
    // entries and bundles, and the demo grows.
    for (const char* file : {"labels.json", "Assets/HotUpdateResources/Textures/Dot.png",
                             "Assets/HotUpdateResources/Prefabs/Cube.prefab", "Assets/HotUpdateResources/Scene/Demo.scene",
                             "Assets/HotUpdateResources/TextAsset/Txts/Hello.txt"}) {
      fs::create_directories((Src() / file).parent_path());
      fs::copy_file(fs::path(QUILL_SOURCE_DIR) / "demo/content" / file, Src() / file);
    }
    WriteFile(Src() / kBig, Blob(200 * 1024, 'a'));
    BuildContent(Src(), m_root / "app");
    WriteFile(Src() / kText, "Hello from the server.\n");
    Rebuild();
    m_server = Serve(Out(), 0);
    m_world = engine::Engine::CreateManual();
    engine::Debug::AddSink(m_log);
  }

  void TearDown() override {
    m_system.reset();
    engine::Debug::RemoveSink(m_log);
    m_world.reset();
    m_server.reset();
    fs::remove_all(m_root);
  }

  fs::path Src() const { return m_root / "src"; }
  fs::path Out() const { return m_root / "out"; }
  fs::path Cache() const { return m_root / "persist" / "ContentCache"; }
  BuildResult Rebuild(const BuildOptions& options = {}) { return m_last = BuildContent(Src(), Out(), options); }
  std::string Base() const { return m_server->BaseUrl(); }
  std::string BundlePath(const std::string& address) const {
    for (const auto& e : m_last.Catalog.Entries) {
      if (e.Address == address) return "/" + e.Bundle;
    }
    return "";
  }

  // The server holds requests for the bundle of `address` until the gate
  // opens, then serves the bundle.
  std::shared_ptr<Gate> HoldBundle(const std::string& address) {
    std::string path = BundlePath(address);
    std::string bytes = ReadFileText(Out() / path.substr(1));
    auto gate = std::make_shared<Gate>();
    m_server->Handle("GET", path, [gate, bytes](const net::ServerRequest&) {
      gate->Pass();
      return net::ServerResponse{200, bytes, "application/octet-stream", {}};
    });
    return gate;
  }

  AssetSystem& MakeSystem(AssetSystemOptions options = {}) {
    m_system.reset();
    options.SettingsFile = m_root / "app" / "settings.json";
    options.CacheRoot = Cache();
    m_system = std::make_unique<AssetSystem>(std::move(options));
    m_system->Hooks().FirstCatalogLocation = [this](const std::string& id) {
      return m_customNet ? Base() + "/catalog.hash" : id;
    };
    m_system->Hooks().TransformInternalId = [this](const std::string& id) {
      return m_customNet ? ReplacePlaceholder(id, Base()) : id;
    };
    return *m_system;
  }

  // Steps frames until the handle is done; the frame cap only guards
  // against a hang.
  void Await(const OperationHandle& h, std::vector<float>* percents = nullptr) {
    for (int frame = 0; frame < 20000 && !h.IsDone(); ++frame) {
      if (percents) percents->push_back(h.GetDownloadStatus().Percent());
      m_world->Step(16.0f);
      if (!h.IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(h.IsDone());
  }

  // initialize -> check -> update, as the updater runs it; returns the keys.
  std::vector<std::string> UpdateCatalogs(AssetSystem& s) {
    auto init = s.InitializeAsync();
    Await(init);
    EXPECT_EQ(init.Status(), AsyncOperationStatus::Succeeded) << init.OperationException();
    auto check = s.CheckForCatalogUpdates(false);
    Await(check);
    EXPECT_EQ(check.Status(), AsyncOperationStatus::Succeeded) << check.OperationException();
    std::vector<std::string> keys;
    if (check.Result().empty()) {
      for (const auto& l : s.ResourceLocators()) keys.insert(keys.end(), l->Keys().begin(), l->Keys().end());
    } else {
      auto update = s.UpdateCatalogs(check.Result(), false);
      Await(update);
      EXPECT_EQ(update.Status(), AsyncOperationStatus::Succeeded) << update.OperationException();
      for (const auto& l : update.Result()) keys.insert(keys.end(), l->Keys().begin(), l->Keys().end());
      update.Release();
    }
    check.Release();
    return keys;
  }

  int64_t Size(AssetSystem& s, const std::vector<std::string>& keys) {
    auto h = s.GetDownloadSizeAsync(keys);
    Await(h);
    EXPECT_EQ(h.Status(), AsyncOperationStatus::Succeeded) << h.OperationException();
    int64_t size = h.Result();
    h.Release();
    return size;
  }

  // Every file in the cache's bundle folder is a complete, verified bundle.
  void ExpectCacheIntact() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Cache() / "bundles", ec)) {
      EXPECT_EQ(e.path().extension(), ".bundle") << e.path();
      EXPECT_EQ(Sha256File(e.path()), e.path().stem().string()) << e.path();
    }
  }

  fs::path m_root;
  BuildResult m_last;
  std::unique_ptr<net::LoopbackServer> m_server;
  std::unique_ptr<engine::Engine> m_world;
  std::unique_ptr<AssetSystem> m_system;
  engine::CaptureSink m_log;
  bool m_customNet = true;
};

}  // namespace content::test
