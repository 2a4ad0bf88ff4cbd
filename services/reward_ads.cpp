/*
 * Keeps one rewarded video ad loaded and passes its events on to script actions. InitSDK on the
 * facade creates a persistent component, whose Start initialises the network; success leads to the
 * first load. A loaded ad arrives through the load listener and is held until it is verified,
 * closed or replaced by a new load, each of which disposes of it. The listeners and the
 * initialisation callback hold the component weakly and check that it is alive before using it.
 */
#include "services/reward_ads.h"

#include <atomic>
#include <stdexcept>

#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/scene_object.h"
#include "telemetry/log_mgr.h"

using engine::Debug;

namespace {

std::string Note(const char* text) { return std::string(text) + RewardADS::MainThreadNote(); }
const char* Bool(bool b) { return b ? "True" : "False"; }

}  // namespace

// Numbers are handed out from 1 on a thread's first call. The initial mainThreadId of 0 thus
// matches no thread, and the note reads "False" until InitSDK has run.
int32_t RewardADS::CurrentThreadId() {
  static std::atomic<int32_t> next{1};
  thread_local const int32_t id = next++;
  return id;
}

const char* RewardADS::MainThreadNote() { return Bool(CurrentThreadId() == mainThreadId); }

void RewardADS::Start() { InitSDK(); }

void RewardADS::InitSDK() {
  // Both Start and script code can call this; the flag makes every call after the first do
  // nothing.
  if (m_initialised) return;
  m_initialised = true;
  // Set before Init, so that a callback already has the number to compare with.
  mainThreadId = CurrentThreadId();
  std::weak_ptr<RewardADS> self = std::static_pointer_cast<RewardADS>(shared_from_this());
  sdk::AdNetwork::Current().Init([self](bool success, const std::string& message) {
    // A successful lock alone is not enough: somebody may still hold a component whose object the
    // engine has destroyed.
    if (auto ads = self.lock(); ads && engine::Alive(ads)) ads->callbackmethod(success, message);
  });
}

// A failed initialisation is silent and not retried: a later LoadADS may
// still get an ad.
void RewardADS::callbackmethod(bool success, const std::string&) {
  if (success) LoadExpressRewardAd();
}

std::shared_ptr<sdk::AdNative> RewardADS::AdNative() {
  // The loader is created once and reused, while the permission request is repeated at every load.
  if (!adNative) adNative = sdk::AdNetwork::Current().CreateAdNative();
  sdk::AdNetwork::Current().RequestPermissionIfNecessary();
  return adNative;
}

void RewardADS::LoadExpressRewardAd() {
  // The old ad goes before the new one is asked for, so there is nothing to show until the load
  // completes.
  DisposeHeld();
  std::string user = LogMgr::Instance().playerId.Get();
  // Without a player id the request carries the placeholder instead of an empty user.
  if (user.empty()) user = kUserIdPlaceholder;
  const sdk::AdSlot slot = sdk::AdSlot::Builder()
                               .SetCodeId(kCodeId)
                               .SetSupportDeepLink(true)
                               .SetImageAcceptedSize(kImageWidth, kImageHeight)
                               .SetUserID(std::move(user))
                               .SetMediaExtra(kMediaExtra)
                               .SetOrientation(sdk::AdOrientation::Horizontal)
                               .Build();
  auto listener =
      std::make_shared<RewardVideoAdListener>(std::static_pointer_cast<RewardADS>(shared_from_this()));
  AdNative()->LoadRewardVideoAd(slot, std::move(listener), callbackOnMainThread);
}

void RewardADS::ShowExpressRewardAd() {
  // What counts is the held ad, not IsLoadSuccess, which stays true after the ad has been disposed
  // of. A shown ad remains held until its reward or close event.
  if (rewardAd) {
    rewardAd->ShowRewardVideoAd();
  } else {
    Debug::LogError("请先加载广告");
  }
}

void RewardADS::AdLoaded(std::shared_ptr<sdk::RewardVideoAd> ad) {
  // The listener is attached before the ad is stored and announced. A load action that shows the
  // ad at once therefore has its events handled.
  ad->SetRewardAdInteractionListener(
      std::make_shared<RewardAdInteractionListener>(std::static_pointer_cast<RewardADS>(shared_from_this())),
      callbackOnMainThread);
  rewardAd = std::move(ad);
  IsLoadSuccess = true;
  if (loadRewardAction) loadRewardAction();
}

void RewardADS::DisposeHeld() {
  // Having nothing to dispose of is normal, for example when a close follows a reward that has
  // already dropped the ad.
  if (!rewardAd) return;
  rewardAd->Dispose();
  rewardAd.reset();
}

void RewardADS::Verified() {
  // The ad is dropped before the reward action runs, so an action that tries to show another one
  // straight away gets the "load first" error. The next load starts after the action returns.
  DisposeHeld();
  if (rewardAction) rewardAction();
  LoadExpressRewardAd();
}

// ---- the listeners ------------------------------------------------------------

