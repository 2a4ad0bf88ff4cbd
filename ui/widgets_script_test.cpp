// The widgets from script code, through the full interpreter set-up; the
// pointer comes from the input layer as a player's would.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/log.h"
#include "ui/script_test_support.h"
#include "ui/ui.h"

namespace {

class WidgetsFromScript : public widgets_testing::ScriptUIWorld {};

TEST_F(WidgetsFromScript, OutletLooksUpObjectsAndComponentsByName) {
  auto ok = Rect("Ok", {0, 0}, {100, 40});
  ok->AddComponent<ui::Image>();
  ok->AddComponent<ui::Button>();
  auto outlet = canvasObject->AddComponent<UIOutlet>();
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
  engine::CaptureSink log;
  const std::string seen = Text("Look", {reflect::Value::Object(outlet)});
  EXPECT_EQ(seen, "Ok,true,nil,nil,nil,false Get: Engine.Vector2 is not a component type,Ok Button Ok");
  const engine::LogLine line{engine::LogLevel::Error, std::string(UIOutlet::kNotFound) + "Nope"};
  EXPECT_EQ(log.Lines(), (std::vector<engine::LogLine>{line, line}));
}

}  // namespace
