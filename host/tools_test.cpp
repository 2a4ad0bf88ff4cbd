/*
 * Exercises the script component helpers on a live scene with a small inline script module, then
 * the value conversion through a table of cases. The fixture supplies a manual engine, a script
 * domain and a holder object, and its adding helper links script instance and component in both
 * directions: the finders go from component to instance, FindGOForHotClass goes back. The
 * conversion tests use no scene; they capture the log, because a failed conversion shows itself
 * there as well as in the result.
 */
#include "host/tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/errors.h"
#include "platform/engine/engine.h"
#include "platform/quillrun/test_support.h"
#include "platform/reflect/builder.h"

namespace {

// A host component standing for a script instance, as the component adaptor does.
class HostAdaptor final : public engine::Behaviour, public AdaptorInstance {
 public:
  quillrun::ScriptObject Instance;
  quillrun::ScriptObject ScriptInstance() const override { return Instance; }
};

}  // namespace

QUILL_REFLECT(HostAdaptor, "QTest.ToolsHostAdaptor") {
  t.Base<engine::Behaviour>();
  t.Implements<AdaptorInstance>();
}

namespace {

using HotDll::Core::Tools;

// Two types share the short name Enemy, Boss derives from one of them to tell an exact match from
// an inherited one, and Plain has no component base.
constexpr const char* kScript = R"(
quill.class("Game.Enemy", { base = "Engine.Behaviour" })
quill.class("Game.Boss", { base = "Game.Enemy" })
quill.class("Other.Enemy", { base = "Engine.Behaviour" })
quill.class("Game.Plain")
)";

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_domain = quillrun::testing::LoadDomain(quillrun::testing::Modules({{"Game", kScript}}));
    m_object = engine::SceneObject::Create("Holder");
  }
  // The resets are spelled out because members are destroyed in reverse order of declaration,
  // which would drop m_domain before m_world.
  void TearDown() override {
    // Script handles go before their domain.
    m_world.reset();
    m_domain.reset();
  }
  // The lookup result is dereferenced unchecked, so the name must be one that kScript declares.
  const quillrun::ScriptType& Type(const char* name) { return *m_domain->GetType(name); }
  // Adds an adaptor component carrying a new instance of `typeName` (none for null).
  quillrun::ScriptObject Add(engine::SceneObject& object, const char* typeName) {
    auto adaptor = object.AddComponent<HostAdaptor>();
    // The component is already on the object at this point, so a null name leaves an adaptor whose
    // handle is empty.
    if (!typeName) return {};
    adaptor->Instance = m_domain->CreateInstance(Type(typeName), false);
    // The link back from script to host; FindGOForHotClass reads it to reach the component and
    // from there its scene object.
    adaptor->Instance.SetHostObject(reflect::Value::Object(adaptor));
    return adaptor->Instance;
  }

  // Created by the member initialiser, so the engine exists before SetUp creates the first scene
  // object.
  std::unique_ptr<engine::Engine> m_world = engine::Engine::CreateManual();
  std::unique_ptr<quillrun::AppDomain> m_domain;
  std::shared_ptr<engine::SceneObject> m_object;
};

