/*
 * Runs the content layer end to end: BuildContent makes the bundles, a loopback server hands them
 * out, and an AssetSystem updates its catalog, downloads and loads from them. ContentTest owns all
 * of it. A typical test calls MakeSystem, then UpdateCatalogs, which returns the keys, then starts
 * an operation and passes its handle to Await, which steps the world until it is done. Faults are
 * put into the server or the output folder between those steps. Gate holds a request where a test
 * needs it in flight.
 */
#include "platform/content/content.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/content/detail/bundle_reader.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace content {
namespace {

namespace fs = std::filesystem;

const std::string kText = "Assets/HotUpdateResources/TextAsset/Txts/Hello.txt";
const std::string kBig = "Assets/HotUpdateResources/TextAsset/Big/Blob.bytes";
const std::string kTexture = "Assets/HotUpdateResources/Textures/Dot.png";
const std::string kTemplate = "Assets/HotUpdateResources/Prefabs/Cube.prefab";
const std::string kScene = "Assets/HotUpdateResources/Scene/Demo.scene";

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so it
// is closed, and its bytes written out, before the function returns.
void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives the same bytes for the same size and seed, so a test can compute the expected content
// again. The bytes look random and hardly compress, which keeps a bundle about as long as its
// source: cutting a download of the 200 KiB blob at byte 50000 needs that.
std::string Blob(size_t n, char seed) {
  std::string s(n, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short cycles; the
    // unsigned arithmetic wraps modulo 2^32.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Speaks to the server without an HTTP client, so that targets such as "/../x" arrive unchanged.
// Returns head and body together, or an empty string if the connect fails.
std::string RawRequest(int port, const std::string& target) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, req.data(), req.size());
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// Holds the requests of a server handler until the test opens it.
class Gate {
 public:
  // Runs on a server thread: announces the request, then blocks until Open. m_open stays true, so
  // later requests pass straight through.
  void Pass() {
    std::unique_lock lock(m_mutex);
    ++m_entered;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return m_open; });
  }
  // Returns at once if a request has already come, since m_entered only grows. After it the test
  // knows that a download is in flight and held.
  void AwaitEntered() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_entered > 0; });
  }
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    // Waiters in Pass and AwaitEntered share this variable, hence notify_all; notify_one could
    // wake the wrong one.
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
  // Order matters: the app build comes before the text is changed, so its catalog differs from the
  // server's and an update is found. m_last comes from the second build.
  void SetUp() override {
    // Process id and test name keep tests that run at the same time in separate folders;
    // remove_all drops what a crashed run with the same id left.
    m_root = fs::temp_directory_path() / ("quill_content_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    fs::copy(fs::path(QUILL_SOURCE_DIR) / "demo/content", Src(), fs::copy_options::recursive);
    WriteFile(Src() / kBig, Blob(200 * 1024, 'a'));
    BuildContent(Src(), m_root / "app");
    WriteFile(Src() / kText, "Hello from the server.\n");
    Rebuild();
    m_server = Serve(Out(), 0);
    m_world = engine::Engine::CreateManual();
    engine::Debug::AddSink(m_log);
  }

  void TearDown() override {
    // The system goes first, while the world and the server it works with still exist; the folder
    // goes last, once the server that reads it is gone.
    m_system.reset();
    engine::Debug::RemoveSink(m_log);
    m_world.reset();
    m_server.reset();
    fs::remove_all(m_root);
  }

  fs::path Src() const { return m_root / "src"; }
  fs::path Out() const { return m_root / "out"; }
  fs::path Cache() const { return m_root / "persist" / "ContentCache"; }
  // Builds the current source into the folder being served, so the running server hands out the
  // result without a restart. The app's copy is not touched.
  BuildResult Rebuild(const BuildOptions& options = {}) { return m_last = BuildContent(Src(), Out(), options); }
  std::string Base() const { return m_server->BaseUrl(); }
  // Gives the request path of the bundle that holds the address, according to the latest build;
  // substr(1) of it is the file name. Read it before Rebuild if the old bundle is meant. An
  // unknown address gives an empty string.
  std::string BundlePath(const std::string& address) const {
    for (const auto& e : m_last.Catalog.Entries) {
      if (e.Address == address) return "/" + e.Bundle;
    }
    return "";
  }

  // Destroys the previous system first, so two never share the cache folder, and references
  // returned earlier are dead after this call. The cache itself stays, which is how a test plays a
  // second start of the app. SettingsFile and CacheRoot given in options are overwritten.
  AssetSystem& MakeSystem(AssetSystemOptions options = {}) {
    m_system.reset();
    options.SettingsFile = m_root / "app" / "settings.json";
    options.CacheRoot = Cache();
    m_system = std::make_unique<AssetSystem>(std::move(options));
    // Both hooks read m_customNet and the server's address when they are called, not when they are
    // set.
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
    // The percentage is sampled before each step. With the 200 microsecond sleeps the cap allows
    // at least 4 seconds (20000 x 0.2 ms).
    for (int frame = 0; frame < 20000 && !h.IsDone(); ++frame) {
      if (percents) percents->push_back(h.GetDownloadStatus().Percent());
      m_world->Step(16.0f);
      if (!h.IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // ASSERT leaves only this helper; the calling test runs on, so it still has to check the
    // status.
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
    // An empty result means that the catalog in force is current, and its keys are taken.
    // Otherwise the keys come from the updated locators alone.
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

  // Bytes still to be fetched for the keys: the full sum on an empty cache, 0 when all is there.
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
    // A missing folder sets ec and gives an empty loop, so a cache that was never filled passes.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Cache() / "bundles", ec)) {
      // Files are named by the digest of their content, so the stem can be checked against the
      // bytes. Another ending, such as that of a half-written download, fails.
      EXPECT_EQ(e.path().extension(), ".bundle") << e.path();
      EXPECT_EQ(Sha256File(e.path()), e.path().stem().string()) << e.path();
    }
  }

  fs::path m_root;
  // The latest build made for the server, never the one in the app.
  BuildResult m_last;
  std::unique_ptr<net::LoopbackServer> m_server;
  std::unique_ptr<engine::Engine> m_world;
  std::unique_ptr<AssetSystem> m_system;
  engine::CaptureSink m_log;
  // When false, the hooks return ids unchanged and the placeholder stays in them.
  bool m_customNet = true;
};

TEST_F(ContentTest, BuildWritesBundlesCatalogHashAndSettings) {
  const Catalog& c = m_last.Catalog;
  std::map<std::string, std::pair<AssetType, std::vector<std::string>>> want = {
      {kText, {AssetType::TextAsset, {"default"}}},
      {kBig, {AssetType::TextAsset, {"default"}}},
      {kTexture, {AssetType::Texture2D, {"default"}}},
      {kTemplate, {AssetType::Template, {"default", "prefabs"}}},  // prefixes in sorted order
      {kScene, {AssetType::Scene, {"default"}}},
  };
  ASSERT_EQ(c.Entries.size(), want.size());
  for (const auto& e : c.Entries) {
    ASSERT_TRUE(want.contains(e.Address)) << e.Address;
    EXPECT_EQ(e.Type, want[e.Address].first) << e.Address;
    EXPECT_EQ(e.Labels, want[e.Address].second) << e.Address;
    EXPECT_EQ(e.Entry, e.Address);
  }
  EXPECT_EQ(c.Bundles.size(), 5u);  // Txts, Big, Textures, Prefabs, one scene
  for (const auto& b : c.Bundles) {
    EXPECT_EQ(b.LoadPath, std::string(kRemotePathPlaceholder) + "/" + b.Name);
    EXPECT_EQ(Sha256File(Out() / b.Name), b.Sha256);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(Out() / b.Name)), b.Size);
  }
  std::string json = ReadFileText(Out() / "catalog.json");
  EXPECT_EQ(ReadFileText(Out() / "catalog.hash"), Sha256Hex(json));
  EXPECT_EQ(Catalog::Parse(json, "catalog.json").Entries.size(), want.size());
  auto settings = RuntimeSettings::Parse(ReadFileText(Out() / "settings.json"), "settings.json");
  EXPECT_EQ(settings.CatalogLocations.at(0).InternalId, std::string(kRemotePathPlaceholder) + "/catalog.hash");
  EXPECT_EQ(settings.CatalogLocations.at(1).InternalId, "catalog.json");
  EXPECT_FALSE(fs::exists(Out() / "catalog.sig"));

  // The same tree gives the same bundles; a changed group a new one, and
  // the old one leaves OUT.
  auto names = [](const BuildResult& r) {
    std::set<std::string> n;
    for (const auto& b : r.Catalog.Bundles) n.insert(b.Name);
    return n;
  };
  auto before = names(m_last);
  // A name holds 16 digits of the content hash, so equal names after a second build stand for
  // equal bytes.
  EXPECT_EQ(names(Rebuild()), before);
  WriteFile(Src() / kText, "changed\n");
  auto after = names(Rebuild());
  std::vector<std::string> gone, added;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(added.size(), 1u);
  EXPECT_TRUE(gone[0].starts_with("textasset_txts_"));
  EXPECT_FALSE(fs::exists(Out() / gone[0]));
}

