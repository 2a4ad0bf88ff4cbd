// A small world for the toolkit's tests: a manual-clock engine, an 800 x 600
// screen and an overlay canvas, with helpers that make rect objects and drive
// the pointer through the input layer as a player would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/canvas.h"
#include "platform/engine/input.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/ui/ui.h"

namespace ui::testing {

class UIWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Input::ResetForTests();
    engine::Screen::SetResolution(800, 600);
    canvasObject = engine::SceneObject::CreateRect("Canvas");
    canvas = canvasObject->AddComponent<engine::Canvas>();
  }
  void TearDown() override {
    canvasObject.reset();
    canvas.reset();
    world.reset();
    engine::Input::ResetForTests();
  }

  /// A rect object under `parent` (the canvas when null), anchored at the
  /// parent's centre, `size` big, its centre at `centre` from there.
  std::shared_ptr<engine::SceneObject> Rect(const std::string& name, engine::Vector2 centre, engine::Vector2 size,
                                            const std::shared_ptr<engine::SceneObject>& parent = nullptr) {
    auto o = engine::SceneObject::CreateRect(name);
    auto* rt = static_cast<engine::RectTransform*>(o->GetTransform());
    rt->SetParent((parent ? parent : canvasObject)->GetTransform(), false);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(centre);
    return o;
  }
  static engine::RectTransform& RT(const std::shared_ptr<engine::SceneObject>& o) {
    return *static_cast<engine::RectTransform*>(o->GetTransform());
  }

  void Frame(float ms = 16.0f) { world->Step(ms); }

  // The pointer, through the input layer: each call is one frame.
  void Press(engine::Vector2 screen, int button = 0) {
    engine::Input::SetMousePosition({screen.x, screen.y, 0});
    engine::Input::SetMouseButton(button, true);
    Frame();
  }
  void MoveTo(engine::Vector2 screen) {
    engine::Input::SetMousePosition({screen.x, screen.y, 0});
    Frame();
  }
  void Release(int button = 0) {
    engine::Input::SetMouseButton(button, false);
    Frame();
  }
  void Click(engine::Vector2 screen) {
    Press(screen);
    Release();
  }

  std::unique_ptr<engine::Engine> world = engine::Engine::CreateManual();
  std::shared_ptr<engine::SceneObject> canvasObject;
  std::shared_ptr<engine::Canvas> canvas;
};

}  // namespace ui::testing
