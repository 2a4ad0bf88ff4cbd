// Rewarded video ads: RewardAdMgr is the facade script code calls; the
// persistent RewardADS component initialises the ad network on its first
// frame, keeps one loaded ad ready, reloads after every reward or close, and
// logs each network event with a note of whether it arrived on the thread
// that initialised the network. Script code calls the facade on the main
// thread; the network is asked to deliver every event there too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/singleton.h"
#include "platform/engine/component.h"
#include "platform/sdk/ad_network.h"

class RewardADS : public engine::Behaviour {
 public:
  /// The ad request's fixed settings.
  static constexpr const char* kCodeId = "901121593";
  static constexpr int32_t kImageWidth = 1080;
  static constexpr int32_t kImageHeight = 1920;
  static constexpr const char* kUserIdPlaceholder = "UserName123456";
  static constexpr const char* kMediaExtra = "media_extra";

  std::shared_ptr<sdk::AdNative> adNative;
  std::shared_ptr<sdk::RewardVideoAd> rewardAd;
  /// The thread that initialised the network (a small number per thread).
  static inline int32_t mainThreadId = 0;
  bool callbackOnMainThread = true;
  std::function<void()> rewardAction;
  std::function<void()> loadRewardAction;
  /// True once an ad has loaded; never set back.
  bool IsLoadSuccess = false;
  /// Kept and replaceable, but the load uses kCodeId: nothing reads it.
  std::string ADSID = "950284363";

  void Start() override;

  void InitSDK();
  void LoadExpressRewardAd();
  void ShowExpressRewardAd();
  void RewardCallBack(std::function<void()> action) { rewardAction = std::move(action); }
  void LoadRewardCallBack(std::function<void()> action) { loadRewardAction = std::move(action); }
  bool GetIsLoadSuccess() const { return IsLoadSuccess; }
  void SetADSID(std::string id) { ADSID = std::move(id); }

  /// This thread's number, as mainThreadId holds it.
  static int32_t CurrentThreadId();
  /// "True" on the thread in mainThreadId, "False" elsewhere.
  static const char* MainThreadNote();

  // What the listeners do to the component.
  void AdLoaded(std::shared_ptr<sdk::RewardVideoAd> ad);
  void DisposeHeld();
  void Verified();

 private:
  void callbackmethod(bool success, const std::string& message);
  std::shared_ptr<sdk::AdNative> AdNative();
  bool m_initialised = false;
};

/// The load events of one request.
class RewardVideoAdListener final : public sdk::RewardVideoAdListener {
 public:
  explicit RewardVideoAdListener(std::weak_ptr<RewardADS> ads) : m_ads(std::move(ads)) {}
  void OnError(int32_t code, const std::string& message) override;
  void OnRewardVideoAdLoad(std::shared_ptr<sdk::RewardVideoAd> ad) override;
  void OnExpressRewardVideoAdLoad(std::shared_ptr<sdk::ExpressRewardVideoAd> ad) override;
  void OnRewardVideoCached() override;
  void OnRewardVideoCached(std::shared_ptr<sdk::RewardVideoAd> ad) override;

 private:
  std::weak_ptr<RewardADS> m_ads;
};

/// The playback events of one loaded ad.
class RewardAdInteractionListener final : public sdk::RewardAdInteractionListener {
 public:
  explicit RewardAdInteractionListener(std::weak_ptr<RewardADS> ads) : m_ads(std::move(ads)) {}
  void OnAdShow() override;
  void OnAdVideoBarClick() override;
  void OnAdClose() override;
  void OnVideoSkip() override;
  void OnVideoComplete() override;
  void OnVideoError() override;
  void OnRewardVerify(bool verified, int32_t amount, const std::string& name, int32_t type, float proposal) override;
  void OnRewardArrived(bool valid, int32_t type, const sdk::RewardBundle& extraInfo) override;

 private:
  std::weak_ptr<RewardADS> m_ads;
};

class RewardAdMgr : public Singleton<RewardAdMgr> {
 public:
  std::shared_ptr<RewardADS> m_ad;

  /// Creates the persistent "RewardADS" object with its component. The
  /// other operations throw std::logic_error until it has run.
  void InitSDK();
  void LoadADS();
  bool GetIsLoadSuccess();
  void ShowADS();
  void ADSRewardCallBack(std::function<void()> action);
  void ADSLoadRewardCallBack(std::function<void()> action);
  void SetADSID(std::string id);

 private:
  friend class Singleton<RewardAdMgr>;
  RewardAdMgr() = default;
  RewardADS& Ad();
};
