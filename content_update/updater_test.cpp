/*
 * Tests the updater against a real asset system and a loopback HTTP server, without its screen.
 * The fixture builds two releases of the content, and its callbacks write into m_events and
 * m_percents, which the tests compare with the log and the server's request counts. Frames advance
 * only through Step while requests are answered in real time, so tests wait with StepUntil for
 * something observable instead of counting frames. Platform, reachability, catalog override and
 * current asset system are global, so TearDown puts them back.
 */
#include "content_update/updater.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <thread>

#include "content_update/catalog_address_override.h"
#include "content_update/cdn_address.h"
#include "host/main_script.h"
#include "platform/content/content.h"
#include "platform/content/content_test_fixture.h"
#include "platform/engine/json_utility.h"
#include "platform/engine/log.h"
#include "platform/engine/serialization_error.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/net/loopback_server.h"

namespace {

namespace fs = std::filesystem;
using engine::NetworkReachability;

using content::test::Blob;
using content::test::kBig;
using content::test::kText;
using content::test::WriteFile;

// Builds a version file whose rows differ only in platform name. A smaller row count cuts the list
// from the end: 2 leaves Android and iOS, so a platform further down finds no row. At most 5, the
// length of the name table.
std::string VersionFile(const std::string& resUrl, const std::string& resVersion, int rows = 5) {
  std::string out = "{\"platformVersions\":[";
  const char* names[] = {"Android", "iOS", "Windows", "OSX", "WebGL"};
  for (int i = 0; i < rows; ++i) {
    if (i > 0) out += ",";
    out += std::string("{\"Platform\":\"") + names[i] + "\",\"AppVersion\":\"1.0.0\",\"ResVersion\":\"" +
           resVersion + "\",\"ResURL\":\"" + resUrl + "\",\"AppDownloadURL\":\"\"}";
  }
  return out + "]}";
}

// The app carries the content as first built; the server holds a newer
// release under "/1" and the version file that names it. The updater under
// test sits on a fresh cache in a manual-clock world.
class UpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    m_root = fs::temp_directory_path() / ("quill_updater_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    fs::copy(fs::path(QUILL_SOURCE_DIR) / "demo/content", Src(), fs::copy_options::recursive);
    // Written before the first build, so both releases contain the big file; the text file changes
    // between the builds, which is what makes the server's catalog newer than the app's.
    WriteFile(Src() / kBig, Blob(300 * 1024, 'a'));
    content::BuildContent(Src(), m_root / "app");
    WriteFile(Src() / kText, "Hello from the server.\n");
    m_release = content::BuildContent(Src(), m_root / "server" / "1");
    m_server.ServeFolder(m_root / "server");
    m_server.Start();
    WriteFile(m_root / "server" / "Version.txt", VersionFile(m_server.BaseUrl(), "1"));

    engine::Application::SetPlatform(engine::Platform::Android);
    engine::Application::SetInternetReachability(NetworkReachability::ViaLocalArea);
    CatalogAddressOverride::Clear();
    m_world = engine::Engine::CreateManual();
    engine::Debug::AddSink(m_log);
  }

  // The order matters: the object and the world with its routines go first, then the current
  // pointer is cleared, and only then is the asset system it pointed to destroyed. The server and
  // the folder go last, when nothing uses them any more.
  void TearDown() override {
    m_object.reset();
    m_world.reset();
    content::AssetSystem::SetCurrent(nullptr);
    m_assets.reset();
    engine::Debug::RemoveSink(m_log);
    engine::Application::SetInternetReachability(NetworkReachability::ViaLocalArea);
    engine::Application::SetPlatform(engine::Platform::LinuxPlayer);
    engine::Application::ClearQuit();
    CatalogAddressOverride::Clear();
    m_server.Stop();
    fs::remove_all(m_root);
  }

  fs::path Src() const { return m_root / "src"; }

