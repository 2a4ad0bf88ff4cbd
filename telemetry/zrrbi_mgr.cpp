#include "telemetry/zrrbi_mgr.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/engine/log.h"
#include "platform/sdk/service_settings.h"
#include "telemetry/detail/error_text.h"
#include "telemetry/local_clock.h"
#include "telemetry/log_mgr.h"
#include "telemetry/log_results.h"
#include "telemetry/zr_tools.h"

// Held by the result callback: the upload is in flight until the last copy
// of that callback is gone, whichever way the upload ended.
class ZRRBIMgr::Ticket {
 public:
  explicit Ticket(ZRRBIMgr& owner) : m_owner(owner) {
    std::lock_guard lock(m_owner.m_mutex);
    ++m_owner.m_inFlight;
  }
  ~Ticket() {
    std::lock_guard lock(m_owner.m_mutex);
    if (--m_owner.m_inFlight == 0) m_owner.m_idle.notify_all();
  }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

 private:
  ZRRBIMgr& m_owner;
};

void ZRRBIMgr::PutLog(const std::string& postData) {
  try {
    auto ticket = std::make_shared<Ticket>(*this);
    ZR::HttpAsyncCallback callback = [ticket](int32_t code, std::string text, reflect::Value state) {
      LogReadCall(code, text, state);
    };
    RequestAction(kAction, postData, std::move(callback));
  } catch (const std::exception& e) {
    engine::Debug::LogError(ZR::detail::FullText(e));
  }
}

void ZRRBIMgr::RequestAction(const std::string& actionType, const std::string& postData,
                             ZR::HttpAsyncCallback _calBack) {
  // One thread per record, no queue and no limit, so that one slow exchange
  // never holds up another. Starting it may fail under a burst: PutLog logs
  // that and the record is dropped, which leaves the process standing.
  auto work = [this, actionType, postData, callback = std::move(_calBack)] {
    const int now = ++m_threads;
    for (int peak = m_peak.load(); now > peak && !m_peak.compare_exchange_weak(peak, now);) {
    }
    Upload(actionType, postData, callback);
    --m_threads;
  };
  if (StartThread) {
    StartThread(std::move(work));
  } else {
    std::thread(std::move(work)).detach();
  }
}

void ZRRBIMgr::Upload(const std::string& actionType, const std::string& postData,
                      const ZR::HttpAsyncCallback& callback) {
  try {
    RequestDataMap map;
    map.Set("date", std::to_string(ZR::LocalClock::Ticks(std::chrono::system_clock::now())));
    const std::string player = LogMgr::Instance().playerId.Get();
    map.Set("playerID", player);
    const auto base = sdk::ServiceSettings::Get(sdk::keys::TelemetryUrl);
    const auto sign = sdk::ServiceSettings::Get(sdk::keys::TelemetrySign);
    map.Set("sign", sign.value_or(""));
    if (player.empty()) {
      engine::Debug::LogError(kNoPlayer);
      return;
    }
    if (!base || !sign) {
      if (!m_warnedOff.exchange(true))
        engine::Debug::LogWarning("telemetry uploads are off: the data server address or signing constant is not set");
      return;
    }
    const std::string token = ZRTools::MakeToken(map).value_or("");
    map.Remove("sign");
    map.Set("token", token);
    map.Set("playerID", ZRTools::UrlEncode(player));
    const std::string url = *base + actionType + "?" + ZRTools::genUrlParas(map).value_or("");
    map.Clear();
    ZR::HttpHelper::HttpRequestAsync(url, postData, callback);
  } catch (const std::exception& e) {
    engine::Debug::LogError(ZR::detail::FullText(e));
  }
}

void ZRRBIMgr::LogReadCall(int32_t execCode, const std::string& callbackJsonData, const reflect::Value&) {
  if (execCode != 0) return;
  try {
    if (ZR::OperationResult::FromJson(callbackJsonData).resultCode == 1) engine::Debug::Log(kSent);
  } catch (const std::exception&) {
    // Not a reply of the data server: the upload ends silently.
  }
}

int ZRRBIMgr::InFlight() const {
  std::lock_guard lock(m_mutex);
  return m_inFlight;
}

int ZRRBIMgr::PeakThreads() const { return m_peak.load(); }
void ZRRBIMgr::ResetPeak() { m_peak.store(m_threads.load()); }

bool ZRRBIMgr::WaitIdle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(m_mutex);
  return m_idle.wait_for(lock, limit, [&] { return m_inFlight == 0; });
}
