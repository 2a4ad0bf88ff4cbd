/*
 * Tests the scene roots against a small first scene built in code. The base fixture loads the
 * settings and layers, lets a test build a full or partial scene, and empties the static
 * references afterwards. A derived fixture goes one step further and runs InitUIRoot, so its tests
 * can place elements into layers straight away. The last test uses neither fixture and checks the
 * errors raised when nothing has been set up.
 */
#include "host/scene_roots.h"

#include <gtest/gtest.h>

#include <string>

#include "host/app_layers.h"
#include "host/errors.h"
#include "platform/engine/engine.h"

namespace {

using HotDll::Core::MissingObjectError;

// The first scene's contract: "MainScript" with a child "Main Camera", and
// "UIRoot" with the children "Canvas" and "UI Camera".
struct FirstScene {
  // The flags default to true, so Build({}) makes the complete scene and a test names just the
  // part it leaves out. With UIRootObject false, the Canvas and UICamera flags have no effect.
  bool MainCamera = true;
  bool UIRootObject = true;
  bool Canvas = true;
  bool UICamera = true;
};

class SceneRootsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::ProjectSettings::Load(QUILL_SOURCE_DIR "/app/resources/project.json");
    AppLayers::InitLayers();
  }
  // The references are static and outlive the fixture. Left set, they would hand one test's
  // objects and layers to the next, and the test that expects an unset canvas would no longer see
  // one.
  void TearDown() override {
    RootTools::MainScript = RootTools::Pool = RootTools::ActivePool = RootTools::ResetPool = nullptr;
    RootTools::MainCamera = nullptr;
    UIRoot::m_UIOrders.clear();
    UIRoot::Root = nullptr;
    UIRoot::UICanvas = nullptr;
    UIRoot::UICanvasRect = nullptr;
    UIRoot::UICamera = nullptr;
    AudioSourRoot::AudioSour = AudioSourRoot::AudioShot = nullptr;
  }

  static std::shared_ptr<engine::SceneObject> Child(const std::shared_ptr<engine::SceneObject>& parent,
                                                    const char* name, bool rect = false) {
    // The canvas child needs the rect form, because InitUIRoot reads a RectTransform from it.
    auto child = rect ? engine::SceneObject::CreateRect(name) : engine::SceneObject::Create(name);
    child->GetTransform()->SetParent(parent->GetTransform(), false);
    return child;
  }

  void Build(const FirstScene& scene) {
    m_main = engine::SceneObject::Create("MainScript");
    if (scene.MainCamera) m_mainCamera = Child(m_main, "Main Camera")->AddComponent<engine::Camera>();
    if (!scene.UIRootObject) return;
    m_uiRoot = engine::SceneObject::Create("UIRoot");
    if (scene.Canvas) {
      auto canvas = Child(m_uiRoot, "Canvas", true);
      m_canvas = canvas->AddComponent<engine::Canvas>();
      // This size comes back in the layer test, where an element placed in a layer must measure
      // 1920 by 1080.
      canvas->GetComponent<engine::RectTransform>()->SetSizeDelta({1920.0f, 1080.0f});
    }
    if (scene.UICamera) m_uiCamera = Child(m_uiRoot, "UI Camera")->AddComponent<engine::Camera>();
  }

  // Created with the fixture, so it exists before SetUp runs. Members are destroyed in reverse
  // order, which releases the scene references below before the engine goes.
  std::unique_ptr<engine::Engine> m_world = engine::Engine::CreateManual();
  std::shared_ptr<engine::SceneObject> m_main, m_uiRoot;
  std::shared_ptr<engine::Camera> m_mainCamera, m_uiCamera;
  std::shared_ptr<engine::Canvas> m_canvas;
};