  // A new asset system on the app's settings, and a start scene with the
  // updater (and a launcher, whose Launch marks the end of the update).
  std::shared_ptr<Updater> MakeUpdater(bool hot = true) {
    // Cleared before m_assets is replaced, since the assignment destroys the old system and would
    // leave the current pointer dangling.
    content::AssetSystem::SetCurrent(nullptr);
    content::AssetSystemOptions options;
    options.SettingsFile = m_root / "app" / "settings.json";
    // The same folder on each call, so a second updater within one test finds what the first one
    // downloaded.
    options.CacheRoot = m_root / "persist" / "ContentCache";
    m_assets = std::make_unique<content::AssetSystem>(options);
    content::AssetSystem::SetCurrent(m_assets.get());
    m_events.clear();
    m_object = engine::SceneObject::Create("Updater");
    // Kept inactive while it is being set up, so the updater comes to life only with its flag,
    // address and callbacks in place. Start still waits for the first Step, which lets a test
    // change the address after this function returns.
    m_object->SetActive(false);
    auto updater = m_object->AddComponent<Updater>();
    updater->Hot = hot;
    updater->VersionURL = m_server.BaseUrl() + "/Version.txt";
    updater->FirstAddressError = [this](const std::string& t) { m_events.push_back("FirstAddressError:" + t); };
    updater->VerionCheckError = [this](const std::string& t) { m_events.push_back("VerionCheckError:" + t); };
    updater->VerionUpdateError = [this](const std::string& t) { m_events.push_back("VerionUpdateError:" + t); };
    updater->ResourceSize = [this](int64_t size) { m_events.push_back("ResourceSize:" + std::to_string(size)); };
    updater->DowonloadPercent = [this](float p) { m_percents.push_back(p); };
    updater->DisconnectNet = [this] { m_events.push_back("DisconnectNet"); };
    updater->ReconnectNet = [this] { m_events.push_back("ReconnectNet"); };
    m_launcher = m_object->AddComponent<MainScript>();
    m_object->SetActive(true);
    return updater;
  }

  // Drops the fixture's references as well, so the next MakeUpdater does not run beside the old
  // updater or launch through its MainScript.
  void DestroyUpdater() {
    engine::DestroyImmediate(m_object);
    m_object.reset();
    m_launcher.reset();
  }

