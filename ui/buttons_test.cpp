// M_Button and UButtonPointer through pointer events from the input layer,
// on the manual clock (each pointer step and Frame() is 16 ms).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/time.h"
#include "platform/ui/ui_test_support.h"
#include "ui/ui.h"

namespace {

using engine::Vector2;

const Vector2 kOnButton{400, 300};
const Vector2 kOffButton{400, 500};

class Buttons : public ui::testing::UIWorld {
 protected:
  void SetUp() override {
    UIWorld::SetUp();
    canvasObject->AddComponent<ui::GraphicRaycaster>();
    engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
    object = Rect("Ok", {0, 0}, {160, 60});
    object->AddComponent<ui::Image>();
    button = object->AddComponent<M_Button>();
    Frame();
  }
  /// Keeps the pointer as it is for `seconds` of 16 ms frames.
  void Hold(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / 0.016f + 0.5f); ++i) Frame();
  }

  std::shared_ptr<engine::SceneObject> object;
  std::shared_ptr<M_Button> button;
  std::vector<std::string> seen;
};

TEST_F(Buttons, PressAndReleaseCallbacksRunAfterTheToolkitsOwnOnEveryButtonAndState) {
  button->OnClick.AddListener([&] { seen.push_back("click"); });
  // The toolkit has handled a left press (the button is held) before the
  // callbacks run, and the release before the release callbacks; other
  // pointer buttons the toolkit leaves alone.
  button->AddPointerDown([&] { seen.push_back(button->IsPointerDown() ? "down:held" : "down:free"); });
  button->AddPointerDown([&] { seen.push_back("down 2"); });
  button->AddPointerUp([&] { seen.push_back(button->IsPointerDown() ? "up:held" : "up:free"); });
  button->AddPointerDown({});  // ignored

  struct Case {
    bool Interactable;
    int MouseButton;
    std::vector<std::string> Seen;
  };
  const Case kCases[] = {
      {true, 0, {"down:held", "down 2", "up:free", "click"}},
      {false, 0, {"down:held", "down 2", "up:free"}},
      {true, 1, {"down:free", "down 2", "up:free"}},
  };
  for (const Case& c : kCases) {
    seen.clear();
    button->SetInteractable(c.Interactable);
    Press(kOnButton, c.MouseButton);
    Release(c.MouseButton);
    EXPECT_EQ(seen, c.Seen) << "interactable " << c.Interactable << ", mouse button " << c.MouseButton;
  }
}

class LongPress : public Buttons {
 protected:
  void SetUp() override {
    Buttons::SetUp();
    pointer = object->AddComponent<UButtonPointer>();
    pointer->OnLongPressed = [&](std::shared_ptr<ui::Button> b) {
      EXPECT_EQ(b, button);
      ++repeats;
    };
    pointer->OnLongPressedEnd = [&](std::shared_ptr<ui::Button> b) {
      EXPECT_EQ(b, button);
      ++ends;
    };
  }
  std::shared_ptr<UButtonPointer> pointer;
  int repeats = 0, ends = 0;
};

TEST_F(LongPress, OwnerIsTheButtonOfItsObject) {
  EXPECT_EQ(pointer->owner, button);
  EXPECT_FLOAT_EQ(pointer->delay, 0.2f);
}

// Repeats fire once more than 0.2 s have passed since the press or the last
// repeat: at 0.208 s and 0.416 s of a 0.5 s hold, never within a tap.
TEST_F(LongPress, HoldsFireRepeatsAndEveryReleaseTheEnd) {
  struct Case {
    const char* Name;
    float HoldSeconds;
    int Repeats;
  };
  const Case kCases[] = {{"tap", 0.1f, 0}, {"just under the delay", 0.192f, 0}, {"half a second", 0.5f, 2},
                         {"a second", 1.0f, 4}};
  for (const Case& c : kCases) {
    repeats = ends = 0;
    Press(kOnButton);
    Hold(c.HoldSeconds - 0.016f);
    EXPECT_EQ(ends, 0) << c.Name;
    Release();
    EXPECT_EQ(repeats, c.Repeats) << c.Name;
    EXPECT_EQ(ends, 1) << c.Name;
    EXPECT_FALSE(pointer->isDown);
    Hold(0.5f);
    EXPECT_EQ(repeats, c.Repeats) << c.Name << ": nothing after the release";
  }
}

TEST_F(LongPress, SlidingOffStopsTheRepeatsWithoutTheEnd) {
  Press(kOnButton);
  Hold(0.3f);
  ASSERT_EQ(repeats, 1);
  MoveTo(kOffButton);
  EXPECT_FALSE(pointer->isDown);
  Hold(1.0f);
  EXPECT_EQ(repeats, 1);
  EXPECT_EQ(ends, 0);
  // The release still reaches the pressed button, and every release ends.
  Release();
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(repeats, 1);
}

TEST_F(LongPress, NothingRepeatsWhileTheTimeScaleIsZero) {
  engine::Time::SetTimeScale(0);
  Press(kOnButton);
  Hold(1.0f);
  EXPECT_EQ(repeats, 0);
  // Game time goes on from where it stood when the scale comes back.
  engine::Time::SetTimeScale(1);
  Hold(0.25f);
  EXPECT_EQ(repeats, 1);
  Release();
  EXPECT_EQ(ends, 1);
}

}  // namespace
