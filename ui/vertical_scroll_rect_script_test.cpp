// The recycled list from script code, through the full interpreter set-up:
// the filler and the position callback are Lua functions, the drag comes
// from the input layer.
#include <gtest/gtest.h>

#include <string>

#include "ui/vertical_scroll_rect_test_support.h"

namespace {

using ListFromScript = list_testing::ListWorld;

// Setup keeps the list and the recorded rows in Probe, so the later calls can read what the Lua
// callbacks left there while frames ran.
TEST_F(ListFromScript, ItemNumCallbacksAndMovementByName) {
  Load(R"(
function Probe.Setup(list)
  Probe.list = list
  Probe.rows = {}
  list:OnDataChanged(function(item)
    Probe.rows[#Probe.rows + 1] = item.dataIndex .. "/" .. item.ItemHeight
  end)
  list:OnValueChange(function(position) Probe.y = position.y end)
  list.ItemNum = 100
  return list.ItemNum .. ": " .. table.concat(Probe.rows, " ")
end
function Probe.Filled() return Probe.rows[#Probe.rows] end
function Probe.Position() return Probe.y end
function Probe.Freeze()
  local moving = Probe.list.velocity ~= 0
  Probe.list:SetLateUpdateState(false)
  return tostring(moving) .. " " .. tostring(Probe.list.velocity) .. " " .. tostring(Probe.list.OpenLateUpdate)
end
function Probe.Thaw()
  Probe.list:SetLateUpdateState(true)
  Probe.list:StopMovement()
  return Probe.list.velocity
end
)");
  // The rows are filled inside the ItemNum assignment, so Setup already sees four on return: 3 x
  // 164 = 492 leaves the 600 view short, 656 overfills it. Lua prints the float height as 164.0
  // and the integer index bare.
  EXPECT_EQ(Text("Setup", {reflect::Value::Object(list)}), "100: 0/164.0 1/164.0 2/164.0 3/164.0");
  Frame();
  EXPECT_EQ(Text("Filled"), "4/164.0");
  Drag({400, 60}, 480, 6, true, 20.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(Run("Position").AsDouble()), list->FakeContentPos.y);
  EXPECT_GT(list->FirstItem->dataIndex, 0);
  // Freeze compares the velocity with 0 before it switches updates off: true means the list was
  // still coasting after the release, 0.0 that switching off cleared the speed.
  EXPECT_EQ(Text("Freeze"), "true 0.0 false");
  const float at = list->FakeContentPos.y;
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(list->FakeContentPos.y, at);
  EXPECT_EQ(Run("Thaw").AsDouble(), 0.0);
  EXPECT_TRUE(list->OpenLateUpdate);
}

}  // namespace
