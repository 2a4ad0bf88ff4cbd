/*
 * Drives bundle downloads through the asset system against a test server and checks how they fail,
 * recover, share the connection limit and stop. Handlers and injected faults decide what a request
 * gets, and some handlers block to hold transfers in flight at a known point. What the fetcher did
 * is then read from the server's counts, ranges and peak concurrency, and from the cache
 * directory.
 */
#include "platform/content/content_test_fixture.h"

namespace content::test {
namespace {

TEST_F(ContentTest, BundleFaultsFailCleanlyAndTheNextAttemptRecovers) {
  // One way for a download to fail: Inject sets it up for the bundle's path, Text must occur in
  // the error, and ExpectRange marks the case whose retry must resume the partial file instead of
  // starting again.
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
         t.m_server->Handle("GET", p, [](const net::ServerRequest&) {
           // A 200 answer with the wrong bytes succeeds as a transfer, so it is left to the hash
           // check to refuse it.
           return net::ServerResponse{200, "not the bundle", "application/octet-stream", {}};
         });
       },
       "failed verification: expected SHA-256 "},
      {"oversized",
       [](ContentTest& t, const std::string& p) {
         // The true bundle plus 100000 bytes: the body limit, set to the catalog's size, must stop
         // this transfer before verification is reached.
         std::string bytes = ReadFileText(t.Out() / p.substr(1)) + Blob(100000, 'z');
         t.m_server->Handle("GET", p, [bytes](const net::ServerRequest&) {
           return net::ServerResponse{200, bytes, "application/octet-stream", {}};
         });
       },
       "the body is longer than "},
  };
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.Name);
    // Each case needs an empty cache: bundles left by the case before would count as cached, and
    // the fault would not be met.
    fs::remove_all(Cache());
    AssetSystem& s = MakeSystem();
    auto keys = UpdateCatalogs(s);
    std::string path = BundlePath(kBig);
    f.Inject(*this, path);
    auto d = s.DownloadDependenciesAsync(keys);
    Await(d);
    ASSERT_EQ(d.Status(), AsyncOperationStatus::Failed);
    // The error has to name the bundle; substr(1) drops the leading slash of the path.
    EXPECT_NE(d.OperationException().find(path.substr(1)), std::string::npos) << d.OperationException();
    EXPECT_NE(d.OperationException().find(f.Text), std::string::npos) << d.OperationException();
    EXPECT_TRUE(d.OperationException().starts_with("download failed: ")) << d.OperationException();
    d.Release();
    ExpectCacheIntact();

    // The null handler takes away a replaced response and ClearFaults the injected faults, so the
    // retry meets the real bundle again.
    m_server->Handle("GET", path, nullptr);
    m_server->ClearFaults();
    m_server->ResetCounts();
    auto retry = s.DownloadDependenciesAsync(keys);
    Await(retry);
    EXPECT_EQ(retry.Status(), AsyncOperationStatus::Succeeded) << retry.OperationException();
    retry.Release();
    EXPECT_EQ(m_server->RequestCount(path), 1);
    if (f.ExpectRange) {
      // The connection dropped after 50000 bytes, numbered 0 to 49999, which stayed in the part
      // file; the retry therefore asks from byte 50000 on.
      EXPECT_EQ(m_server->Ranges(path).at(0), "bytes=50000-");
    }
    EXPECT_EQ(Size(s, keys), 0);
    ExpectCacheIntact();
  }
}

TEST_F(ContentTest, DownloadsKeepAtMostFourBundlesInFlight) {
  for (int i = 0; i < 10; ++i) {
    WriteFile(Src() / ("Assets/HotUpdateResources/Many/" + std::to_string(i) + "/m.bytes"),
              Blob(30000, static_cast<char>('a' + i)));
  }
  Rebuild();
  // Requests are let through in groups of four: each waits until the rest of
  // its group has arrived, so four are answered at once, and a fifth in
  // flight would show in the server's count.
  const int total = static_cast<int>(m_last.Catalog.Bundles.size());
  // Held by shared pointers that the handlers copy, because the handlers stay on the server after
  // this function's locals are gone.
  auto mutex = std::make_shared<std::mutex>();
  auto cv = std::make_shared<std::condition_variable>();
  auto arrived = std::make_shared<int>(0);
  for (const auto& b : m_last.Catalog.Bundles) {
    std::string bytes = ReadFileText(Out() / b.Name);
    m_server->Handle("GET", "/" + b.Name, [=](const net::ServerRequest&) {
      std::unique_lock lock(*mutex);
      // Worked out before this request is counted: with 0 to 3 arrived the group ends at 4, with 4
      // to 7 at 8. The cap at total lets a short last group through: for 10 bundles the ninth
      // request waits for 10, not 12.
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
  // Leaves out the catalog requests, so that the total below counts bundles alone.
  m_server->ResetCounts();
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  ASSERT_EQ(d.Status(), AsyncOperationStatus::Succeeded) << d.OperationException();
  d.Release();
  EXPECT_EQ(m_server->TotalRequests(), total);
  // Exactly four: a higher peak breaks the limit, and a lower one means that the slots were not
  // all used.
  EXPECT_EQ(m_server->MaxConcurrentRequests(), 4);
  ExpectCacheIntact();
}

TEST_F(ContentTest, BundleDownloadsFollowEachOtherWithoutWaitingForFrames) {
  AssetSystemOptions options;
  // With one slot, a download can start just when the one before it has ended, which makes the
  // chain visible.
  options.MaxConcurrentDownloads = 1;
  AssetSystem& s = MakeSystem(options);
  auto keys = UpdateCatalogs(s);
  m_server->ResetCounts();
  auto d = s.DownloadDependenciesAsync(keys);
  // No frame runs here: each finished download must start the next itself.
  const int total = static_cast<int>(m_last.Catalog.Bundles.size());
  // Polls for at most 2000 times 5 ms, about 10 seconds, so a stalled chain fails the checks below
  // instead of hanging the test.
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
  // Waits until the request is inside the handler, so the system is destroyed with a transfer in
  // flight and not before it has begun.
  gate->AwaitEntered();
  // The pending fetch's waiter must not keep the system's state alive once
  // the system is gone (the leak check at exit sees it if it does).
  m_system.reset();
  gate->Open();
  // These frames give a late callback the chance to run; the load must stay unfinished even so.
  for (int i = 0; i < 5; ++i) m_world->Step(16.0f);
  EXPECT_FALSE(load.IsDone());
  EXPECT_FALSE(fs::exists(Cache() / "bundles" / (path.substr(1))));
  load.Release();
  init.Release();
}

TEST_F(ContentTest, UnreachableServerFailsTheCheckAndTheDownload) {
  AssetSystem& s = MakeSystem();
  // The keys are fetched while the server still answers, so the later download has bundles to ask
  // for.
  auto keys = UpdateCatalogs(s);
  std::string base = Base();
  m_server->Stop();
  auto check = s.CheckForCatalogUpdates(false);
  Await(check);
  ASSERT_EQ(check.Status(), AsyncOperationStatus::Failed);
  EXPECT_TRUE(check.OperationException().starts_with("catalog check failed: GET " + base + "/catalog.hash failed: "))
      << check.OperationException();
  check.Release();
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  ASSERT_EQ(d.Status(), AsyncOperationStatus::Failed);
  EXPECT_NE(d.OperationException().find("failed: GET " + base + "/"), std::string::npos) << d.OperationException();
  d.Release();
  ExpectCacheIntact();
}

}  // namespace
}  // namespace content::test
