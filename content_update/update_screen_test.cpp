// The update screen and its dialog on the built-in start scene, driven by the
// updater's callbacks and by pointer clicks through the event system.
#include <gtest/gtest.h>

#include "content_update/message_box.h"
#include "content_update/updater.h"
#include "content_update/updater_view.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/ui/ui.h"

namespace {

using namespace engine;

// Each test gets its own manual world, which moves only when Step is called, so the timings below
// are exact. The world is declared first and therefore destroyed last, after the component
// pointers and the log sink.
class UpdateScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::ResetForTests();
    Screen::SetResolution(1080, 1920);
    Resources::SetRoot(std::filesystem::path(QUILL_SOURCE_DIR) / "app/resources/builtin");
    SceneManager::LoadScene("Start");
    // The launch is not what these tests look at.
    DestroyImmediate(SceneObject::Find("MainScript"));
    updater = SceneObject::Find("Updater")->GetComponent<Updater>();
    // Must come before the first Step, because Start reads Hot there. With it off no request is
    // sent and m_HotState stays None until a test sets it. Start calls EnterGame instead, which
    // finds no MainScript and only logs an error.
    updater->Hot = false;
    view = SceneObject::Find("UIRoot/Canvas/UpdaterView")->GetComponent<UpdaterView>();
    Debug::AddSink(log);
    world->Step(16.0f);
  }
  void TearDown() override {
    Debug::RemoveSink(log);
    Input::ResetForTests();
  }

  // Clicks the way a player does: finds the button's centre on the screen, moves the pointer
  // there, then presses and releases in separate frames so the event system sees both edges. The
  // ASSERT leaves only this helper, so the calling test runs on after a null button.
  void Click(const std::shared_ptr<ui::Button>& button) {
    ASSERT_TRUE(button);
    world->Step(16.0f);  // a dialog made just now is placed on the screen by the next frame
    auto canvas = button->GetSceneObject()->GetComponent<ui::Image>()->GetCanvas();
    const Vector2 centre = ui::ScreenRectOf(*canvas, *button->GetRectTransform()).Center();
    Input::SetMousePosition({centre.x, centre.y, 0});
    Input::SetMouseButton(0, true);
    world->Step(16.0f);
    Input::SetMouseButton(0, false);
    world->Step(16.0f);
  }
  // Three conditions, because the box can be marked visible while its object is already destroyed
  // or sits under an inactive parent.
  static bool DialogShown() {
    const MessageBox& box = MessageBox::Instance();
    return box._visible && Alive(box.dialogObject) && box.dialogObject->ActiveInHierarchy();
  }

  std::unique_ptr<Engine> world = Engine::CreateManual();
  std::shared_ptr<Updater> updater;
  std::shared_ptr<UpdaterView> view;
  CaptureSink log;
};

// Uses 16 ms frames to place the refresh exactly: 62 frames fall short of a second and the 63rd
// passes it. The frames stepped before the Download state do not count, or the timer could not
// stand at 0.008 afterwards.
TEST_F(UpdateScreen, DownloadLineRefreshesOnceASecondAndKeepsTheRemainder) {
  ASSERT_TRUE(view->Des && view->BarValue);
  EXPECT_EQ(view->Des->GetText(), "");
  updater->m_HotState = HotState::Hash;
  world->Step(16.0f);
  EXPECT_EQ(view->Des->GetText(), "正在进行版本检测...");

  updater->ResourceSize(10 * 1048576);
  EXPECT_EQ(view->DataSize, 10 * 1048576);
  updater->m_HotState = HotState::Download;
  for (int i = 0; i < 62; ++i) world->Step(16.0f);  // 0.992 s
  EXPECT_EQ(view->Des->GetText(), "正在进行版本检测...");
  world->Step(16.0f);  // 1.008 s
  EXPECT_EQ(view->Des->GetText(), "下载中...0.00B/10.00MB, 速度：0.00B/s") << "before any progress report";
  EXPECT_NEAR(view->timer, 0.008f, 1e-4f);

  updater->DowonloadPercent(0.25f);
  EXPECT_FLOAT_EQ(view->BarValue->FillAmount(), 0.25f);
  // 62 frames would land on 1.000 s, where float rounding decides; 63 give 1.016 s and exactly one
  // refresh. A quarter of 10 MB is 2.50 MB, and as the previous refresh had counted 0 bytes, the
  // speed is the same 2.50 MB/s.
  for (int i = 0; i < 63; ++i) world->Step(16.0f);  // 0.008 + 1.008
  EXPECT_EQ(view->Des->GetText(), "下载中...2.50MB/10.00MB, 速度：2.50MB/s");
  EXPECT_EQ(view->lastDownload, 10 * 1048576 / 4);
  EXPECT_TRUE(DialogShown()) << "the size question stays until answered";
}