TEST_F(ContentTest, BuildErrorsNameWhatIsWrong) {
  struct Case {
    std::function<void()> Prepare;
    fs::path Src;
    BuildOptions Options;
    std::string Text;
  };
  fs::path empty = m_root / "empty";
  fs::create_directories(empty / "Assets");
  WriteFile(m_root / "badlabels" / "labels.json", "[1,2]");
  WriteFile(m_root / "badlabels" / "a.txt", "a");
  BuildOptions missingKey;
  missingKey.SignKey = m_root / "nokey.pem";
  // The rows aim at four separate checks: the source folder, the list of found files, the labels
  // file and the signing key. The last uses the valid source tree, so only the key can be at
  // fault.
  const Case kCases[] = {
      {{}, m_root / "nothing", {}, "source folder " + (m_root / "nothing").string() + " does not exist"},
      {{}, empty, {}, "holds no content files"},
      {{}, m_root / "badlabels", {}, "labels.json is not a map"},
      {{}, Src(), missingKey, "signing key " + (m_root / "nokey.pem").string() + " does not exist"},
  };
  for (const Case& c : kCases) {
    try {
      BuildContent(c.Src, m_root / "out2", c.Options);
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos) << e.what();
      EXPECT_TRUE(std::string(e.what()).starts_with("content build: ")) << e.what();
    }
  }
}

