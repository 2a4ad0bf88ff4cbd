/*
 * Tests the store directly on a temporary directory, with no server. One test stores a catalog
 * through one CatalogStore, may alter the files, and loads them through a second one, as a later
 * run would; the other runs ReadCatalogHash over accepted and refused bodies.
 */
#include "platform/content/detail/catalog_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/content/signing.h"

namespace content::detail {
namespace {

namespace fs = std::filesystem;

// The entry must name the listed bundle and the SHA-256 must be 64 lower-case digits, or Accept
// would refuse the catalog while parsing it.
Catalog OneBundle() {
  Catalog c;
  c.Bundles.push_back({"b.bundle", 10, std::string(64, 'a'), "http://x/b.bundle"});
  c.Entries.push_back({"Assets/a.txt", {}, "b.bundle", "Assets/a.txt", AssetType::TextAsset});
  return c;
}

// A stored catalog that fails any check is never used, and its files go, so
// that the next run does not meet it again.
TEST(CatalogStore, AStoredCatalogIsUsedOnlyWhenItPassesEveryCheck) {
  fs::path dir = fs::temp_directory_path() / ("quill_catalog_store_" + std::to_string(::getpid()));
  // The keys lie beside the directory, not in it, because each case begins by deleting the
  // directory.
  fs::path pub = dir.parent_path() / (dir.filename().string() + "_pub.pem"),
           key = dir.parent_path() / (dir.filename().string() + "_key.pem");
  GenerateSigningKeyPair(key, pub);
  const std::string pem = ReadFileText(pub);
  struct Case {
    const char* Name;
    // Separate keys let a catalog be stored unsigned with no key and then loaded by a store that
    // demands a signature.
    std::string StoreKey, LoadKey;
    std::function<void()> Tamper;
    std::string Warning;  // empty: the stored catalog is used
  };
  // The altered case appends a space, which leaves the JSON valid, so it is the hash comparison
  // that must catch it.
  const Case kCases[] = {
      {"intact", "", "", {}, ""},
      {"altered", "", "", [&] { std::ofstream(dir / "catalog.json", std::ios::app) << " "; },
       "cached catalog does not match its hash; using the built-in catalog"},
      {"unsigned but a key is set", "", pem, {}, "has no signature; using the built-in catalog"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(dir);
    const std::string json = OneBundle().ToJson();
    CatalogStore(dir, c.StoreKey, nullptr).Accept(json, Sha256Hex(json), std::nullopt, "catalog.json");
    if (c.Tamper) c.Tamper();
    CatalogStore store(dir, c.LoadKey, nullptr);
    std::vector<std::string> warnings;
    bool used = store.LoadStored([&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(used, c.Warning.empty());
    if (used) {
      EXPECT_EQ(store.CurrentHash(), Sha256Hex(json));
      EXPECT_EQ(store.BundleHashes(), std::set<std::string>{std::string(64, 'a')});
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      // Compares the end of the text, since the signature warning begins with the path of the
      // stored file.
      EXPECT_TRUE(warnings[0].ends_with(c.Warning)) << warnings[0];
      EXPECT_TRUE(store.Locators().empty());
      EXPECT_FALSE(fs::exists(dir / "catalog.json"));
      EXPECT_FALSE(fs::exists(dir / "catalog.hash"));
    }
  }
  fs::remove_all(dir);
  fs::remove(pub);
  fs::remove(key);
}

TEST(CatalogStore, ReadCatalogHashTakesOnlyALineOf64LowerCaseHexDigits) {
  const std::string hash(64, 'c');
  struct Case {
    std::string Body;
    std::optional<std::string> Hash;
  };
  // The refused bodies include 63 and 65 digits, upper case, a leading space and 64 characters
  // ending in "g", so length and alphabet are each tested alone.
  const Case kCases[] = {
      {hash, hash},
      {hash + "\n", hash},
      {hash + " \r\n", hash},
      {"", std::nullopt},
      {hash.substr(1), std::nullopt},
      {hash + "c", std::nullopt},
      {std::string(64, 'C'), std::nullopt},
      {" " + hash, std::nullopt},
      {std::string(63, 'c') + "g", std::nullopt},
      {"<html>not found</html>", std::nullopt},
  };
  for (const Case& c : kCases) EXPECT_EQ(ReadCatalogHash(c.Body), c.Hash) << '"' << c.Body << '"';
}

}  // namespace
}  // namespace content::detail
