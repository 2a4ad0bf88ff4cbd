// Floating text from script code, through the full interpreter set-up: a
// label shown with a Lua recycle handler that gives it back on its second
// call, and a world text with a Lua completion action.
#include <gtest/gtest.h>

#include "host/bindings/script_probe_test_support.h"
#include "hud/hud_test_support.h"

namespace {

using namespace quillrun::testing;

class HudFromScript : public HotDll::testing::ScriptProbe<hud_testing::HudWorld> {
 protected:
  // Drops the fixture's own reference first, so that this member does not keep the label alive
  // past the base tear-down.
  void TearDown() override {
    label.reset();
    ScriptProbe::TearDown();
  }

  std::shared_ptr<UIHudLabel> label;
};

TEST_F(HudFromScript, ShowShowTextAndOnResetByName) {
  Load(R"(
Probe.log = {}
local function note(text) Probe.log[#Probe.log + 1] = text end
function Probe.ShowLabel(label, parent)
  local calls = 0
  Probe.label = label
  label:Show(12, 0.3, HudCurve(), function(l)
    calls = calls + 1
    note("recycle " .. calls .. " " .. tostring(l == Probe.label))
    if calls == 2 then l:OnReset() end
  end, nil, parent)
  return label.Label.Text
end
function Probe.ShowText(text)
  local go = text.SceneObject
  local sets = text.CurveHash
  text:ShowText(EHudType.EHT_DropGold, -42, Engine.Vector3(1, 2, 3), function()
    local p = go.Transform.Position
    note(string.format("done %s %.0f %.0f %.0f", text.Label.Text, p.x, p.y, p.z))
  end)
  Probe.text = text
  return string.format("%d %s %s", sets.Count, tostring(sets:ContainsKey(EHudType.EHT_DropGold)),
    tostring(sets:Get(EHudType.EHT_Default).MaxTime))
end
function Probe.MissingDefault()
  local text = Engine.SceneObject.Create("Bare"):AddComponent("UIHudText")
  local ok, err = pcall(function() text:ShowText(EHudType.EHT_Default, 1, Engine.Vector3(0, 0, 0), nil) end)
  return tostring(ok) .. " " .. tostring(err)
end
function Probe.Log() return table.concat(Probe.log, ",") end
)");
  label = MakeLabel();
  EXPECT_EQ(Run("ShowLabel", {reflect::Value::Object(label), reflect::Value::Object(parent)}).AsString(), "+12");
  auto text = MakeWorldText();
  text->CurveHash.Set(EHudType::EHT_Default, HudCurve());
  // Only EHT_Default was added, hence one set, no EHT_DropGold and a MaxTime of 1.0. The gold text
  // therefore animates with the default set.
  EXPECT_EQ(Run("ShowText", {reflect::Value::Object(text)}).AsString(), "1 false 1.0");
  RunTo(1.3f);
  // The world text has no wait, so it ended just after 1 s at (1, 2, 3) plus 150 on each axis. The
  // label waits 0.3 s, and at 1.3 s its curve time has reached 1 but not passed it, so no recycle
  // call has been made.
  EXPECT_EQ(Run("Log").AsString(), "done -42 151 152 153");
  RunTo(1.35f);
  // Frames are 10 ms apart: the handler runs at 1.31 s and 1.32 s, and its reset on the second
  // call keeps the remaining frames silent.
  EXPECT_EQ(Run("Log").AsString(), "done -42 151 152 153,recycle 1 true,recycle 2 true");
  EXPECT_FALSE(label->mEnable);
  // The C++ exception reaches the script as an error that pcall catches. Each run makes a new bare
  // object with an empty CurveHash, so the second run fails the same way.
  EXPECT_NE(Run("MissingDefault").AsString().find("false"), std::string::npos);
  EXPECT_NE(Run("MissingDefault").AsString().find("no curve set"), std::string::npos);
}

}  // namespace