TEST_F(ContentTest, FullFirstRunUpdatesDownloadsAndLoads) {
  AssetSystem& s = MakeSystem();
  auto keys = UpdateCatalogs(s);
  int64_t total = 0;
  for (const auto& b : m_last.Catalog.Bundles) total += b.Size;
  EXPECT_EQ(Size(s, keys), total);

  std::vector<float> percents;
  auto download = s.DownloadDependenciesAsync(keys, MergeMode::Union, false);
  Await(download, &percents);
  ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.OperationException();
  EXPECT_EQ(download.GetDownloadStatus().TotalBytes, total);
  EXPECT_EQ(download.GetDownloadStatus().Percent(), 1.0f);
  // The samples must never fall from one frame to the next, even while several bundles load at
  // once.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  download.Release();
  for (const auto& b : m_last.Catalog.Bundles) {
    EXPECT_EQ(m_server->RequestCount("/" + b.Name), 1) << b.Name;
    EXPECT_TRUE(fs::exists(Cache() / "bundles" / (b.Sha256 + ".bundle")));
  }
  EXPECT_EQ(Size(s, keys), 0);
  ExpectCacheIntact();

  auto text = s.LoadAssetAsync<engine::TextAsset>(kText);
  Await(text);
  ASSERT_EQ(text.Status(), AsyncOperationStatus::Succeeded) << text.OperationException();
  EXPECT_EQ(text.Result()->Text(), "Hello from the server.\n");
  EXPECT_EQ(text.Result()->Name(), "Hello");

  auto texture = s.LoadAssetAsync<engine::Texture2D>(kTexture);
  auto sprite = s.LoadAssetAsync<engine::Sprite>(kTexture);
  Await(texture);
  Await(sprite);
  ASSERT_TRUE(texture.Result() && sprite.Result()) << texture.OperationException() << sprite.OperationException();
  EXPECT_EQ(texture.Result()->Width(), 2);
  EXPECT_EQ(sprite.Result()->Texture()->Height(), 2);

  int called = 0;
  auto instance = s.InstantiateAsync(kTemplate);
  instance.Completed([&](const auto& h) {
    ++called;
    EXPECT_EQ(h.Status(), AsyncOperationStatus::Succeeded);
  });
  Await(instance);
  ASSERT_EQ(instance.Status(), AsyncOperationStatus::Succeeded) << instance.OperationException();
  EXPECT_EQ(called, 1);
  auto cube = instance.Result();
  EXPECT_EQ(cube->Name(), "Cube(Clone)");
  EXPECT_EQ(cube->GetTransform()->LocalPosition().y, 2.0f);
  EXPECT_NE(cube->GetTransform()->Find("Shadow"), nullptr);
  // The handle owns the instance: its release destroys the object, which the test checks one frame
  // later.
  instance.Release();
  EXPECT_FALSE(instance.IsValid());
  m_world->Step(16.0f);
  EXPECT_FALSE(engine::Alive(cube));

  auto scene = s.LoadSceneAsync(kScene);
  Await(scene);
  ASSERT_EQ(scene.Status(), AsyncOperationStatus::Succeeded) << scene.OperationException();
  EXPECT_EQ(scene.Result().Scene.Name, "Demo");
  std::vector<std::string> roots;
  for (const auto& r : engine::SceneManager::GetActiveScene().GetRootObjects()) roots.push_back(r->Name());
  EXPECT_EQ(roots, (std::vector<std::string>{"DemoRoot", "DemoLight"}));
  // The four handles have different types, so they are released through their common base. The
  // instance's handle is gone already, so the count must reach 0.
  for (const OperationHandle* h : std::initializer_list<const OperationHandle*>{&text, &texture, &sprite, &scene}) {
    h->Release();
  }
  EXPECT_EQ(s.LoadedAssetCount(), 0);
}

TEST_F(ContentTest, SecondRunWithNothingChangedDownloadsNothing) {
  {
    // The block stands for the first run of the app: its download handle is released before
    // MakeSystem replaces the system, and only the cache folder carries over.
    AssetSystem& s = MakeSystem();
    auto keys = UpdateCatalogs(s);
    auto d = s.DownloadDependenciesAsync(keys);
    Await(d);
    ASSERT_EQ(d.Status(), AsyncOperationStatus::Succeeded) << d.OperationException();
    d.Release();
  }
  m_server->ResetCounts();
  AssetSystem& s = MakeSystem();
  auto init = s.InitializeAsync();
  Await(init);
  auto check = s.CheckForCatalogUpdates(false);
  Await(check);
  ASSERT_EQ(check.Status(), AsyncOperationStatus::Succeeded) << check.OperationException();
  EXPECT_TRUE(check.Result().empty());
  // The empty check result means that the catalog stored by the first run is in force; the app's
  // own would differ from the server's in the text bundle.
  std::vector<std::string> keys = s.ResourceLocators().at(0)->Keys();
  EXPECT_EQ(Size(s, keys), 0);
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  EXPECT_EQ(d.Status(), AsyncOperationStatus::Succeeded);
  d.Release();
  check.Release();
  EXPECT_EQ(m_server->TotalRequests(), 1);  // the hash alone
  auto text = s.LoadAssetAsync<engine::TextAsset>(kText);
  Await(text);
  EXPECT_EQ(text.Result()->Text(), "Hello from the server.\n");
  text.Release();
}