TEST_F(ToolsTest, GetHotComponentMatchesFullOrShortNameInComponentOrder) {
  auto e1 = Add(*m_object, "Game.Enemy");
  auto b1 = Add(*m_object, "Game.Boss");
  m_object->AddComponent<engine::Camera>();
  Add(*m_object, nullptr);  // an adaptor without an instance is skipped
  auto o1 = Add(*m_object, "Other.Enemy");
  auto e2 = Add(*m_object, "Game.Enemy");

  using V = Tools::Instances;
  EXPECT_EQ(Tools::GetHotComponent(*m_object, "Game.Enemy"), (V{e1, e2}));
  // The short name also takes in Other.Enemy, and o1 stands between e1 and e2 because it was added
  // between them.
  EXPECT_EQ(Tools::GetHotComponent(*m_object, "Enemy"), (V{e1, o1, e2}));
  EXPECT_EQ(Tools::GetHotComponent(*m_object, "Boss"), (V{b1}));
  EXPECT_TRUE(Tools::GetHotComponent(*m_object, "Nope").empty());
  EXPECT_TRUE(Tools::GetHotComponent(*engine::SceneObject::Create("Empty"), "Enemy").empty());

  // By type: exactly that type, a derived one does not match.
  EXPECT_EQ(Tools::GetHotComponent(*m_object, Type("Game.Enemy")), (V{e1, e2}));
  EXPECT_EQ(Tools::GetHotComponent(*m_object, Type("Game.Boss")), (V{b1}));

  std::vector<std::shared_ptr<AdaptorInstance>> adaptors;
  for (const auto& a : m_object->GetComponents<HostAdaptor>()) adaptors.push_back(a);
  // The list now reads null, e1, b1, the adaptor without an instance, o1, e2; the camera was never
  // in it.
  adaptors.insert(adaptors.begin(), nullptr);
  EXPECT_EQ(Tools::GetHotComponent(adaptors, Type("Game.Enemy")), (V{e1, e2}));
  std::span<const std::shared_ptr<AdaptorInstance>> span(adaptors);
  // The explicit span selects the other overload, and its first three entries are null, e1 and b1,
  // of which only e1 has the type.
  EXPECT_EQ(Tools::GetHotComponent(span.subspan(0, 3), Type("Game.Enemy")), (V{e1}));
}

TEST_F(ToolsTest, GetHotComponentInChildrenSearchesInactiveDescendants) {
  auto top = Add(*m_object, "Game.Enemy");
  auto child = engine::SceneObject::Create("Child");
  child->GetTransform()->SetParent(m_object->GetTransform());
  auto grandchild = engine::SceneObject::Create("Grandchild");
  grandchild->GetTransform()->SetParent(child->GetTransform());
  auto inChild = Add(*child, "Game.Enemy");
  auto inGrandchild = Add(*grandchild, "Other.Enemy");
  Add(*grandchild, "Game.Boss");
  // Switches off the grandchild's branch as well, so two of the three expected hits lie on
  // inactive objects.
  child->SetActive(false);

  EXPECT_EQ(Tools::GetHotComponentInChildren(*m_object, "Enemy"),
            (Tools::Instances{top, inChild, inGrandchild}));
  // Starting at an inactive object still includes that object itself, while the full name leaves
  // out the grandchild's Other.Enemy.
  EXPECT_EQ(Tools::GetHotComponentInChildren(*child, "Game.Enemy"), (Tools::Instances{inChild}));
}

TEST_F(ToolsTest, DestroyHotComponentRemovesOnlyThatInstance) {
  // Both instances have the same type, so only the identity of the handle can tell them apart.
  auto doomed = Add(*m_object, "Game.Enemy");
  auto kept = Add(*m_object, "Game.Enemy");
  Tools::DestroyHotComponent(*m_object, doomed);
  // Destruction takes effect at the end of the frame, so a step has to run before the components
  // are counted.
  m_world->Step(16.0f);
  EXPECT_EQ(Tools::GetHotComponent(*m_object, "Game.Enemy"), (Tools::Instances{kept}));
  // Counts the host components themselves, which shows that the adaptor has left the object and is
  // not merely skipped by the lookup.
  EXPECT_EQ(m_object->GetComponents<HostAdaptor>().size(), 1u);
}

TEST_F(ToolsTest, FindGOForHotClassGivesTheAdaptorsObject) {
  auto boss = Add(*m_object, "Game.Boss");
  EXPECT_EQ(Tools::FindGOForHotClass(boss), m_object);

  // A component type whose instance has no host object yet.
  EXPECT_EQ(Tools::FindGOForHotClass(m_domain->CreateInstance(Type("Game.Enemy"), false)), nullptr);
  // The type is checked before the host object: this instance has no host object either, yet it
  // throws where the Game.Enemy one gives null.
  EXPECT_THROW(Tools::FindGOForHotClass(m_domain->CreateInstance(Type("Game.Plain"), false)),
               std::invalid_argument);
  EXPECT_THROW(Tools::FindGOForHotClass({}), HotDll::Core::MissingObjectError);
}

