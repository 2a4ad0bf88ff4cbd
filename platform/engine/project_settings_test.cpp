/*
 * Checks the named layers, sorting layers and tags against the project's own settings file, and
 * the parser against small inline documents. The lookups read the settings in use, which are
 * shared by the whole process, so the fixture loads the project file before each of its tests.
 * Cases that only call Parse leave those shared settings untouched.
 */
#include "platform/engine/project_settings.h"

#include <gtest/gtest.h>

#include "platform/engine/serialization_error.h"

namespace engine {
namespace {

class ProjectSettingsTest : public testing::Test {
 protected:
  void SetUp() override { ProjectSettings::Load(QUILL_SOURCE_DIR "/app/resources/project.json"); }
};

TEST_F(ProjectSettingsTest, LayerNamesMapToNumbersAndBack) {
  struct Case {
    const char* name;
    int layer;
  };
  const Case kCases[] = {
      {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4},  {"UI", 5},
      {"HideUI", 8},  {"Effect3D", 9},      {"Effect2D", 10},      {"Entity", 11}, {"Role", 12},
      {"Nope", -1},   {"", -1},             {"ui", -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LayerMask::NameToLayer(c.name), c.layer) << c.name;
    if (c.layer >= 0) {
      EXPECT_EQ(LayerMask::LayerToName(c.layer), c.name);
    }
  }
  // Number 3 is in range but has no name, while 32 and -1 lie just outside 0 to 31; all three give
  // an empty string.
  EXPECT_EQ(LayerMask::LayerToName(3), "");
  EXPECT_EQ(LayerMask::LayerToName(32), "");
  EXPECT_EQ(LayerMask::LayerToName(-1), "");
}

TEST_F(ProjectSettingsTest, MaskSetsOneBitPerKnownName) {
  EXPECT_EQ(LayerMask::GetMask("Entity"), 1 << 11);
  EXPECT_EQ(LayerMask::GetMask("Default", "UI", "Role"), 1 | (1 << 5) | (1 << 12));
  // Bits are combined, not added: a repeated name still gives 1 << 12, where a sum would give 1 <<
  // 13.
  EXPECT_EQ(LayerMask::GetMask("Role", "Role"), 1 << 12);
  EXPECT_EQ(LayerMask::GetMask("Unknown", "UI"), 1 << 5);
  EXPECT_EQ(LayerMask::GetMask(std::string("HideUI")), 1 << 8);
}

TEST_F(ProjectSettingsTest, SortingLayersAndTags) {
  EXPECT_EQ(SortingLayer::NameToID("Default"), 0);
  // The round trip through the id keeps the test independent of the number the project file gives
  // Hud.
  EXPECT_EQ(SortingLayer::IDToName(SortingLayer::NameToID("Hud")), "Hud");
  EXPECT_EQ(SortingLayer::GetLayerValueFromName("Default"), 0);
  // Hud draws over Role, both over Default.
  EXPECT_GT(SortingLayer::GetLayerValueFromName("Hud"), SortingLayer::GetLayerValueFromName("Role"));
  EXPECT_GT(SortingLayer::GetLayerValueFromName("Role"), 0);
  EXPECT_EQ(SortingLayer::IDToName(999), "");
  EXPECT_FALSE(SortingLayer::IsValid(999));

  for (const char* tag : {"Untagged", "MainCamera", "Ball", "Obstacle"}) EXPECT_TRUE(Tags::Exists(tag)) << tag;
  EXPECT_FALSE(Tags::Exists("ball"));
}

TEST(ProjectSettings, SortingValueIsRelativeToDefault) {
  ProjectSettings s = ProjectSettings::Parse(
      R"({"sortingLayers": [{"name": "Back", "id": 7}, {"name": "Default", "id": 0}, {"name": "Front", "id": 3}]})",
      "sorting.json");
  ProjectSettings::Set(s);
  // The value comes from list position, not id: Back is at index 0 and Default at 1, so 0 - 1 =
  // -1, although Back's id is 7.
  EXPECT_EQ(SortingLayer::GetLayerValueFromName("Back"), -1);
  EXPECT_EQ(SortingLayer::GetLayerValueFromName("Front"), 1);
  EXPECT_EQ(SortingLayer::NameToID("Back"), 7);
  // Puts the project's settings back, since Set replaced them for the whole process.
  ProjectSettings::Load(QUILL_SOURCE_DIR "/app/resources/project.json");
}

TEST(ProjectSettings, AProjectMayMoveAnEngineLayerName) {
  ProjectSettings s = ProjectSettings::Parse(R"({"layers": {"20": "Water"}})", "moved.json");
  EXPECT_EQ(s.Layers[20], "Water");
  // A layer name may be used only once, so naming layer 20 Water has to clear the built-in Water
  // at 4.
  EXPECT_EQ(s.Layers[4], "");
}

TEST(ProjectSettings, BadSettingsNameTheFileAndThePlace) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Syntax errors give line and column, counted from 1: column 22 is the brace after the trailing
  // comma. Errors in well-formed JSON give the path to the value instead.
  const Case kCases[] = {
      {"{\"layers\": {\"3\": \"A\",}}", "bad.json:1:22: malformed JSON"},
      {R"({"layers": {"40": "Far"}})", "bad.json: /layers/40: layer numbers run from 0 to 31"},
      {R"({"layers": {"8": 5}})", "bad.json: /layers/8: expected string, got number"},
      {R"({"layers": {"8": "A", "9": "A"}})", "bad.json: /layers/9: layer name \"A\" is used twice"},
      {R"({"sortingLayers": [{"name": "Hud", "id": 2}]})",
       "bad.json: /sortingLayers: the \"Default\" sorting layer with id 0 is required"},
      {R"({"physics": {"gravity": [0, "down", 0]}})", "bad.json: /physics/gravity/1: expected number, got string"},
      {R"({"quality": {"levels": ["Low"], "current": 2}})", "bad.json: /quality/current: no quality level has this index"},
  };
  for (const auto& c : kCases) {
    try {
      ProjectSettings::Parse(c.json, "bad.json");
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const SerializationError& e) {
      // A match at position 0 makes this a prefix test, so the message may go on with further
      // detail.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace engine
