/*
 * Runs checks, updates and downloads through AssetSystem against the fixture's local server, whose
 * files a test can rebuild, spoil or replace with a handler. The tests look at the operation's
 * status and text, the locator in force, the files left in the cache and the number of requests
 * made. Operations are asynchronous, so each is awaited before its result is read.
 */
#include "platform/content/content_test_fixture.h"

namespace content::test {
namespace {

TEST_F(ContentTest, SecondRunWithNothingChangedDownloadsNothing) {
  {
    // The first run updates the catalog and fills the cache that the second run relies on.
    AssetSystem& s = MakeSystem();
    auto keys = UpdateCatalogs(s);
    auto d = s.DownloadDependenciesAsync(keys);
    Await(d);
    ASSERT_EQ(d.Status(), AsyncOperationStatus::Succeeded) << d.OperationException();
    d.Release();
  }
  // Reset here so that the total below counts the second run alone.
  m_server->ResetCounts();
  AssetSystem& s = MakeSystem();
  auto init = s.InitializeAsync();
  Await(init);
  auto check = s.CheckForCatalogUpdates(false);
  Await(check);
  ASSERT_EQ(check.Status(), AsyncOperationStatus::Succeeded) << check.OperationException();
  EXPECT_TRUE(check.Result().empty());
  // The keys cover addresses, labels and bundle names, so a size of 0 means that nothing in the
  // catalog is left to download.
  std::vector<std::string> keys = s.ResourceLocators().at(0)->Keys();
  EXPECT_EQ(Size(s, keys), 0);
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  EXPECT_EQ(d.Status(), AsyncOperationStatus::Succeeded);
  d.Release();
  check.Release();
  EXPECT_EQ(m_server->TotalRequests(), 1);  // the hash alone
  // Loaded after the count was checked, to show that the cached content is usable and not merely
  // counted as present.
  auto text = s.LoadAssetAsync<engine::TextAsset>(kText);
  Await(text);
  EXPECT_EQ(text.Result()->Text(), "Hello from the server.\n");
  text.Release();
}

TEST_F(ContentTest, CatalogFaultsKeepTheCatalogInForce) {
  fs::path key = m_root / "key.pem", pub = m_root / "pub.pem", otherKey = m_root / "other.pem",
           otherPub = m_root / "otherpub.pem";
  GenerateSigningKeyPair(key, pub);
  GenerateSigningKeyPair(otherKey, otherPub);
  // Verify gives the system the public key, Text is a part of the expected failure, and a
  // MaxCatalogBytes of 0 leaves the default limit.
  struct Fault {
    const char* Name;
    std::function<void(ContentTest&)> Prepare;
    bool Verify;
    std::string Text;
    int64_t MaxCatalogBytes = 0;
  };
  // Faults meant for the parser also rewrite catalog.hash to match the spoiled text; otherwise the
  // hash comparison, which comes first, would refuse them and the parser would not be reached. The
  // hash mismatch case changes the catalog alone for that very reason.
  const Fault kFaults[] = {
      {"malformed",
       [](ContentTest& t) {
         WriteFile(t.Out() / "catalog.json", "{\"formatVersion\": 1, \"bundles\": [");
         WriteFile(t.Out() / "catalog.hash", Sha256Hex(ReadFileText(t.Out() / "catalog.json")));
       },
       false, "catalog.json: malformed JSON"},
      {"hash mismatch", [](ContentTest& t) { WriteFile(t.Out() / "catalog.json", "{}"); }, false,
       "does not match its hash"},
      {"wrong signature",
       [&](ContentTest& t) {
         BuildOptions o;
         // Signing with the other key gives a real signature that does not verify against pub.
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
         std::string json = ReadFileText(t.Out() / "catalog.json");
         const std::string& sha = t.m_last.Catalog.Bundles.at(0).Sha256;
         std::string evil = "../../../../../../../../../../../../../../../../../../../tmp/evil";
         // Brought to 64 characters, so that its length is right and its characters are what must
         // be refused.
         evil.resize(64, 'x');
         json.replace(json.find(sha), sha.size(), evil);
         WriteFile(t.Out() / "catalog.json", json);
         WriteFile(t.Out() / "catalog.hash", Sha256Hex(json));
       },
       false, "bundle #0 (\""},
  };
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.Name);
    // Each round starts with an empty cache and freshly built content, so neither a stored catalog
    // nor the previous fault carries over.
    fs::remove_all(Cache());
    Rebuild();
    f.Prepare(*this);
    AssetSystemOptions options;
    if (f.Verify) options.VerifyKeyPem = ReadFileText(pub);
    if (f.MaxCatalogBytes > 0) options.MaxCatalogBytes = f.MaxCatalogBytes;
    AssetSystem& s = MakeSystem(options);
    auto init = s.InitializeAsync();
    Await(init);
    // Holding the shared pointer keeps this locator alive, so the comparison after the update
    // shows that the very same object is still in force, not an equal copy.
    auto before = s.ResourceLocators().at(0);
    auto check = s.CheckForCatalogUpdates(false);
    Await(check);
    // The check reads the hash file alone, so it still reports an update here; the fault shows
    // when the catalog itself is fetched.
    ASSERT_EQ(check.Result().size(), 1u) << check.OperationException();
    auto update = s.UpdateCatalogs(check.Result(), false);
    Await(update);
    ASSERT_EQ(update.Status(), AsyncOperationStatus::Failed);
    EXPECT_TRUE(update.OperationException().starts_with("catalog update failed: ")) << update.OperationException();
    EXPECT_NE(update.OperationException().find(f.Text), std::string::npos) << update.OperationException();
    EXPECT_EQ(s.ResourceLocators().at(0), before);
    // The cache began empty and the faults are caught before anything is stored, so a hash file
    // here would mean a refused catalog had been kept for the next run.
    EXPECT_FALSE(fs::exists(Cache() / "catalogs" / "catalog.hash"));
    update.Release();
    check.Release();
  }

