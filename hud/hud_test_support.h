// A small world for the HUD's tests: the manual clock, an overlay canvas with
// a parent rectangle, and labels and world texts made as their templates
// make them (the component on the root, the text element on a child).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hud/hud.h"
#include "platform/engine/canvas.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"

namespace hud_testing {

// The engine is made by a member initializer, so it exists before SetUp creates the first object.
// A derived fixture that overrides SetUp has to call this one before it uses the canvas or the
// parent.
class HudWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(320, 240);
    canvasObject = engine::SceneObject::CreateRect("Canvas");
    canvasObject->AddComponent<engine::Canvas>();
    parentObject = RectUnder(canvasObject, "Monster", {-60, -40}, {40, 40});
    parent = RectOf(parentObject);
  }
  void TearDown() override {
    // The time scale is set through a static call, so a test that paused the game puts it back
    // here instead of leaving it to the next test.
    engine::Time::SetTimeScale(1);
    world.reset();
    engine::Screen::ResetForTests();
  }

  // Turns the raw transform pointer into one that shares ownership. The cast is unchecked, so `o`
  // must have been made with CreateRect.
  static std::shared_ptr<engine::RectTransform> RectOf(const std::shared_ptr<engine::SceneObject>& o) {
    return std::static_pointer_cast<engine::RectTransform>(o->GetTransform()->shared_from_this());
  }
  static std::shared_ptr<engine::SceneObject> RectUnder(const std::shared_ptr<engine::SceneObject>& under,
                                                         const std::string& name, engine::Vector2 at,
                                                         engine::Vector2 size) {
    auto o = engine::SceneObject::CreateRect(name);
    auto* rt = static_cast<engine::RectTransform*>(o->GetTransform());
    rt->SetParent(under->GetTransform(), false);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(at);
    return o;
  }

  // Update moves the root, while the scale and the fade are applied to the text on the child. The
  // overflow modes are set so that a large font, such as size 36, need not fit the 120 by 40
  // rectangle.
  std::shared_ptr<UIHudLabel> MakeLabel(int fontSize = 14) {
    auto root = RectUnder(canvasObject, "HudLabel", {0, 0}, {120, 40});
    auto text = RectUnder(root, "Label", {0, 0}, {120, 40})->AddComponent<ui::Text>();
    text->SetFontSize(fontSize);
    text->SetAlignment(ui::TextAnchor::MiddleCenter);
    text->SetHorizontalOverflow(ui::HorizontalWrapMode::Overflow);
    text->SetVerticalOverflow(ui::VerticalWrapMode::Overflow);
    auto label = root->AddComponent<UIHudLabel>();
    label->Label = text;
    return label;
  }

  // The text hangs below the root and so follows the position that Update gives the root.
  // CurveHash is left empty: a test has to add a set before ShowText, which otherwise throws.
  std::shared_ptr<UIHudText> MakeWorldText() {
    auto root = engine::SceneObject::Create("HudText");
    auto label = engine::SceneObject::CreateRect("Label");
    label->GetTransform()->SetParent(root->GetTransform(), false);
    auto text = root->AddComponent<UIHudText>();
    text->Label = label->AddComponent<ui::Text>();
    return text;
  }

  /// Frames of `ms` each until the real time reaches `seconds` (to the
  /// millisecond).
  void RunTo(float seconds, float ms = 10.0f) {
    while (engine::Time::RealtimeSinceStartup() + 0.0005f < seconds) world->Step(ms);
  }
  float Now() const { return engine::Time::RealtimeSinceStartup(); }

  // RunTo steps this engine until its clock reads the given time, so tests pass absolute times,
  // not lengths.
  std::unique_ptr<engine::Engine> world = engine::Engine::CreateManual();
  std::shared_ptr<engine::SceneObject> canvasObject;
  std::shared_ptr<engine::SceneObject> parentObject;
  std::shared_ptr<engine::RectTransform> parent;
};

}  // namespace hud_testing