TEST_F(ContentTest, ContentChangeDownloadsOnlyTheChangedBundle) {
  AssetSystem& s = MakeSystem();
  auto keys = UpdateCatalogs(s);
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  d.Release();
  // Taken before Rebuild, since BundlePath looks at m_last. The digest is needed too: the cache
  // names the file after it, not after the bundle.
  std::string oldPath = BundlePath(kText);
  std::string oldSha;
  for (const auto& b : m_last.Catalog.Bundles) {
    if ("/" + b.Name == oldPath) oldSha = b.Sha256;
  }

  WriteFile(Src() / kText, "Second release.\n");
  Rebuild();
  m_server->ResetCounts();
  keys = UpdateCatalogs(s);
  std::string newPath = BundlePath(kText);
  ASSERT_NE(newPath, oldPath);
  int64_t changed = 0;
  for (const auto& b : m_last.Catalog.Bundles) {
    if ("/" + b.Name == newPath) changed = b.Size;
  }
  EXPECT_EQ(Size(s, keys), changed);
  auto again = s.DownloadDependenciesAsync(keys);
  Await(again);
  ASSERT_EQ(again.Status(), AsyncOperationStatus::Succeeded) << again.OperationException();
  again.Release();
  EXPECT_EQ(m_server->RequestCount(newPath), 1);
  for (const auto& b : m_last.Catalog.Bundles) {
    if ("/" + b.Name != newPath) {
      EXPECT_EQ(m_server->RequestCount("/" + b.Name), 0) << b.Name;
    }
  }
  EXPECT_FALSE(fs::exists(Cache() / "bundles" / (oldSha + ".bundle")));  // stale, removed
  ExpectCacheIntact();
  auto text = s.LoadAssetAsync<engine::TextAsset>(kText);
  Await(text);
  EXPECT_EQ(text.Result()->Text(), "Second release.\n");
  text.Release();
}

TEST_F(ContentTest, CustomAddressReplacesThePlaceholderOnlyWhileInForce) {
  AssetSystem& s = MakeSystem();
  UpdateCatalogs(s);
  EXPECT_EQ(m_server->RequestCount("/catalog.hash"), 1);
  for (const auto& b : s.ResourceLocators().at(0)->Bundles()) {
    EXPECT_EQ(b.InternalId, Base() + "/" + b.Name);
  }

  m_customNet = false;
  // MakeSystem destroys the system behind s, so s must not be used past this line. Only
  // initialization runs here; an update would need the server's address, which the hooks now leave
  // out.
  AssetSystem& plain = MakeSystem();
  auto init = plain.InitializeAsync();
  Await(init);
  for (const auto& b : plain.ResourceLocators().at(0)->Bundles()) {
    EXPECT_TRUE(b.InternalId.starts_with(std::string(kRemotePathPlaceholder) + "/")) << b.InternalId;
  }
  init.Release();
  // The placeholder is replaced wherever it occurs, not just at the start.
  EXPECT_EQ(ReplacePlaceholder("http://127.0.0.1:7888/a/http://127.0.0.1:7888", "http://cdn/1"),
            "http://cdn/1/a/http://cdn/1");
}

TEST_F(ContentTest, LoadedAssetsAreSharedAndCountedByHandles) {
  AssetSystem& s = MakeSystem();
  auto keys = UpdateCatalogs(s);
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  d.Release();
  auto a = s.LoadAssetAsync<engine::TextAsset>(kText);
  auto b = s.LoadAssetAsync<engine::TextAsset>(kText);
  Await(a);
  Await(b);
  EXPECT_EQ(a.Result(), b.Result());
  EXPECT_EQ(s.LoadedAssetCount(), 1);
  // Kept to compare with the later load: once the count was 0, the asset must be made anew.
  auto first = a.Result();
  a.Release();
  EXPECT_EQ(s.LoadedAssetCount(), 1);
  b.Release();
  EXPECT_EQ(s.LoadedAssetCount(), 0);
  b.Release();  // a second release only warns
  EXPECT_EQ(m_log.Texts().back(), "content: release of an invalid operation handle");

  auto c = s.LoadAssetAsync<engine::TextAsset>(kText);
  EXPECT_TRUE(c.WaitForCompletion());
  EXPECT_NE(c.Result(), first);
  c.Release();

  struct Bad {
    std::string Address;
    std::string Text;
  };
  const Bad kBad[] = {
      {"Assets/Nope.txt", "loading \"Assets/Nope.txt\" failed: no content location for this address"},
      {kTemplate, "is a Template, not a Sprite"},
  };
  // Both rows ask for a Sprite: the first address is in no catalog, the second holds another type.
  // The failure is reported through the handle and not thrown.
  for (const Bad& bad : kBad) {
    auto h = s.LoadAssetAsync<engine::Sprite>(bad.Address);
    Await(h);
    EXPECT_EQ(h.Status(), AsyncOperationStatus::Failed);
    EXPECT_NE(h.OperationException().find(bad.Text), std::string::npos) << h.OperationException();
    h.Release();
  }
}

