/*
 * Checks that a download refused for lack of space names the cache directory and the free bytes in
 * its error, and sends the server nothing.
 */
#include "platform/content/content_test_fixture.h"

namespace content::test {
namespace {

TEST_F(ContentTest, TooLittleFreeSpaceFailsBeforeDownloading) {
  AssetSystemOptions options;
  options.FreeSpace = [](const fs::path&) -> int64_t { return 1000; };
  AssetSystem& s = MakeSystem(options);
  auto keys = UpdateCatalogs(s);
  // Cleared after the catalog update, so the zero expected below covers the download alone.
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

}  // namespace
}  // namespace content::test
