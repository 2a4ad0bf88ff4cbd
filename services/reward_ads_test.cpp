// Rewarded ads against the simulated ad network.
#include "services/reward_ads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/sdk/simulated_ad_network.h"
#include "telemetry/log_mgr.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// RewardAdMgr and LogMgr are process-wide singletons, so what one test leaves in them would reach
// the next. SetUp and TearDown therefore both reset the manager's ad and the player id, while the
// simulated network is a fresh member for each test and carries no calls, slots or options over.
class RewardAds : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk::AdNetwork::SetCurrent(&network);
    // A null m_ad is the state before InitSDK: ShowADS and GetIsLoadSuccess throw in it, which
    // TheFacadeNeedsInitSdkFirst relies on.
    RewardAdMgr::Instance().m_ad = nullptr;
    LogMgr::Instance().playerId.Set("");
  }
  void TearDown() override {
    // Work still with the worker is flushed first, while this network is installed and the manager
    // still has its ad.
    network.FlushWorker();
    RewardAdMgr::Instance().m_ad = nullptr;
    // The current network is a pointer to a member of this fixture, so it has to be cleared before
    // the fixture is destroyed.
    sdk::AdNetwork::SetCurrent(nullptr);
    LogMgr::Instance().playerId.Set("");
  }
  // The worker is flushed once, after the last frame and not between frames, so that results
  // delivered off the main thread are in before the caller's expectations read them.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Step(16.0f);
    network.FlushWorker();
  }
  // Counts over the network's whole call record, which log.Clear() does not touch, so the numbers
  // add up across a test: a first load and two reloads give 3.
  int Loads() const {
    const auto calls = network.Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), "LoadRewardVideoAd"));
  }
  // The log lines that contain `part`, in order.
  std::vector<std::string> Lines(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& t : log.Texts())
      if (t.find(part) != std::string::npos) out.push_back(t);
    return out;
  }

  std::unique_ptr<engine::Engine> world = engine::Engine::CreateManual();
  sdk::SimulatedAdNetwork network;
  engine::CaptureSink log;
  RewardAdMgr& mgr = RewardAdMgr::Instance();
};

TEST_F(RewardAds, ANormalViewRewardsOnceAndReloadsTwice) {
  int loaded = 0, rewarded = 0;
  mgr.InitSDK();
  mgr.ADSLoadRewardCallBack([&] { ++loaded; });
  mgr.ADSRewardCallBack([&] { ++rewarded; });
  Frames(3);  // first frame: initialise; the network answers, then the ad loads
  ASSERT_TRUE(mgr.GetIsLoadSuccess());
  EXPECT_EQ(loaded, 1);
  const sdk::AdSlot slot = network.Slots().at(0);
  EXPECT_EQ(slot.CodeId, "901121593");
  EXPECT_TRUE(slot.SupportDeepLink);
  EXPECT_EQ(slot.ImageAcceptedWidth, 1080);
  EXPECT_EQ(slot.ImageAcceptedHeight, 1920);
  // The user id sent when the test sets no player id of its own; ShowingWithoutAnAdOnlyLogs sets
  // "p-7" and finds that in the slot instead.
  EXPECT_EQ(slot.UserID, "UserName123456");
  EXPECT_EQ(slot.MediaExtra, "media_extra");
  EXPECT_EQ(slot.Orientation, sdk::AdOrientation::Horizontal);
  EXPECT_THAT(log.Texts(), Contains("OnRewardVideoAdLoad info:  expireTimestamp=1767225600,materialMetaIsFromPreload=false"));
  EXPECT_THAT(log.Texts(), Contains("OnRewardVideoAdLoad on main thread: True"));
  EXPECT_THAT(log.Texts(), Contains("OnRewardVideoCached  on main thread: True"));
  EXPECT_THAT(log.Texts(), Contains("OnRewardVideoCached RewardVideoAd ad on main thread: True"));

  // Drops the lines of the first load, so that what follows comes from the view and its reloads.
  log.Clear();
  mgr.ShowADS();
  Frames(10);
  // Comparing the whole list checks the order and also that no further event was logged. The
  // search is case-sensitive and ends in a blank, so the reloads' "OnRewardVideoAdLoad ..." lines
  // do not match it.
  EXPECT_EQ(Lines("rewardVideoAd "),
            (std::vector<std::string>{"rewardVideoAd show  on main thread: True",
                                      "rewardVideoAd complete  on main thread: True",
                                      "rewardVideoAd verify:True amount:1 name:coin on main thread: True",
                                      "rewardVideoAd close  on main thread: True"}));
  EXPECT_EQ(rewarded, 1);
  EXPECT_EQ(Loads(), 3);  // the first load, then one after the reward and one after the close
  EXPECT_TRUE(mgr.GetIsLoadSuccess());
  EXPECT_NE(mgr.m_ad->rewardAd, nullptr);  // the last reload's ad is held
  // Every request asked for the main thread.
  for (bool flag : network.MainThreadFlags()) EXPECT_TRUE(flag);
}