TEST_F(ContentTest, BundleFaultsFailCleanlyAndTheNextAttemptRecovers) {
  // Inject breaks the answer for one bundle; Text is a part of the expected error. ExpectRange
  // marks the row whose retry must resume.
  struct Fault {
    const char* Name;
    std::function<void(ContentTest&, const std::string& path)> Inject;
    std::string Text;
    bool ExpectRange = false;
  };
  const Fault kFaults[] = {
      {"404", [](ContentTest& t, const std::string& p) { t.m_server->FailWith(p, 404, 1); }, "failed: HTTP 404"},
      {"500", [](ContentTest& t, const std::string& p) { t.m_server->FailWith(p, 500, 1); }, "failed: HTTP 500"},
      {"drop", [](ContentTest& t, const std::string& p) { t.m_server->DropAfter(p, 50000, 1); }, "failed: ", true},
      {"hash",
       [](ContentTest& t, const std::string& p) {
         // Answers with status 200 and a short wrong body, so the failure has to come from the
         // verification.
         t.m_server->Handle("GET", p, [](const net::ServerRequest&) {
           return net::ServerResponse{200, "not the bundle", "application/octet-stream", {}};
         });
       },
       "failed verification: expected SHA-256 "},
      {"oversized",
       [](ContentTest& t, const std::string& p) {
         // The right bytes with 100000 more after them: the body must be refused for its length,
         // not for its digest.
         std::string bytes = ReadFileText(t.Out() / p.substr(1)) + Blob(100000, 'z');
         t.m_server->Handle("GET", p, [bytes](const net::ServerRequest&) {
           return net::ServerResponse{200, bytes, "application/octet-stream", {}};
         });
       },
       "the body is longer than "},
  };
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.Name);
    // Each row needs an empty cache, or the bundles of the row before would not be fetched again.
    fs::remove_all(Cache());
    AssetSystem& s = MakeSystem();
    auto keys = UpdateCatalogs(s);
    std::string path = BundlePath(kBig);
    f.Inject(*this, path);
    auto d = s.DownloadDependenciesAsync(keys);
    Await(d);
    ASSERT_EQ(d.Status(), AsyncOperationStatus::Failed);
    EXPECT_NE(d.OperationException().find(path.substr(1)), std::string::npos) << d.OperationException();
    EXPECT_NE(d.OperationException().find(f.Text), std::string::npos) << d.OperationException();
    EXPECT_TRUE(d.OperationException().starts_with("download failed: ")) << d.OperationException();
    d.Release();
    // Other bundles may have arrived, but the broken one must have left no file among the finished
    // bundles.
    ExpectCacheIntact();

    // Removes the handler so that the folder is served again; counts are reset so that the checks
    // below see the retry alone.
    m_server->Handle("GET", path, nullptr);
    m_server->ClearFaults();
    m_server->ResetCounts();
    auto retry = s.DownloadDependenciesAsync(keys);
    Await(retry);
    EXPECT_EQ(retry.Status(), AsyncOperationStatus::Succeeded) << retry.OperationException();
    retry.Release();
    EXPECT_EQ(m_server->RequestCount(path), 1);
    // The 50000 bytes received before the drop were kept outside the finished bundles, and the
    // retry asks for the rest from offset 50000.
    if (f.ExpectRange) {
      EXPECT_EQ(m_server->Ranges(path).at(0), "bytes=50000-");
    }
    EXPECT_EQ(Size(s, keys), 0);
    ExpectCacheIntact();
  }
}

TEST_F(ContentTest, TooLittleFreeSpaceFailsBeforeDownloading) {
  AssetSystemOptions options;
  // Far less than the blob's bundle alone needs, as its 204800 bytes hardly compress. The catalog
  // update still goes through.
  options.FreeSpace = [](const fs::path&) -> int64_t { return 1000; };
  AssetSystem& s = MakeSystem(options);
  auto keys = UpdateCatalogs(s);
  m_server->ResetCounts();
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  ASSERT_EQ(d.Status(), AsyncOperationStatus::Failed);
  EXPECT_NE(d.OperationException().find("not enough free space in " + Cache().string()), std::string::npos)
      << d.OperationException();
  EXPECT_NE(d.OperationException().find("1000 available"), std::string::npos);
  EXPECT_EQ(m_server->TotalRequests(), 0);
  d.Release();
}

