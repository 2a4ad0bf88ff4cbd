/*
 * Steps a manually driven world and checks the accumulated angle, both in the component and on the
 * transform.
 */
#include "geometry/rotate.h"

#include <gtest/gtest.h>

#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace {

TEST(Rotate, TurnsAboutTheVerticalAxisAtOneHundredDegreesPerSecond) {
  auto world = engine::Engine::CreateManual();
  auto object = engine::SceneObject::Create("Spinner");
  object->GetTransform()->SetEulerAngles(engine::Vector3(10, 20, 0));
  auto rotate = object->AddComponent<Rotate>();

  // Steps are in milliseconds: 0.1 s at 100 degrees per second adds 10 to the initial 20.
  world->Step(100.0f);  // Start takes the angles, then the first Update turns.
  EXPECT_NEAR(rotate->angle.x, 10.0f, 1e-3f);
  EXPECT_NEAR(rotate->angle.y, 30.0f, 1e-3f);

  // Four steps of 0.25 s add another 100 degrees, 30 to 130.
  for (int i = 0; i < 4; ++i) world->Step(250.0f);
  EXPECT_NEAR(rotate->angle.y, 130.0f, 1e-2f);
  const engine::Vector3 euler = object->GetTransform()->EulerAngles();
  EXPECT_NEAR(euler.x, 10.0f, 1e-2f);
  EXPECT_NEAR(euler.y, 130.0f, 1e-2f);
}

}  // namespace
