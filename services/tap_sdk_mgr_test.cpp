// The store login against the simulated store.
#include "services/tap_sdk_mgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/world.h"
#include "platform/sdk/service_settings.h"
#include "platform/sdk/simulated_store_login.h"
#include "telemetry/log_mgr.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One callback as it was received, with the thread it ran on and the value of the frame counter at
// that moment.
struct Call {
  TapCallBackInfo Info;
  bool OnMain = false;
  int64_t Frame = 0;
};

// The callbacks are static members of TapSdkMgr and capture this fixture, so they must be emptied
// before it goes away. The store settings and the player id are shared as well and are reset with
// them.
class StoreLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk::StoreLogin::SetCurrent(&store);
    TapSdkMgr::SetLoginCallBack([this](TapCallBackInfo i) { Record(logins, i); });
    TapSdkMgr::SetGetUserInfoCallBack([this](TapCallBackInfo i) { Record(profiles, i); });
    TapSdkMgr::SetGetCurrentLoginCallBack([this](bool b) { current.push_back(b); });
    LogMgr::Instance().playerId.Set("");
  }
  void TearDown() override {
    // The order matters: flushing the worker can post further steps to the main thread, and Drain
    // then runs those while the callbacks and the vectors they fill still exist.
    store.FlushWorker();
    engine::MainThread::Drain();
    TapSdkMgr::SetLoginCallBack({});
    TapSdkMgr::SetGetUserInfoCallBack({});
    TapSdkMgr::SetGetCurrentLoginCallBack({});
    sdk::StoreLogin::SetCurrent(nullptr);
    sdk::ServiceSettings::Reset();
    LogMgr::Instance().playerId.Set("");
  }
  void Record(std::vector<Call>& to, TapCallBackInfo info) {
    to.push_back({std::move(info), engine::MainThread::IsMainThread(), steps});
  }
  // Changes a copy of the present options and writes it back, so settings from earlier calls in
  // the same test stay in force.
  void Options(const std::function<void(sdk::SimulatedStoreOptions&)>& change) {
    auto o = store.Options();
    change(o);
    store.SetOptions(o);
  }
  // Runs frames until the task is done.
  void Finish(const std::shared_ptr<ZR::HttpTask>& task) {
    // The limit of 20 frames makes a task that does not complete fail the test instead of hanging
    // it. The counter goes up before Step, so a callback in the first frame records one more than
    // the value at the start.
    for (int i = 0; i < 20 && !task->IsCompleted(); ++i) {
      ++steps;
      world->Step(16.0f);
      store.FlushWorker();
    }
    ASSERT_TRUE(task->IsCompleted());
  }

  std::unique_ptr<engine::Engine> world = engine::Engine::CreateManual();
  sdk::SimulatedStoreLogin store;
  std::vector<Call> logins, profiles;
  std::vector<bool> current;
  int64_t steps = 0;  // frames stepped by Finish
  engine::CaptureSink log;
};

TEST_F(StoreLogin, LoginResultsReachTheCallbackOnTheMainThreadInALaterFrame) {
  struct Case {
    sdk::LoginOutcome outcome;
    bool offThread;
    int32_t code;
    std::string msg;
  };
  // Cancel appears with both delivery threads because the result must not depend on where the
  // store answers: code, text and callback thread are expected to be the same.
  const Case cases[] = {
      {sdk::LoginOutcome::Cancel, false, 80002, "登录取消"},
      {sdk::LoginOutcome::Cancel, true, 80002, "登录取消"},
      {sdk::LoginOutcome::Error, false, 40001, "network unavailable"},
      {sdk::LoginOutcome::Success, true, 0,
       R"({"name":"Player","avatar":"https://avatar.invalid/1.png","openid":"","unionid":""})"},
  };
  for (const Case& c : cases) {
    logins.clear();
    Options([&](auto& o) {
      o.Login = c.outcome;
      o.Results.OnMainThread = !c.offThread;
      o.Results.DelayFrames = 0;  // the store answers at once; the step still waits a frame
    });
    // Frame numbers run on across the cases, so each case compares with its own starting point and
    // not with zero.
    const int64_t started = steps;
    auto task = TapSdkMgr::LoginSDKAsync();
    // With no delay the store may already have answered by now; an empty list shows that the
    // report was put off and not made inside LoginSDKAsync.
    EXPECT_TRUE(logins.empty());
    Finish(task);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].Info.Code, c.code);
    EXPECT_EQ(logins[0].Info.Msg, c.msg);
    EXPECT_TRUE(logins[0].OnMain);
    EXPECT_GT(logins[0].Frame, started);
    // A store error that reached the callback counts as a normal end, so the task is unfaulted in
    // the Cancel and Error cases too.
    EXPECT_FALSE(task->IsFaulted());
  }
  EXPECT_EQ(LogMgr::Instance().playerId.Get(), "");  // the login sets no player id
}

