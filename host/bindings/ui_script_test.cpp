// Script code using the UI toolkit through the full interpreter set-up:
// listeners on controls' events, control values, and components added by
// name; the clicks come from the input layer as a player's would.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/bindings/script_probe_test_support.h"
#include "platform/engine/canvas.h"
#include "platform/engine/font.h"
#include "platform/engine/input.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/ui/ui.h"

namespace HotDll {
namespace {

// A canvas with a raycaster and an event system on the manual clock.
class UIWorld : public ::testing::Test {
 protected:
  // Input and Screen are static state shared by all tests, so input is reset here and again in
  // TearDown, and the resolution is fixed so that click positions are known.
  void SetUp() override {
    engine::Input::ResetForTests();
    engine::Screen::SetResolution(800, 600);
    canvas = engine::SceneObject::CreateRect("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<ui::GraphicRaycaster>();
    engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
  }
  void TearDown() override { engine::Input::ResetForTests(); }

  // Presses and releases the left button at a screen position. Press and release get a frame each,
  // since both within one frame would leave the event system no change to see.
  void Click(engine::Vector2 at) {
    engine::Input::SetMousePosition({at.x, at.y, 0});
    engine::Input::SetMouseButton(0, true);
    world->Step(16.0f);
    engine::Input::SetMouseButton(0, false);
    world->Step(16.0f);
  }

  // Created by the member initialiser, so the engine exists before SetUp builds scene objects. It
  // is declared before `canvas`, so the canvas reference is released first.
  std::unique_ptr<engine::Engine> world = engine::Engine::CreateManual();
  std::shared_ptr<engine::SceneObject> canvas;
};

// Adds the script side, Load and Run, to the canvas world.
class UIScript : public testing::ScriptProbe<UIWorld> {};

TEST_F(UIScript, ListenersValuesAndComponentsFromLua) {
  // The script's local `log` collects entries in the order they happen and Log joins them with
  // commas, so one comparison checks both the values and their order.
  Load(R"(
local log = {}
function Probe.Build(canvas)
  local go = Engine.SceneObject.CreateRect("Button")
  go.Transform:SetParent(canvas.Transform, false)
  go.Transform.SizeDelta = Engine.Vector2(100, 40)
  local image = go:AddComponent("Engine.Image")
  image.Type = Engine.Image.Type.Filled
  image.FillAmount = 1.5
  local button = go:AddComponent("Engine.Button")
  button.OnClick:AddListener(function() log[#log + 1] = "click" end)
  log[#log + 1] = "fill " .. image.FillAmount .. " listeners " .. button.OnClick:GetListenerCount()
  local slider = Engine.SceneObject.CreateRect("Slider"):AddComponent("Engine.Slider")
  slider.OnValueChanged:AddListener(function(v) log[#log + 1] = "value " .. v end)
  slider.MaxValue = 4
  slider.WholeNumbers = true
  slider.Value = 2.6
  local label = Engine.SceneObject.CreateRect("Label"):AddComponent("Engine.Text")
  label.Text = "<color=#ff0000>hp</color>"
  label.FontSize = 20
  log[#log + 1] = "label " .. label.Text .. " " .. label.PreferredWidth
  return button
end
function Probe.Scroll()
  local view = Engine.SceneObject.CreateRect("View")
  local content = Engine.SceneObject.CreateRect("Content")
  content.Transform:SetParent(view.Transform, false)
  content.Transform.SizeDelta = Engine.Vector2(100, 500)
  local scroll = view:AddComponent("Engine.ScrollRect")
  scroll.Content = content.Transform
  scroll.NormalizedPosition = Engine.Vector2(0, 1)
  local top = scroll.VerticalNormalizedPosition
  scroll.VerticalNormalizedPosition = 0
  scroll:StopMovement()
  return string.format("%.1f %.1f %s", top, content.Transform.AnchoredPosition.y, tostring(scroll.Inertia))
end
function Probe.Log() return table.concat(log, ",") end
)");
  reflect::Value button = Run("Build", {reflect::Value::Object(canvas)});
  ASSERT_NE(button.AsObject<ui::Button>(), nullptr);
  world->Step(16.0f);
  // (400, 300) is the middle of the 800 by 600 screen, where the 100 by 40 button lies.
  Click({400, 300});
  // The label's width as Lua prints the number: the tags take no room.
  char width[32];
  std::snprintf(width, sizeof width, "%.14g", static_cast<double>(engine::Font::LineWidth("hp", 20)));
  // The fill of 1.5 is clamped to 1.0 and the slider's 2.6 is rounded to 3.0. One "value" entry
  // shows that setting MaxValue and WholeNumbers did not call the listener.
  EXPECT_EQ(Run("Log").AsString(),
            std::string("fill 1.0 listeners 1,value 3.0,label <color=#ff0000>hp</color> ") + width + ",click");
  // The top position reads back as 1.0; moving to 0 then puts the content at y 200. Inertia is not
  // set by the script, so true is its default.
  EXPECT_EQ(Run("Scroll").AsString(), "1.0 200.0 true");
}

}  // namespace
}  // namespace HotDll
