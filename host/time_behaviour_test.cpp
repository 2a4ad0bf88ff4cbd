/*
 * Runs the bridge against short scripts loaded into a fresh script domain. Start sets the domain
 * and adds the component, world steps produce the frame events, and the tests then read counters
 * from the script or search the captured log. The cases cover a missing type, a missing method, a
 * script error and the order of timers and "Update".
 */
#include "host/time_behaviour.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/time_mgr.h"
#include "host/main_script.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"

namespace {

using ::testing::HasSubstr;
using namespace quillrun::testing;

class ScriptHostTimeBehaviour : public ::testing::Test {
 protected:
  void SetUp() override { world = engine::Engine::CreateManual(); }
  void TearDown() override {
    // The world goes first, because its component holds calls prepared from the domain.
    world.reset();
    MainScript::Appdomain.reset();
  }
  void Start(const std::string& source) {
    // The domain must be in place before AddComponent, since the component's Awake reads it.
    MainScript::Appdomain = LoadDomain(Modules({{"Frame.Time.HotTimeBehaviour", source}}));
    engine::SceneObject::Create("TimeBehaviour")->AddComponent<TimeBehaviour>();
  }
  int ErrorsWith(const std::string& text) {
    int n = 0;
    // Adds one for a line that is an error and contains the text, so a repeated message counts
    // each time.
    for (const auto& line : log.Lines()) n += line.Level == engine::LogLevel::Error && line.Text.find(text) != std::string::npos;
    return n;
  }
  // The script under test must define Get with one parameter and return a number for the field.
  int64_t Read(const char* field) {
    const quillrun::ScriptType* t = MainScript::Appdomain->GetType(TimeBehaviour::kScriptType);
    return MainScript::Appdomain->Invoke(*t->GetMethod("Get", 1), nullptr, {reflect::Value::String(field)}).AsInt();
  }

  std::unique_ptr<engine::Engine> world;
  engine::CaptureSink log;
};

TEST_F(ScriptHostTimeBehaviour, MissingScriptTypeFailsItsCreation) {
  MainScript::Appdomain = LoadDomain(Modules({{"Other", "quill.class('Other')"}}));
  // The exception from Awake does not reach the test; the engine logs it as one error line.
  engine::SceneObject::Create("TimeBehaviour")->AddComponent<TimeBehaviour>();
  EXPECT_EQ(ErrorsWith("HotUpdateScripts.Frame.Time.HotTimeBehaviour' was not present"), 1);
}

TEST_F(ScriptHostTimeBehaviour, MissingMethodFailsEachTimeItsEventComesAndScriptErrorsReachTheEngine) {
  Start(R"(
local T = quill.class("HotUpdateScripts.Frame.Time.HotTimeBehaviour")
T.n = { Awake = 0, Update = 0 }
function T.Get(k) return T.n[k] end
function T.Awake() T.n.Awake = T.n.Awake + 1 end
function T.OnEnable() end
function T.Update()
  T.n.Update = T.n.Update + 1
  if T.n.Update == 2 then error("update failed") end
end
function T.FixedUpdate() end
function T.OnApplicationFocus(f) end
function T.OnApplicationPause(p) end
)");
  EXPECT_EQ(Read("Awake"), 1);
  for (int i = 0; i < 3; ++i) world->Step(16.0f);
  // The script raises its counter before it fails at 2, so three steps give 3, including the
  // failed frame.
  EXPECT_EQ(Read("Update"), 3);  // the frame after the error runs normally
  EXPECT_EQ(ErrorsWith("update failed"), 1);
  // The script has no LateUpdate, which costs one error in each of the three frames.
  EXPECT_EQ(ErrorsWith("has no method 'LateUpdate'"), 3);
}

TEST_F(ScriptHostTimeBehaviour, TimerManagerIsStartedAndAdvancedOnScaledTimeBeforeUpdate) {
  Start(R"(
local T = quill.class("HotUpdateScripts.Frame.Time.HotTimeBehaviour")
T.n = {}
function T.Get(k) return T.n[k] or -1 end
function T.Set(k, v) T.n[k] = v end
function T.Awake() end
function T.OnEnable() end
function T.Update() T.n.Update = math.floor(T.n.clock or -1) end
function T.LateUpdate() end
function T.FixedUpdate() end
function T.OnApplicationFocus(f) end
function T.OnApplicationPause(p) end
)");
  const quillrun::ScriptType* t = MainScript::Appdomain->GetType(TimeBehaviour::kScriptType);
  // A timer event that hands the manager's clock to the script: the
  // script's Update sees the value of its own frame.
  TimeMgr::Instance().AddEvent(TimeState::Float, [t](int, float) {
    MainScript::Appdomain->Invoke(*t->GetMethod("Set", 2), nullptr,
                                  {reflect::Value::String("clock"), reflect::Value::Double(TimeMgr::Instance().currentTime)});
  });
  world->Step(20.0f);
  world->Step(20.0f);
  EXPECT_EQ(Read("Update"), static_cast<int64_t>(TimeMgr::Instance().currentTime));
  // Rules out an equal but idle clock at 0; had the timer not fired, the script would report -1.
  EXPECT_GT(Read("Update"), 0);
}

}  // namespace
