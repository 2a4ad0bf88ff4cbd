#include "platform/content/content_test_fixture.h"

namespace content::test {
namespace {

TEST(Catalog, ParseRefusesBundlesThatCouldMisnameACacheFile) {
  const std::string sha(64, 'a');
  struct Case {
    std::string Name;
    std::string Sha;
    std::string Size;
    bool Ok;
  };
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

}  // namespace
}  // namespace content::test