// ---- ConvertSimpleType ---------------------------------------------------------

struct ConvertCase {
  const char* Name;
  reflect::Value Input;
  const reflect::TypeRef* Target;
  reflect::Value Expected;
  std::vector<std::string> LogPrefixes;  // error lines, each starting so
};

TEST(ConvertSimpleType, ConvertsOrLogsAndGivesTheDefault) {
  using reflect::TypeOf;
  using reflect::Value;
  const std::string kCannot = "无法转换成类型：'";
  const std::string kFailed = "类型转换出错：'";
  // Empty text takes three silent routes: unchanged for a text target, 0 for int32, nil for a
  // reference. "abc" is a simple value with a simple target, so it logs only the failed attempt,
  // whereas the array is no simple value and logs both lines.
  const ConvertCase kCases[] = {
      {"text to int", Value::String("12"), &TypeOf<int32_t>(), Value::Int(12), {}},
      {"bad text to int", Value::String("abc"), &TypeOf<int32_t>(), Value::Int(0),
       {kFailed + "abc' ==> int32\n"}},
      {"empty text to reference", Value::String(""), &TypeOf<std::shared_ptr<engine::Camera>>(), Value(), {}},
      {"empty text is already text", Value::String(""), &TypeOf<std::string>(), Value::String(""), {}},
      {"empty text to int", Value::String(""), &TypeOf<int32_t>(), Value::Int(0), {}},
      {"nil stays nil", Value(), &TypeOf<int32_t>(), Value(), {}},
      {"already a bool", Value::Bool(true), &TypeOf<bool>(), Value::Bool(true), {}},
      {"number to text", Value::Int(5), &TypeOf<std::string>(), Value::String("5"), {}},
      {"text to float", Value::String("1.5"), &TypeOf<float>(), Value::Double(1.5), {}},
      {"too big for int32", Value::Int(3000000000LL), &TypeOf<int32_t>(), Value::Int(0),
       {kFailed + "3000000000' ==> int32\n"}},
      {"array to int", Value::Array({Value::Int(1)}), &TypeOf<int32_t>(), Value::Int(0),
       {kCannot, kFailed}},
  };
  for (const ConvertCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    // A new sink for each case keeps the lines of one case out of the count of the next.
    engine::CaptureSink log;
    const Value result = Tools::ConvertSimpleType(c.Input, *c.Target);
    EXPECT_EQ(result, c.Expected) << reflect::ToText(result);
    const auto lines = log.Lines();
    // Has to stop the test on a mismatch, because the loop below indexes LogPrefixes by the number
    // of captured lines.
    ASSERT_EQ(lines.size(), c.LogPrefixes.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].Level, engine::LogLevel::Error);
      // Only the start is compared, since the message ends with the exception's own wording.
      EXPECT_TRUE(lines[i].Text.starts_with(c.LogPrefixes[i])) << lines[i].Text;
    }
  }
}

TEST(ConvertSimpleType, AnUnconvertibleValueNamesValueAndTypeExactly) {
  engine::CaptureSink log;
  EXPECT_EQ(Tools::ConvertSimpleType(reflect::Value::Array({}), reflect::TypeOf<bool>()),
            reflect::Value::Bool(false));
  ASSERT_EQ(log.Texts().size(), 2u);
  // The first line carries no exception text, so it can be compared whole; ToText supplies the
  // array's form instead of a literal.
  EXPECT_EQ(log.Texts()[0], "无法转换成类型：'" + reflect::ToText(reflect::Value::Array({})) + "' ==> bool");
}

}  // namespace
