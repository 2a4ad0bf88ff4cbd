/*
 * Loads interface objects from JSON text and checks both outcomes. A well-formed dialog must yield
 * components that hold the values written in the JSON, and a faulty component list must raise
 * engine::SerializationError with a text that tells where and why. Both tests run in the UIWorld
 * fixture, whose canvas is the parent the dialog is instantiated under.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/instantiate.h"
#include "platform/engine/serialization_error.h"
#include "platform/engine/template.h"
#include "platform/ui/ui_test_support.h"

namespace ui {
namespace {

using ::testing::HasSubstr;

class UIFiles : public testing::UIWorld {};

// The numeric ids exist so that fields can point at components: the button's {"ref": 2} means the
// Image listed just before it, while id 1 is never referred to.
constexpr const char* kDialog = R"({
  "objects": [{
    "name": "Dialog",
    "rectTransform": {"sizeDelta": [300, 200]},
    "components": [{"type": "Engine.Image", "id": 1, "fields": {"Color": "#20304080", "Type": "Sliced"}}],
    "children": [
      {"name": "Title", "rectTransform": {"sizeDelta": [300, 40]},
       "components": [{"type": "Text", "fields": {"text": "<color=#ff0000>Hi</color>", "FontSize": 24,
                                                   "Alignment": "MiddleCenter"}}]},
      {"name": "Ok", "rectTransform": {"sizeDelta": [100, 40]},
       "components": [{"type": "Engine.Image", "id": 2},
                      {"type": "Engine.Button", "fields": {"TargetGraphic": {"ref": 2}, "Interactable": false}}]},
      {"name": "Bar", "rectTransform": {"sizeDelta": [200, 20]},
       "components": [{"type": "Engine.Image", "fields": {"Type": "Filled", "FillMethod": "Horizontal",
                                                          "FillAmount": 0.25}}]}
    ]
  }]
})";

TEST_F(UIFiles, TemplatesCarryToolkitComponentsAndTheirFields) {
  auto dialog = engine::Instantiate(*engine::Template::FromJson(kDialog, "dialog.prefab"), canvasObject->GetTransform());
  auto title = dialog->GetTransform()->Find("Title")->GetSceneObject()->GetComponent<Text>();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetText(), "<color=#ff0000>Hi</color>");
  EXPECT_EQ(title->Alignment(), TextAnchor::MiddleCenter);
  auto ok = dialog->GetTransform()->Find("Ok")->GetSceneObject();
  auto button = ok->GetComponent<Button>();
  EXPECT_FALSE(button->Interactable());
  // Compares identity, not values: the reference has to resolve to the Image on this instance's
  // own Ok object.
  EXPECT_EQ(button->TargetGraphic(), ok->GetComponent<Image>());
  auto bar = dialog->GetTransform()->Find("Bar")->GetSceneObject()->GetComponent<Image>();
  EXPECT_EQ(bar->GetType(), Image::Type::Filled);
  EXPECT_FLOAT_EQ(bar->FillAmount(), 0.25f);
  // The colour text is read as red, green, blue, alpha in hex pairs: 20, 30, 40, 80 are 32, 48, 64
  // and 128, each divided by 255.
  EXPECT_EQ(dialog->GetComponent<Image>()->Color(), (engine::Color{32 / 255.0f, 48 / 255.0f, 64 / 255.0f, 128 / 255.0f}));
  // A copy of the copy keeps the values.
  auto again = engine::Instantiate(*dialog);
  EXPECT_FLOAT_EQ(again->GetTransform()->Find("Bar")->GetSceneObject()->GetComponent<Image>()->FillAmount(), 0.25f);
  // Steps one frame while both copies are alive, so the loaded components also go through an
  // update.
  Frame();
}

TEST_F(UIFiles, UnknownComponentsAndWrongKindsAreSerializationErrorsWithFileAndPlace) {
  struct Case {
    const char* Components;
    const char* Place;
    const char* Message;
  };
  // An empty Message matches any text, so the FontSize case checks only the file name and the
  // place.
  const Case kCases[] = {
      {R"([{"type": "Engine.Imagee"}])", "/objects/0/components/0/type", "unknown component type \"Engine.Imagee\""},
      {R"([{"type": "Engine.Image", "fields": {"FillAmount": "full"}}])", "/objects/0/components/0/fields/FillAmount",
       "number"},
      {R"([{"type": "Engine.Image", "fields": {"Type": "Stretched"}}])", "/objects/0/components/0/fields/Type",
       "Stretched"},
      {R"([{"type": "Engine.Text", "fields": {"FontSize": 1.5}}])", "/objects/0/components/0/fields/FontSize", ""},
      {R"([{"type": "Engine.Button", "fields": {"OnClick": 1}}])", "/objects/0/components/0/fields/OnClick",
       "read-only"},
      {R"([{"type": "Engine.ScrollRect", "fields": {"Content": {"ref": 9}}}])",
       "/objects/0/components/0/fields/Content", "no object or component has the id 9"},
  };
  for (const Case& c : kCases) {
    std::string json = std::string(R"({"objects": [{"name": "Bad", "components": )") + c.Components + "}]}";
    try {
      // Nothing is instantiated here: unknown types, wrong kinds and dangling references must all
      // be found while the template is loaded.
      engine::Template::FromJson(json, "bad.prefab");
      // Reached only when nothing was thrown. It does not end the test, so the remaining cases
      // still run.
      ADD_FAILURE() << "no error for " << c.Components;
    } catch (const engine::SerializationError& e) {
      EXPECT_THAT(e.what(), HasSubstr("bad.prefab")) << c.Components;
      EXPECT_THAT(e.what(), HasSubstr(c.Place)) << c.Components;
      EXPECT_THAT(e.what(), HasSubstr(c.Message)) << c.Components;
    }
  }
}

}  // namespace
}  // namespace ui
