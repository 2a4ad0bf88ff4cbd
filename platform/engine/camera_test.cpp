/*
 * These tests pin down how a camera maps between screen, viewport and world space, which layers it
 * draws, how the main camera is chosen, how a stack of cameras is ordered, and that its fields can
 * be set by name. The fixture gives each test a fresh engine and a 1920 by 1080 screen, and the
 * expected pixel values are worked out from that size. Tests build cameras through one helper,
 * change their public fields and compare what the camera then reports. Several tests depend on the
 * order in which cameras are created or stacked, so their statements can't be reordered freely.
 */
#include <gtest/gtest.h>

#include "platform/engine/camera.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/reflect/type_info.h"

namespace engine {
namespace {

void ExpectNear(Vector3 a, Vector3 b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class CameraTest : public ::testing::Test {
 protected:
  // The resolution is static state shared by the whole process, so it is set before each test and
  // reset afterwards; a test that changes it, as ProjectsKnownPoints does, can't affect the next
  // one.
  void SetUp() override { Screen::SetResolution(1920, 1080); }
  void TearDown() override { Screen::ResetForTests(); }

  // Only the camera is returned. The tests reach its object through GetSceneObject, so they rely
  // on the engine keeping that object once the local pointer is gone.
  std::shared_ptr<Camera> MakeCamera(const std::string& name, Vector3 position, Vector3 euler) {
    auto object = SceneObject::Create(name);
    object->GetTransform()->SetPosition(position);
    object->GetTransform()->SetEulerAngles(euler);
    return object->AddComponent<Camera>();
  }

  // A fixture is constructed anew for each test, and its members before SetUp runs, so an engine
  // exists before the first camera is made and no camera carries over from another test.
  std::unique_ptr<Engine> m_engine = Engine::CreateManual();
};

TEST_F(CameraTest, ScreenWorldScreenRoundTrip) {
  struct Case {
    bool orthographic;
    Rect viewport;
    Vector3 position, euler;
  };
  // The cases pair both projections with a full and a partial viewport. The second one covers
  // pixels 480 to 1440 across and 108 to 972 up, so points such as (0, 0) fall outside it and
  // check that the mapping also holds beyond the viewport's edges.
  const Case kCases[] = {
      {false, {0, 0, 1, 1}, {0, 1, -10}, {0, 0, 0}},
      {false, {0.25f, 0.1f, 0.5f, 0.8f}, {3, -2, 5}, {20, 135, 10}},
      {true, {0, 0, 1, 1}, {0, 0, -10}, {0, 0, 0}},
      {true, {0.5f, 0, 0.5f, 1}, {-4, 7, 1}, {60, -30, 0}},
  };
  // The third number is a depth, not a pixel. It runs from 0.5 to 250 so that errors growing with
  // distance show up.
  const Vector3 kScreenPoints[] = {{960, 540, 10}, {0, 0, 0.5f}, {1900, 1000, 250}, {123, 877, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "ortho=" << c.orthographic << " euler " << c.euler.x
                                      << "," << c.euler.y);
    auto camera = MakeCamera("cam", c.position, c.euler);
    camera->Orthographic = c.orthographic;
    camera->OrthographicSize = 4.0f;
    camera->ViewportRect = c.viewport;
    for (Vector3 screen : kScreenPoints) {
      Vector3 world = camera->ScreenToWorldPoint(screen);
      // z is the distance in front of the camera, along its forward axis.
      EXPECT_NEAR(Vector3::Dot(world - c.position, camera->GetTransform()->Forward()), screen.z,
                  1e-3f * std::max(1.0f, screen.z));
      // This tolerance is in pixels for x and y but in world units for z, and it stays fixed while
      // the one above grows with depth: at depth 250 that one allows 0.25.
      ExpectNear(camera->WorldToScreenPoint(world), screen, 2e-2f);
    }
  }
}

TEST_F(CameraTest, ProjectsKnownPoints) {
  auto camera = MakeCamera("cam", {0, 0, -10}, {0, 0, 0});
  // The point straight ahead lands in the centre; forward is +Z.
  ExpectNear(camera->WorldToScreenPoint({0, 0, 0}), {960, 540, 10}, 1e-3f);
  // A point on the top edge of a 60 degree view at distance 10.
  float top = std::tan(30.0f * Mathf::Deg2Rad) * 10.0f;
  // The camera's field of view is left at its default, so this also checks that the default is 60
  // degrees vertically: half of it is 30, and tan(30) * 10 is about 5.77, which must land on
  // viewport y = 1.
  ExpectNear(camera->WorldToViewportPoint({0, top, 0}), {0.5f, 1.0f, 10}, 1e-4f);
  // Right on screen is +X in the world.
  EXPECT_GT(camera->WorldToScreenPoint({1, 0, 0}).x, 960.0f);

  camera->Orthographic = true;
  camera->OrthographicSize = 5.0f;
  // The orthographic size is half the height of the view, so half the width is 5 * 16 / 9, about
  // 8.89. The top right pixel at depth 2 then maps to z = -10 + 2 = -8.
  float halfWidth = 5.0f * 1920.0f / 1080.0f;
  ExpectNear(camera->ScreenToWorldPoint({1920, 1080, 2}), {halfWidth, 5, -8}, 1e-3f);
  // 480 / 1920 and 270 / 1080 are both 0.25; the depth passes through unchanged.
  ExpectNear(camera->ScreenToViewportPoint({480, 270, 7}), {0.25f, 0.25f, 7}, 1e-6f);

  camera->ViewportRect = {0.5f, 0.5f, 0.5f, 0.5f};
  EXPECT_EQ(camera->PixelRect(), Rect(960, 540, 960, 540));
  // The viewport is stored as fractions, so the pixel rectangle must follow a new resolution
  // without the camera being touched: half of 800 by 600 is 400 by 300.
  Screen::SetResolution(800, 600);
  EXPECT_EQ(camera->PixelRect(), Rect(400, 300, 400, 300));
}

TEST_F(CameraTest, CullingMaskSelectsLayers) {
  struct Case { int mask, layer; bool drawn; };
  // Bit n of the mask stands for layer n. A mask of -1 has all 32 bits set, yet layers 32 and -1
  // must still be refused, because they are outside the range of bits. The last case uses the sign
  // bit, which makes the mask negative.
  const Case kCases[] = {
      {-1, 0, true},        {-1, 31, true},      {0, 0, false},        {1 << 5, 5, true},
      {1 << 5, 4, false},   {~(1 << 5), 5, false}, {-1, 32, false},    {-1, -1, false},
      {static_cast<int>(1u << 31), 31, true},
  };
  auto camera = MakeCamera("cam", {}, {});
  for (const Case& c : kCases) {
    camera->CullingMask = c.mask;
    EXPECT_EQ(camera->DrawsLayer(c.layer), c.drawn) << c.mask << " layer " << c.layer;
  }
}

TEST_F(CameraTest, MainIsFirstEnabledTaggedCameraOnActiveObject) {
  EXPECT_EQ(Camera::Main(), nullptr);
  // The cameras that must be passed over are created first, each failing for one reason, so
  // picking simply the earliest camera would fail the test.
  auto untagged = MakeCamera("plain", {}, {});
  auto disabled = MakeCamera("disabled", {}, {});
  disabled->GetSceneObject()->Tag = "MainCamera";
  disabled->SetEnabled(false);
  auto inactive = MakeCamera("inactive", {}, {});
  inactive->GetSceneObject()->Tag = "MainCamera";
  inactive->GetSceneObject()->SetActive(false);
  auto main = MakeCamera("main", {}, {});
  main->GetSceneObject()->Tag = "MainCamera";
  auto later = MakeCamera("later", {}, {});
  later->GetSceneObject()->Tag = "MainCamera";
  EXPECT_EQ(Camera::Main(), main);
  // The test still holds a pointer to the destroyed camera, so the look-up has to skip it for
  // being destroyed and can't rely on the pointer having expired.
  DestroyImmediate(main->GetSceneObject());
  EXPECT_EQ(Camera::Main(), later);
}

TEST_F(CameraTest, StackDrawsOverlayCamerasOnlyAndForgetsDestroyedOnes) {
  auto base = MakeCamera("base", {}, {});
  auto ui = MakeCamera("ui", {}, {});
  auto effects = MakeCamera("effects", {}, {});
  auto other = MakeCamera("other", {}, {});
  ui->RenderType = CameraRenderType::Overlay;
  effects->RenderType = CameraRenderType::Overlay;
  EXPECT_TRUE(base->AddToStack(other));  // kept, but a base camera draws on its own
  EXPECT_TRUE(base->AddToStack(ui));
  EXPECT_FALSE(base->AddToStack(ui));  // already there
  EXPECT_FALSE(base->AddToStack(base));
  // The kept order is now effects, other, ui. Stack leaves out other while it is a base camera,
  // but its place is remembered: once it becomes an overlay it appears between the two.
  EXPECT_TRUE(base->InsertIntoStack(0, effects));
  EXPECT_EQ(base->Stack(), (std::vector<std::shared_ptr<Camera>>{effects, ui}));
  other->RenderType = CameraRenderType::Overlay;
  EXPECT_EQ(base->Stack(), (std::vector<std::shared_ptr<Camera>>{effects, other, ui}));
  EXPECT_TRUE(base->RemoveFromStack(other.get()));
  DestroyImmediate(effects->GetSceneObject());
  EXPECT_EQ(base->Stack(), (std::vector<std::shared_ptr<Camera>>{ui}));
  EXPECT_TRUE(base->RemoveFromStack(ui.get()));
  EXPECT_TRUE(base->Stack().empty());
}

TEST_F(CameraTest, SceneFieldsAreRegistered) {
  const reflect::TypeInfo* type = reflect::FindType("Engine.Camera");
  ASSERT_NE(type, nullptr);
  auto camera = MakeCamera("cam", {}, {});
  reflect::Value self = reflect::Value::Object(camera);
  // A double is written to a float field, so the setter has to convert. 7.5 is exact in both
  // types, which is why the comparison below needs no tolerance.
  type->FindField("OrthographicSize")->Set(self, reflect::Value::Double(7.5));
  type->FindField("CullingMask")->Set(self, reflect::Value::Int(36));
  type->FindField("Orthographic")->Set(self, reflect::Value::Bool(true));
  EXPECT_EQ(camera->OrthographicSize, 7.5f);
  EXPECT_EQ(camera->CullingMask, 36);
  EXPECT_TRUE(camera->Orthographic);
  // The by-name overload returns a general component pointer; the cast proves that the name
  // produced a real Camera.
  auto added = SceneObject::Create("by name")->AddComponent("Engine.Camera");
  EXPECT_NE(std::dynamic_pointer_cast<Camera>(added), nullptr);
}

}  // namespace
}  // namespace engine
