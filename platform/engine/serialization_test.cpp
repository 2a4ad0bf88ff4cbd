/*
 * Feeds JSON texts for scenes and templates through the engine and checks the live objects, copies
 * and error messages that come out. A test component with reflected fields stands in for a game
 * behaviour, and the fixture gives each test a manually created world next to project settings and
 * a resource root from the source tree. Template tests go from text to Template to Instantiate and
 * then read the fields back. Scene tests go through SceneManager, whose state is static and is
 * therefore reset around each test. Frames pass only where a test calls Step, which makes the
 * moment of a scene switch observable.
 */
#include <gtest/gtest.h>

#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/component_factory.h"
#include "platform/engine/instantiate.h"
#include "platform/engine/log.h"
#include "platform/engine/project_settings.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/serialization_error.h"
#include "platform/engine/template.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/reflect/builder.h"

namespace services_test {

// The gap between 0 and 2 tells a value from a position: a file that says 2 must get Angry, though
// Angry is the second entry.
enum class Mood { Calm = 0, Angry = 2 };

// A behaviour with a member of every kind a file can set.
class Probe : public engine::Behaviour {
 public:
  int Count = 0;
  // The narrowest integer here, used to test range checks: 255 is accepted from a file and 256 is
  // refused.
  std::uint8_t Small = 0;
  float Speed = 1.0f;
  bool Flag = false;
  std::string Label;
  Mood Feeling = Mood::Calm;
  engine::Vector2 Offset;
  engine::Vector3 Direction;
  engine::Vector4 Weights;
  engine::Quaternion Turn;
  engine::Color Tint;
  std::vector<int> Numbers;
  std::shared_ptr<engine::SceneObject> Target;
  std::shared_ptr<Probe> Buddy;
  std::vector<std::shared_ptr<engine::Transform>> Points;

  // Stays -1 until Awake runs, so it tells "never woke" (-1) from "woke before the fields were
  // set" (0, the default Count) and "woke after" (the file's number).
  int CountSeenInAwake = -1;
  void Awake() override { CountSeenInAwake = Count; }
};

}  // namespace services_test

// Files name the component by this string. The short form "Probe" is accepted as well, as the
// child in kEnemy shows.
QUILL_ENGINE_COMPONENT(services_test::Probe, "Tests.Probe");

// These names are what a file may write for the enum, and "Tests.Mood" is the type name that error
// messages quote.
QUILL_REFLECT(services_test::Mood, "Tests.Mood") {
  t.Value("Calm", services_test::Mood::Calm);
  t.Value("Angry", services_test::Mood::Angry);
}

QUILL_REFLECT(services_test::Probe, "Tests.Probe") {
  using services_test::Probe;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("Count", &Probe::Count);
  t.Field("Small", &Probe::Small);
  // kEnemy writes this one as "speed", so the template test also covers a key whose first letter
  // differs in case from the registered name.
  t.Field("Speed", &Probe::Speed);
  t.Field("Flag", &Probe::Flag);
  t.Field("Label", &Probe::Label);
  t.Field("Feeling", &Probe::Feeling);
  t.Field("Offset", &Probe::Offset);
  t.Field("Direction", &Probe::Direction);
  t.Field("Weights", &Probe::Weights);
  t.Field("Turn", &Probe::Turn);
  t.Field("Tint", &Probe::Tint);
  t.Field("Numbers", &Probe::Numbers);
  t.Field("Target", &Probe::Target);
  t.Field("Buddy", &Probe::Buddy);
  t.Field("Points", &Probe::Points);
}

namespace engine {
namespace {

using services_test::Mood;
using services_test::Probe;

class Serialization : public testing::Test {
 protected:
  // The settings define the tags and layer names the texts use, such as "Obstacle" and "Entity";
  // without them those keys would be refused as undefined.
  void SetUp() override {
    ProjectSettings::Load(QUILL_SOURCE_DIR "/app/resources/project.json");
    Resources::SetRoot(QUILL_SOURCE_DIR "/app/resources/builtin");
    SceneManager::ResetForTests();
  }
  void TearDown() override { SceneManager::ResetForTests(); }