TEST_F(SceneRootsTest, InitRootKeepsTheRootsCamerasPoolsAndAudioSources) {
  Build({});
  RootTools::InitRoot();

  EXPECT_EQ(RootTools::MainScript, m_main);
  EXPECT_EQ(RootTools::MainCamera, m_mainCamera);
  EXPECT_TRUE(m_main->IsPersistent());
  engine::Transform* root = m_main->GetTransform();
  ASSERT_TRUE(RootTools::Pool && RootTools::ActivePool && RootTools::ResetPool);
  EXPECT_EQ(RootTools::Pool->GetTransform()->Parent(), root);
  EXPECT_EQ(RootTools::ActivePool->GetTransform()->Parent(), RootTools::Pool->GetTransform());
  EXPECT_EQ(RootTools::ResetPool->GetTransform()->Parent(), RootTools::Pool->GetTransform());
  // The sibling indices fix the creation order: ActivePool is parented before ResetPool.
  EXPECT_EQ(RootTools::ActivePool->GetTransform()->GetSiblingIndex(), 0);
  EXPECT_EQ(RootTools::ResetPool->GetTransform()->GetSiblingIndex(), 1);

  EXPECT_EQ(UIRoot::Root, m_uiRoot);
  EXPECT_EQ(UIRoot::UICanvas, m_canvas);
  EXPECT_EQ(UIRoot::UICanvasRect, m_canvas->SharedSceneObject()->GetComponent<engine::RectTransform>());
  EXPECT_EQ(UIRoot::UICamera, m_uiCamera);
  EXPECT_TRUE(m_uiRoot->IsPersistent());

  ASSERT_TRUE(AudioSourRoot::AudioSour && AudioSourRoot::AudioShot);
  // The two sources must sit on different objects, not be two components of one.
  EXPECT_NE(AudioSourRoot::AudioSour->GetSceneObject(), AudioSourRoot::AudioShot->GetSceneObject());
  for (const auto& source : {AudioSourRoot::AudioSour, AudioSourRoot::AudioShot}) {
    EXPECT_EQ(source->GetTransform()->Parent(), root);
    EXPECT_FALSE(source->PlayOnAwake);
    EXPECT_FALSE(source->Loop);
  }
  // Pool, then the two audio objects, in the order they were made.
  EXPECT_EQ(root->GetChild(1), RootTools::Pool->GetTransform());
  // Index 0 belongs to "Main Camera", which Build attached before InitRoot ran, so the created
  // objects start at index 1.
  EXPECT_EQ(root->GetChild(2), AudioSourRoot::AudioSour->GetTransform());
  EXPECT_EQ(root->GetChild(3), AudioSourRoot::AudioShot->GetTransform());
}

TEST_F(SceneRootsTest, PoolsKeepTheirWorldPositionUnderAMovedRoot) {
  Build({});
  // The root is moved before InitMain, so a pool that took over its parent's position would end at
  // world x = 100 instead of 0.
  m_main->GetTransform()->SetPosition({100.0f, 50.0f, 0.0f});
  RootTools::InitMain();
  EXPECT_NEAR(RootTools::Pool->GetTransform()->Position().x, 0.0f, 1e-4f);
  EXPECT_NEAR(RootTools::Pool->GetTransform()->LocalPosition().x, -100.0f, 1e-4f);
}

TEST_F(SceneRootsTest, UIRootWithoutUICameraLeavesItEmpty) {
  Build({.UICamera = false});
  UIRoot::InitUIRoot();
  EXPECT_EQ(UIRoot::UICamera, nullptr);
  EXPECT_EQ(UIRoot::UICanvas, m_canvas);
}

// NoMainScript is separate from the scene flags because Build makes "MainScript" in all cases; the
// test destroys it afterwards.
struct MissingCase {
  FirstScene Scene;
  bool NoMainScript;
  std::string Message;
};

TEST_F(SceneRootsTest, MissingSceneObjectsRaiseTheirTexts) {
  const MissingCase kCases[] = {
      {{}, true, "No scene object named MainScript"},
      {{.MainCamera = false}, false, "Create Main Camera Under MainScript"},
      {{.UIRootObject = false}, false, "Create UIRoot Child{ UI Camera 、 Canvas、 EventSystem }"},
      {{.Canvas = false}, false, "Create  UI Camera 、 Canvas EventSystem   Under UIRoot"},
  };
  for (const MissingCase& c : kCases) {
    SCOPED_TRACE(c.Message);
    // Released before the next engine is made. A plain assignment would construct the new one
    // while the old one still existed.
    m_world.reset();
    m_world = engine::Engine::CreateManual();
    Build(c.Scene);
    if (c.NoMainScript) engine::DestroyImmediate(m_main);
    // Caught by hand because the exact text matters, including its doubled spaces. The failure
    // above the catch reports a case in which nothing was thrown.
    try {
      RootTools::InitRoot();
      ADD_FAILURE() << "InitRoot succeeded";
    } catch (const MissingObjectError& error) {
      EXPECT_EQ(std::string(error.what()), c.Message);
    }
  }
}