// Raises each callback as the updater would and reads the dialog it opens. The state is None
// throughout, so a retry does nothing but log that name, which makes the log an exact witness of
// the click.
TEST_F(UpdateScreen, EachCallbackShowsItsDialogAndTheFirstButtonRetries) {
  struct Case {
    std::function<void()> raise;
    const char* title;
    const char* content;
    const char* ok;
  };
  // The size question must stay last, since the loop breaks on it before clicking. Its 1048575
  // bytes are one short of 1 MB: divided by 1024 that is 1023.999, and the expected 1023.00KB
  // shows the fraction is cut, not rounded.
  const Case cases[] = {
      {[&] { updater->FirstAddressError("E1"); }, "Version Erro", "检测版本失败\r\nE1", "重试"},
      {[&] { updater->VerionCheckError("E2"); }, "Hash Erro", "检测版本失败\r\nE2", "重试"},
      {[&] { updater->VerionUpdateError("E3"); }, "Json Update Erro", "检测版本失败\r\nE3", "重试"},
      {[&] { updater->DisconnectNet(); }, "网络断开", "网络断开，请检测网络", "确定"},
      {[&] { updater->ResourceSize(1048575); }, "是否下载", "需要下载文件大小 ：1023.00KB", "确定"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    c.raise();
    const MessageBox& box = MessageBox::Instance();
    ASSERT_TRUE(DialogShown());
    EXPECT_EQ(box._title->GetText(), c.title);
    EXPECT_EQ(box._content->GetText(), c.content);
    EXPECT_EQ(box._textOk->GetText(), c.ok);
    EXPECT_EQ(box._textNo->GetText(), "退出");
    if (std::string(c.title) == "是否下载") break;  // its first button starts the download
    // Cleared before the click, so the exact comparison below sees only what the click logged.
    log.Clear();
    Click(box.OkButton());
    EXPECT_FALSE(DialogShown());
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"None"}) << "TryAgin ran (and logged the state)";
  }
  // Regaining the network hides whatever dialog is open.
  updater->ReconnectNet();
  EXPECT_FALSE(DialogShown());
}

// Follows one dialog object through two Show calls, its hiding and a scene change. The counters
// tell whose action ran: the second Show must replace both actions of the first, including the no
// action it replaces with nothing.
TEST_F(UpdateScreen, MessageBoxIsReusedAClickDoesNotHideItAndANewSceneMakesANewOne) {
  int first = 0, second = 0, no = 0;
  MessageBox::Show("A", "a", "OK", "NO", [&] { ++first; }, [&] { ++no; });
  const auto instance = MessageBox::Instance().dialogObject;
  EXPECT_EQ(instance->Name(), "A");
  MessageBox::Show("B", "b", "OK2", "NO2", [&] { ++second; }, nullptr);
  EXPECT_EQ(MessageBox::Instance().dialogObject, instance);
  EXPECT_EQ(MessageBox::Instance()._content->GetText(), "b");

  Click(MessageBox::Instance().OkButton());
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(DialogShown()) << "the action decides whether to hide";
  Click(MessageBox::Instance().NoButton());  // no action: nothing happens
  EXPECT_EQ(no, 0);
  MessageBox::Hide();
  EXPECT_FALSE(DialogShown());
  Click(MessageBox::Instance().OkButton());
  EXPECT_EQ(second, 1) << "a hidden dialog takes no clicks";

  SceneManager::LoadScene("Start");  // outside a frame: at once
  // The reloaded scene brings a new Updater with its own Hot flag, so the SetUp steps are repeated
  // before its first frame; the fixture's updater and view still point at the old scene.
  SceneObject::Find("Updater")->GetComponent<Updater>()->Hot = false;
  DestroyImmediate(SceneObject::Find("MainScript"));
  world->Step(16.0f);
  EXPECT_FALSE(Alive(instance));
  MessageBox::Show("C", "c", "OK", "NO", nullptr, nullptr);
  EXPECT_NE(MessageBox::Instance().dialogObject, instance);
  EXPECT_TRUE(DialogShown());
}

}  // namespace
