// The content update's script-facing members from Lua through the full
// interpreter set-up: the size and speed texts, and the dialog whose buttons
// run Lua actions when clicked through the event system.
#include <gtest/gtest.h>

#include "content_update/message_box.h"
#include "content_update/updater.h"
#include "host/bindings/register_helpers.h"
#include "platform/engine/input.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"
#include "platform/ui/ui.h"

namespace {

using namespace engine;

// Each action appends its own mark to Probe.told, so the string records both the order and the
// number of clicks. Only the first button's action hides the dialog, which lets the test tell the
// two cases apart.
const char* const kProbe = R"(
local Probe = quill.class('Probe')
function Probe.Size(bytes) return NetFormat.GetDisplaySize(bytes) end
function Probe.Speed(rate) return NetFormat.GetDisplaySpeed(rate) end
function Probe.Ask()
  Probe.told = ""
  MessageBox.Show("更新", "发现新内容", "下载", "退出",
    function() Probe.told = Probe.told .. "ok;"; MessageBox.Hide() end,
    function() Probe.told = Probe.told .. "no;" end)
end
function Probe.Told() return Probe.told end
function Probe.Hot() return Updater.Instance.Hot end
)";

class ContentUpdateFromScript : public ::testing::Test {
 protected:
  // The resource root has to be set before the scene is loaded, and the scene before its objects
  // are looked up. The script domain comes last, once the host side stands.
  void SetUp() override {
    Input::ResetForTests();
    Screen::SetResolution(1080, 1920);
    Resources::SetRoot(std::filesystem::path(QUILL_SOURCE_DIR) / "app/resources/builtin");
    SceneManager::LoadScene("Start");
    DestroyImmediate(SceneObject::Find("MainScript"));  // the launch is not looked at here
    // Probe.Hot reads this same component through Updater.Instance, so the value set here is what
    // the script should report.
    SceneObject::Find("Updater")->GetComponent<Updater>()->Hot = false;
    using namespace quillrun::testing;
    domain = LoadDomain(Modules({{"Probe", kProbe}}));
    HotDll::LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  // The domain is dropped while the engine world still exists, since world is a member destroyed
  // only after TearDown.
  void TearDown() override {
    domain.reset();
    Input::ResetForTests();
    Screen::ResetForTests();
  }
  // Methods are found by name and argument count, so a wrong count fails like a wrong name, with
  // an exception. The null target fits the probe's functions, which take no self.
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    if (m == nullptr) throw std::runtime_error(std::string("no method ") + name);
    return domain->Invoke(*m, nullptr, args);
  }
  // Plays a real click through the event system instead of calling the listener. A failed
  // ASSERT_TRUE leaves only this helper, not the calling test.
  void Click(const std::shared_ptr<ui::Button>& button) {
    ASSERT_TRUE(button);
    world->Step(16.0f);  // a dialog made just now is placed by the next frame
    auto canvas = button->GetSceneObject()->GetComponent<ui::Image>()->GetCanvas();
    // The rectangle is converted to screen space through the button's canvas because the mouse
    // position is given in screen coordinates.
    const Vector2 centre = ui::ScreenRectOf(*canvas, *button->GetRectTransform()).Center();
    Input::SetMousePosition({centre.x, centre.y, 0});
    // Press and release each get a frame of their own; set within one frame, the press would never
    // be seen.
    Input::SetMouseButton(0, true);
    world->Step(16.0f);
    Input::SetMouseButton(0, false);
    world->Step(16.0f);
  }

  // Created with the fixture, so the engine already exists when SetUp loads the scene.
  std::unique_ptr<Engine> world = Engine::CreateManual();
  std::unique_ptr<quillrun::AppDomain> domain;
};

TEST_F(ContentUpdateFromScript, SizeAndSpeedTextsAndADialogWhoseButtonsRunLuaActions) {
  EXPECT_EQ(Run("Size", {reflect::Value::Int(1048576)}).AsString(), "1.00MB");
  EXPECT_EQ(Run("Size", {reflect::Value::Int(1023)}).AsString(), "1023.00B");
  EXPECT_EQ(Run("Speed", {reflect::Value::Double(1280.0)}).AsString(), "1.25KB/s");
  EXPECT_FALSE(Run("Hot").AsBool());  // the start scene's updater, set up above

  Run("Ask");
  const MessageBox& box = MessageBox::Instance();
  ASSERT_TRUE(Alive(box.dialogObject));
  EXPECT_EQ(box._content->GetText(), "发现新内容");
  Click(box.NoButton());
  EXPECT_EQ(Run("Told").AsString(), "no;");
  EXPECT_TRUE(box.dialogObject->ActiveInHierarchy());  // its action did not hide it
  Click(box.OkButton());
  EXPECT_EQ(Run("Told").AsString(), "no;ok;");
  EXPECT_FALSE(box.dialogObject->ActiveInHierarchy());
  // Hiding only deactivates the object, so the button pointer is still valid and the click is
  // really attempted; the unchanged string shows that no action ran.
  Click(box.OkButton());  // hidden: takes no clicks
  EXPECT_EQ(Run("Told").AsString(), "no;ok;");
}

}  // namespace