void RewardVideoAdListener::OnError(int32_t, const std::string& message) {
  // A failed load is only logged; nothing here tries again. On the main thread the message is
  // logged a second time without the note.
  Debug::LogError("OnRewardError: " + message + Note("  on main thread: "));
  if (RewardADS::CurrentThreadId() == RewardADS::mainThreadId) Debug::LogError("OnRewardError: " + message);
}

void RewardVideoAdListener::OnRewardVideoAdLoad(std::shared_ptr<sdk::RewardVideoAd> ad) {
  const auto info = ad->GetMediaExtraInfo();
  // A key the network did not supply reads as an empty string.
  auto value = [&](const char* key) {
    auto it = info.find(key);
    return it == info.end() ? std::string() : it->second;
  };
  Debug::Log("OnRewardVideoAdLoad info:  expireTimestamp=" + value("expireTimestamp") +
             ",materialMetaIsFromPreload=" + value("materialMetaIsFromPreload"));
  Debug::Log(Note("OnRewardVideoAdLoad on main thread: "));
  if (auto ads = m_ads.lock(); ads && engine::Alive(ads)) ads->AdLoaded(std::move(ad));
}

// Express ads are not kept; only the plain load event fills rewardAd.
void RewardVideoAdListener::OnExpressRewardVideoAdLoad(std::shared_ptr<sdk::ExpressRewardVideoAd>) {}

// The ad was already taken over by the load event, so caching changes nothing and is just logged.
void RewardVideoAdListener::OnRewardVideoCached() { Debug::Log(Note("OnRewardVideoCached  on main thread: ")); }

void RewardVideoAdListener::OnRewardVideoCached(std::shared_ptr<sdk::RewardVideoAd>) {
  Debug::Log(Note("OnRewardVideoCached RewardVideoAd ad on main thread: "));
}

void RewardAdInteractionListener::OnAdShow() { Debug::Log(Note("rewardVideoAd show  on main thread: ")); }
void RewardAdInteractionListener::OnAdVideoBarClick() { Debug::Log(Note("rewardVideoAd bar click  on main thread: ")); }

// Loads a fresh ad even when no reward was earned, as after a skipped video.
void RewardAdInteractionListener::OnAdClose() {
  Debug::Log(Note("rewardVideoAd close  on main thread: "));
  if (auto ads = m_ads.lock(); ads && engine::Alive(ads)) {
    ads->DisposeHeld();
    ads->LoadExpressRewardAd();
  }
}

void RewardAdInteractionListener::OnVideoSkip() { Debug::Log(Note("rewardVideoAd skip  on main thread: ")); }
void RewardAdInteractionListener::OnVideoComplete() { Debug::Log(Note("rewardVideoAd complete  on main thread: ")); }
void RewardAdInteractionListener::OnVideoError() { Debug::LogError(Note("rewardVideoAd error  on main thread: ")); }

void RewardAdInteractionListener::OnRewardVerify(bool verified, int32_t amount, const std::string& name, int32_t,
                                                 float) {
  Debug::Log(std::string("rewardVideoAd verify:") + Bool(verified) + " amount:" + std::to_string(amount) +
             " name:" + name + Note(" on main thread: "));
  // An unverified reward leaves the ad held and runs no action; the close event replaces the ad
  // later.
  if (!verified) return;
  if (auto ads = m_ads.lock(); ads && engine::Alive(ads)) ads->Verified();
}

// Logged only. The reward action hangs on OnRewardVerify, so this event grants nothing.
void RewardAdInteractionListener::OnRewardArrived(bool valid, int32_t type, const sdk::RewardBundle& extraInfo) {
  Debug::Log(std::string("OnRewardArrived verify:") + Bool(valid) + " rewardType:" + std::to_string(type) +
             " extraInfo:" + extraInfo.ToString() + Note(" on main thread: "));
}

// ---- the facade -----------------------------------------------------------------

void RewardAdMgr::InitSDK() {
  auto object = engine::SceneObject::Create("RewardADS");
  m_ad = object->AddComponent<RewardADS>();
  // Keeps the object, and with it the loaded ad, across scene changes.
  engine::DontDestroyOnLoad(object);
}

// The other facade calls go through here, so one made before InitSDK fails with a clear error
// instead of using a null component.
RewardADS& RewardAdMgr::Ad() {
  if (!m_ad) throw std::logic_error("RewardAdMgr.InitSDK has not run");
  return *m_ad;
}

void RewardAdMgr::LoadADS() { Ad().LoadExpressRewardAd(); }
bool RewardAdMgr::GetIsLoadSuccess() { return Ad().IsLoadSuccess; }
void RewardAdMgr::ShowADS() { Ad().ShowExpressRewardAd(); }
// Replaces the previous action; an empty function switches the notice off, as the component tests
// it before calling.
void RewardAdMgr::ADSRewardCallBack(std::function<void()> action) { Ad().rewardAction = std::move(action); }
void RewardAdMgr::ADSLoadRewardCallBack(std::function<void()> action) { Ad().loadRewardAction = std::move(action); }
void RewardAdMgr::SetADSID(std::string id) { Ad().ADSID = std::move(id); }
