/*
 * Drives the asset system end to end against the fixture's HTTP server. The first test is one long
 * sequence in which each stage relies on the one before: update the catalogs, measure, download,
 * load each kind of content, release. The second checks how bundle addresses are rewritten with
 * and without the custom address.
 */
#include "platform/content/content_test_fixture.h"

namespace content::test {
namespace {

TEST_F(ContentTest, FullFirstRunUpdatesDownloadsAndLoads) {
  AssetSystem& s = MakeSystem();
  auto keys = UpdateCatalogs(s);
  int64_t total = 0;
  for (const auto& b : m_last.Catalog.Bundles) total += b.Size;
  // The size covers every bundle only because nothing is cached yet; the same query after the
  // download must give 0.
  EXPECT_EQ(Size(s, keys), total);

  std::vector<float> percents;
  auto download = s.DownloadDependenciesAsync(keys, MergeMode::Union, false);
  Await(download, &percents);
  ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.OperationException();
  EXPECT_EQ(download.GetDownloadStatus().TotalBytes, total);
  EXPECT_EQ(download.GetDownloadStatus().Percent(), 1.0f);
  // Progress must never step back, though equal neighbouring samples pass.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  download.Release();
  for (const auto& b : m_last.Catalog.Bundles) {
    // Exactly one request per bundle shows that none was fetched twice. On disk the file is named
    // by its hash, not by the bundle name used in the URL.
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
  // Same address as the texture but another type, so the two loads get separate entries and each
  // needs its own release.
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
  // This extra pointer keeps the object's memory valid after the release, so that Alive can still
  // be asked about it below.
  auto cube = instance.Result();
  EXPECT_EQ(cube->Name(), "Cube(Clone)");
  EXPECT_EQ(cube->GetTransform()->LocalPosition().y, 2.0f);
  EXPECT_NE(cube->GetTransform()->Find("Shadow"), nullptr);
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
  // Comparing vectors also fixes the order of the root objects.
  EXPECT_EQ(roots, (std::vector<std::string>{"DemoRoot", "DemoLight"}));
  for (const OperationHandle* h : std::initializer_list<const OperationHandle*>{&text, &texture, &sprite, &scene}) {
    h->Release();
  }
  // The instance was released earlier, and the scene load let go of its text asset itself, so
  // these four releases must bring the count to 0.
  EXPECT_EQ(s.LoadedAssetCount(), 0);
}

TEST_F(ContentTest, CustomAddressReplacesThePlaceholderOnlyWhileInForce) {
  AssetSystem& s = MakeSystem();
  UpdateCatalogs(s);
  EXPECT_EQ(m_server->RequestCount("/catalog.hash"), 1);
  for (const auto& b : s.ResourceLocators().at(0)->Bundles()) {
    EXPECT_EQ(b.InternalId, Base() + "/" + b.Name);
  }

  // Has to change before MakeSystem for the second system to be built without the custom address.
  m_customNet = false;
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

}  // namespace
}  // namespace content::test