TEST_F(RewardAds, ShowingWithoutAnAdOnlyLogs) {
  auto options = network.Options();
  options.InitSucceeds = false;  // a silent failure: nothing loads
  network.SetOptions(options);
  mgr.InitSDK();
  Frames(3);
  EXPECT_EQ(Loads(), 0);
  EXPECT_TRUE(log.Texts().empty());
  // InitSDK has run, so although the network failed to initialise, ShowADS logs its message here
  // instead of throwing as it does before InitSDK.
  mgr.ShowADS();
  // ElementsAre matches the entire log, so this one line must be all that was written since the
  // test began.
  EXPECT_THAT(log.Texts(), ElementsAre("请先加载广告"));
  EXPECT_FALSE(mgr.GetIsLoadSuccess());
  // A later LoadADS still gets an ad, without the callbacks being set.
  LogMgr::Instance().playerId.Set("p-7");
  // The player id was set after InitSDK and still turns up in the slot, so it is read when an ad
  // is requested. As nothing loaded before, this request is the one at index 0.
  mgr.LoadADS();
  Frames(2);
  EXPECT_TRUE(mgr.GetIsLoadSuccess());
  EXPECT_EQ(network.Slots().at(0).UserID, "p-7");
}

TEST_F(RewardAds, AnUnverifiedRewardReloadsOnlyAfterTheClose) {
  auto options = network.Options();
  options.RewardVerified = false;
  // The view is scripted without a completion event. Both reward events arrive, but with
  // verification off neither may count as a reward.
  options.ViewEvents = {sdk::AdEvent::Shown, sdk::AdEvent::RewardVerified, sdk::AdEvent::RewardArrived,
                        sdk::AdEvent::Closed};
  network.SetOptions(options);
  int rewarded = 0;
  mgr.InitSDK();
  mgr.ADSRewardCallBack([&] { ++rewarded; });
  Frames(3);
  mgr.ShowADS();
  Frames(10);
  EXPECT_EQ(rewarded, 0);
  // One load from the start and one after the close. A verified reward would add another, giving
  // the 3 of the normal view.
  EXPECT_EQ(Loads(), 2);
  EXPECT_EQ(network.DisposedCount(), 1);
  EXPECT_THAT(log.Texts(), Contains("rewardVideoAd verify:False amount:1 name:coin on main thread: True"));
  EXPECT_THAT(log.Texts(),
              Contains("OnRewardArrived verify:False rewardType:0 extraInfo:{rewardAmount=1, rewardName=coin} on main thread: True"));
}

TEST_F(RewardAds, NotesAndLoadErrorsTellTheDeliveryThread) {
  struct Case {
    bool onMain;
    std::vector<std::string> errors;
  };
  // On the main thread a load error is logged twice, once with the thread note and once plain;
  // delivered elsewhere, the plain line is missing. The lists are compared whole, so an extra
  // plain line in the second case fails the test.
  const Case cases[] = {
      {true, {"OnRewardError: no fill  on main thread: True", "OnRewardError: no fill"}},
      {false, {"OnRewardError: no fill  on main thread: False"}},
  };
  for (const Case& c : cases) {
    // Puts the manager back to its state before InitSDK, so that the second case initialises and
    // loads afresh instead of going on with the first case's ad.
    RewardAdMgr::Instance().m_ad = nullptr;
    log.Clear();
    auto options = network.Options();
    options.EventDelivery.OnMainThread = c.onMain;
    options.LoadFailCode = 20001;
    options.LoadFailMessage = "no fill";
    network.SetOptions(options);
    mgr.InitSDK();
    Frames(3);
    EXPECT_EQ(Lines("OnRewardError"), c.errors);
    EXPECT_FALSE(mgr.GetIsLoadSuccess());
  }
  // Delivered elsewhere, a loaded ad's events say so too.
  auto options = network.Options();
  // Only the failure is taken back. OnMainThread is still false from the last case, which is what
  // makes the events below arrive off the main thread.
  options.LoadFailCode.reset();
  network.SetOptions(options);
  log.Clear();
  // The manager is still initialised from the last case, so a plain LoadADS is enough to retry
  // after the failed load.
  mgr.LoadADS();
  Frames(2);
  mgr.ShowADS();
  Frames(10);
  EXPECT_THAT(log.Texts(), Contains("OnRewardVideoAdLoad on main thread: False"));
  EXPECT_THAT(log.Texts(), Contains("rewardVideoAd show  on main thread: False"));
  EXPECT_THAT(log.Texts(), Not(Contains("rewardVideoAd show  on main thread: True")));
}

TEST_F(RewardAds, TheFacadeNeedsInitSdkFirst) {
  EXPECT_THROW(mgr.ShowADS(), std::logic_error);
  EXPECT_THROW(mgr.GetIsLoadSuccess(), std::logic_error);
}

}  // namespace
