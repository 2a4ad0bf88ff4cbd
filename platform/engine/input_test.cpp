/*
 * Drives the static input state through a manually stepped engine and checks when each change
 * becomes visible. Held buttons, touches and the mouse position read back at once, while Down and
 * Up edges and typed text wait for the Step they count for and are gone after the following one.
 * The last test reaches the same state through the reflection registry. Since that state is static
 * and shared by all tests here, the fixture resets it around each of them.
 */
#include "platform/engine/input.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/reflect/reflect.h"

namespace engine {
namespace {

struct InputTest : ::testing::Test {
  void SetUp() override { Input::ResetForTests(); }
  void TearDown() override { Input::ResetForTests(); }
  // gtest builds a new fixture for each test, so no test inherits another's frame count or
  // objects. The member initialiser runs before SetUp, and the engine is destroyed after TearDown.
  std::unique_ptr<Engine> world = Engine::CreateManual();
};

TEST_F(InputTest, PressBetweenFramesIsDownForTheNextFrameOnly) {
  Input::SetMouseButton(0, true);
  Input::SetKey("Escape", true);
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetMouseButtonDown(0));  // not before the frame it counts for
  world->Step(10.0f);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetKeyDown("Escape"));
  EXPECT_FALSE(Input::GetMouseButton(1));
  EXPECT_FALSE(Input::GetKeyDown("escape"));
  EXPECT_TRUE(Input::AnyKey());
  // A second step with no change in between retires the Down edge but leaves the button held.
  world->Step(10.0f);
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  Input::SetMouseButton(0, false);
  Input::SetKey("Escape", false);
  world->Step(10.0f);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_TRUE(Input::GetKeyUp("Escape"));
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::AnyKey());
  world->Step(10.0f);
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(InputTest, PressInsideAFrameCountsForThatFrame) {
  struct Presser : Behaviour {
    bool SawDown = false;
    // Update sets the key again on each frame. On the second frame it is already held, so SetKey
    // makes no new edge and SawDown is overwritten with false.
    void Update() override {
      Input::SetKey("Space", true);
      SawDown = Input::GetKeyDown("Space");
    }
  };
  auto p = SceneObject::Create("p")->AddComponent<Presser>();
  world->Step(10.0f);
  EXPECT_TRUE(p->SawDown);
  world->Step(10.0f);
  EXPECT_FALSE(p->SawDown);  // still held, no new press
}

TEST_F(InputTest, TypedTextCountsForOneFrameAndJoins) {
  Input::TypeText("ab");
  // The escapes are the three bytes of a single UTF-8 character, so joining must keep them whole
  // and in order.
  Input::TypeText("\xe4\xb8\xad");  // typed for the same coming frame: joined
  EXPECT_EQ(Input::InputString(), "");
  world->Step(10.0f);
  EXPECT_EQ(Input::InputString(), "ab\xe4\xb8\xad");
  world->Step(10.0f);
  EXPECT_EQ(Input::InputString(), "");
  Input::TypeText("x");
  world->Step(10.0f);
  EXPECT_EQ(Input::InputString(), "x");  // the old text is not joined to the new
}

TEST_F(InputTest, TouchesBeyondTheFirstNeedMultiTouch) {
  // Touches need no Step: the count below changes as soon as they are set.
  Input::SetTouches({{1, {10, 20}, {}, TouchPhase::Began, 1}, {2, {30, 40}, {}, TouchPhase::Moved, 1}});
  EXPECT_FALSE(Input::MultiTouchEnabled());
  EXPECT_EQ(Input::TouchCount(), 1);
  // The index is checked against the reported count, 1 here, and not against the two touches that
  // were set.
  EXPECT_THROW(Input::GetTouch(1), std::out_of_range);
  // The second touch was kept while hidden, so switching the flag reveals it without another
  // SetTouches.
  Input::SetMultiTouchEnabled(true);
  EXPECT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(1).FingerId, 2);
  EXPECT_EQ(Input::GetTouch(1).Phase, TouchPhase::Moved);
  EXPECT_THROW(Input::GetTouch(-1), std::out_of_range);
  Input::SetMousePosition({5, 6, 7});
  EXPECT_EQ(Input::MousePosition(), (Vector3{5, 6, 0}));
}

TEST_F(InputTest, ReachableThroughTheRegistry) {
  const reflect::TypeInfo* input = reflect::FindType("Engine.Input");
  // ASSERT rather than EXPECT, because the pointer is dereferenced from here on.
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->IsStatic());
  // Static members have no target object, hence the empty first argument.
  input->FindProperty("MultiTouchEnabled")->Set({}, reflect::Value::Bool(true));
  EXPECT_TRUE(Input::MultiTouchEnabled());
  Input::SetMouseButton(1, true);
  EXPECT_TRUE(input->FindMethod("GetMouseButton", 1)->Invoke({}, {reflect::Value::Int(1)}).AsBool());
  Input::SetTouches({{7, {1, 2}, {}, TouchPhase::Ended, 2}});
  EXPECT_EQ(input->FindProperty("TouchCount")->Get().AsInt(), 1);
  reflect::Value touch = input->FindMethod("GetTouch", 1)->Invoke({}, {reflect::Value::Int(0)});
  EXPECT_EQ(reflect::FromValue<Touch>(touch).TapCount, 2);
}

}  // namespace
}  // namespace engine
