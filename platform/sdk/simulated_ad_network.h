// A local ad network for the app and the tests: outcomes, event sequences,
// delivery threads and delays are settings; every call the host makes is
// recorded so that tests can check what was asked, in which order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/ad_network.h"
#include "platform/sdk/delivery.h"

namespace sdk {

enum class AdEvent { Shown, BarClicked, Complete, Skipped, VideoError, RewardVerified, RewardArrived, Closed };

struct SimulatedAdOptions {
  bool InitSucceeds = true;
  std::string InitMessage = "ok";
  /// Where the initialisation result is delivered.
  Delivery InitDelivery{};
  /// When set, every load fails with this code and LoadFailMessage.
  std::optional<int32_t> LoadFailCode;
  std::string LoadFailMessage = "no ad available";
  /// Load and playback events. A listener registered without the main-thread
  /// flag is served on the worker thread whatever this says.
  Delivery EventDelivery{};
  std::map<std::string, std::string> ExtraInfo = {{"expireTimestamp", "1767225600"},
                                                  {"materialMetaIsFromPreload", "false"}};
  /// What one view of an ad sends, each event after the one before it.
  std::vector<AdEvent> ViewEvents = {AdEvent::Shown, AdEvent::Complete, AdEvent::RewardVerified, AdEvent::Closed};
  bool RewardVerified = true;
  int32_t RewardAmount = 1;
  std::string RewardName = "coin";
};

class SimulatedAdNetwork final : public AdNetwork {
 public:
  explicit SimulatedAdNetwork(SimulatedAdOptions options = {});
  ~SimulatedAdNetwork() override;

  void Init(InitCallback done) override;
  std::shared_ptr<AdNative> CreateAdNative() override;
  void RequestPermissionIfNecessary() override;

  /// Changes the outcomes of what is asked from now on.
  void SetOptions(SimulatedAdOptions options);
  SimulatedAdOptions Options() const;

  /// Every call, by name ("Init", "CreateAdNative", "LoadRewardVideoAd", ...).
  std::vector<std::string> Calls() const;
  /// The slot of every load, in order, and the main-thread flag passed with
  /// every load and listener registration.
  std::vector<AdSlot> Slots() const;
  std::vector<bool> MainThreadFlags() const;
  /// Ads loaded so far and how many of them were disposed.
  int LoadedCount() const;
  int DisposedCount() const;
  /// Blocks until the worker has run everything handed to it so far.
  void FlushWorker();

  // Used by the loader and the ads this network makes.
  void Record(std::string call);
  void RecordFlag(bool flag);
  void RecordSlot(const AdSlot& slot);
  void CountDisposed();
  int NextAdId();
  WorkerThread& Worker() { return m_worker; }

 private:
  mutable std::mutex m_mutex;
  SimulatedAdOptions m_options;
  std::vector<std::string> m_calls;
  std::vector<AdSlot> m_slots;
  std::vector<bool> m_flags;
  int m_loaded = 0;
  int m_disposed = 0;
  WorkerThread m_worker;  // last: joined before the rest goes
};

}  // namespace sdk