  // A member initializer, so the world exists before SetUp runs and is destroyed only after
  // TearDown has reset the scene manager.
  std::unique_ptr<Engine> m_world = Engine::CreateManual();
};

// One enemy with a child, references between them and every field kind.
constexpr const char* kEnemy = R"({
  "objects": [{
    "name": "Enemy", "id": 1, "tag": "Obstacle", "layer": "Entity", "static": true,
    "transform": {"position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2]},
    "components": [{
      "type": "Tests.Probe", "id": 2, "enabled": false,
      "fields": {
        "Count": 7, "Small": 255, "speed": 2.5, "Flag": true, "Label": "boss",
        "Feeling": "Angry", "Offset": [1, 2], "Direction": {"x": 0, "y": 1, "z": 0},
        "Weights": [1, 2, 3, 4], "Turn": {"euler": [0, 0, 90]}, "Tint": "#FF000080",
        "Numbers": [3, 1, 2], "Target": {"ref": 3}, "Points": [{"ref": 4}, {"ref": 5}]
      }
    }],
    "children": [{
      "name": "Body", "id": 3, "active": false,
      "transform": {"id": 4, "position": [0, 1, 0]},
      "components": [{"type": "Probe", "id": 6, "fields": {"Buddy": {"ref": 2}, "Feeling": 2}}],
      "children": [{"name": "Tip", "rectTransform": {"id": 5, "sizeDelta": [10, 20], "pivot": [0, 1]}}]
    }]
  }]
})";

// The root's probe refers to ids 3, 4 and 5, which appear later in the text, while the child's
// probe refers back to id 2. Both directions must resolve, whatever the order in which the objects
// are written.
TEST_F(Serialization, TemplateFileSetsEveryFieldKindBeforeAwake) {
  auto enemyTemplate = Template::FromJson(kEnemy, "enemy.prefab");
  EXPECT_EQ(enemyTemplate->Name(), "Enemy");
  auto enemy = Instantiate(*enemyTemplate);
  ASSERT_TRUE(enemy);
  // Instantiate appends "(Clone)" to the instance's name; the template itself keeps the plain one.
  EXPECT_EQ(enemy->Name(), "Enemy(Clone)");
  EXPECT_EQ(enemy->Tag, "Obstacle");
  // The file gives the layer by name, and the project settings turn "Entity" into number 11.
  EXPECT_EQ(enemy->Layer, 11);
  EXPECT_TRUE(enemy->IsStatic);
  EXPECT_EQ(enemy->GetTransform()->LocalPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(enemy->GetTransform()->LocalScale(), Vector3(2, 2, 2));
  EXPECT_NEAR(enemy->GetTransform()->LocalEulerAngles().y, 90.0f, 1e-3f);

  auto probe = enemy->GetComponent<Probe>();
  ASSERT_TRUE(probe);
  EXPECT_FALSE(probe->Enabled());
  // The probe is disabled in the file and still woke, with Count already 7: disabling a component
  // does not hold back Awake, and fields are filled in before it.
  EXPECT_EQ(probe->CountSeenInAwake, 7);
  EXPECT_EQ(probe->Small, 255);
  EXPECT_FLOAT_EQ(probe->Speed, 2.5f);
  EXPECT_TRUE(probe->Flag);
  EXPECT_EQ(probe->Label, "boss");
  EXPECT_EQ(probe->Feeling, Mood::Angry);
  EXPECT_EQ(probe->Offset, Vector2(1, 2));
  EXPECT_EQ(probe->Direction, Vector3(0, 1, 0));
  EXPECT_EQ(probe->Weights, Vector4(1, 2, 3, 4));
  EXPECT_NEAR(probe->Turn.EulerAngles().z, 90.0f, 1e-3f);
  EXPECT_NEAR(probe->Tint.r, 1.0f, 1e-6f);
  // The last two hex digits of "#FF000080" are the alpha: 0x80 is 128, and 128 / 255 is about
  // 0.502.
  EXPECT_NEAR(probe->Tint.a, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(probe->Numbers, (std::vector<int>{3, 1, 2}));

  Transform* body = enemy->GetTransform()->Find("Body");
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->GetSceneObject()->ActiveSelf());
  // Id 3 belongs to the object and id 4 to its transform, so one hierarchy node can be referred to
  // in either way.
  EXPECT_EQ(probe->Target.get(), body->GetSceneObject());
  ASSERT_EQ(probe->Points.size(), 2u);
  EXPECT_EQ(probe->Points[0].get(), body);
  // Points holds plain Transform pointers, but id 5 was declared under "rectTransform". The cast
  // proves that the object was built with the derived type and that a reference to it fits a field
  // of the base type.
  auto* tip = dynamic_cast<RectTransform*>(probe->Points[1].get());
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->SizeDelta(), Vector2(10, 20));
  EXPECT_EQ(tip->Pivot(), Vector2(0, 1));

  auto bodyProbe = body->GetSceneObject()->GetComponent<Probe>();
  ASSERT_TRUE(bodyProbe);
  EXPECT_EQ(bodyProbe->Buddy, probe);
  // This file entry is the number 2, while the root's probe used the name "Angry"; both forms must
  // give the same value.
  EXPECT_EQ(bodyProbe->Feeling, Mood::Angry);
  // Inactive objects do not wake.
  EXPECT_EQ(bodyProbe->CountSeenInAwake, -1);
}

// Both instances are made before the first is changed, so data shared between them, or with the
// template, would show up in the second or the third.
TEST_F(Serialization, TemplateInstancesAreIndependent) {
  auto enemyTemplate = Template::FromJson(kEnemy, "enemy.prefab");
  auto first = Instantiate(*enemyTemplate);
  auto second = Instantiate(*enemyTemplate);
  auto a = first->GetComponent<Probe>();
  auto b = second->GetComponent<Probe>();
  a->Count = 99;
  a->Numbers.push_back(4);
  first->GetTransform()->Find("Body")->GetSceneObject()->SetName("Changed");
  EXPECT_EQ(b->Count, 7);
  EXPECT_EQ(b->Numbers, (std::vector<int>{3, 1, 2}));
  // The lookup goes by name, so it would return null here if renaming the first instance's child
  // had reached the second.
  EXPECT_NE(second->GetTransform()->Find("Body"), nullptr);
  // References lead into each instance's own hierarchy.
  EXPECT_EQ(b->Target.get(), second->GetTransform()->Find("Body")->GetSceneObject());
  // A third instance still comes out as the file says.
  EXPECT_EQ(Instantiate(*enemyTemplate)->GetComponent<Probe>()->Count, 7);
}

// References are treated by where they lead: one to an object outside the copied hierarchy is kept
// as it is, one to something inside is redirected to the matching part of the copy.
TEST_F(Serialization, CopyOfALiveObjectIsIndependentAndKeepsOutsideReferences) {
  auto outside = SceneObject::Create("Outside");
  auto original = Instantiate(*Template::FromJson(kEnemy, "enemy.prefab"));
  auto probe = original->GetComponent<Probe>();
  probe->Buddy = nullptr;
  probe->Target = outside;
  probe->Label = "original";

  auto copy = Instantiate(*original);
  auto copied = copy->GetComponent<Probe>();
  ASSERT_TRUE(copied);
  EXPECT_NE(copied, probe);
  // The suffix is added to the source's current name, which already ends in "(Clone)" from the
  // first instantiation.
  EXPECT_EQ(copy->Name(), "Enemy(Clone)(Clone)");
  EXPECT_EQ(copied->Label, "original");
  EXPECT_EQ(copied->Target, outside);
  // The child's reference back to the root's probe now names the copy's.
  auto copiedBody = copy->GetTransform()->Find("Body")->GetSceneObject()->GetComponent<Probe>();
  EXPECT_EQ(copiedBody->Buddy, copied);

  // From here on the copy is changed through a string, a vector and its transform, and the
  // original must keep its values in all three.
  copied->Label = "copy";
  copied->Numbers.clear();
  copy->GetTransform()->SetLocalPosition({9, 9, 9});
  EXPECT_EQ(probe->Label, "original");
  EXPECT_EQ(probe->Numbers.size(), 3u);
  EXPECT_EQ(original->GetTransform()->LocalPosition(), Vector3(1, 2, 3));

  // Copying a component copies its object and answers with the copy's.
  std::shared_ptr<Probe> fromComponent = Instantiate(*probe);
  ASSERT_TRUE(fromComponent);
  EXPECT_NE(fromComponent, probe);
  // Only the copy's label was changed to "copy" above, so a component copied from the original
  // still carries "original".
  EXPECT_EQ(fromComponent->Label, "original");
}

TEST_F(Serialization, InstantiateUnderAParentKeepsLocalOrWorldPlacement) {
  auto parent = SceneObject::Create("Parent");
  parent->GetTransform()->SetPosition({10, 0, 0});
  auto original = SceneObject::Create("Box");
  original->GetTransform()->SetPosition({1, 0, 0});

  // With false the local position (1, 0, 0) is kept and the parent's offset is added: 10 + 1 = 11
  // in the world.
  auto local = Instantiate(*original, parent->GetTransform(), false);
  EXPECT_EQ(local->GetTransform()->Parent(), parent->GetTransform());
  EXPECT_EQ(local->GetTransform()->Position(), Vector3(11, 0, 0));

  // With true the world position is kept, so the local one has to make up for the parent: 1 - 10 =
  // -9.
  auto world = Instantiate(*original, parent->GetTransform(), true);
  EXPECT_EQ(world->GetTransform()->Position(), Vector3(1, 0, 0));
  EXPECT_EQ(world->GetTransform()->LocalPosition(), Vector3(-9, 0, 0));
}

// Each case pairs a text with the start of the message it must raise. Content errors carry a JSON
// pointer to the offending value, and syntax errors a line and column.
TEST_F(Serialization, BadInputNamesTheFileAndThePlace) {
  struct Case {
    const char* what;
    const char* json;
    const char* message;
  };
  // Lines and columns count from 1. In the first case 2:16 is the closing brace after the trailing
  // comma: two spaces, then {"name": "A", fill columns 1 to 15 of the second line.
  const Case kCases[] = {
      {"malformed JSON", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", "bad.scene:2:16: malformed JSON: syntax error"},
      {"unknown component type",
       R"({"objects": [{"name": "A", "components": [{"type": "Engine.Camera"}, {"type": "Nope"}]}]})",
       "bad.scene: /objects/0/components/1/type: unknown component type \"Nope\""},
      {"field of the wrong kind",
       R"({"objects": [{"name": "A", "components": [{"type": "Tests.Probe", "fields": {"Speed": "fast"}}]}]})",
       "bad.scene: /objects/0/components/0/fields/Speed: expected number, got string"},
      {"unknown field",
       R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Tests.Probe", "fields": {"Sped": 1}}]}]}]})",
       "bad.scene: /objects/0/children/0/components/0/fields/Sped: Tests.Probe has no field \"Sped\""},
      {"number out of range",
       R"({"objects": [{"name": "A", "components": [{"type": "Tests.Probe", "fields": {"Small": 256}}]}]})",
       "bad.scene: /objects/0/components/0/fields/Small: 256 is out of range for uint8"},
      {"whole number beyond every integer",
       R"({"objects": [{"name": "A", "components": [{"type": "Tests.Probe", "fields": {"Count": 1e300}}]}]})",
       "bad.scene: /objects/0/components/0/fields/Count: expected int32 (a whole number), got number"},
      {"unknown enum name",
       R"({"objects": [{"name": "A", "components": [{"type": "Tests.Probe", "fields": {"Feeling": "Sad"}}]}]})",
       "bad.scene: /objects/0/components/0/fields/Feeling: \"Sad\" is no value of Tests.Mood"},
      {"vector of the wrong length",
       R"({"objects": [{"name": "A", "components": [{"type": "Tests.Probe", "fields": {"Direction": [1, 2]}}]}]})",
       "bad.scene: /objects/0/components/0/fields/Direction: expected 3 numbers, got 2"},
      {"reference to a missing id",
       R"({"objects": [{"name": "A", "components": [{"type": "Tests.Probe", "fields": {"Target": {"ref": 9}}}]}]})",
       "bad.scene: /objects/0/components/0/fields/Target: no object or component has the id 9"},
      {"reference of the wrong type",
       R"({"objects": [{"name": "A", "id": 1, "components": [{"type": "Tests.Probe", "fields": {"Buddy": {"ref": 1}}}]}]})",
       "bad.scene: /objects/0/components/0/fields/Buddy: id 1 is a scene object, not Tests.Probe"},
      {"undefined tag", R"({"objects": [{"name": "A", "tag": "Boss"}]})",
       "bad.scene: /objects/0/tag: tag \"Boss\" is not defined in the project settings"},
      {"unknown layer", R"({"objects": [{"name": "A", "layer": "Sky"}]})",
       "bad.scene: /objects/0/layer: no layer is named \"Sky\""},
      {"unknown object key", R"({"objects": [{"name": "A", "colour": 1}]})",
       "bad.scene: /objects/0/colour: unknown key \"colour\""},
      {"object without a name", R"({"objects": [{"tag": "Untagged"}]})",
       "bad.scene: /objects/0: an object needs a \"name\""},
      {"number no double holds", R"({"objects": [{"name": "A", "layer": 1e400}]})",
       "bad.scene: malformed JSON: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Counted anew for each case, so that objects left by one failed load are not blamed on the
    // next.
    size_t before = m_world->Objects().size();
    try {
      // No frame is running here, so the load is carried out within the call and its error is
      // thrown straight to this test.
      SceneManager::LoadSceneFromJson(c.json, "bad.scene");
      ADD_FAILURE() << "accepted";
    } catch (const SerializationError& e) {
      // rfind with position 0 matches only at the start, which makes this a prefix test. The
      // parser's own wording after "malformed JSON: " may therefore vary.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    // Several cases fail only after part of the text has proved valid, so this checks that a load
    // is all or nothing.
    EXPECT_EQ(m_world->Objects().size(), before) << "a failed load left objects behind";
  }
  // A template file is named the same way, from text or from disk.
  try {
    Template::FromJson("{\"name\": \"T\",\n \"objects\": [}", "broken.prefab");
    ADD_FAILURE() << "accepted a malformed template";
  } catch (const SerializationError& e) {
    // Only the line is pinned down here; the column after "2:" is left open.
    EXPECT_EQ(std::string(e.what()).rfind("broken.prefab:2:", 0), 0u) << e.what();
  }
  try {
    Template::Load(QUILL_SOURCE_DIR "/no/such.prefab");
    ADD_FAILURE() << "loaded a missing file";
  } catch (const SerializationError& e) {
    // The whole message is compared, since a file that cannot be opened has no place inside it to
    // name.
    EXPECT_EQ(std::string(e.what()), QUILL_SOURCE_DIR "/no/such.prefab: cannot open the file");
  }
}

constexpr const char* kLevel = R"({"objects": [{"name": "Level"}, {"name": "Sun"}]})";

// Marking a child keeps its whole root hierarchy, and marking a component keeps its object, while
// an unmarked root goes together with its child.
TEST_F(Serialization, SingleModeLoadKeepsOnlyPersistentObjects) {
  auto kept = SceneObject::Create("Kept");
  auto keptChild = SceneObject::Create("KeptChild");
  keptChild->GetTransform()->SetParent(kept->GetTransform());
  auto keptByComponent = SceneObject::Create("KeptByComponent");
  auto gone = SceneObject::Create("Gone");
  auto goneChild = SceneObject::Create("GoneChild");
  goneChild->GetTransform()->SetParent(gone->GetTransform());
  DontDestroyOnLoad(keptChild);  // marks the root
  DontDestroyOnLoad(keptByComponent->AddComponent<Probe>());

  std::vector<std::string> loaded;
  // Records scene names in the order the handler is told of them. The list is compared before the
  // later loads, so just "Level" is expected in it.
  SceneManager::AddSceneLoadedHandler([&](const Scene& s, LoadSceneMode) { loaded.push_back(s.Name); });
  SceneManager::LoadSceneFromJson(kLevel, "Level");

  EXPECT_TRUE(Alive(kept));
  EXPECT_TRUE(Alive(keptChild));
  EXPECT_TRUE(Alive(keptByComponent));
  EXPECT_FALSE(Alive(gone));
  EXPECT_FALSE(Alive(goneChild));
  EXPECT_TRUE(SceneObject::Find("Level"));
  EXPECT_EQ(SceneManager::GetActiveScene().Name, "Level");
  EXPECT_EQ(loaded, std::vector<std::string>{"Level"});
  auto roots = SceneManager::GetActiveScene().GetRootObjects();
  // Kept and KeptByComponent are still alive as roots, but they do not count among the loaded
  // scene's roots: only Level and Sun do.
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->Name(), "Level");

  // Additive adds, single replaces the previous load but not the kept ones.
  SceneManager::LoadSceneFromJson(R"({"objects": [{"name": "Extra"}]})", "Extra", LoadSceneMode::Additive);
  EXPECT_TRUE(SceneObject::Find("Level"));
  // An additive load adds its objects but leaves the active scene as it was.
  EXPECT_EQ(SceneManager::GetActiveScene().Name, "Level");
  // An empty object list is a valid scene. Loading it in the default single mode removes the
  // objects of both earlier loads, the additive one included.
  SceneManager::LoadSceneFromJson(R"({"objects": []})", "Empty");
  EXPECT_FALSE(SceneObject::Find("Level"));
  EXPECT_FALSE(SceneObject::Find("Extra"));
  EXPECT_TRUE(Alive(kept));
}

// Loads a scene from inside its Update.
class Loader : public Behaviour {
 public:
  void Update() override {
    // Makes the request once only, however many frames call Update.
    if (m_done) return;
    m_done = true;
    SceneManager::LoadSceneFromJson(kLevel, "Level");
    // Looks right after the request, in the same Update, to show whether the scene was switched
    // under the running frame.
    FoundInSameFrame = SceneObject::Find("Level") != nullptr;
  }
  // Starts as true so that the test fails if Update never runs; only a lookup that finds nothing
  // turns it false.
  bool FoundInSameFrame = true;

 private:
  bool m_done = false;
};

// The first Step runs the Update that asks for the load and must leave the old scene intact; the
// second Step makes the switch. The loader is held by a shared pointer, so it can still be read.
TEST_F(Serialization, LoadInsideAFrameSwitchesAtTheNextFrame) {
  auto old = SceneObject::Create("Old");
  auto loader = old->AddComponent<Loader>();
  m_world->Step(16.0f);
  EXPECT_FALSE(loader->FoundInSameFrame);
  EXPECT_TRUE(Alive(old));
  m_world->Step(16.0f);
  EXPECT_FALSE(Alive(old));
  EXPECT_TRUE(SceneObject::Find("Level"));
}

TEST_F(Serialization, AsyncLoadWaitsForActivationAndReportsBadFiles) {
  auto old = SceneObject::Create("Old");
  auto op = SceneManager::LoadSceneFromJsonAsync(kLevel, "Level");
  // Set before the first Step, so the load cannot activate before the test has seen it wait.
  op->AllowSceneActivation = false;
  m_world->Step(16.0f);
  m_world->Step(16.0f);
  EXPECT_FALSE(op->IsDone());
  // Progress stops at 0.9 while activation is held back, and the old scene lives on meanwhile.
  EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
  EXPECT_TRUE(Alive(old));

  op->AllowSceneActivation = true;
  // The limit of three frames turns a load that never finishes into a failed assertion instead of
  // an endless loop.
  for (int i = 0; i < 3 && !op->IsDone(); ++i) m_world->Step(16.0f);
  ASSERT_TRUE(op->IsDone());
  EXPECT_FALSE(op->Failed());
  EXPECT_EQ(op->GetScene().Name, "Level");
  EXPECT_FALSE(Alive(old));

  // Must exist before the bad load starts, so that the line logged for the failure is captured.
  CaptureSink capture;
  // An asynchronous load does not throw for a missing file: the operation finishes, with Failed
  // set and the message in Error.
  auto bad = SceneManager::LoadSceneAsync("Missing");
  for (int i = 0; i < 3 && !bad->IsDone(); ++i) m_world->Step(16.0f);
  ASSERT_TRUE(bad->IsDone());
  EXPECT_TRUE(bad->Failed());
  // Searched for anywhere in the text, since the path in front of "scenes/" depends on where the
  // resources lie.
  EXPECT_NE(bad->Error().find("scenes/Missing.scene: cannot open the file"), std::string::npos) << bad->Error();
  EXPECT_EQ(capture.Lines().size(), 1u);
  // The failed load must not have unloaded the scene that was current before it.
  EXPECT_TRUE(SceneObject::Find("Level"));
}

}  // namespace
}  // namespace engine
