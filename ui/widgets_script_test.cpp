// The widgets from script code, through the full interpreter set-up; the
// pointer comes from the input layer as a player's would.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/log.h"
#include "ui/script_test_support.h"
#include "ui/ui.h"

namespace {

// Drives the outlet, button, long-press, joystick and drag widgets from Lua and checks what the
// script saw. Each test loads a chunk that adds functions to Probe, then calls them by name
// through Run or Text, so Load has to come first. Results come back mostly as one joined string,
// which lets a single comparison cover both the values and their order. What callbacks record
// between calls stays in Probe or in the chunk's locals.
class WidgetsFromScript : public widgets_testing::ScriptUIWorld {};

TEST_F(WidgetsFromScript, OutletLooksUpObjectsAndComponentsByName) {
  auto ok = Rect("Ok", {0, 0}, {100, 40});
  ok->AddComponent<ui::Image>();
  ok->AddComponent<ui::Button>();
  auto outlet = canvasObject->AddComponent<UIOutlet>();
  // Both entries are named Ok, but only the first points at the object with the button. The
  // expected name and component therefore also pin down that the first match wins.
  outlet->OutletInfos = {{"Ok", "Button", ok}, {"Ok", "Button", canvasObject}};
  Load(R"(
function Probe.Look(outlet)
  local parts = {}
  parts[#parts + 1] = outlet:GetObj("Ok").Name
  parts[#parts + 1] = tostring(outlet:Get(Engine.Button, "Ok") == outlet:GetObj("Ok"):GetComponent(Engine.Button))
  parts[#parts + 1] = tostring(outlet:Get(Engine.Text, "Ok"))
  parts[#parts + 1] = tostring(outlet:GetObj("Nope"))
  parts[#parts + 1] = tostring(outlet:Get(Engine.Image, "Nope"))
  local ok, err = pcall(function() return outlet:Get(Engine.Vector2, "Ok") end)
  parts[#parts + 1] = tostring(ok) .. " " .. err
  local info = outlet.OutletInfos[1]
  parts[#parts + 1] = info.Name .. " " .. info.ComponentType .. " " .. info.target.Name
  return table.concat(parts, ",")
end
)");
  // The sink has to exist before Look runs, since the failed lookups inside that call are what it
  // captures.
  engine::CaptureSink log;
  const std::string seen = Text("Look", {reflect::Value::Object(outlet)});
  // The three nils are a component the object lacks, then an unknown name asked of GetObj and of
  // Get. A type that is no component raises an error instead, which pcall turns into false and the
  // message.
  EXPECT_EQ(seen, "Ok,true,nil,nil,nil,false Get: Engine.Vector2 is not a component type,Ok Button Ok");
  const engine::LogLine line{engine::LogLevel::Error, std::string(UIOutlet::kNotFound) + "Nope"};
  // Only the two lookups of Nope log a line. Asking Ok for a Text it does not have returns nil
  // quietly.
  EXPECT_EQ(log.Lines(), (std::vector<engine::LogLine>{line, line}));
}

// Every kind of component script code asks outlets for, each on its own
// entry, by the type as Lua names it.
TEST_F(WidgetsFromScript, OutletGivesEachKindScriptCodeAsksFor) {
  auto outlet = canvasObject->AddComponent<UIOutlet>();
  // The script fills OutletInfos with a whole Lua table of entries. RectTransform is not added, as
  // CreateRect already provides it. To get the type argument, Ask walks the dotted name from _G,
  // so Engine.Button is looked up as Engine, then Button.
  Load(R"(
local kinds = { "Button", "Text", "RectTransform", "Toggle", "Image", "Slider", "ScrollRect", "InputField",
                "Canvas", "M_Button", "UJoystickAxis", "UITabBar", "UIEventListener" }
local widgets = { M_Button = true, UJoystickAxis = true, UITabBar = true, UIEventListener = true }
local function TypeName(kind) return widgets[kind] and kind or "Engine." .. kind end
function Probe.Ask(outlet, canvas)
  local infos = {}
  for i, kind in ipairs(kinds) do
    local go = Engine.SceneObject.CreateRect(kind .. "Object")
    go.Transform:SetParent(canvas.Transform, false)
    local name = TypeName(kind)
    if kind ~= "RectTransform" then go:AddComponent(name) end
    infos[i] = UIOutlet.OutletInfo()
    infos[i].Name = kind
    infos[i].ComponentType = name
    infos[i].target = go
  end
  outlet.OutletInfos = infos
  local found = {}
  for _, kind in ipairs(kinds) do
    local type = _G
    for part in TypeName(kind):gmatch("[^.]+") do type = type[part] end
    local c = outlet:Get(type, kind)
    found[#found + 1] = c ~= nil and c.SceneObject.Name == kind .. "Object" and kind or ("missing " .. kind)
  end
  return table.concat(found, ",")
end
)");
  // A lookup that returns nil or another object's component would show as "missing" and the kind,
  // in that kind's place in the list.
  EXPECT_EQ(Text("Ask", {reflect::Value::Object(outlet), reflect::Value::Object(canvasObject)}),
            "Button,Text,RectTransform,Toggle,Image,Slider,ScrollRect,InputField,Canvas,M_Button,UJoystickAxis,"
            "UITabBar,UIEventListener");
}

// Script code builds a button, a long-press repeater, a joystick and a drag
// handle, assigns their callbacks, and the pointer drives them.
TEST_F(WidgetsFromScript, ButtonLongPressJoystickAndDragCallbacksFromLua) {
  // One-off events are appended to the log, while joystick moves and drags only overwrite
  // Probe.direction and Probe.dragX. The result thus does not depend on how many move callbacks
  // arrive.
  Load(R"(
local log = {}
local function Note(text) log[#log + 1] = text end
local function Place(canvas, name, x, y, w, h)
  local go = Engine.SceneObject.CreateRect(name)
  go.Transform:SetParent(canvas.Transform, false)
  go.Transform.SizeDelta = Engine.Vector2(w, h)
  go.Transform.AnchoredPosition = Engine.Vector2(x, y)
  go:AddComponent("Engine.Image")
  return go
end
function Probe.Build(canvas)
  local go = Place(canvas, "Fire", -250, 0, 100, 100)
  local button = go:AddComponent("M_Button")
  button:AddPointerDown(function() Note("down") end)
  button:AddPointerUp(function() Note("up") end)
  local pointer = go:AddComponent("UButtonPointer")
  pointer.OnLongPressed = function(b) Note("long " .. b.SceneObject.Name) end
  pointer.OnLongPressedEnd = function(b) Note("end " .. b.SceneObject.Name) end

  local base = Place(canvas, "Stick", 0, 0, 200, 200)
  local knob = Engine.SceneObject.CreateRect("Knob")
  knob.Transform:SetParent(base.Transform, false)
  knob.Transform.SizeDelta = Engine.Vector2(60, 60)
  local stick = base:AddComponent("UJoystickAxis")
  stick.Content = knob.Transform
  stick.MovementType = Engine.ScrollRect.MovementType.Unrestricted
  stick.Inertia = false
  stick.OnJoystickMoveStart = function(d) Note(string.format("start %.0f,%.0f", d.x, d.y)) end
  stick.OnJoystickMove = function(d) Probe.direction = d end
  stick.OnJoystickMoveEnd = function(d) Note("stick end") end

  local handle = Place(canvas, "Handle", 250, 0, 100, 100)
  local drag = handle:AddComponent("DragEvent")
  drag.registOnBeginDrag = function(data) Note(string.format("begin %.0f", data.Position.x)) end
  drag.registOnDrag = function(data) Probe.dragX = data.Position.x end
  drag.registOnEndDrag = function(data) Note(string.format("drop %.0f", data.Position.x)) end
end
function Probe.Log()
  local parts = { table.concat(log, ",") }
  if Probe.direction then parts[#parts + 1] = string.format("dir %.2f,%.2f", Probe.direction.x, Probe.direction.y) end
  if Probe.dragX then parts[#parts + 1] = string.format("dragX %.0f", Probe.dragX) end
  return table.concat(parts, " | ")
end
)");
  Run("Build", {reflect::Value::Object(canvasObject)});
  Frame();
  // Fire, held for 0.3 s: one repeat, then the release.
  Press({150, 300});
  // The hold has to outlast the long-press delay but end before a second repeat, or the log would
  // gain another "long Fire".
  for (int i = 0; i < 18; ++i) Frame();
  Release();
  // The button's own up callback comes before the long-press end. No direction or drag position is
  // set yet, so Log returns the notes alone.
  EXPECT_EQ(Text("Log"), "down,long Fire,up,end Fire");
  // The stick, pulled far to the left.
  Press({400, 300});
  // This first move starts the joystick, and the start callback reports the offset from the press:
  // 380 - 400 = -20.
  MoveTo({380, 300});
  // The pull is now 300 px, well outside the 200 wide base, yet the direction checked below has
  // length 1.
  MoveTo({100, 300});
  Frame();
  Release();
  // The log is never cleared, so each expected string repeats the earlier events before the new
  // ones.
  EXPECT_EQ(Text("Log"), "down,long Fire,up,end Fire,start -20,0,stick end | dir -1.00,0.00");
  // The handle, dragged 30 px to the right.
  Press({650, 300});
  // The drag begins on this move, so the begin callback sees 665 and not the press position 650.
  MoveTo({665, 300});
  MoveTo({680, 300});
  Release();
  // The drop reports the last pointer position, 680, the same as the last drag callback. The
  // joystick's direction is still its last value, as nothing resets it.
  EXPECT_EQ(Text("Log"),
            "down,long Fire,up,end Fire,start -20,0,stick end,begin 665,drop 680 | dir -1.00,0.00 | dragX 680");
}

}  // namespace
