/*
 * Plays an ad network from settings. The network hands out loaders, a load delivers either an
 * error or a new ad, and showing that ad sends the configured view events to its listener one
 * after another. Loaders and ads keep a plain reference to the network, record their calls in it
 * and deliver through its worker, so it must outlive them. The options are copied when an init, a
 * load or a show begins, so SetOptions changes later requests and not those under way.
 */
#include "platform/sdk/simulated_ad_network.h"

#include <utility>

namespace sdk {

std::string RewardBundle::ToString() const {
  std::string text = "{";
  for (const auto& [key, value] : Values) {
    // A size above 1 means an entry already follows the brace, so two entries give "{a=1, b=2}"
    // and none gives "{}".
    if (text.size() > 1) text += ", ";
    text += key + "=" + value;
  }
  return text + "}";
}

namespace {

// Not owned: whoever sets a network keeps it alive while it is current.
AdNetwork* g_current = nullptr;

// Must be held by a shared_ptr, because SendFrom calls shared_from_this to keep the ad alive
// between events.
class SimulatedAd final : public RewardVideoAd, public std::enable_shared_from_this<SimulatedAd> {
 public:
  SimulatedAd(SimulatedAdNetwork& network, std::map<std::string, std::string> extra)
      : m_network(network), m_extra(std::move(extra)) {}

  std::map<std::string, std::string> GetMediaExtraInfo() const override { return m_extra; }

  void SetRewardAdInteractionListener(std::shared_ptr<RewardAdInteractionListener> listener,
                                      bool callbackOnMainThread) override {
    m_network.Record("SetRewardAdInteractionListener");
    m_network.RecordFlag(callbackOnMainThread);
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
    m_onMain = callbackOnMainThread;
  }

  void ShowRewardVideoAd() override {
    m_network.Record("ShowRewardVideoAd");
    std::shared_ptr<RewardAdInteractionListener> listener;
    bool onMain = true;
    {
      std::lock_guard lock(m_mutex);
      // An ad is shown at most once. A show without a listener returns before m_shown is set, so
      // it does not use the ad up; the call is recorded in either case.
      if (m_disposed || m_shown || !m_listener) return;
      m_shown = true;
      // The view keeps this listener and flag to its end, even if another listener is registered
      // meanwhile.
      listener = m_listener;
      onMain = m_onMain;
    }
    // Unlocked: with no delay the events run here, and they may dispose of the ad.
    SendFrom(0, m_network.Options(), std::move(listener), onMain);
  }

  void Dispose() override {
    m_network.Record("Dispose");
    std::lock_guard lock(m_mutex);
    // A repeated Dispose is recorded as a call but counted once. The network's lock is taken here
    // inside the ad's; the network's own methods never call an ad while holding theirs, so the
    // order cannot turn round.
    if (!m_disposed) m_network.CountDisposed();
    m_disposed = true;
  }

 private:
  // A view on screen runs to its end even when the host disposes of the ad
  // meanwhile: the player is still watching it.
  void SendFrom(size_t index, SimulatedAdOptions options, std::shared_ptr<RewardAdInteractionListener> listener,
                bool onMain) {
    if (index >= options.ViewEvents.size()) return;
    Delivery delivery = options.EventDelivery;
    // The main thread is used only when both the settings and the registration ask for it; either
    // one being false sends the events to the worker.
    delivery.OnMainThread = delivery.OnMainThread && onMain;
    auto self = shared_from_this();
    // The next event is handed over only after the listener has returned from this one, which
    // keeps the order of ViewEvents on whichever thread they run. The captured self holds the ad
    // until the chain ends.
    Deliver(delivery, m_network.Worker(), [self, index, options, listener, onMain] {
      Send(options.ViewEvents[index], options, *listener);
      self->SendFrom(index + 1, options, listener, onMain);
    });
  }

  static void Send(AdEvent event, const SimulatedAdOptions& o, RewardAdInteractionListener& l) {
    switch (event) {
      case AdEvent::Shown: l.OnAdShow(); break;
      case AdEvent::BarClicked: l.OnAdVideoBarClick(); break;
      case AdEvent::Complete: l.OnVideoComplete(); break;
      case AdEvent::Skipped: l.OnVideoSkip(); break;
      case AdEvent::VideoError: l.OnVideoError(); break;
      // Sent even when the settings say the reward is not verified; the first argument carries
      // that outcome.
      case AdEvent::RewardVerified: l.OnRewardVerify(o.RewardVerified, o.RewardAmount, o.RewardName, 0, 1.0f); break;
      case AdEvent::RewardArrived: {
        // Carries the same reward as text: with the default settings, rewardName=coin and
        // rewardAmount=1.
        RewardBundle bundle;
        bundle.Values["rewardName"] = o.RewardName;
        bundle.Values["rewardAmount"] = std::to_string(o.RewardAmount);
        l.OnRewardArrived(o.RewardVerified, 0, bundle);
        break;
      }
      case AdEvent::Closed: l.OnAdClose(); break;
    }
  }

