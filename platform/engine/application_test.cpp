/*
 * Exercises the Application settings and the Resources loader through gtest, with real engine
 * objects and real files instead of mocks. Application's state is static and therefore shared by
 * the tests in the process, so the fixture resets it on both sides of each test. One test delivers
 * focus, pause and quit events to recording behaviours. The others build scratch folders, point an
 * environment variable or the resource root at them, check what is read back, then restore the
 * setting and delete the folders.
 */
#include "platform/engine/application.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/template.h"
#include "platform/engine/text_asset.h"
#include "platform/engine/world.h"

namespace engine {
namespace {

// Records each application callback as a word in one list, so a test can compare the order of
// events as well as their number.
class AppEvents : public Behaviour {
 public:
  std::vector<std::string> Seen;
  void OnApplicationFocus(bool hasFocus) override { Seen.push_back(hasFocus ? "focus" : "blur"); }
  void OnApplicationPause(bool paused) override { Seen.push_back(paused ? "pause" : "resume"); }
  void OnApplicationQuit() override { Seen.push_back("quit"); }
};

class ApplicationTest : public testing::Test {
 protected:
  void SetUp() override { Application::ResetForTests(); }
  void TearDown() override { Application::ResetForTests(); }

  // The process id in the path keeps test runs going on side by side apart, and leftovers from an
  // earlier run are removed. The folder itself is not created here. A test that needs it creates
  // it or expects the tested code to.
  std::filesystem::path Scratch(const char* leaf) {
    auto dir = std::filesystem::temp_directory_path() / ("quill-services-" + std::to_string(getpid())) / leaf;
    std::filesystem::remove_all(dir);
    return dir;
  }
};

TEST_F(ApplicationTest, FocusPauseAndQuitReachBehavioursOncePerChange) {
  auto world = Engine::CreateManual();
  auto events = SceneObject::Create("Listener")->AddComponent<AppEvents>();
  auto disabled = SceneObject::Create("Disabled")->AddComponent<AppEvents>();
  // This listener is the control: it sits on an active object, so only its disabled state can keep
  // the events away from it.
  disabled->SetEnabled(false);

  Application::SetFocus(false);
  Application::SetFocus(false);  // no change, nothing delivered
  Application::SetPause(true);
  Application::SetPause(false);
  Application::SetFocus(true);
  EXPECT_TRUE(Application::IsFocused());
  EXPECT_FALSE(Application::IsPaused());
  EXPECT_FALSE(Application::IsQuitRequested());
  // No frame is running, so the quit event arrives inside this call and the list can be checked
  // straight away.
  Application::Quit();
  EXPECT_TRUE(Application::IsQuitRequested());
  EXPECT_EQ(events->Seen, (std::vector<std::string>{"blur", "pause", "resume", "focus", "quit"}));
  EXPECT_TRUE(disabled->Seen.empty());
}

TEST_F(ApplicationTest, PathsAndReachability) {
  EXPECT_EQ(Application::GetPlatform(), Platform::LinuxPlayer);
  EXPECT_FALSE(Application::IsEditor());
  Application::SetPlatform(Platform::Android);
  EXPECT_TRUE(Application::IsMobilePlatform());

  auto data = Scratch("xdg");
  const char* previous = std::getenv("XDG_DATA_HOME");
  // The value is copied because the pointer from getenv may no longer be valid once setenv changes
  // the variable.
  std::string saved = previous ? previous : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // Resetting after the variable has changed makes the next read work out its path from the new
  // value.
  Application::ResetForTests();
  std::string persistent = Application::PersistentDataPath();
  // A variable that was unset before is unset again, since setting it to an empty string would
  // leave a different environment.
  if (previous) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(persistent, (data / "quillhost").generic_string());
  // Scratch left no folder behind, so a directory here shows that reading the path created it.
  EXPECT_TRUE(std::filesystem::is_directory(persistent));
  EXPECT_EQ(Application::StreamingAssetsPath(), Application::DataPath() + "/streaming");

  EXPECT_EQ(Application::InternetReachability(), NetworkReachability::ViaLocalArea);
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(Application::InternetReachability(), NetworkReachability::NotReachable);
  // The provider has to win over the NotReachable set just before.
  Application::SetReachabilityProvider([] { return NetworkReachability::ViaCarrier; });
  EXPECT_EQ(Application::InternetReachability(), NetworkReachability::ViaCarrier);
  // The parent is the folder named after the process id, so nothing of the scratch tree remains.
  std::filesystem::remove_all(data.parent_path());
}

TEST_F(ApplicationTest, BuiltInResourcesByNameAndType) {
  auto root = Scratch("builtin");
  std::filesystem::create_directories(root / "ui");
  std::ofstream(root / "EncryptionRules.asset") << R"({"Encryption": true})";
  std::ofstream(root / "ui" / "MessageBox.prefab") << R"({"objects": [{"name": "MessageBox"}]})";
  // A lone opening brace ends after column 1, which is why the error below is expected at 1:2.
  std::ofstream(root / "Broken.prefab") << "{";
  Resources::SetRoot(root);

  EXPECT_EQ(Resources::LoadText("EncryptionRules"), std::optional<std::string>(R"({"Encryption": true})"));
  auto asset = Resources::Load<TextAsset>("EncryptionRules");
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->Name(), "EncryptionRules");
  EXPECT_EQ(Resources::Load<TextAsset>("EncryptionRules"), asset);  // kept
  auto box = Resources::Load<Template>("ui/MessageBox");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Name(), "MessageBox");
  EXPECT_FALSE(Resources::Load<Template>("EncryptionRules"));  // no such template
  EXPECT_FALSE(Resources::LoadText("Missing"));

  // The sink is created only now, so the single line expected below belongs to the broken template
  // and not to the lookups before it.
  CaptureSink capture;
  EXPECT_FALSE(Resources::Load<Template>("Broken"));
  // An assertion that ends the test, because the checks below index the first line.
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0].Level, LogLevel::Error);
  EXPECT_NE(capture.Lines()[0].Text.find("Broken.prefab:1:2: malformed JSON"), std::string::npos)
      << capture.Lines()[0].Text;

  // The root is static too, so it is moved off the scratch folder before that is deleted; later
  // loads would otherwise look in a folder that is gone.
  Resources::SetRoot(QUILL_SOURCE_DIR "/app/resources/builtin");
  std::filesystem::remove_all(root.parent_path());
}

}  // namespace
}  // namespace engine
