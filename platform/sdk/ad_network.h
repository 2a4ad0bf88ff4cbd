// The rewarded-video ad network as the host uses it: initialise, create a
// loader, describe an ad slot, load a rewarded video, and the events of the
// load and of one loaded ad's playback.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sdk {

/// Portrait 0, landscape 1.
enum class AdOrientation : int32_t { Vertical = 0, Horizontal = 1 };

/// The settings of one ad request.
struct AdSlot {
  std::string CodeId;
  bool SupportDeepLink = false;
  int32_t ImageAcceptedWidth = 0;
  int32_t ImageAcceptedHeight = 0;
  std::string UserID;
  std::string MediaExtra;
  AdOrientation Orientation = AdOrientation::Vertical;

  /// Builds a slot step by step, in the order the settings are given.
  class Builder;
};

class AdSlot::Builder {
 public:
  Builder& SetCodeId(std::string id) { m_slot.CodeId = std::move(id); return *this; }
  Builder& SetSupportDeepLink(bool on) { m_slot.SupportDeepLink = on; return *this; }
  Builder& SetImageAcceptedSize(int32_t width, int32_t height) {
    m_slot.ImageAcceptedWidth = width;
    m_slot.ImageAcceptedHeight = height;
    return *this;
  }
  Builder& SetUserID(std::string id) { m_slot.UserID = std::move(id); return *this; }
  Builder& SetMediaExtra(std::string extra) { m_slot.MediaExtra = std::move(extra); return *this; }
  Builder& SetOrientation(AdOrientation orientation) { m_slot.Orientation = orientation; return *this; }
  AdSlot Build() const { return m_slot; }

 private:
  AdSlot m_slot;
};

/// What a reward-arrived event carries besides its flag and type.
struct RewardBundle {
  std::map<std::string, std::string> Values;
  /// "{key=value, ...}" in key order.
  std::string ToString() const;
};

class RewardAdInteractionListener {
 public:
  virtual ~RewardAdInteractionListener() = default;
  virtual void OnAdShow() = 0;
  virtual void OnAdVideoBarClick() = 0;
  virtual void OnAdClose() = 0;
  virtual void OnVideoSkip() = 0;
  virtual void OnVideoComplete() = 0;
  virtual void OnVideoError() = 0;
  virtual void OnRewardVerify(bool verified, int32_t amount, const std::string& name, int32_t type,
                              float proposal) = 0;
  virtual void OnRewardArrived(bool valid, int32_t type, const RewardBundle& extraInfo) = 0;
};

/// One loaded rewarded video.
class RewardVideoAd {
 public:
  virtual ~RewardVideoAd() = default;
  virtual std::map<std::string, std::string> GetMediaExtraInfo() const = 0;
  /// Replaces any earlier listener. The ad keeps it until disposed.
  virtual void SetRewardAdInteractionListener(std::shared_ptr<RewardAdInteractionListener> listener,
                                              bool callbackOnMainThread) = 0;
  virtual void ShowRewardVideoAd() = 0;
  /// Releases the ad: no further events, showing does nothing.
  virtual void Dispose() = 0;
};

/// The express kind of ad; the host ignores it.
class ExpressRewardVideoAd : public RewardVideoAd {};

class RewardVideoAdListener {
 public:
  virtual ~RewardVideoAdListener() = default;
  virtual void OnError(int32_t code, const std::string& message) = 0;
  virtual void OnRewardVideoAdLoad(std::shared_ptr<RewardVideoAd> ad) = 0;
  virtual void OnExpressRewardVideoAdLoad(std::shared_ptr<ExpressRewardVideoAd> ad) = 0;
  virtual void OnRewardVideoCached() = 0;
  virtual void OnRewardVideoCached(std::shared_ptr<RewardVideoAd> ad) = 0;
};

class AdNative {
 public:
  virtual ~AdNative() = default;
  virtual void LoadRewardVideoAd(const AdSlot& slot, std::shared_ptr<RewardVideoAdListener> listener,
                                 bool callbackOnMainThread) = 0;
};

class AdNetwork {
 public:
  using InitCallback = std::function<void(bool success, const std::string& message)>;
  virtual ~AdNetwork() = default;
  /// Initialises without a custom configuration; `done` reports the outcome.
  virtual void Init(InitCallback done) = 0;
  virtual std::shared_ptr<AdNative> CreateAdNative() = 0;
  /// Asks the player for what the network needs, when it has not got it.
  virtual void RequestPermissionIfNecessary() = 0;

  /// The network the host uses; the simulated one unless replaced. Main
  /// thread only.
  static AdNetwork& Current();
  /// Replaces it (tests, the app); null restores the default. Not owned.
  static void SetCurrent(AdNetwork* network);
};

}  // namespace sdk