TEST_F(ContentTest, CatalogFaultsKeepTheCatalogInForce) {
  fs::path key = m_root / "key.pem", pub = m_root / "pub.pem", otherKey = m_root / "other.pem",
           otherPub = m_root / "otherpub.pem";
  // Two unrelated pairs: the client verifies with pub, so a catalog signed with otherKey is
  // properly signed but by the wrong key.
  GenerateSigningKeyPair(key, pub);
  GenerateSigningKeyPair(otherKey, otherPub);
  struct Fault {
    const char* Name;
    std::function<void(ContentTest&)> Prepare;
    bool Verify;
    std::string Text;
    int64_t MaxCatalogBytes = 0;
  };
  const Fault kFaults[] = {
      {"malformed",
       [](ContentTest& t) {
         // The hash is made to match the broken text; otherwise the hash check would fail first
         // and the parser would not be reached.
         WriteFile(t.Out() / "catalog.json", "{\"formatVersion\": 1, \"bundles\": [");
         WriteFile(t.Out() / "catalog.hash", Sha256Hex(ReadFileText(t.Out() / "catalog.json")));
       },
       false, "catalog.json: malformed JSON"},
      {"hash mismatch", [](ContentTest& t) { WriteFile(t.Out() / "catalog.json", "{}"); }, false,
       "does not match its hash"},
      {"wrong signature",
       [&](ContentTest& t) {
         BuildOptions o;
         o.SignKey = otherKey;
         t.Rebuild(o);
       },
       true, "has a wrong signature"},
      {"missing signature", [](ContentTest& t) { t.Rebuild(); }, true, "has no signature"},
      {"too long", [](ContentTest&) {}, false, "the body is longer than 100 bytes", 100},
      // A bundle's hash names its cache file; this one would name a file
      // far outside the cache.
      {"hash escaping the cache",
       [](ContentTest& t) {
         // Only the first bundle's digest is replaced. The new text has 64 characters like a real
         // one, so a length check alone would pass it, and the catalog's hash is renewed so that
         // the parser gets to see it.
         std::string json = ReadFileText(t.Out() / "catalog.json");
         const std::string& sha = t.m_last.Catalog.Bundles.at(0).Sha256;
         std::string evil = "../../../../../../../../../../../../../../../../../../../tmp/evil";
         evil.resize(64, 'x');
         json.replace(json.find(sha), sha.size(), evil);
         WriteFile(t.Out() / "catalog.json", json);
         WriteFile(t.Out() / "catalog.hash", Sha256Hex(json));
       },
       false, "bundle #0 (\""},
  };
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.Name);
    fs::remove_all(Cache());
    // Undoes the row before: an unsigned build rewrites catalog and hash and removes a leftover
    // signature.
    Rebuild();
    f.Prepare(*this);
    AssetSystemOptions options;
    if (f.Verify) options.VerifyKeyPem = ReadFileText(pub);
    if (f.MaxCatalogBytes > 0) options.MaxCatalogBytes = f.MaxCatalogBytes;
    AssetSystem& s = MakeSystem(options);
    auto init = s.InitializeAsync();
    Await(init);
    auto before = s.ResourceLocators().at(0);
    auto check = s.CheckForCatalogUpdates(false);
    Await(check);
    // The check looks at the hash alone, so it still reports one catalog to update; the fault
    // shows in the update.
    ASSERT_EQ(check.Result().size(), 1u) << check.OperationException();
    auto update = s.UpdateCatalogs(check.Result(), false);
    Await(update);
    ASSERT_EQ(update.Status(), AsyncOperationStatus::Failed);
    EXPECT_TRUE(update.OperationException().starts_with("catalog update failed: ")) << update.OperationException();
    EXPECT_NE(update.OperationException().find(f.Text), std::string::npos) << update.OperationException();
    // The same locator object as before, so the refused catalog did not take over. Nor was its
    // hash stored, which could make the next start believe that it is current.
    EXPECT_EQ(s.ResourceLocators().at(0), before);
    EXPECT_FALSE(fs::exists(Cache() / "catalogs" / "catalog.hash"));
    update.Release();
    check.Release();
  }

  // Correctly signed, the same update goes through and is kept.
  fs::remove_all(Cache());
  // The counterpart that passes: it shows that the signature rows above failed for their fault and
  // not because verification fails whatever it is given.
  BuildOptions signedBuild;
  signedBuild.SignKey = key;
  Rebuild(signedBuild);
  AssetSystemOptions options;
  options.VerifyKeyPem = ReadFileText(pub);
  AssetSystem& s = MakeSystem(options);
  UpdateCatalogs(s);
  EXPECT_TRUE(fs::exists(Cache() / "catalogs" / "catalog.sig"));
  // The signature file ends in a line break, which VerifyHex accepts.
  EXPECT_TRUE(VerifyHex(ReadFileText(pub), ReadFileText(Out() / "catalog.json"), ReadFileText(Out() / "catalog.sig")));
  EXPECT_FALSE(VerifyHex(ReadFileText(otherPub), ReadFileText(Out() / "catalog.json"), ReadFileText(Out() / "catalog.sig")));
}

TEST(Catalog, ParseRefusesBundlesThatCouldMisnameACacheFile) {
  const std::string sha(64, 'a');
  struct Case {
    std::string Name;
    std::string Sha;
    std::string Size;
    bool Ok;
  };
  // Each later row changes one field of the first. The digest must be 64 lower-case hex digits:
  // "../../" with 58 letters has the right length but the wrong characters. kMaxBundleSize itself
  // is still allowed, one byte more is not.
  const Case kCases[] = {
      {"b.bundle", sha, "10", true},
      {"b.bundle", std::string(64, 'A'), "10", false},  // the cache names files in lower case
      {"b.bundle", std::string(63, 'a'), "10", false},
      {"b.bundle", "../../" + std::string(58, 'a'), "10", false},
      {"b.bundle", std::string(63, 'a') + "/", "10", false},
      {"b.bundle", sha, "-1", false},
      {"b.bundle", sha, std::to_string(kMaxBundleSize), true},
      {"b.bundle", sha, std::to_string(kMaxBundleSize + 1), false},
      {"../b.bundle", sha, "10", false},
      {".hidden", sha, "10", false},
  };
  for (const Case& c : kCases) {
    // Size is put in unquoted, as a JSON number; entries are empty, so a refusal can come only
    // from the bundle.
    std::string json = "{\"formatVersion\": 1, \"catalogId\": \"catalog\", \"entries\": [], \"bundles\": [{\"name\": \"" +
                       c.Name + "\", \"size\": " + c.Size + ", \"sha256\": \"" + c.Sha +
                       "\", \"loadPath\": \"http://x/b\"}]}";
    if (c.Ok) {
      EXPECT_NO_THROW(Catalog::Parse(json, "c.json")) << c.Name << " " << c.Sha << " " << c.Size;
    } else {
      EXPECT_THROW(Catalog::Parse(json, "c.json"), CatalogError) << c.Name << " " << c.Sha << " " << c.Size;
    }
  }
}

