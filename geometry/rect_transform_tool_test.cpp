/*
 * Checks the coordinate conversions against two real cameras whose placement makes the expected
 * numbers easy to work out by hand. The fixture hands its own cameras to the tool through the
 * static source hooks, and single tests then swap a source or move the rectangle to reach the
 * special cases.
 */
#include "geometry/rect_transform_tool.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"

namespace {

void ExpectNear(engine::Vector3 actual, engine::Vector3 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A perspective main camera looking down +Z from (0, 0, -10), and an
// orthographic interface camera (100 pixels per unit) far off to the side
// in front of an interface rectangle scaled like a canvas.
class RectTransformToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(800, 600);
    auto main = engine::SceneObject::Create("Main Camera");
    main->GetTransform()->SetPosition({0, 0, -10});
    m_main = main->AddComponent<engine::Camera>();
    auto ui = engine::SceneObject::Create("UI Camera");
    ui->GetTransform()->SetPosition({1000, 0, -10});
    m_ui = ui->AddComponent<engine::Camera>();
    m_ui->Orthographic = true;
    // Half the view's height: 6 units over 600 pixels gives the 100 pixels per unit.
    m_ui->OrthographicSize = 3.0f;
    m_canvas = engine::SceneObject::CreateRect("Canvas");
    m_rect = m_canvas->GetComponent<engine::RectTransform>();
    m_rect->SetPosition({1000, 0, 0});
    // One local unit is 0.01 world units, which is one pixel at 100 pixels per unit.
    m_rect->SetLocalScale({0.01f, 0.01f, 0.01f});
    RectTransformTool::MainCameraSource = [this] { return m_main; };
    RectTransformTool::UICameraSource = [this] { return m_ui; };
  }
  // The sources are static and their lambdas capture this fixture, so left in place they would
  // point at a destroyed object in the next test.
  void TearDown() override {
    RectTransformTool::MainCameraSource = nullptr;
    RectTransformTool::UICameraSource = nullptr;
    engine::Screen::ResetForTests();
  }

  // Declared first so that the world exists before SetUp creates objects in it and is destroyed
  // only after the pointers below are released.
  std::unique_ptr<engine::Engine> m_world = engine::Engine::CreateManual();
  std::shared_ptr<engine::Camera> m_main, m_ui;
  std::shared_ptr<engine::SceneObject> m_canvas;
  std::shared_ptr<engine::RectTransform> m_rect;
};

TEST_F(RectTransformToolTest, WorldToInterfaceAndBackIsARoundTrip) {
  const engine::Vector3 world{1.5f, -0.75f, 5.0f};  // 15 units in front of the main camera
  const engine::Vector3 screen = m_main->WorldToScreenPoint(world);
  ExpectNear(RectTransformTool::ScreenToWorldPos({screen.x, screen.y}, 15.0f), world);

  const engine::Vector3 local = RectTransformTool::WorldPosToUI(world, *m_rect);
  EXPECT_EQ(local.z, 0.0f);
  // The interface camera sees that local point exactly where the main
  // camera sees the world point.
  const engine::Vector3 uiScreen = m_ui->WorldToScreenPoint(m_rect->TransformPoint(local));
  EXPECT_NEAR(uiScreen.x, screen.x, 1e-2f);
  EXPECT_NEAR(uiScreen.y, screen.y, 1e-2f);
  const engine::Vector2 fromScreen = RectTransformTool::ScreenPosToUI(*m_rect, {screen.x, screen.y});
  EXPECT_NEAR(fromScreen.x, local.x, 1e-2f);
  EXPECT_NEAR(fromScreen.y, local.y, 1e-2f);

  // An interface element placed there leads back to the world point.
  auto marker = engine::SceneObject::Create("Marker");
  marker->GetTransform()->SetParent(m_rect.get(), false);
  // Set after parenting, so that the value is read in the rectangle's local space.
  marker->GetTransform()->SetLocalPosition(local);
  ExpectNear(RectTransformTool::UIToWorldPos(*marker->GetTransform(), 15.0f), world, 1e-2f);
  const engine::Vector3 markerWorld = marker->GetTransform()->Position();
  // The Vector2 form assumes z = 0, which holds here because the unrotated rectangle lies at z =
  // 0.
  ExpectNear(RectTransformTool::UIToWorldPos(engine::Vector2{markerWorld.x, markerWorld.y}, 15.0f), world, 1e-2f);
}

TEST_F(RectTransformToolTest, ScreenToWorldPosUICameraLandsOnTheCameraPlane) {
  // The input's z of 40 is lost in the projection, and depth 0 gives the camera's own z, -10. x
  // and y survive because the camera is orthographic.
  ExpectNear(RectTransformTool::ScreenToWorldPosUICamera({1001.5f, -2.0f, 40.0f}), {1001.5f, -2.0f, -10.0f});
}

TEST_F(RectTransformToolTest, WithoutAnInterfaceCameraScreenPointsAreInterfacePoints) {
  RectTransformTool::UICameraSource = nullptr;
  m_rect->SetPosition({400, 300, 0});
  m_rect->SetLocalScale({2, 2, 2});
  // With no camera the screen point is itself a world point, so only the rectangle's position and
  // scale are undone: (420 - 400) / 2 = 10 and (290 - 300) / 2 = -5.
  const engine::Vector2 local = RectTransformTool::ScreenPosToUI(*m_rect, {420, 290});
  EXPECT_NEAR(local.x, 10.0f, 1e-4f);
  EXPECT_NEAR(local.y, -5.0f, 1e-4f);
  // These two have to project through the interface camera, so they throw instead of falling back
  // to the overlay reading.
  EXPECT_THROW(RectTransformTool::UIToWorldPos(engine::Vector2{0, 0}, 1.0f), std::logic_error);
  EXPECT_THROW(RectTransformTool::ScreenToWorldPosUICamera({0, 0, 0}), std::logic_error);
}

TEST_F(RectTransformToolTest, AMissingOrDestroyedMainCameraIsAnError) {
  RectTransformTool::MainCameraSource = [] { return std::shared_ptr<engine::Camera>(); };
  EXPECT_THROW(RectTransformTool::ScreenToWorldPos({0, 0}, 1.0f), std::logic_error);
  // Without a source the camera tagged MainCamera serves.
  RectTransformTool::MainCameraSource = nullptr;
  // m_main exists but is not tagged yet, so the engine's lookup finds nothing until the Tag is set
  // below.
  EXPECT_THROW(RectTransformTool::MainCamera(), std::logic_error);
  m_main->GetSceneObject()->Tag = "MainCamera";
  EXPECT_EQ(RectTransformTool::MainCamera(), m_main);
}

TEST_F(RectTransformToolTest, AViewRayAlongThePlaneFindsNoPoint) {
  // A quarter turn about y swings the rectangle's normal from the z axis onto the x axis, at right
  // angles to the camera's +Z view rays.
  m_rect->SetEulerAngles({0, 90, 0});
  // A value other than zero shows that the failed call left the output alone rather than clearing
  // it.
  engine::Vector2 local{7, 7};
  EXPECT_FALSE(RectTransformTool::ScreenPointToLocalPointInRectangle(*m_rect, {400, 300}, m_ui.get(), local));
  EXPECT_EQ(local, (engine::Vector2{7, 7}));
}

}  // namespace
