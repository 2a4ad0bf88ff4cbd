#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/reflect/reflect.h"

namespace {

TEST(CoreReflect, SceneObjectAndTransformReachableByName) {
  auto world = engine::Engine::CreateManual();
  auto* objectType = reflect::FindType("Engine.SceneObject");
  ASSERT_NE(objectType, nullptr);
  reflect::Value made = objectType->FindMethod("Create", 1)->Invoke({}, std::vector{reflect::Value::String("Hero")});
  auto hero = made.AsObject<engine::SceneObject>();
  ASSERT_TRUE(engine::Alive(hero));
  EXPECT_EQ(hero->Name(), "Hero");

  // The transform comes out sharing the object's ownership, and a property
  // set through the registry moves the real transform.
  reflect::Value transform = objectType->FindProperty("Transform")->Get(made);
  auto* transformType = reflect::FindType("Engine.Transform");
  transformType->FindProperty("Position")->Set(transform, reflect::Value::Struct(engine::Vector3{1, 2, 3}));
  EXPECT_EQ(hero->GetTransform()->Position(), (engine::Vector3{1, 2, 3}));

  // A component's base chain ends at the engine's object type.
  EXPECT_TRUE(transformType->IsA(*reflect::FindType("Engine.Object")));
}

}  // namespace