  SimulatedAdNetwork& m_network;
  const std::map<std::string, std::string> m_extra;
  // Guards the listener and the three flags below; released before any listener is called.
  std::mutex m_mutex;
  std::shared_ptr<RewardAdInteractionListener> m_listener;
  bool m_onMain = true;
  bool m_shown = false;
  bool m_disposed = false;
};

class SimulatedLoader final : public AdNative {
 public:
  explicit SimulatedLoader(SimulatedAdNetwork& network) : m_network(network) {}

  void LoadRewardVideoAd(const AdSlot& slot, std::shared_ptr<RewardVideoAdListener> listener,
                         bool callbackOnMainThread) override {
    m_network.Record("LoadRewardVideoAd");
    m_network.RecordSlot(slot);
    m_network.RecordFlag(callbackOnMainThread);
    const SimulatedAdOptions options = m_network.Options();
    Delivery delivery = options.EventDelivery;
    delivery.OnMainThread = delivery.OnMainThread && callbackOnMainThread;
    // The task captures the network and not the loader, so the caller may drop the loader before
    // the result arrives.
    SimulatedAdNetwork* network = &m_network;
    Deliver(delivery, m_network.Worker(), [network, options, listener] {
      // A failed load returns before NextAdId, so it neither uses up an id nor raises LoadedCount.
      if (options.LoadFailCode) {
        listener->OnError(*options.LoadFailCode, options.LoadFailMessage);
        return;
      }
      auto extra = options.ExtraInfo;
      // Written after the copy of ExtraInfo, so it replaces an "adId" given in the settings.
      extra["adId"] = std::to_string(network->NextAdId());
      auto ad = std::make_shared<SimulatedAd>(*network, std::move(extra));
      // The listener receives the ad first, then both forms of the cached notice, without and with
      // the ad.
      listener->OnRewardVideoAdLoad(ad);
      listener->OnRewardVideoCached();
      listener->OnRewardVideoCached(ad);
    });
  }

 private:
  SimulatedAdNetwork& m_network;
};

}  // namespace

AdNetwork& AdNetwork::Current() {
  if (g_current != nullptr) return *g_current;
  // Made on the first call that finds no network set. The same object, with its records, is
  // returned again whenever the pointer goes back to null.
  static SimulatedAdNetwork* const fallback = new SimulatedAdNetwork();  // kept for the whole run
  return *fallback;
}

void AdNetwork::SetCurrent(AdNetwork* network) { g_current = network; }

SimulatedAdNetwork::SimulatedAdNetwork(SimulatedAdOptions options) : m_options(std::move(options)) {}

SimulatedAdNetwork::~SimulatedAdNetwork() {
  // Compared first, so destroying a network that was already replaced leaves its successor
  // current.
  if (g_current == this) g_current = nullptr;
}

void SimulatedAdNetwork::Init(InitCallback done) {
  Record("Init");
  const SimulatedAdOptions options = Options();
  // Follows InitDelivery, apart from the EventDelivery of loads and views. An empty callback is
  // allowed: the call is still recorded.
  Deliver(options.InitDelivery, m_worker,
          [done = std::move(done), options] { if (done) done(options.InitSucceeds, options.InitMessage); });
}

std::shared_ptr<AdNative> SimulatedAdNetwork::CreateAdNative() {
  Record("CreateAdNative");
  return std::make_shared<SimulatedLoader>(*this);
}

void SimulatedAdNetwork::RequestPermissionIfNecessary() { Record("RequestPermissionIfNecessary"); }

void SimulatedAdNetwork::SetOptions(SimulatedAdOptions options) {
  std::lock_guard lock(m_mutex);
  m_options = std::move(options);
}

SimulatedAdOptions SimulatedAdNetwork::Options() const {
  std::lock_guard lock(m_mutex);
  // A copy, so callers use the options with the lock released. The mutex is not recursive, and a
  // callback may well call the network again.
  return m_options;
}

std::vector<std::string> SimulatedAdNetwork::Calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

std::vector<AdSlot> SimulatedAdNetwork::Slots() const {
  std::lock_guard lock(m_mutex);
  return m_slots;
}

std::vector<bool> SimulatedAdNetwork::MainThreadFlags() const {
  std::lock_guard lock(m_mutex);
  return m_flags;
}

int SimulatedAdNetwork::LoadedCount() const {
  std::lock_guard lock(m_mutex);
  return m_loaded;
}

int SimulatedAdNetwork::DisposedCount() const {
  std::lock_guard lock(m_mutex);
  return m_disposed;
}

// View events chain, each handing over the next as it runs, so one flush need not cover a whole
// view.
void SimulatedAdNetwork::FlushWorker() { m_worker.Flush(); }

void SimulatedAdNetwork::Record(std::string call) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(std::move(call));
}

void SimulatedAdNetwork::RecordFlag(bool flag) {
  std::lock_guard lock(m_mutex);
  m_flags.push_back(flag);
}

void SimulatedAdNetwork::RecordSlot(const AdSlot& slot) {
  std::lock_guard lock(m_mutex);
  m_slots.push_back(slot);
}

void SimulatedAdNetwork::CountDisposed() {
  std::lock_guard lock(m_mutex);
  ++m_disposed;
}

int SimulatedAdNetwork::NextAdId() {
  std::lock_guard lock(m_mutex);
  // Incremented before it is returned: the first ad gets id 1, and the count equals the last id
  // given.
  return ++m_loaded;
}

}  // namespace sdk
