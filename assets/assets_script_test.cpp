// Script code using the asset classes through the full interpreter set-up.
#include <gmock/gmock.h>

#include "assets/assets.h"
#include "assets/script_test_support.h"

namespace {

using assets_testing::kCube;
using assets_testing::kMaterial;
using assets_testing::kTexture;
using ::testing::HasSubstr;

// Each test loads a script that puts functions on Probe, then calls them by name; Run returns the
// value and Text its text form.
class AssetsFromScript : public assets_testing::ScriptWorld {};

TEST_F(AssetsFromScript, PoolHandsOutGivesBackAndReleases) {
  Load(R"(
local Mgr = AssetCenter.AddressMgr
function Probe.Request(address)
  Probe.got = nil
  Probe.entry = Mgr.InstantiateAsync(address, function(go) Probe.got = go end, false)
  return Probe.entry.m_AssetState .. " " .. Probe.entry:GetProgress()
end
function Probe.Arrived() return Probe.got ~= nil end
function Probe.State()
  local e = Probe.entry
  return e.m_AssetState .. " " .. e:GetProgress() .. " " .. tostring(e.sceneObject == Probe.got) .. " " .. e.m_AddressName
end
function Probe.GiveBack()
  Mgr.ResetAddressGobj(Probe.entry)
  local p = Probe.entry.sceneObject.Transform.Position
  local again = Mgr.InstantiateAsync(Probe.entry.m_AddressName, function(go) Probe.again = go end, false)
  return tostring(again == Probe.entry) .. " " .. tostring(Probe.again == Probe.got) .. " " .. p.x .. "," .. p.y
end
function Probe.Release()
  Mgr.DisposeAddressGObj(Probe.entry)
  return Probe.entry.m_AssetState
end
function Probe.Times()
  AssetTime.SetAssetRetainTime(0.5)
  local r = AssetTime.RetainTime .. " " .. AssetTime.UpdateTime
  AssetTime.SetAssetRetainTime(3)
  return r
end
function Probe.Bad()
  local ok, err = pcall(function() Mgr.ResetAddressGobj(nil) end)
  local ok2, err2 = pcall(function() Mgr.InstantiateAsync(Probe.entry.m_AddressName, nil, false) end)
  return tostring(ok) .. " " .. err .. " | " .. tostring(ok2) .. " " .. err2
end
)");
  // State 1 is Loading, and progress is still 0. The state prints as an integer and the progress
  // as a float.
  EXPECT_EQ(Text("Request", {reflect::Value::String(kCube)}), "1 0.0");
  AwaitUntil([&] { return Run("Arrived").AsBool(); });
  // Now Active (2) and complete, and the entry's instance is the one the callback received.
  EXPECT_EQ(Text("State"), "2 1.0 true " + kCube);
  // The script reads the parked position before asking again. The entry is the pool's only idle
  // one, so it comes back, and its callback has already run when the two instances are compared.
  EXPECT_EQ(Text("GiveBack"), "true true -5000.0,-5000.0");
  EXPECT_EQ(Run("Release").AsInt(), 4);
  // Half a minute is 0.5 * 60000 = 30000 ms. The script then restores 3 minutes, because the
  // setting is static.
  EXPECT_EQ(Text("Times"), "30000.0 1000");
  // The two calls fail at different depths: nil for the entry is refused while arguments are
  // converted, whereas the empty callback gets through and is refused by InstantiateAsync, whose
  // message reaches the script's pcall.
  const std::string bad = Text("Bad");
  EXPECT_THAT(bad, HasSubstr("false"));
  EXPECT_THAT(bad, HasSubstr("bad argument #1 to 'ResetAddressGobj' (AddressGObj expected, got nil)"));
  EXPECT_THAT(bad, HasSubstr("loadSuccess must not be empty"));
}

TEST_F(AssetsFromScript, SetReferenceLoadsSpritesAndMaterialsForOwners) {
  Load(R"(
local Refs = AssetCenter.AddressReferenceMgr
Probe.got = {}
function Probe.Ask(sprite, material)
  Probe.owner = Engine.SceneObject.Create("Holder")
  Refs.SetReference(Engine.Sprite, Probe.owner, sprite, function(s) Probe.got[#Probe.got + 1] = "sprite " .. s.Name end)
  Refs.SetReference(Engine.Material, Probe.owner, material, function(m) Probe.got[#Probe.got + 1] = "material " .. m.Name end)
  Refs.SetReference(Engine.Sprite, Probe.owner, sprite, nil)
end
function Probe.Got() return table.concat(Probe.got, ", ") end
function Probe.Drop() Engine.Object.Destroy(Probe.owner) end
function Probe.Bad()
  local owner = Engine.SceneObject.Create("Other")
  local ok, err = pcall(function() Refs.SetReference(Engine.Vector3, owner, "x", nil) end)
  return tostring(ok) .. " " .. err
end
)");
  Run("Ask", {reflect::Value::String(kTexture), reflect::Value::String(kMaterial)});
  // The two loads may finish in either order, so this looks for both words rather than one fixed
  // text.
  AwaitUntil([&] { return Text("Got").find("material") != std::string::npos && Text("Got").find("sprite") != std::string::npos; });
  // Three requests but two paths: the third repeats the sprite without a callback and adds no
  // load.
  EXPECT_EQ(system->LoadedAssetCount(), 2);
  Ticks(2);
  EXPECT_EQ(system->LoadedAssetCount(), 2);  // the owner lives
  Run("Drop");
  // One sweep is enough for both records, since each lists the holder as its single owner; the
  // repeated sprite request did not add it twice.
  Ticks(1);
  EXPECT_EQ(system->LoadedAssetCount(), 0);
  // The type is checked before anything is requested, so the path "x" is never loaded.
  EXPECT_THAT(Text("Bad"), HasSubstr("the asset type must be Engine.Sprite or Engine.Material, got Engine.Vector3"));
}

TEST_F(AssetsFromScript, SceneLoadCallsBackWithTheSceneName) {
  Load(R"(
function Probe.Load()
  Probe.before = SceneMgr.GetProgress()
  SceneMgr.LoadSceneAsync("Other", function(name) Probe.name = name end)
end
function Probe.Name() return tostring(Probe.name) .. " " .. Probe.before .. " " .. SceneMgr.GetProgress() end
)");
  Run("Load");
  // Until the callback has run the text begins with nil, whatever the progress shows, so the
  // prefix test is what ends the wait.
  AwaitUntil([&] { return Text("Name") != "nil 0.0 0.0" && Text("Name").rfind("nil", 0) != 0; });
  // The first number was taken before the load began, the second after it had finished.
  EXPECT_EQ(Text("Name"), "Other 0.0 1.0");
}

TEST_F(AssetsFromScript, DynamicAtlasCopiesASpriteIntoACell) {
  Load(R"(
function Probe.Copy(sprite)
  local copy = DynamicAtlasMgr.GetSprite("ui", sprite)
  local again = DynamicAtlasMgr.GetSprite("ui", sprite)
  local own = DynamicAtlas()
  local mine = own:GetOrLoadSprite(sprite)
  own:ReleaseSprite(mine)
  own:Dispose()
  return copy.Name .. " " .. tostring(copy == again) .. " " .. tostring(copy.Texture == sprite.Texture) ..
         " " .. DynamicAtlas.DYNAMIC_ATLAS_CELL_SIZE
end
)");
  auto texture = engine::Texture2D::Create(8, 8);
  // A single coloured pixel off the diagonal shows both that the copy was made and that x and y
  // were not swapped.
  texture->SetPixel(2, 3, engine::Color{1, 0, 0, 1});
  auto sprite = engine::Sprite::Create(texture, {0, 0, 8, 8});
  sprite->SetName("Icon");
  // The copy has a suffixed name and a texture of its own, and asking twice gives the same sprite.
  EXPECT_EQ(Text("Copy", {reflect::Value::Object(sprite)}), "Icon(Dynamic) true false 64");
  const auto& atlas = *DynamicAtlasMgr::Instance().DynamicAtlas.at("ui");
  // Two GetSprite calls make two references in the shared atlas; the atlas the script built for
  // itself keeps its own count.
  EXPECT_EQ(atlas.Cells()[0]->ReferenceCount(), 2);
  atlas.Texture()->ReadBack();
  // The first cell begins at the atlas origin, so source pixel (2, 3) is found at the same
  // coordinates.
  EXPECT_EQ(atlas.Texture()->GetPixel32(2, 3), engine::Color32(255, 0, 0, 255));
}

}  // namespace