TEST_F(ContentTest, BuildPassesTextTablesAloneThroughTheTransform) {
  const std::string raw = "Assets/HotUpdateResources/TextAsset/Txts/Raw.bytes";
  WriteFile(Src() / raw, "raw bytes");
  std::vector<std::string> seen;
  BuildOptions options;
  options.TransformTextTable = [&](std::string_view address, std::string_view text) {
    seen.emplace_back(address);
    return "enc:" + std::string(text);
  };
  Rebuild(options);
  EXPECT_EQ(seen, std::vector<std::string>{kText});
  detail::BundleReader reader;
  auto read = [&](const std::string& address) {
    // Looks up the bundle by address in the latest catalog, then reads the member straight from
    // the zip on disk, past server and cache.
    for (const auto& e : m_last.Catalog.Entries) {
      if (e.Address != address) continue;
      auto bytes = reader.Read(Out() / e.Bundle, e.Entry);
      return std::string(bytes.begin(), bytes.end());
    }
    return std::string("<missing>");
  };
  EXPECT_EQ(read(kText), "enc:Hello from the server.\n");
  EXPECT_EQ(read(raw), "raw bytes");
  EXPECT_EQ(read(kBig), Blob(200 * 1024, 'a'));
  reader.CloseAll();

  // The loaded asset is what was stored; the host deciphers it.
  AssetSystem& s = MakeSystem();
  auto keys = UpdateCatalogs(s);
  auto text = s.LoadAssetAsync<engine::TextAsset>(kText);
  Await(text);
  EXPECT_EQ(text.Result() ? text.Result()->Text() : "", "enc:Hello from the server.\n");
  text.Release();

  struct Address {
    std::string Text;
    bool Table;
  };
  const Address kAddresses[] = {
      {kText, true},
      {"Assets/HotUpdateResources/TextAsset/Txts/Sub/Item.txt", true},
      {"Assets/HotUpdateResources/TextAsset/Txts/.txt", false},
      {"Assets/HotUpdateResources/TextAsset/Txts/Item.bytes", false},
      {"Assets/HotUpdateResources/TextAsset/Other/Item.txt", false},
  };
  for (const Address& a : kAddresses) EXPECT_EQ(IsTextTable(a.Text), a.Table) << a.Text;

  options.TransformTextTable = [](std::string_view, std::string_view) -> std::string {
    throw std::runtime_error("no encryption rules");
  };
  try {
    // The exception passes through WriteZip, which drops the open archive and throws its own error
    // with the table's address in front.
    Rebuild(options);
    ADD_FAILURE() << "a failing transform did not fail the build";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "content build: cannot transform the text table " + kText + ": no encryption rules");
  }
}

TEST_F(ContentTest, DownloadsKeepAtMostFourBundlesInFlight) {
  // Ten folders make ten groups, so with the usual five the catalog has 15 bundles, enough for
  // several rounds.
  for (int i = 0; i < 10; ++i) {
    WriteFile(Src() / ("Assets/HotUpdateResources/Many/" + std::to_string(i) + "/m.bytes"),
              Blob(30000, static_cast<char>('a' + i)));
  }
  Rebuild();
  // Requests are let through in groups of four: each waits until the rest of
  // its group has arrived, so four are answered at once, and a fifth in
  // flight would show in the server's count.
  const int total = static_cast<int>(m_last.Catalog.Bundles.size());
  // Shared pointers are copied into the handlers because the server outlives this function and
  // holds the handlers until TearDown.
  auto mutex = std::make_shared<std::mutex>();
  auto cv = std::make_shared<std::condition_variable>();
  auto arrived = std::make_shared<int>(0);
  for (const auto& b : m_last.Catalog.Bundles) {
    std::string bytes = ReadFileText(Out() / b.Name);
    m_server->Handle("GET", "/" + b.Name, [=](const net::ServerRequest&) {
      std::unique_lock lock(*mutex);
      // The end of the caller's group of four, capped by the total. With 15 bundles the 6th
      // request (arrived is 5) waits for 8, and the 13th (arrived is 12) for 15 and not 16, which
      // would never come.
      int groupEnd = std::min(total, (*arrived / 4 + 1) * 4);
      ++*arrived;
      cv->notify_all();
      // The limit only breaks a deadlock when fewer than four are in flight.
      cv->wait_for(lock, std::chrono::seconds(10), [&] { return *arrived >= groupEnd; });
      return net::ServerResponse{200, bytes, "application/octet-stream", {}};
    });
  }
  AssetSystem& s = MakeSystem();
  auto keys = UpdateCatalogs(s);
  m_server->ResetCounts();
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  ASSERT_EQ(d.Status(), AsyncOperationStatus::Succeeded) << d.OperationException();
  d.Release();
  EXPECT_EQ(m_server->TotalRequests(), total);
  EXPECT_EQ(m_server->MaxConcurrentRequests(), 4);
  ExpectCacheIntact();
}

