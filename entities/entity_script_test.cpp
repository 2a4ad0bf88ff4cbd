// Script code with entities: a script class deriving from EntityBase gets
// its model through the pool, its own step after the base's, and component
// look-ups into its own non-public fields.
#include <gmock/gmock.h>

#include "assets/script_test_support.h"
#include "entities/entities.h"

namespace {

using assets_testing::kCube;
using ::testing::HasSubstr;

// The pool roots live inside the world, so they are made after it and dropped before it.
class EntitiesFromScript : public assets_testing::ScriptWorld {
 protected:
  void SetUp() override {
    ScriptWorld::SetUp();
    MakePoolRoots();
  }
  void TearDown() override {
    DropPoolRoots();
    ScriptWorld::TearDown();
  }
};

// The script writes the position and asks for the camera before any model exists; both must still
// hold once it has arrived.
TEST_F(EntitiesFromScript, AScriptEntityClassFillsItsOwnFieldsWhenTheModelArrives) {
  Load(R"(
local Hero = quill.class("Game.Hero", { base = "EntityBase",
  fields = { {"m_Camera", "Engine.Camera"}, {"Eye", "Engine.Camera", public = true} } })
function Hero:InstantiateSuccess(model) Probe.arrived = model.Name .. " " .. tostring(self.ModelReady) end
function Probe.Make(address)
  local h = Game.Hero.new()
  h.position = Engine.Vector3(0, 3, 0)
  h:AddComponent(Engine.Camera, h, "m_Camera")
  h:InstantiateModel(address)
  Probe.hero = h
end
function Probe.Arrived() return Probe.arrived or "" end
function Probe.Camera() return tostring(Probe.hero.m_Camera ~= nil) .. " " .. Probe.hero.position.y end
function Probe.Public()
  local ok, err = pcall(function() Probe.hero:GetComponent(Engine.Camera, Probe.hero, "Eye") end)
  return err
end
)");
  Run("Make", {reflect::Value::String(kCube)});
  // Arrived gives an empty text until InstantiateSuccess has run, so the wait ends with the
  // callback, not with the load.
  AwaitUntil([&] { return !Text("Arrived").empty(); });
  // The true part shows that ModelReady already holds inside the callback.
  EXPECT_EQ(Text("Arrived"), "Cube(Clone) true");
  EXPECT_EQ(Text("Camera"), "true 3.0");
  // A substring, as an error caught by pcall may carry a script position around the message.
  EXPECT_THAT(Text("Public"), HasSubstr("Cant Find Field Eye In Game.Hero ,Field Need  DeclaredOnly | NonPublic | Instance"));
}

}  // namespace
