#include "platform/content/content_test_fixture.h"

namespace content::test {
namespace {

TEST_F(ContentTest, LoadedAssetsAreSharedAndCountedByHandles) {
  AssetSystem& s = MakeSystem();
  auto keys = UpdateCatalogs(s);
  auto d = s.DownloadDependenciesAsync(keys);
  Await(d);
  d.Release();
  auto a = s.LoadAssetAsync<engine::TextAsset>(kText);
  auto b = s.LoadAssetAsync<engine::TextAsset>(kText);
  Await(a);
  Await(b);
  EXPECT_EQ(a.Result(), b.Result());
  EXPECT_EQ(s.LoadedAssetCount(), 1);
  auto first = a.Result();
  a.Release();
  EXPECT_EQ(s.LoadedAssetCount(), 1);
  b.Release();
  EXPECT_EQ(s.LoadedAssetCount(), 0);
  b.Release();  // a second release only warns
  EXPECT_EQ(m_log.Texts().back(), "content: release of an invalid operation handle");

  auto c = s.LoadAssetAsync<engine::TextAsset>(kText);
  EXPECT_TRUE(c.WaitForCompletion());
  EXPECT_NE(c.Result(), first);
  c.Release();

  struct Bad {
    std::string Address;
    std::string Text;
  };
  const Bad kBad[] = {
      {"Assets/Nope.txt", "loading \"Assets/Nope.txt\" failed: no content location for this address"},
      {kTemplate, "is a Template, not a Sprite"},
  };
  for (const Bad& bad : kBad) {
    auto h = s.LoadAssetAsync<engine::Sprite>(bad.Address);
    Await(h);
    EXPECT_EQ(h.Status(), AsyncOperationStatus::Failed);
    EXPECT_NE(h.OperationException().find(bad.Text), std::string::npos) << h.OperationException();
    h.Release();
  }
}

TEST_F(ContentTest, LoadThatOutlivesItsCatalogFailsCleanly) {
  std::string path = BundlePath(kTexture);
  std::string bytes = ReadFileText(Out() / path.substr(1));
  auto gate = std::make_shared<Gate>();
  m_server->Handle("GET", path, [gate, bytes](const net::ServerRequest&) {
    gate->Pass();
    return net::ServerResponse{200, bytes, "application/octet-stream", {}};
  });
  AssetSystem& s = MakeSystem();
  auto init = s.InitializeAsync();  // the built-in catalog, which has the texture
  Await(init);
  auto load = s.LoadAssetAsync<engine::Texture2D>(kTexture);
  gate->AwaitEntered();
  fs::remove(Src() / kTexture);
  Rebuild();
  UpdateCatalogs(s);  // the server's catalog no longer has the texture
  gate->Open();
  Await(load);
  ASSERT_EQ(load.Status(), AsyncOperationStatus::Failed);
  EXPECT_EQ(load.OperationException(),
            "loading \"" + kTexture + "\" failed: no content location for this address any more");
  load.Release();
  init.Release();
  EXPECT_EQ(s.LoadedAssetCount(), 0);
}


// The parent is held weakly across the wait for the template and checked
// when it has arrived.
TEST_F(ContentTest, InstantiatingUnderAParentDestroyedDuringTheLoadFails) {
  auto gate = HoldBundle(kTemplate);
  AssetSystem& s = MakeSystem();
  UpdateCatalogs(s);
  auto parent = engine::SceneObject::Create("Parent");
  auto instance = s.InstantiateAsync(kTemplate, parent->GetTransform());
  gate->AwaitEntered();
  engine::Destroy(parent);
  m_world->Step(16.0f);
  EXPECT_FALSE(engine::Alive(parent));
  parent.reset();
  gate->Open();
  Await(instance);
  ASSERT_EQ(instance.Status(), AsyncOperationStatus::Failed);
  EXPECT_EQ(instance.OperationException(),
            "instantiating \"" + kTemplate + "\" failed: the parent was destroyed");
  instance.Release();
  EXPECT_EQ(s.LoadedAssetCount(), 0);
}

// An instantiation's work starts only when its template load completes,
// which the frame loop would do: a blocking wait does it, whether the
// bundle has to be fetched first or is cached already.
TEST_F(ContentTest, WaitForCompletionFinishesAnInstantiationThroughItsTemplateLoad) {
  AssetSystem& s = MakeSystem();
  UpdateCatalogs(s);
  for (const char* bundle : {"fetched", "cached"}) {
    SCOPED_TRACE(bundle);
    int called = 0;
    auto instance = s.InstantiateAsync(kTemplate);
    instance.Completed([&called](const auto&) { ++called; });
    EXPECT_TRUE(instance.WaitForCompletion());
    ASSERT_EQ(instance.Status(), AsyncOperationStatus::Succeeded) << instance.OperationException();
    EXPECT_EQ(called, 1);
    EXPECT_EQ(instance.Result()->Name(), "Cube(Clone)");
    instance.Release();
  }
  // A scene load still needs its activation frame after its bytes.
  auto scene = s.LoadSceneAsync(kScene);
  EXPECT_FALSE(scene.WaitForCompletion());
  Await(scene);
  EXPECT_EQ(scene.Status(), AsyncOperationStatus::Succeeded) << scene.OperationException();
  scene.Release();
  EXPECT_EQ(s.LoadedAssetCount(), 0);
}

}  // namespace
}  // namespace content::test