  // Correctly signed, the same update goes through and is kept.
  fs::remove_all(Cache());
  BuildOptions signedBuild;
  signedBuild.SignKey = key;
  Rebuild(signedBuild);
  AssetSystemOptions options;
  options.VerifyKeyPem = ReadFileText(pub);
  AssetSystem& s = MakeSystem(options);
  UpdateCatalogs(s);
  EXPECT_TRUE(fs::exists(Cache() / "catalogs" / "catalog.sig"));
  EXPECT_TRUE(VerifyHex(ReadFileText(pub), ReadFileText(Out() / "catalog.json"), ReadFileText(Out() / "catalog.sig")));
  // The same text and signature must fail with the other public key, which shows that the key
  // matters to the result.
  EXPECT_FALSE(VerifyHex(ReadFileText(otherPub), ReadFileText(Out() / "catalog.json"), ReadFileText(Out() / "catalog.sig")));
}


// Check and update read the hash file through one reader: an update that
// reads it itself refuses what is not a hash before fetching the catalog.
TEST_F(ContentTest, UpdateWithoutACheckRefusesAHashFileThatHoldsNoHash) {
  // Answers with status 200, so the request counts as a success and only the look at the body can
  // refuse it.
  m_server->Handle("GET", "/catalog.hash", [](const net::ServerRequest&) {
    return net::ServerResponse{200, "<html>moved</html>\n", "text/html", {}};
  });
  AssetSystem& s = MakeSystem();
  auto init = s.InitializeAsync();
  Await(init);
  auto before = s.ResourceLocators().at(0);
  init.Release();
  // No check has run, so no hash is remembered and the update reads the hash file itself; the
  // empty list stands for the catalog in force.
  auto update = s.UpdateCatalogs({}, false);
  Await(update);
  ASSERT_EQ(update.Status(), AsyncOperationStatus::Failed);
  EXPECT_EQ(update.OperationException(),
            "catalog update failed: " + Base() + "/catalog.hash does not hold a catalog hash");
  // No request for the catalog shows that the update stopped at the hash.
  EXPECT_EQ(m_server->RequestCount("/catalog.json"), 0);
  EXPECT_EQ(s.ResourceLocators().at(0), before);
  EXPECT_EQ(m_log.Texts().back(), "content: " + update.OperationException());
  update.Release();
}

}  // namespace
}  // namespace content::test