class UILayersTest : public SceneRootsTest {
 protected:
  void SetUp() override {
    SceneRootsTest::SetUp();
    Build({});
    UIRoot::InitUIRoot();
  }
  std::shared_ptr<engine::RectTransform> Element(const char* name) {
    auto rect = engine::SceneObject::CreateRect(name)->GetComponent<engine::RectTransform>();
    // A scale other than one, so that the reset done by SetParent can be seen in the result.
    rect->SetLocalScale({2.0f, 2.0f, 2.0f});
    return rect;
  }
  // Uses at(), which throws for an order without a layer instead of adding an empty entry as
  // operator[] would.
  engine::Transform* LayerOf(int order) { return UIRoot::m_UIOrders.at(order)->GetTransform(); }
};

TEST_F(UILayersTest, LayersSitUnderTheCanvasInAscendingOrder) {
  auto ten = Element("Ten");
  auto five = Element("Five");
  auto seven = Element("Seven");
  // The orders arrive as 10, 5, 7, so appending would give the wrong result: 5 has to go in front
  // of 10, and 7 between them.
  UIRoot::SetParent(*ten, 10);
  UIRoot::SetParent(*five, 5);
  EXPECT_EQ(LayerOf(5)->GetSiblingIndex(), 0);
  EXPECT_EQ(LayerOf(10)->GetSiblingIndex(), 1);
  UIRoot::SetParent(*seven, 7);
  EXPECT_EQ(LayerOf(5)->GetSiblingIndex(), 0);
  EXPECT_EQ(LayerOf(7)->GetSiblingIndex(), 1);
  EXPECT_EQ(LayerOf(10)->GetSiblingIndex(), 2);
  // With 5, 7 and 10 known, two orders lie below 8. None lies below 5, as an equal order is not
  // counted.
  EXPECT_EQ(UIRoot::SelectPos(8), 2);
  EXPECT_EQ(UIRoot::SelectPos(5), 0);

  for (int order : {5, 7, 10}) {
    engine::Transform* layer = LayerOf(order);
    EXPECT_EQ(layer->Parent(), UIRoot::UICanvasRect.get());
    EXPECT_EQ(layer->GetSceneObject()->Layer, AppLayers::UI);
    EXPECT_EQ(layer->LocalScale(), engine::Vector3::One);
    EXPECT_EQ(layer->LocalPosition(), engine::Vector3::Zero);
  }
  EXPECT_EQ(ten->Parent(), LayerOf(10));
  EXPECT_EQ(five->Parent(), LayerOf(5));
  EXPECT_EQ(ten->SizeDelta(), engine::Vector2(1920.0f, 1080.0f));
  EXPECT_EQ(ten->LocalScale(), engine::Vector3::One);
}

TEST_F(UILayersTest, ASeenOrderReusesItsLayer) {
  auto first = Element("First");
  auto second = Element("Second");
  UIRoot::SetParent(*first, 3);
  engine::Transform* layer = LayerOf(3);
  UIRoot::SetParent(*second, 3);
  EXPECT_EQ(UIRoot::m_UIOrders.size(), 1u);
  EXPECT_EQ(LayerOf(3), layer);
  EXPECT_EQ(second->Parent(), layer);
  // The second element joins the first in the same layer and does not replace it, while the canvas
  // still has one child.
  EXPECT_EQ(layer->ChildCount(), 2);
  EXPECT_EQ(UIRoot::UICanvasRect->ChildCount(), 1);
}

TEST_F(UILayersTest, ADestroyedLayerIsMadeAnew) {
  auto element = Element("E");
  UIRoot::SetParent(*Element("Old"), 4);
  // The map keeps its pointer to the destroyed layer, so the entry is found and not null, yet no
  // longer alive. SetParent must notice this and build a new layer.
  engine::DestroyImmediate(UIRoot::m_UIOrders.at(4));
  UIRoot::SetParent(*element, 4);
  ASSERT_TRUE(engine::Alive(UIRoot::m_UIOrders.at(4)));
  EXPECT_EQ(element->Parent(), LayerOf(4));
}

TEST(UIRootWithoutInit, SetParentNeedsTheCanvas) {
  auto world = engine::Engine::CreateManual();
  auto rect = engine::SceneObject::CreateRect("E")->GetComponent<engine::RectTransform>();
  // Each call stops at its own guard: SetParent at the canvas rectangle, InitAudioSource at
  // MainScript.
  EXPECT_THROW(UIRoot::SetParent(*rect, 1), MissingObjectError);
  EXPECT_THROW(AudioSourRoot::InitAudioSource(), MissingObjectError);
}

}  // namespace
