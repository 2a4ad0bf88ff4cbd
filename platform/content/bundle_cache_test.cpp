/*
 * Tests the cache by itself on a temporary directory, then follows a content change from the
 * rebuilt catalog to the download. The second test relies on the server's request counts to show
 * which bundles were fetched, and on the cache directory to show that the replaced one is gone.
 */
#include "platform/content/detail/bundle_cache.h"

#include <unistd.h>

#include <fstream>

#include "platform/content/content_test_fixture.h"

namespace content::test {
namespace {

TEST(BundleCache, ABundleIsCachedOnlyAtItsFullSizeAndUpkeepKeepsWhatItIsTold) {
  // The process id keeps runs that go on at the same time out of each other's directory.
  fs::path root = fs::temp_directory_path() / ("quill_bundle_cache_" + std::to_string(::getpid()));
  fs::remove_all(root);
  // The injected function replaces the disk query, so the free space checked below is a fixed 123.
  detail::BundleCache cache(root, [](const fs::path&) -> int64_t { return 123; });
  // The hash need not match the bytes written below, since the cache compares sizes.
  const BundleLocation kept{"k.bundle", "http://x/k", 4, std::string(64, 'a')};
  const BundleLocation stale{"s.bundle", "http://x/s", 4, std::string(64, 'b')};
  EXPECT_FALSE(cache.IsCached(kept));
  EXPECT_EQ(cache.PartBytes(kept), 0);
  WriteFile(cache.BundlePath(kept), "abc");
  EXPECT_FALSE(cache.IsCached(kept));  // shorter than the catalog says
  WriteFile(cache.BundlePath(kept), "abcd");
  EXPECT_TRUE(cache.IsCached(kept));
  WriteFile(cache.PartPath(kept), "ab");
  EXPECT_EQ(cache.PartBytes(kept), 2);
  WriteFile(cache.BundlePath(stale), "abcd");
  WriteFile(cache.PartPath(stale), "a");
  EXPECT_EQ(cache.FreeBytes(), 123);

  cache.RemoveAllBut({kept.Sha256});
  EXPECT_TRUE(cache.IsCached(kept));
  EXPECT_EQ(cache.PartBytes(kept), 2);
  EXPECT_FALSE(fs::exists(cache.BundlePath(stale)));
  EXPECT_FALSE(fs::exists(cache.PartPath(stale)));
  fs::remove_all(root);
}

TEST_F(ContentTest, ContentChangeDownloadsOnlyTheChangedBundle) {
  AssetSystem& s = MakeSystem();
  auto keys = UpdateCatalogs(s);
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  d.Release();
  std::string oldPath = BundlePath(kText);
  // Looked up before Rebuild, because afterwards m_last lists the changed bundle under its new
  // name.
  std::string oldSha;
  for (const auto& b : m_last.Catalog.Bundles) {
    if ("/" + b.Name == oldPath) oldSha = b.Sha256;
  }

  WriteFile(Src() / kText, "Second release.\n");
  Rebuild();
  // Drops the first round's requests, which would otherwise spoil the counts of one and zero
  // below.
  m_server->ResetCounts();
  keys = UpdateCatalogs(s);
  std::string newPath = BundlePath(kText);
  ASSERT_NE(newPath, oldPath);
  int64_t changed = 0;
  for (const auto& b : m_last.Catalog.Bundles) {
    if ("/" + b.Name == newPath) changed = b.Size;
  }
  // The size left to download is that of the changed bundle alone, so the unchanged ones must have
  // been recognised as cached.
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

}  // namespace
}  // namespace content::test