TEST_F(ContentTest, BundleDownloadsFollowEachOtherWithoutWaitingForFrames) {
  AssetSystemOptions options;
  options.MaxConcurrentDownloads = 1;
  AssetSystem& s = MakeSystem(options);
  auto keys = UpdateCatalogs(s);
  m_server->ResetCounts();
  auto d = s.DownloadDependenciesAsync(keys);
  // No frame runs here: each finished download must start the next itself.
  const int total = static_cast<int>(m_last.Catalog.Bundles.size());
  // Waits up to about 10 seconds (2000 x 5 ms) without a Step. Downloads chained through frames
  // would stay at one request.
  for (int i = 0; i < 2000 && m_server->TotalRequests() < total; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(m_server->TotalRequests(), total);
  EXPECT_EQ(m_server->MaxConcurrentRequests(), 1);
  Await(d);
  EXPECT_EQ(d.Status(), AsyncOperationStatus::Succeeded) << d.OperationException();
  d.Release();
  ExpectCacheIntact();
}

TEST_F(ContentTest, LoadThatOutlivesItsCatalogFailsCleanly) {
  // The texture is the same in both builds, so the app's catalog names the bundle that the server
  // holds.
  std::string path = BundlePath(kTexture);
  std::string bytes = ReadFileText(Out() / path.substr(1));
  auto gate = std::make_shared<Gate>();
  m_server->Handle("GET", path, [gate, bytes](const net::ServerRequest&) {
    gate->Pass();
    return net::ServerResponse{200, bytes, "application/octet-stream", {}};
  });
  AssetSystem& s = MakeSystem();
  auto init = s.InitializeAsync();  // the built-in catalog, which has the texture
  Await(init);
  auto load = s.LoadAssetAsync<engine::Texture2D>(kTexture);
  // From here the load waits inside the server, and the catalog can be exchanged under it.
  gate->AwaitEntered();
  fs::remove(Src() / kTexture);
  Rebuild();
  UpdateCatalogs(s);  // the server's catalog no longer has the texture
  // The download now ends with the right bytes; the load must fail because its address is gone,
  // not because of the transfer.
  gate->Open();
  Await(load);
  ASSERT_EQ(load.Status(), AsyncOperationStatus::Failed);
  EXPECT_EQ(load.OperationException(),
            "loading \"" + kTexture + "\" failed: no content location for this address any more");
  load.Release();
  init.Release();
  EXPECT_EQ(s.LoadedAssetCount(), 0);
}

TEST_F(ContentTest, DestroyingTheSystemDuringADownloadLeavesNothingBehind) {
  std::string path = BundlePath(kTexture);
  auto gate = std::make_shared<Gate>();
  m_server->Handle("GET", path, [gate](const net::ServerRequest&) {
    gate->Pass();
    return net::ServerResponse{200, "late", "application/octet-stream", {}};
  });
  AssetSystem& s = MakeSystem();
  auto init = s.InitializeAsync();
  Await(init);
  auto load = s.LoadAssetAsync<engine::Texture2D>(kTexture);
  gate->AwaitEntered();
  // The pending fetch's waiter must not keep the system's state alive once
  // the system is gone (the leak check at exit sees it if it does).
  m_system.reset();
  // Lets the held request be answered after the system is gone; the frames give any late
  // completion its chance to run.
  gate->Open();
  for (int i = 0; i < 5; ++i) m_world->Step(16.0f);
  // The handle outlives the system: it stays unfinished and can still be queried and released.
  EXPECT_FALSE(load.IsDone());
  EXPECT_FALSE(fs::exists(Cache() / "bundles" / (path.substr(1))));
  load.Release();
  init.Release();
}

TEST_F(ContentTest, UnreachableServerFailsTheCheckAndTheDownload) {
  AssetSystem& s = MakeSystem();
  auto keys = UpdateCatalogs(s);
  std::string base = Base();
  m_server->Stop();
  auto check = s.CheckForCatalogUpdates(false);
  Await(check);
  ASSERT_EQ(check.Status(), AsyncOperationStatus::Failed);
  EXPECT_TRUE(check.OperationException().starts_with("catalog check failed: GET " + base + "/catalog.hash failed: "))
      << check.OperationException();
  check.Release();
  // The keys come from the update made before the stop, so it is the download itself that has to
  // fail.
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  ASSERT_EQ(d.Status(), AsyncOperationStatus::Failed);
  EXPECT_NE(d.OperationException().find("failed: GET " + base + "/"), std::string::npos) << d.OperationException();
  d.Release();
  ExpectCacheIntact();
}

TEST_F(ContentTest, ServeRefusesPathsOutsideTheFolder) {
  WriteFile(m_root / "secret.txt", "TOPSECRET");
  // The link lies in the served folder but leads out of it, so a check of the path text alone
  // would let it through.
  fs::create_symlink(m_root / "secret.txt", Out() / "link.txt");
  for (const std::string& target : std::vector<std::string>{"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/..%5csecret.txt",
        "//" + (m_root / "secret.txt").string(), "/" + (m_root / "secret.txt").string(), "/link.txt"}) {
    std::string reply = RawRequest(m_server->Port(), target);
    EXPECT_EQ(reply.find("TOPSECRET"), std::string::npos) << target;
    EXPECT_EQ(reply.find(" 200 "), std::string::npos) << target;
  }
  // Shows that the server answers at all; an empty reply would pass the loop above.
  EXPECT_NE(RawRequest(m_server->Port(), "/catalog.hash").find(m_last.CatalogHash), std::string::npos);
  EXPECT_THROW(Serve(m_root / "missing", 0), std::runtime_error);

  std::stop_source stop;
  int port = 0;
  // ServeFolder blocks, so it gets its own thread. The stop is requested from OnListening, before
  // the stop callback exists, and must end the call all the same; after join, port can be read
  // here.
  std::thread serving([&] {
    ServeFolder(Out(), {0, [&](int p) {
                          port = p;
                          stop.request_stop();
                        }},
                stop.get_token());
  });
  serving.join();
  EXPECT_GT(port, 0);
}

}  // namespace
}  // namespace content
