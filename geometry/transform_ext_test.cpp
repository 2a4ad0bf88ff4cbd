/*
 * Exercises the transform helpers on small parent and child scenes, then the gizmo shapes and the
 * component that records them. Rounded results are compared exactly, so they must be the very
 * floats the literals name. The gizmo records are static and outlive a test, so the test that uses
 * them clears them before and after.
 */
#include "geometry/transform_ext.h"

#include <gtest/gtest.h>

#include "geometry/draw_gizmos_helper.h"
#include "geometry/rotate.h"
#include "platform/engine/world.h"

namespace {

TEST(TransformExt, GetOrAddComponentAddsOnlyOnce) {
  auto world = engine::Engine::CreateManual();
  auto object = engine::SceneObject::Create("A");
  auto first = TransformExt::GetOrAddComponent<Rotate>(*object);
  ASSERT_NE(first, nullptr);
  // Goes through the transform's scene object and must find the component the first call added.
  EXPECT_EQ(TransformExt::GetOrAddComponent<Rotate>(*object->GetTransform()), first);
  EXPECT_EQ(object->GetComponents<Rotate>().size(), 1u);
}

TEST(TransformExt, RoundingIsToTwoDecimalsOnTheFloatsExactValue) {
  auto world = engine::Engine::CreateManual();
  auto parent = engine::SceneObject::Create("Parent");
  auto child = engine::SceneObject::Create("Child");
  child->GetTransform()->SetParent(parent->GetTransform(), false);
  // The parent's offset makes the child's world x 1 + 0.005, which tells RoundPos apart from a
  // rounding of the local position.
  parent->GetTransform()->SetPosition({1.0f, 0.0f, 0.0f});
  // 1.005f lies just below 1.005; 0.125f is exactly a half and goes to even.
  child->GetTransform()->SetLocalPosition({0.005f, 0.125f, -2.3456f});
  const engine::Vector3 pos = TransformExt::RoundPos(*child->GetTransform());
  EXPECT_EQ(pos.x, 1.0f);
  EXPECT_EQ(pos.y, 0.12f);
  EXPECT_EQ(pos.z, -2.35f);

  // Both turns are about y, so they add: 30 + 15.0041 rounds to 45 in world terms, while the local
  // angle alone rounds to 15.
  parent->GetTransform()->SetEulerAngles({0.0f, 30.0f, 0.0f});
  child->GetTransform()->SetLocalEulerAngles({0.0f, 15.0041f, 0.0f});
  EXPECT_EQ(TransformExt::RoundLoacAngle(*child->GetTransform()).y, 15.0f);
  EXPECT_EQ(TransformExt::RoundAngle(*child->GetTransform()).y, 45.0f);
}

TEST(TransformExt, NormalizationResetsTheLocalPlacement) {
  auto world = engine::Engine::CreateManual();
  auto parent = engine::SceneObject::Create("Parent");
  // The parent stands off the origin to show that the reset is local: the child's world position
  // must end at 5, 5, 5.
  parent->GetTransform()->SetPosition({5.0f, 5.0f, 5.0f});
  auto child = engine::SceneObject::Create("Child");
  child->GetTransform()->SetParent(parent->GetTransform(), false);
  engine::Transform& t = *child->GetTransform();
  t.SetLocalPosition({1, 2, 3});
  t.SetLocalEulerAngles({10, 20, 30});
  t.SetLocalScale({2, 2, 2});
  TransformExt::Normalization(t);
  EXPECT_EQ(t.LocalPosition(), engine::Vector3::Zero);
  EXPECT_EQ(t.LocalScale(), engine::Vector3::One);
  EXPECT_EQ(t.Position(), engine::Vector3(5, 5, 5));
  EXPECT_EQ(t.LocalEulerAngles(), engine::Vector3::Zero);
}

TEST(DrawPoint, ConstructorsKeepWhatEachShapeNeeds) {
  const engine::Vector3 a{1, 2, 3}, b{4, 5, 6}, zero;
  // Each row tells where the vectors a and b should end up: cubes keep them as center and size, a
  // line as start and end, and the ray and solid sphere keep neither from this constructor.
  struct Case {
    DrawType type;
    engine::Vector3 center, size, start, end;
  };
  const Case kCases[] = {
      {DrawType::DrawCube, a, b, zero, zero},
      {DrawType::DrawWireCube, a, b, zero, zero},
      {DrawType::DrawLine, zero, zero, a, b},
      {DrawType::DrawRay, zero, zero, zero, zero},
      {DrawType::DrawSphere, zero, zero, zero, zero},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    DrawPoint p(c.type, a, b);
    EXPECT_EQ(p.m_DrawType(), c.type);
    EXPECT_EQ(p.m_Center(), c.center);
    EXPECT_EQ(p.m_Size(), c.size);
    EXPECT_EQ(p.m_Start(), c.start);
    EXPECT_EQ(p.m_End(), c.end);
    EXPECT_EQ(p.m_Radius(), 0.0f);
  }
  DrawPoint sphere(DrawType::DrawWireSphere, a, 2.5f);
  EXPECT_EQ(sphere.m_Center(), a);
  EXPECT_EQ(sphere.m_Radius(), 2.5f);
  EXPECT_EQ(sphere.m_Size(), zero);
}

TEST(DrawGizmosHelper, RecordsItsShapesOnlyWhenTheDebugViewAsks) {
  auto world = engine::Engine::CreateManual();
  auto object = engine::SceneObject::Create("Gizmos");
  auto helper = object->AddComponent<DrawGizmosHelper>();
  // Three shapes to be recorded, and one whose type, 42, must leave no entry.
  helper->Points = {DrawPoint(DrawType::DrawLine, engine::Vector3{0, 0, 0}, engine::Vector3{1, 0, 0}),
                    DrawPoint(DrawType::DrawWireSphere, engine::Vector3{2, 0, 0}, 0.5f),
                    DrawPoint(DrawType::DrawCube, engine::Vector3{3, 0, 0}, engine::Vector3{1, 1, 1}),
                    DrawPoint(static_cast<DrawType>(42), engine::Vector3{}, 1.0f)};
  DrawGizmosHelper::ClearRecorded();
  // An ordinary step must record nothing; the event sent below does.
  world->Step(16.0f);
  EXPECT_TRUE(DrawGizmosHelper::Recorded().empty());

  helper->OnEngineEvent("OnDrawGizmos", {});
  // Records follow the order of Points. The two vectors hold start and end for the line, center
  // and size for the cube; the sphere uses the first as its center and adds a radius.
  const std::vector<GizmoCall> expected = {
      {DrawType::DrawLine, {0, 0, 0}, {1, 0, 0}, 0.0f},
      {DrawType::DrawWireSphere, {2, 0, 0}, {}, 0.5f},
      {DrawType::DrawCube, {3, 0, 0}, {1, 1, 1}, 0.0f},
  };
  EXPECT_EQ(DrawGizmosHelper::Recorded(), expected);
  DrawGizmosHelper::ClearRecorded();
}

}  // namespace