  // Steps frames until the condition holds; the cap only guards against a hang.
  void StepUntil(const std::function<bool()>& done) {
    // Each frame is 16 ms of world time but only about 0.2 ms of real sleep, which gives the
    // request threads room to work. The full 3000 frames are 48 s on the world's clock.
    for (int frame = 0; frame < 3000 && !done(); ++frame) {
      m_world->Step(16.0f);
      if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // On a timeout the failure lists every event and log line so far. ASSERT leaves only this
    // helper, so the test itself continues.
    ASSERT_TRUE(done()) << [this] {
      std::string all;
      for (const auto& e : m_events) all += e + "\n";
      for (const auto& t : m_log.Texts()) all += "log: " + t + "\n";
      return all;
    }();
  }
  void StepFrames(int n) {
    for (int i = 0; i < n; ++i) m_world->Step(16.0f);
  }

  bool Logged(const std::string& text) const {
    const auto texts = m_log.Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // without scanning the whole string.
  bool HasEvent(const std::string& prefix) const {
    return std::any_of(m_events.begin(), m_events.end(),
                       [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  }
  // Rests on the line EnterGame logs before it looks for a launcher. Clear the log before a second
  // run, or the first run's line still counts.
  bool Entered() const { return Logged("进入游戏"); }
  // The whole release, which is what an empty cache has to download; the bundles shipped with the
  // app do not reduce it.
  int64_t ReleaseBytes() const {
    int64_t total = 0;
    for (const auto& bundle : m_release.Catalog.Bundles) total += bundle.Size;
    return total;
  }
  void SetNet(NetworkReachability r) { engine::Application::SetInternetReachability(r); }

  fs::path m_root;
  content::BuildResult m_release;
  net::LoopbackServer m_server;
  std::unique_ptr<engine::Engine> m_world;
  std::unique_ptr<content::AssetSystem> m_assets;
  std::shared_ptr<engine::SceneObject> m_object;
  std::shared_ptr<MainScript> m_launcher;
  engine::CaptureSink m_log;
  std::vector<std::string> m_events;
  std::vector<float> m_percents;
};

// Two runs over one cache. The first must stop at the size question, with the state still Json
// from the catalog update, and go on only when the download is started by hand.
TEST_F(UpdaterTest, FullFlowAsksThenDownloadsThenLaunchesAndASecondRunDownloadsNothing) {
  auto updater = MakeUpdater();
  EXPECT_EQ(Updater::Instance.lock(), updater);
  StepUntil([&] { return HasEvent("ResourceSize:"); });
  ASSERT_EQ(m_events, std::vector<std::string>{"ResourceSize:" + std::to_string(ReleaseBytes())});
  EXPECT_EQ(updater->GetHotState(), HotState::Json);
  EXPECT_TRUE(CatalogAddressOverride::CustomNet);
  EXPECT_EQ(CatalogAddressOverride::AddressURL, m_server.BaseUrl() + "/1");
  EXPECT_EQ(CatalogAddressOverride::VersionURL, m_server.BaseUrl() + "/1/catalog.hash");
  EXPECT_TRUE(Logged("热更资源总大小:" + std::to_string(ReleaseBytes())));
  EXPECT_FALSE(Entered());

  // Stands in for the player's yes; the updater does not get past the question by itself.
  updater->StartDownLoad();
  StepUntil([&] { return Entered(); });
  EXPECT_EQ(updater->GetHotState(), HotState::Download);
  ASSERT_FALSE(m_percents.empty());
  // Sorted means the progress never moves backwards. The last value may lie below 1, because
  // nothing is reported once the download is done.
  EXPECT_TRUE(std::is_sorted(m_percents.begin(), m_percents.end()));
  EXPECT_LE(m_percents.back(), 1.0f);
  EXPECT_EQ(MainScript::Instance, m_launcher.get());
  EXPECT_FALSE(Logged("下载失败 - 重新尝试下载"));

  // The same content again: nothing to download, straight into the game.
  m_log.Clear();
  DestroyUpdater();
  auto second = MakeUpdater();
  StepUntil([&] { return Entered(); });
  EXPECT_TRUE(Logged("没有检测到更新 - 无需下载"));
  EXPECT_TRUE(Logged("热更资源总大小:0"));
  EXPECT_TRUE(m_events.empty()) << m_events.front();
  // Hash and not Json: the first run already stored the newer catalog, so the check finds none and
  // the update step is skipped.
  EXPECT_EQ(second->GetHotState(), HotState::Hash);
}

// With Hot off, Start calls EnterGame directly and no step ever sets a state. The later network
// changes still raise both callbacks, but TryAgin in None only logs, so the server sees no
// request.
TEST_F(UpdaterTest, HotOffLaunchesAtTheFirstFrameAndReconnectDoesNothing) {
  auto updater = MakeUpdater(false);
  StepFrames(1);
  EXPECT_TRUE(Entered());
  EXPECT_EQ(updater->GetHotState(), HotState::None);
  SetNet(NetworkReachability::NotReachable);
  // One frame between the two changes, because Update compares only against the last value it saw;
  // a loss and return within one frame would go unnoticed.
  StepFrames(1);
  SetNet(NetworkReachability::ViaCarrier);
  StepFrames(3);
  EXPECT_EQ(m_events, (std::vector<std::string>{"DisconnectNet", "ReconnectNet"}));
  EXPECT_EQ(updater->GetHotState(), HotState::None);
  EXPECT_FALSE(CatalogAddressOverride::CustomNet);
  EXPECT_EQ(m_server.RequestCount("/Version.txt"), 0);
  EXPECT_TRUE(Logged("网络链接未打开"));
  EXPECT_TRUE(Logged("None"));
  EXPECT_TRUE(Logged("流量 OR  WIFI"));
}

// Breaks the version request in three ways and checks that the callback and the log carry the same
// text. The state must stay Version, so that a retry begins with the version file again.
TEST_F(UpdaterTest, VersionFileFailuresCallFirstAddressErrorAndStayInVersion) {
  struct Case {
    const char* name;
    std::function<void(UpdaterTest&, Updater&)> arrange;
    std::string expected;  // the error text's ending
  };
  const Case cases[] = {
      {"404", [](UpdaterTest& t, Updater&) { t.m_server.FailWith("/Version.txt", 404); }, "failed: HTTP 404"},
      {"500", [](UpdaterTest& t, Updater&) { t.m_server.FailWith("/Version.txt", 500); }, "failed: HTTP 500"},
      {"refused", [](UpdaterTest&, Updater& u) { u.VersionURL = "http://127.0.0.1:1/Version.txt"; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The faults are set without a count and stay in force, so each case has to clear those of the
    // case before.
    m_server.ClearFaults();
    m_log.Clear();
    auto updater = MakeUpdater();
    // Runs after MakeUpdater but still in time, because the request goes out only when Start runs
    // in the first Step.
    c.arrange(*this, *updater);
    StepUntil([&] { return !m_events.empty(); });
    ASSERT_EQ(m_events.size(), 1u);
    const std::string& event = m_events[0];
    ASSERT_EQ(event.rfind("FirstAddressError:GET " + updater->VersionURL + " failed: ", 0), 0u) << event;
    // The refused case expects an empty ending, which every string has, since that text is left to
    // the system; the prefix check above still applies to it.
    EXPECT_TRUE(event.ends_with(c.expected)) << event;
    EXPECT_TRUE(Logged("配置地址出错:" + event.substr(std::string("FirstAddressError:").size())));
    EXPECT_EQ(updater->GetHotState(), HotState::Version);
    StepFrames(3);
    EXPECT_EQ(m_events.size(), 1u) << "no retry without a reachability change";
    DestroyUpdater();
  }
}

// Covers failures after a successful answer: text that does not parse, a list too short for the
// platform, and a platform without a row. All three throw inside SetAddress, which logs and ends
// without a callback.
TEST_F(UpdaterTest, UnreadableVersionFileOrUnlistedPlatformStopsWithoutADialogUntilTheNetworkChanges) {
  struct Case {
    const char* name;
    std::string versionFile;
    engine::Platform platform;
    std::string logged;  // part of the error line
  };
  const Case cases[] = {
      {"not JSON", "{ not json", engine::Platform::Android, "Version.txt"},
      {"too short", VersionFile("http://x", "1", 2), engine::Platform::OSXPlayer, "no row 3"},
      {"unlisted", VersionFile("http://x", "1"), engine::Platform::LinuxPlayer, "no row for this platform"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(m_root / "server" / "Version.txt", c.versionFile);
    engine::Application::SetPlatform(c.platform);
    m_log.Clear();
    const int before = m_server.RequestCount("/Version.txt");
    auto updater = MakeUpdater();
    // The request count alone is not enough: the server counts the request before the updater has
    // read the answer, so the error line is awaited too.
    StepUntil([&] { return m_server.RequestCount("/Version.txt") == before + 1 && !m_log.Lines().empty(); });
    StepFrames(3);
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(updater->GetHotState(), HotState::Version);
    const auto lines = m_log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().Level, engine::LogLevel::Error);
    EXPECT_NE(lines.back().Text.find(c.logged), std::string::npos) << lines.back().Text;
    // The exception comes before SetCustomAddress, so a bad version file leaves no half-set
    // address behind.
    EXPECT_FALSE(CatalogAddressOverride::CustomNet);

    // A reachability change retries the step (each change does).
    SetNet(NetworkReachability::ViaCarrier);
    StepUntil([&] { return m_server.RequestCount("/Version.txt") == before + 2; });
    m_log.Clear();
    SetNet(NetworkReachability::ViaLocalArea);
    // Three lines are due after the clear: the state name from TryAgin, the network line from
    // Update and the error of the repeated step.
    StepUntil([&] { return m_server.RequestCount("/Version.txt") == before + 3 && m_log.Lines().size() >= 3; });
    // Both changes go from one reachable kind to another, so each raises ReconnectNet with no
    // DisconnectNet before it. The second also returns to the LAN, which gives the next case the
    // same starting point.
    EXPECT_EQ(m_events, (std::vector<std::string>{"ReconnectNet", "ReconnectNet"})) << "and never a dialog";
    DestroyUpdater();
  }
}

// Fails the two catalog requests one after the other and moves on with TryAgin. Hash and Json both
// re-enter at the check, so the version file is not read again.
TEST_F(UpdaterTest, CatalogCheckAndUpdateFailuresCallTheirCallbacksAndKeepTheirState) {
  // The last argument limits the fault to one request, so the retry gets through without clearing
  // it.
  m_server.FailWith("/1/catalog.hash", 500, 1);
  auto updater = MakeUpdater();
  StepUntil([&] { return !m_events.empty(); });
  ASSERT_TRUE(HasEvent("VerionCheckError:")) << m_events[0];
  const std::string checkText = m_events[0].substr(std::string("VerionCheckError:").size());
  EXPECT_FALSE(checkText.empty());
  EXPECT_TRUE(Logged("版本检测失败:" + checkText));
  EXPECT_EQ(updater->GetHotState(), HotState::Hash);

  // Retry: the check passes, the catalog download fails.
  m_server.FailWith("/1/catalog.json", 500, 1);
  m_events.clear();
  m_log.Clear();
  updater->TryAgin();
  StepUntil([&] { return !m_events.empty(); });
  ASSERT_TRUE(HasEvent("VerionUpdateError:")) << m_events[0];
  EXPECT_EQ(updater->GetHotState(), HotState::Json);
  const std::string updateText = m_events[0].substr(std::string("VerionUpdateError:").size());
  EXPECT_TRUE(Logged("版本更新失败:" + updateText));
  EXPECT_EQ(m_log.Texts().front(), "Hash") << "TryAgin logs the state's name first";

  // And again: everything passes, and the key list holds the second pass's
  // keys after the first's.
  m_events.clear();
  updater->TryAgin();
  StepUntil([&] { return HasEvent("ResourceSize:"); });
  EXPECT_EQ(m_events.back(), "ResourceSize:" + std::to_string(ReleaseBytes()));
}

// Cuts one bundle off in transit and expects the updater to recover by itself, with no further
// call from the test.
TEST_F(UpdaterTest, ABundleFailingMidDownloadIsRetriedAtOnceAndTheCacheStaysWhole) {
  auto updater = MakeUpdater();
  StepUntil([&] { return HasEvent("ResourceSize:"); });
  std::string bigBundle;
  for (const auto& entry : m_release.Catalog.Entries)
    if (entry.Address == kBig) bigBundle = "/1/" + entry.Bundle;
  ASSERT_FALSE(bigBundle.empty());
  // The big file was written as 300 KB, so a cut after 1000 bytes falls well inside its bundle. It
  // happens once, and the second attempt completes.
  m_server.DropAfter(bigBundle, 1000, 1);
  updater->StartDownLoad();
  StepUntil([&] { return Entered(); });
  EXPECT_TRUE(Logged("下载失败 - 重新尝试下载"));
  // A cached bundle is named after the SHA-256 of its content, so hashing each file and comparing
  // with its name would expose a partial one.
  for (const auto& e : fs::directory_iterator(m_root / "persist" / "ContentCache" / "bundles"))
    EXPECT_EQ(content::Sha256File(e.path()), e.path().stem().string()) << e.path();
}

// Loses the network right after the download starts. The state must turn to StopDownload, which is
// what lets the later reconnect start the download again.
TEST_F(UpdaterTest, NetworkLostDuringTheDownloadStopsItAndRegainingStartsANewOne) {
  auto updater = MakeUpdater();
  StepUntil([&] { return HasEvent("ResourceSize:"); });
  m_events.clear();
  updater->StartDownLoad();
  // Kept for the last check, since the restart overwrites IDownLoad.
  const engine::RoutineHandle first = updater->IDownLoad;
  SetNet(NetworkReachability::NotReachable);
  StepFrames(1);
  EXPECT_EQ(updater->GetHotState(), HotState::StopDownload);
  EXPECT_EQ(m_events, std::vector<std::string>{"DisconnectNet"});
  EXPECT_TRUE(Logged("网络链接未打开"));
  const size_t percents = m_percents.size();
  // The download operation may still finish in the background, but with its routine stopped
  // nothing reports progress or enters the game.
  StepFrames(5);
  EXPECT_EQ(m_percents.size(), percents) << "the stopped routine reports nothing";
  EXPECT_FALSE(Entered());

  SetNet(NetworkReachability::ViaLocalArea);
  StepUntil([&] { return Entered(); });
  EXPECT_EQ(m_events, (std::vector<std::string>{"DisconnectNet", "ReconnectNet"}));
  EXPECT_TRUE(Logged("StopDownload"));
  EXPECT_TRUE(Logged("流量 OR  WIFI"));
  EXPECT_NE(updater->IDownLoad, first);
}

// Loses the network while the catalog check hangs. Reachability is tested only at the beginning of
// the step, so the check carries on and asks its question; the reconnect then runs the whole step
// a second time.
TEST_F(UpdaterTest, NetworkLostDuringTheCheckDoesNotStopItAndRegainingAsksAgain) {
  // The catalog hash request waits until the test lets it through, so the
  // network can be lost while the check is under way.
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, open = false;
  const std::string hashFile = (m_root / "server" / "1" / "catalog.hash").string();
  // Runs on a server thread while the test steps frames, hence the mutex around both flags. Once
  // open is true it stays true, so the second pass's request is not held.
  m_server.Handle("GET", "/1/catalog.hash", [&](const net::ServerRequest&) {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    std::ifstream in(hashFile);
    net::ServerResponse response;
    std::getline(in, response.Body);
    return response;
  });
  auto updater = MakeUpdater();
  StepUntil([&] {
    std::lock_guard lock(mutex);
    return entered;
  });
  EXPECT_EQ(updater->GetHotState(), HotState::Hash);
  SetNet(NetworkReachability::NotReachable);
  StepFrames(1);
  EXPECT_EQ(m_events, std::vector<std::string>{"DisconnectNet"});
  {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  // Arrives although the network still counts as lost, which shows that the running check was left
  // alone.
  StepUntil([&] { return HasEvent("ResourceSize:"); });
  SetNet(NetworkReachability::ViaLocalArea);
  // The four events in order: DisconnectNet, the first ResourceSize, ReconnectNet, the second
  // ResourceSize.
  StepUntil([&] { return m_events.size() == 4; });
  EXPECT_EQ(m_events[2], "ReconnectNet");
  EXPECT_EQ(m_events[3], "ResourceSize:" + std::to_string(ReleaseBytes())) << "the size question comes again";
}

// The switch is a change between two reachable kinds, so Update does not stop the first routine
// but starts another through TryAgin. Both download the same keys, and the request counts show
// that they share the fetches.
TEST_F(UpdaterTest, CarrierToLanSwitchDuringTheDownloadRunsASecondRoutineButFetchesEachBundleOnce) {
  auto updater = MakeUpdater();
  StepUntil([&] { return HasEvent("ResourceSize:"); });
  updater->StartDownLoad();
  const engine::RoutineHandle first = updater->IDownLoad;
  SetNet(NetworkReachability::ViaCarrier);
  StepFrames(1);
  EXPECT_NE(updater->IDownLoad, first);
  EXPECT_EQ(updater->GetHotState(), HotState::Download);
  StepUntil([&] { return Entered(); });
  for (const auto& bundle : m_release.Catalog.Bundles)
    EXPECT_EQ(m_server.RequestCount("/1/" + bundle.Name), 1) << bundle.Name;
}

// Rows are found by their place in the list: the second row still carries the default name
// "Android", yet it serves the iPhone.
TEST(CDNAddress, ReadsTheVersionFileByPositionAndIgnoresUnknownFields) {
  const std::string text =
      R"({"extra": 1, "platformVersions": [{"ResURL": "http://a", "ResVersion": "7", "Other": true},)"
      R"({"ResURL": "http://b", "ResVersion": "8"}]})";
  const auto address = engine::JsonUtility::FromJson<CDNAddress>(text);
  ASSERT_EQ(address.platformVersions.size(), 2u);
  EXPECT_EQ(address.platformVersions[1].Platform, "Android") << "missing fields keep their defaults";
  engine::Application::SetPlatform(engine::Platform::Android);
  EXPECT_EQ(address.GetAddressURL(), "http://a/7");
  engine::Application::SetPlatform(engine::Platform::IPhonePlayer);
  EXPECT_EQ(address.GetAddressURL(), "http://b/8");
  // The list holds only two rows and neither serves this platform, so the lookup throws instead of
  // falling back to another row.
  engine::Application::SetPlatform(engine::Platform::WindowsEditor);
  EXPECT_THROW(address.GetAddressURL(), std::out_of_range);
  // The platform is global and this test has no fixture to restore it, so it is set back by hand.
  engine::Application::SetPlatform(engine::Platform::LinuxPlayer);
  EXPECT_THROW(engine::JsonUtility::FromJson<CDNAddress>(R"({"platformVersions": 3})"), engine::SerializationError);
}

}  // namespace
