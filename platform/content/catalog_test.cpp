/*
 * Feeds hand-made JSON to Catalog::Parse and RuntimeSettings::Parse and checks what they accept,
 * what they refuse and how the refusal reads. The text is joined from strings instead of coming
 * from ToJson, so that a number can be written in forms the structs could not hold, such as 1e400.
 */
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
  // Each refused row spoils one field, so the refusal has one cause. The "../../" row adds 58
  // digits to 6 characters, making 64: its length is right and its characters alone must be
  // refused. The size limit itself is accepted and one byte more is not.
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

const std::string kSha(64, 'a');

// Both arguments go in unquoted, as raw JSON numbers; the rest of the catalog is valid, so a
// refusal comes from them.
std::string CatalogWith(const std::string& formatVersion, const std::string& size) {
  return R"({"formatVersion": )" + formatVersion + R"(, "catalogId": "c", "bundles": [{"name": "b.zip", "size": )" +
         size + R"(, "sha256": ")" + kSha + R"(", "loadPath": "x"}], "entries": []})";
}

// Numbers come from the network: each must be an integer literal in range,
// and a refusal names the file and the field.
TEST(CatalogParse, IntegerFieldsAreIntegersInRange) {
  struct Case {
    const char* What;
    std::string Text;
    std::string Message;  // empty: accepted
  };
  // Some values would look harmless if cut to a narrower type: 4294967297 is 2^32 + 1 and would
  // become version 1 in 32 bits, and 18446744073709551615 is 2^64 - 1, which would wrap to -1.
  // 1e10 is a whole number but not written as an integer. 1e400 is beyond the largest double,
  // about 1.8e308, and is refused as malformed JSON before a field is looked at.
  const Case kCases[] = {
      {"plain", CatalogWith("1", "1024"), ""},
      {"size past a double's integers", CatalogWith("1", "2.44e80"),
       "catalog.json: bundle #0 field \"size\" must be an integer"},
      {"fractional size", CatalogWith("1", "1.5"), "catalog.json: bundle #0 field \"size\" must be an integer"},
      {"negative size", CatalogWith("1", "-1"), "catalog.json: bundle #0 field \"size\" is out of range"},
      {"size past the cap", CatalogWith("1", "18446744073709551615"),
       "catalog.json: bundle #0 field \"size\" is out of range"},
      {"version as an exponent", CatalogWith("1e10", "1"),
       "catalog.json: the catalog field \"formatVersion\" must be an integer"},
      {"version past an int", CatalogWith("4294967297", "1"),
       "catalog.json: the catalog field \"formatVersion\" is out of range"},
      {"number no double holds", CatalogWith("1", "1e400"), "catalog.json: malformed JSON"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    if (c.Message.empty()) {
      EXPECT_EQ(Catalog::Parse(c.Text, "catalog.json").Bundles.at(0).Size, 1024);
      continue;
    }
    try {
      Catalog::Parse(c.Text, "catalog.json");
      ADD_FAILURE() << "accepted";
    } catch (const CatalogError& e) {
      // A result of 0 from rfind with start 0 means the text begins with the message, so more
      // detail may follow it.
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    }
  }
}

TEST(RuntimeSettingsParse, DownloadLimitIsAnIntegerInRange) {
  const std::string head = R"({"catalogLocations": [{"id": "a", "internalId": "b"}], "maxConcurrentDownloads": )";
  EXPECT_EQ(RuntimeSettings::Parse(head + "3}", "settings.json").MaxConcurrentDownloads, 3);
  // A limit below the range is raised to 1, not refused, unlike a negative bundle size.
  EXPECT_EQ(RuntimeSettings::Parse(head + "-5}", "settings.json").MaxConcurrentDownloads, 1);
  // Each string carries the brace that closes the object begun in head. 9999999999 is an integer
  // but does not fit a 32-bit int.
  for (const char* bad : {"1e10}", "2.5}", "9999999999}", "1e400}"}) {
    SCOPED_TRACE(bad);
    try {
      RuntimeSettings::Parse(head + bad, "settings.json");
      ADD_FAILURE() << "accepted";
    } catch (const CatalogError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("settings.json: ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace content::test
