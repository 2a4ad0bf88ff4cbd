/*
 * Checks the outlet's look-ups on a hand-built canvas and on screens loaded from JSON templates.
 * The fixture's log sink records what the look-ups report, so the tests can tell a silent null
 * (dead target, absent component, empty entry) from a missing name, which must log an error.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/instantiate.h"
#include "platform/engine/log.h"
#include "platform/engine/serialization_error.h"
#include "platform/engine/template.h"
#include "platform/ui/ui_test_support.h"
#include "ui/ui.h"

namespace {

class Outlets : public ui::testing::UIWorld {
 protected:
  void SetUp() override {
    UIWorld::SetUp();
    ok = Rect("Ok", {0, 0}, {100, 40});
    ok->AddComponent<ui::Image>();
    ok->AddComponent<ui::Button>();
    title = Rect("Title", {0, 60}, {200, 40});
    title->AddComponent<ui::Text>();
    second = Rect("SecondOk", {0, -60}, {100, 40});
    second->AddComponent<ui::Button>();
    outlet = canvasObject->AddComponent<UIOutlet>();
    // "Ok" is listed twice on purpose: the last entry, with its own button, must never be
    // returned.
    outlet->OutletInfos = {{"Ok", "Button", ok}, {"Title", "Text", title}, {"Ok", "Button", second}};
  }

  std::shared_ptr<engine::SceneObject> ok, title, second;
  std::shared_ptr<UIOutlet> outlet;
  engine::CaptureSink log;
};

TEST_F(Outlets, FirstEntryOfANameWinsAndTheComponentComesFromItsObject) {
  EXPECT_EQ(outlet->GetObj("Ok"), ok);
  EXPECT_EQ(outlet->Get<ui::Button>("Ok"), ok->GetComponent<ui::Button>());
  EXPECT_EQ(outlet->Get<ui::Text>("Title"), title->GetComponent<ui::Text>());
  // The entry's object has no component of that kind: none, and no error.
  EXPECT_EQ(outlet->Get<ui::Text>("Ok"), nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Outlets, AMissingNameLogsTheErrorLineAndGivesNone) {
  // Names compare exactly: case and surrounding spaces count.
  for (const char* name : {"ok", "Ok ", "Missing", ""}) {
    // Emptied for each name, so that the comparison below sees the lines of this round only.
    log.Clear();
    EXPECT_EQ(outlet->GetObj(name), nullptr) << name;
    EXPECT_EQ(outlet->Get<ui::Button>(name), nullptr) << name;
    const engine::LogLine line{engine::LogLevel::Error, std::string(UIOutlet::kNotFound) + name};
    // Two equal lines: one from GetObj itself and one from Get, which calls GetObj again.
    EXPECT_EQ(log.Lines(), (std::vector<engine::LogLine>{line, line})) << name;
  }
}

TEST_F(Outlets, ADestroyedTargetGivesNoComponent) {
  // The fixture and the outlet's entry still hold the object, so the pointer stays non-null and
  // Get has to notice that the object is dead. The entry itself is found, so nothing is logged.
  engine::DestroyImmediate(title);
  EXPECT_EQ(outlet->Get<ui::Text>("Title"), nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

// A screen's outlet is authored in its template: the entries name objects
// of the template, and every instance, and every copy of an instance, has
// an outlet naming its own objects.
TEST_F(Outlets, TemplateEntriesNameTheObjectsOfEachInstance) {
  // Each ref names an id within the same file, and here the refs come before the children that
  // carry ids 2 and 3, so they can only be resolved once the children are known.
  constexpr const char* kScreen = R"({"objects": [{
    "name": "Shop",
    "components": [{"type": "UIOutlet", "fields": {"OutletInfos": [
      {"Name": "Buy", "ComponentType": "Engine.Button", "target": {"ref": 2}},
      {"Name": "Price", "ComponentType": "Engine.Text", "target": {"ref": 3}},
      {"Name": "Nothing", "ComponentType": "", "target": null}
    ]}}],
    "children": [
      {"name": "Buy", "id": 2, "components": [{"type": "Engine.Image"}, {"type": "Engine.Button"}]},
      {"name": "Price", "id": 3, "components": [{"type": "Engine.Text"}]}
    ]
  }]})";
  auto screen = engine::Template::FromJson(kScreen, "shop.prefab");
  auto first = engine::Instantiate(*screen, canvasObject->GetTransform());
  auto second = engine::Instantiate(*screen, canvasObject->GetTransform());
  // Copied from an instance rather than from the template: its entries must move over to the
  // copy's own children instead of still naming those of first.
  auto copy = engine::Instantiate(*first);
  for (const auto& shop : {first, second, copy}) {
    auto o = shop->GetComponent<UIOutlet>();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->OutletInfos.size(), 3u);
    EXPECT_EQ(o->OutletInfos[1].ComponentType, "Engine.Text");
    // The expected object is found by walking this shop's own children, so an entry pointing into
    // another instance fails here.
    EXPECT_EQ(o->GetObj("Buy"), shop->GetTransform()->Find("Buy")->GetSceneObject()->Shared());
    EXPECT_EQ(o->Get<ui::Text>("Price"), shop->GetTransform()->Find("Price")->GetSceneObject()->GetComponent<ui::Text>());
    // The entry exists with a null target, so this is null without an error line, which the empty
    // log below relies on.
    EXPECT_EQ(o->GetObj("Nothing"), nullptr);
  }
  EXPECT_NE(first->GetComponent<UIOutlet>()->GetObj("Buy"), second->GetComponent<UIOutlet>()->GetObj("Buy"));
  EXPECT_TRUE(log.Lines().empty());

  // An entry naming an object the file does not have is an error at its place.
  try {
    // The only entry asks for id 7 and no object here has an id, so loading itself must throw.
    engine::Template::FromJson(R"({"objects": [{"name": "Shop", "components": [{"type": "UIOutlet", "fields":
      {"OutletInfos": [{"Name": "Buy", "target": {"ref": 7}}]}}]}]})", "bad.prefab");
    ADD_FAILURE() << "accepted";
  } catch (const engine::SerializationError& e) {
    // The path in the message counts from zero: first object, first component, first entry of
    // OutletInfos, then its target field.
    EXPECT_STREQ(e.what(),
                 "bad.prefab: /objects/0/components/0/fields/OutletInfos/0/target: no object or component has the id 7");
  }
}

}  // namespace
