/*
 * Tests BuildContent from the outside: what it writes, how it fails and which files the text
 * transform sees. The tests work on the fixture's source and output folders; Rebuild builds one
 * into the other, and m_last holds the catalog that the checks compare with the files on disk. A
 * test that edits the source must call Rebuild before it looks at the output.
 */
#include "platform/content/content_test_fixture.h"

#include "platform/content/detail/bundle_reader.h"

namespace content::test {
namespace {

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
    // The contains check comes first because want[...] would insert an empty row for an unknown
    // address.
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
  // The hash file holds the bare hex digest: a line break at its end would fail this.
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
  EXPECT_EQ(names(Rebuild()), before);
  WriteFile(Src() / kText, "changed\n");
  auto after = names(Rebuild());
  // set_difference needs sorted input, which std::set gives. One name gone and one added means
  // that the other four bundles kept their names.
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
  // A folder without files passes the folder check and fails only once the walk has found nothing.
  fs::create_directories(empty / "Assets");
  WriteFile(m_root / "badlabels" / "labels.json", "[1,2]");
  WriteFile(m_root / "badlabels" / "a.txt", "a");
  BuildOptions missingKey;
  missingKey.SignKey = m_root / "nokey.pem";
  // Each row fails before BuildContent creates the output folder, so "out2" is never made. The bad
  // labels are valid JSON, an array, whose elements are not label lists.
  const Case kCases[] = {
      {{}, m_root / "nothing", {}, "source folder " + (m_root / "nothing").string() + " does not exist"},
      {{}, empty, {}, "holds no content files"},
      {{}, m_root / "badlabels", {}, "labels.json is not a map"},
      {{}, Src(), missingKey, "signing key " + (m_root / "nokey.pem").string() + " does not exist"},
  };
  for (const Case& c : kCases) {
    try {
      BuildContent(c.Src, m_root / "out2", c.Options);
      // Reached only when nothing was thrown; the loop then goes on with the next row.
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos) << e.what();
      EXPECT_TRUE(std::string(e.what()).starts_with("content build: ")) << e.what();
    }
  }
}

TEST_F(ContentTest, BuildPassesTextTablesAloneThroughTheTransform) {
  const std::string raw = "Assets/HotUpdateResources/TextAsset/Txts/Raw.bytes";
  // Raw.bytes lies in the table folder but has another ending, and the big blob lies in another
  // folder; both must stay as written.
  WriteFile(Src() / raw, "raw bytes");
  std::vector<std::string> seen;
  BuildOptions options;
  options.TransformTextTable = [&](std::string_view address, std::string_view text) {
    seen.emplace_back(address);
    return "enc:" + std::string(text);
  };
  Rebuild(options);
  // The vector also shows that the transform ran once for the table.
  EXPECT_EQ(seen, std::vector<std::string>{kText});
  detail::BundleReader reader;
  auto read = [&](const std::string& address) {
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
  // A failed load has a null result; the empty string then fails the comparison instead of a crash
  // ending the run.
  EXPECT_EQ(text.Result() ? text.Result()->Text() : "", "enc:Hello from the server.\n");
  text.Release();

  struct Address {
    std::string Text;
    bool Table;
  };
  // The third row has the folder and the ending but no name between them.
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
    Rebuild(options);
    ADD_FAILURE() << "a failing transform did not fail the build";
  } catch (const std::runtime_error& e) {
    // The whole text is compared: the build's prefix appears once, then the table's address, then
    // the text of the transform's own exception.
    EXPECT_EQ(std::string(e.what()), "content build: cannot transform the text table " + kText + ": no encryption rules");
  }
}

}  // namespace
}  // namespace content::test
