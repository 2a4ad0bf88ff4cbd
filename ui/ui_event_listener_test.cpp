// The pointer-event listener from script code, through the full interpreter
// set-up: found through an outlet or put on an object by Get, its callbacks
// Lua functions, the pointer from the input layer.
#include <gtest/gtest.h>

#include <string>

#include "ui/script_test_support.h"
#include "ui/ui.h"

namespace {

using engine::Vector2;

const char* const kScript = R"(
local log = {}
local function Note(text) log[#log + 1] = text end
local function Hear(listener, events)
  for _, event in ipairs(events) do
    listener[event] = function(data)
      Note(string.format("%s %.0f,%.0f %s", event, data.Position.x, data.Position.y,
        data.PointerCurrentRaycast.GameObject and data.PointerCurrentRaycast.GameObject.Name or "-"))
    end
  end
end
function Probe.Wire(outlet, row)
  local hot = outlet:Get(UIEventListener, "Hot")
  Hear(hot, { "onDown", "onUp", "onClick", "onEnter", "onExit", "onBeginDrag", "onDrag", "onEndDrag" })
  -- The row of a list only wants clicks; Get puts a listener on it.
  local listener = UIEventListener.Get(row)
  Hear(listener, { "onClick" })
  return tostring(UIEventListener.Get(row) == listener)
end
-- A callback that takes itself off, as a one-shot tap would.
function Probe.Once(outlet)
  local hot = outlet:Get(UIEventListener, "Hot")
  hot.onClick = function(data)
    hot.onClick = nil
    Note("once " .. data.PointerPress.Name)
  end
end
function Probe.Log()
  local text = table.concat(log, " | ")
  log = {}
  return text
end
)";

class ListenerFromScript : public widgets_testing::ScriptUIWorld {
 protected:
  void SetUp() override {
    ScriptUIWorld::SetUp();
    // "Hot" left of the centre; on the right a scroll view whose content
    // holds one row.
    hot = Rect("Hot", {-200, 0}, {100, 100});
    hot->AddComponent<ui::Image>();
    hot->AddComponent<UIEventListener>();
    auto view = Rect("View", {200, 0}, {200, 200});
    view->AddComponent<ui::Image>();
    scroll = view->AddComponent<ui::ScrollRect>();
    auto content = Rect("Content", {0, 0}, {200, 400}, view);
    scroll->Content = std::static_pointer_cast<engine::RectTransform>(RT(content).shared_from_this());
    scroll->Horizontal = false;
    scroll->Movement = ui::ScrollRect::MovementType::Unrestricted;
    scroll->Inertia = false;
    row = Rect("Row", {0, 0}, {180, 60}, content);
    row->AddComponent<ui::Image>();
    auto outlet = canvasObject->AddComponent<UIOutlet>();
    outlet->OutletInfos = {{"Hot", "UIEventListener", hot}};
    Load(kScript);
    EXPECT_EQ(Text("Wire", {reflect::Value::Object(outlet), reflect::Value::Object(row)}), "true");
    this->outlet = outlet;
    Frame();
  }

  std::shared_ptr<engine::SceneObject> hot, row;
  std::shared_ptr<ui::ScrollRect> scroll;
  std::shared_ptr<UIOutlet> outlet;
};

TEST_F(ListenerFromScript, PointerOverPressClickAndLeave) {
  MoveTo({200, 300});
  Press({200, 300});
  Release();
  MoveTo({20, 300});
  EXPECT_EQ(Text("Log"), "onEnter 200,300 Hot | onDown 200,300 Hot | onUp 200,300 Hot | onClick 200,300 Hot | "
                         "onExit 20,300 -");
  // Released elsewhere: a release, no click. The drag begins once the
  // pointer is past the event system's threshold, off the object by then.
  Press({200, 300});
  MoveTo({202, 300});
  MoveTo({20, 300});
  Release();
  EXPECT_EQ(Text("Log"),
            "onEnter 200,300 Hot | onDown 200,300 Hot | onExit 20,300 - | onBeginDrag 20,300 - | "
            "onDrag 20,300 - | onUp 20,300 - | onEndDrag 20,300 -");
}

TEST_F(ListenerFromScript, DragCallbacksFollowThePointer) {
  Press({200, 300});
  MoveTo({220, 300});
  MoveTo({240, 310});
  Release();
  EXPECT_EQ(Text("Log"),
            "onEnter 200,300 Hot | onDown 200,300 Hot | onBeginDrag 220,300 Hot | onDrag 220,300 Hot | "
            "onDrag 240,310 Hot | onUp 240,310 Hot | onClick 240,310 Hot | onEndDrag 240,310 Hot");
}

TEST_F(ListenerFromScript, ACallbackMayUnsetItself) {
  Run("Once", {reflect::Value::Object(outlet)});
  Click({200, 300});
  Click({200, 300});
  EXPECT_EQ(Text("Log"), "onEnter 200,300 Hot | onDown 200,300 Hot | onUp 200,300 Hot | once Hot | "
                         "onDown 200,300 Hot | onUp 200,300 Hot");
}

// A listener without drag callbacks on a row of a scroll view: a tap is its
// click, a drag scrolls the view and is no click.
TEST_F(ListenerFromScript, ARowListeningForClicksLeavesDragsToItsScrollView) {
  Click({600, 300});
  EXPECT_EQ(Text("Log"), "onClick 600,300 Row");
  const float before = RT(row).Position().y;
  Press({600, 300});
  MoveTo({600, 320});
  MoveTo({600, 360});
  Release();
  EXPECT_EQ(Text("Log"), "");
  EXPECT_NEAR(RT(row).Position().y - before, 40, 0.5f) << "moved with the content from where the drag began";
}

}  // namespace
