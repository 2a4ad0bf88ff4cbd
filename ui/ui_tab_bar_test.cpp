// The tab bar as a screen uses it: authored in a template with its tabs and
// pages, found through the screen's outlet from script code, wired there,
// and clicked through the input layer. Pictures of the bar before and after
// a click are compared with goldens (ui/golden; failures leave theirs in
// <build>/golden-out).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/engine/instantiate.h"
#include "platform/engine/sprite.h"
#include "platform/engine/template.h"
#include "platform/engine/texture.h"
#include "platform/render/golden.h"
#include "platform/render/renderer.h"
#include "ui/script_test_support.h"
#include "ui/ui.h"

namespace {

// 240 x 120 pixels: three tabs along the top (a button, a toggle, a
// button), and below them the three pages in one place, only the selected
// tab's showing.
constexpr const char* kShop = R"({"objects": [{
  "name": "Shop",
  "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
  "components": [{"type": "UIOutlet", "fields": {"OutletInfos": [
    {"Name": "Tabs", "ComponentType": "UITabBar", "target": {"ref": 1}}
  ]}}],
  "children": [
    {"name": "Bar", "id": 1,
     "rectTransform": {"anchoredPosition": [0, 44], "sizeDelta": [240, 32], "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5]},
     "components": [{"type": "UITabBar", "fields": {
       "NormalColor": "#5A6478FF",
       "Tabs": [
         {"tab": {"ref": 11}, "page": {"ref": 21}},
         {"tab": {"ref": 12}, "page": {"ref": 22}},
         {"tab": {"ref": 13}, "page": {"ref": 23}}
       ]}}],
     "children": [
       {"name": "ShopTab", "rectTransform": {"anchoredPosition": [-80, 0], "sizeDelta": [76, 32], "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5]},
        "components": [{"type": "Engine.Image"}, {"type": "Engine.Button", "id": 11}]},
       {"name": "BagTab", "rectTransform": {"anchoredPosition": [0, 0], "sizeDelta": [76, 32], "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5]},
        "components": [{"type": "Engine.Image"}, {"type": "Engine.Toggle", "id": 12}]},
       {"name": "SettingsTab", "rectTransform": {"anchoredPosition": [80, 0], "sizeDelta": [76, 32], "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5]},
        "components": [{"type": "Engine.Image"}, {"type": "Engine.Button", "id": 13}]}
     ]},
    {"name": "ShopPage", "id": 21,
     "rectTransform": {"anchoredPosition": [0, -16], "sizeDelta": [224, 80], "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5]},
     "components": [{"type": "Engine.Image", "fields": {"Color": "#C0392BFF"}}]},
    {"name": "BagPage", "id": 22,
     "rectTransform": {"anchoredPosition": [0, -16], "sizeDelta": [224, 80], "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5]},
     "components": [{"type": "Engine.Image", "fields": {"Color": "#27AE60FF"}}]},
    {"name": "SettingsPage", "id": 23,
     "rectTransform": {"anchoredPosition": [0, -16], "sizeDelta": [224, 80], "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5]},
     "components": [{"type": "Engine.Image", "fields": {"Color": "#2E86DEFF"}}]}
  ]
}]})";

// Screen points (origin bottom left) of the tabs' centres.
constexpr engine::Vector2 kShopTab{40, 104}, kBagTab{120, 104}, kSettingsTab{200, 104};

const char* const kScript = R"(
local log = {}
local function Note(text) log[#log + 1] = text end
-- The selected look: white with an orange band along the bottom.
function Probe.Wire(screen, underline)
  local bar = screen:GetComponent("UIOutlet"):Get(UITabBar, "Tabs")
  Probe.bar = bar
  local tabs = bar.Tabs
  for i = 1, #tabs do tabs[i].selectedSprite = underline end
  bar.Tabs = tabs
  bar.OnTabChanged = function(index) Note("tab " .. index .. "=" .. bar.SelectedIndex) end
  return bar.TabCount .. " tabs, on " .. bar.SelectedIndex
end
function Probe.State()
  local parts = { tostring(Probe.bar.SelectedIndex) }
  for _, tab in ipairs(Probe.bar.Tabs) do
    parts[#parts + 1] = tab.page.Name .. (tab.page.ActiveSelf and "+" or "-")
  end
  parts[#parts + 1] = "[" .. table.concat(log, ",") .. "]"
  return table.concat(parts, " ")
end
function Probe.FromCode()
  local bar = Probe.bar
  bar:Select(0)
  bar:Select(0)
  bar:SelectWithoutNotify(2)
  bar.SelectedIndex = 1
  local ok, err = pcall(function() bar:Select(3) end)
  Note(tostring(ok) .. " " .. tostring(err):match("no tab.*"))
  ok = pcall(function() bar:Select(-1) end)
  Note(tostring(ok))
end
)";

class TabBar : public widgets_testing::ScriptUIWorld {
 protected:
  void SetUp() override {
    ScriptUIWorld::SetUp();
    engine::Screen::SetResolution(240, 120);
    auto texture = engine::Texture2D::Create(8, 8, "underline");
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y) texture->SetPixel(x, y, y < 2 ? engine::Color(1, 0.55f, 0, 1) : engine::Color::White);
    texture->Apply();
    underline = engine::Sprite::Create(texture, {0, 0, 8, 8});
    screen = engine::Instantiate(*engine::Template::FromJson(kShop, "shop.prefab"), canvasObject->GetTransform());
    Load(kScript);
  }
  void TearDown() override {
    screen.reset();
    underline.reset();
    ScriptUIWorld::TearDown();
    engine::Screen::ResetForTests();
  }
  std::shared_ptr<engine::SceneObject> Object(const std::string& path) const {
    engine::Transform* found = screen->GetTransform()->Find(path);
    if (found == nullptr) throw std::runtime_error("no object at " + path);
    return found->GetSceneObject()->Shared();
  }
  void ExpectPicture(const char* golden) {
    render::Renderer renderer;
    render::FrameBuffer frame;
    renderer.Render(frame);
    const render::GoldenResult result = render::CompareWithGolden(
        frame, std::string(QUILL_SOURCE_DIR) + "/ui/golden/" + golden, std::string(QUILL_BINARY_DIR) + "/golden-out", 8);
    EXPECT_TRUE(result.Matches) << result.Message;
  }

  std::shared_ptr<engine::Sprite> underline;
  std::shared_ptr<engine::SceneObject> screen;
};

TEST_F(TabBar, ClicksFromTheInputLayerSelectTabsAndShowTheirPages) {
  EXPECT_EQ(Text("Wire", {reflect::Value::Object(screen), reflect::Value::Object(underline)}), "3 tabs, on 0");
  Frame();
  EXPECT_EQ(Text("State"), "0 ShopPage+ BagPage- SettingsPage- []");
  ExpectPicture("tab_bar_first.png");

  Click(kSettingsTab);
  EXPECT_EQ(Text("State"), "2 ShopPage- BagPage- SettingsPage+ [tab 2=2]");
  // Clicking the selected tab again changes nothing and tells nobody.
  Click(kSettingsTab);
  EXPECT_EQ(Text("State"), "2 ShopPage- BagPage- SettingsPage+ [tab 2=2]");
  ExpectPicture("tab_bar_third.png");

  // The toggle tab is on exactly while it is selected, also when the
  // player clicks it once more.
  auto bag = Object("Bar/BagTab")->GetComponent<ui::Toggle>();
  EXPECT_FALSE(bag->IsOn());
  Click(kBagTab);
  EXPECT_TRUE(bag->IsOn());
  Click(kBagTab);
  EXPECT_TRUE(bag->IsOn());
  Click(kShopTab);
  EXPECT_FALSE(bag->IsOn());
  EXPECT_EQ(Text("State"), "0 ShopPage+ BagPage- SettingsPage- [tab 2=2,tab 1=1,tab 0=0]");

  // A tab whose control is not interactable takes no clicks.
  Object("Bar/SettingsTab")->GetComponent<ui::Button>()->SetInteractable(false);
  Click(kSettingsTab);
  EXPECT_EQ(Text("State"), "0 ShopPage+ BagPage- SettingsPage- [tab 2=2,tab 1=1,tab 0=0]");
}

TEST_F(TabBar, SelectingFromScriptTellsOnlyOfChanges) {
  Text("Wire", {reflect::Value::Object(screen), reflect::Value::Object(underline)});
  Click(kSettingsTab);
  Run("FromCode");
  EXPECT_EQ(Text("State"),
            "1 ShopPage- BagPage+ SettingsPage- [tab 2=2,tab 0=0,tab 1=1,false no tab has the index 3 (the bar has 3),false]");
  // The pictures follow: the selected tab's in the selected colour and
  // sprite, the others in the normal colour with the sprite they came with.
  auto bar = Object("Bar")->GetComponent<UITabBar>();
  for (const char* name : {"ShopTab", "BagTab", "SettingsTab"}) {
    auto image = Object(std::string("Bar/") + name)->GetComponent<ui::Image>();
    const bool selected = std::string(name) == "BagTab";
    EXPECT_EQ(image->Color(), selected ? bar->SelectedColor() : bar->NormalColor()) << name;
    EXPECT_EQ(image->Sprite(), selected ? underline : nullptr) << name;
  }
}

// A bar made from code: tabs added one by one, the first selected without a
// callback, a copy of an authored bar starting where the original was.
TEST_F(TabBar, TabsAddedFromCodeAndCopiesKeepTheirSelection) {
  auto bar = Rect("Made", {0, 0}, {10, 10})->AddComponent<UITabBar>();
  EXPECT_EQ(bar->SelectedIndex(), -1);
  int told = 0;
  bar->OnTabChanged = [&](int32_t) { ++told; };
  auto first = Rect("First", {0, 0}, {10, 10}, bar->SharedSceneObject());
  first->AddComponent<ui::Image>();
  auto page = engine::SceneObject::Create("FirstPage");
  page->SetActive(false);
  EXPECT_EQ(bar->AddTab(first->AddComponent<ui::Button>(), page), 0);
  auto second = engine::SceneObject::Create("SecondPage");
  EXPECT_EQ(bar->AddTab(nullptr, second), 1);
  EXPECT_EQ(bar->SelectedIndex(), 0);
  EXPECT_TRUE(page->ActiveSelf());
  EXPECT_FALSE(second->ActiveSelf());
  EXPECT_EQ(told, 0);
  bar->Select(1);
  EXPECT_EQ(told, 1);
  EXPECT_THROW(bar->Select(2), std::out_of_range);

  auto authored = Object("Bar")->GetComponent<UITabBar>();
  authored->Select(2);
  auto copy = engine::Instantiate(*screen);
  auto copied = copy->GetTransform()->Find("Bar")->GetSceneObject()->GetComponent<UITabBar>();
  EXPECT_EQ(copied->SelectedIndex(), 2);
  EXPECT_TRUE(copy->GetTransform()->Find("SettingsPage")->GetSceneObject()->ActiveSelf());
  EXPECT_FALSE(copy->GetTransform()->Find("ShopPage")->GetSceneObject()->ActiveSelf());
  EXPECT_NE(copied->Tabs()[2].page, authored->Tabs()[2].page) << "the copy's tabs are its own";
  engine::DestroyImmediate(copy);
}

// A page's own hooks run while the bar switches pages; one that replaces the
// bar's tabs (a screen rebuilding itself) leaves a bar that still works.
TEST_F(TabBar, APageThatReplacesTheTabsWhileHiddenLeavesAWorkingBar) {
  struct Rebuilds : engine::Behaviour {
    std::shared_ptr<UITabBar> Bar;
    void OnDisable() override {
      if (Bar != nullptr) std::exchange(Bar, nullptr)->SetTabs({});
    }
  };
  auto bar = Object("Bar")->GetComponent<UITabBar>();
  Object("ShopPage")->AddComponent<Rebuilds>()->Bar = bar;
  int told = 0;
  bar->OnTabChanged = [&](int32_t) { ++told; };
  bar->Select(2);
  EXPECT_EQ(told, 0) << "the tab it would name is gone";
  EXPECT_EQ(bar->TabCount(), 0);
  EXPECT_EQ(bar->SelectedIndex(), -1);
  EXPECT_EQ(bar->AddTab(nullptr, Object("BagPage")), 0);
  EXPECT_TRUE(Object("BagPage")->ActiveSelf());
}

// Toggle tabs that also share a toggle group: the group turns the old one
// off before the new one's event arrives, and the bar must follow the new
// one rather than hold on to the old.
TEST_F(TabBar, ToggleTabsInAToggleGroupFollowTheClickedOne) {
  engine::DestroyImmediate(screen);
  auto row = Rect("Row", {0, 0}, {240, 40});
  auto group = row->AddComponent<ui::ToggleGroup>();
  auto bar = row->AddComponent<UITabBar>();
  std::vector<int> told;
  bar->OnTabChanged = [&](int32_t index) { told.push_back(index); };
  std::vector<std::shared_ptr<ui::Toggle>> toggles;
  for (int i = 0; i < 3; ++i) {
    auto tab = Rect("Tab" + std::to_string(i), {-80.0f + 80.0f * static_cast<float>(i), 0}, {76, 40}, row);
    tab->AddComponent<ui::Image>();
    toggles.push_back(tab->AddComponent<ui::Toggle>());
    toggles.back()->SetGroup(group);
    bar->AddTab(toggles.back(), nullptr);
  }
  Frame();
  auto on = [&] {
    std::string s;
    for (const auto& t : toggles) s += t->IsOn() ? '1' : '0';
    return s;
  };
  EXPECT_EQ(on(), "100");
  Click({200, 60});
  EXPECT_EQ(bar->SelectedIndex(), 2);
  EXPECT_EQ(on(), "001");
  Click({200, 60});
  Click({120, 60});
  EXPECT_EQ(bar->SelectedIndex(), 1);
  EXPECT_EQ(on(), "010");
  EXPECT_EQ(told, (std::vector<int>{2, 1}));
}

}  // namespace
