// Script-facing tests of the widgets: a packed Lua assembly loaded through
// the full interpreter set-up, over the toolkit's test world (canvas with a
// raycaster, event system, pointer through the input layer).
#pragma once

#include "host/bindings/script_probe_test_support.h"
#include "platform/ui/ui_test_support.h"

namespace widgets_testing {

class ScriptUIWorld : public HotDll::testing::ScriptProbe<ui::testing::UIWorld> {
 protected:
  void SetUp() override {
    UIWorld::SetUp();
    canvasObject->AddComponent<ui::GraphicRaycaster>();
    engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
  }
};

}  // namespace widgets_testing