TEST_F(StoreLogin, AnAccountWithoutTextValuesEndsTheLoginWithoutACallback) {
  // The nickname is present but is an integer, which the login cannot turn into text. That is no
  // store error, so it gets no code and shows only in the task.
  Options([](auto& o) { o.Account.Values["nickname"] = int64_t{7}; });
  auto task = TapSdkMgr::LoginSDKAsync();
  Finish(task);
  EXPECT_TRUE(logins.empty());
  EXPECT_TRUE(task->IsFaulted());
}

TEST_F(StoreLogin, CurrentLoginAndProfile) {
  Finish(TapSdkMgr::GetCurrentLogin());
  // Nobody logged in is a proper answer: the callback runs with false, and the task does not
  // merely end in silence.
  EXPECT_EQ(current, std::vector<bool>{false});
  // Not logged in: the profile fails, and the player id stays empty.
  Finish(TapSdkMgr::GetUserInfoAsync());
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].Info.Code, -1);
  EXPECT_EQ(LogMgr::Instance().playerId.Get(), "");

  // From here the simulated store has a logged-in user, so the same two questions as above now get
  // the opposite answers.
  Finish(TapSdkMgr::LoginSDKAsync());
  Finish(TapSdkMgr::GetCurrentLogin());
  EXPECT_EQ(current, (std::vector<bool>{false, true}));
  Finish(TapSdkMgr::GetUserInfoAsync());
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[1].Info.Code, 0);
  EXPECT_EQ(profiles[1].Info.Msg,
            R"({"name":"Player","avatar":"https://avatar.invalid/1.png","openid":"open-1001","unionid":"union-1001"})");
  EXPECT_TRUE(profiles[1].OnMain);
  // The player id is the profile's openid, not its unionid or name.
  EXPECT_EQ(LogMgr::Instance().playerId.Get(), "open-1001");

  // A later failure reports -1 with the store's message and keeps the id.
  Options([](auto& o) { o.ProfileFails = true; });
  Finish(TapSdkMgr::GetUserInfoAsync());
  // Index 2 is the third profile report, after the failure before the login and the success after
  // it.
  EXPECT_EQ(profiles[2].Info.Code, -1);
  EXPECT_EQ(profiles[2].Info.Msg, "profile unavailable");
  EXPECT_EQ(LogMgr::Instance().playerId.Get(), "open-1001");

  // A failing current-user question reports nothing and faults its task.
  Options([](auto& o) { o.CurrentUserFails = true; });
  auto task = TapSdkMgr::GetCurrentLogin();
  Finish(task);
  // Still the two answers from before: the failed question added neither true nor false.
  EXPECT_EQ(current.size(), 2u);
  EXPECT_TRUE(task->IsFaulted());
}

TEST_F(StoreLogin, InitPassesTheClientSettingsAndLogsNothing) {
  // These settings are process-wide; TearDown resets them so that other tests do not see them.
  sdk::ServiceSettings::Set(sdk::keys::StoreClientId, "abcdefghij01234567");
  sdk::ServiceSettings::Set(sdk::keys::StoreClientToken, "TOKENtoken0123456789TOKENtoken0123456789");
  sdk::ServiceSettings::Set(sdk::keys::StoreServerUrl, "https://store.invalid");
  TapSdkMgr::InitSDK();
  const sdk::StoreConfig config = store.Config();
  EXPECT_EQ(config.ClientId, "abcdefghij01234567");
  EXPECT_EQ(config.ClientToken, "TOKENtoken0123456789TOKENtoken0123456789");
  EXPECT_EQ(config.ServerUrl, "https://store.invalid");
  EXPECT_EQ(config.Region, sdk::StoreRegion::China);
  // The sink has been capturing since the fixture was built, so a line containing the client
  // token, or any other line, would fail here.
  EXPECT_TRUE(log.Texts().empty());
}

}  // namespace
