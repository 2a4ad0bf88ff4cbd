// Player events as telemetry records: each operation fills the general part
// and its record, wraps the line in the upload envelope and hands it to
// ZRRBIMgr. Script code calls them on the main thread and sets the player id.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/singleton.h"
#include "telemetry/log_enums.h"
#include "telemetry/model_log_one.h"
#include "telemetry/mo_log.h"

/// A text read and written from several threads.
class SharedText {
 public:
  std::string Get() const {
    std::lock_guard lock(m_mutex);
    return m_text;
  }
  void Set(std::string text) {
    std::lock_guard lock(m_mutex);
    m_text = std::move(text);
  }
  bool Empty() const {
    std::lock_guard lock(m_mutex);
    return m_text.empty();
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_text;
};

class LogMgr : public Singleton<LogMgr> {
 public:
  /// The current player's id; empty while no player is known, which keeps
  /// uploads and the heartbeat off. Written on the main thread, read by
  /// upload threads.
  SharedText playerId;

  void LoginRequest(const std::string& name, int32_t diamond, int32_t gold);
  /// Catches its own errors and logs them as "CreateRoleRequest" + the error.
  void CreateRoleRequest();
  void HeartRequest();
  void LogPvefight(int32_t chapterid, int32_t stageid, int32_t result, LogLevelType levelType);
  void LogAdvertiseMent(const std::string& _type);

  /// The general part with this host's defaults and the current player id.
  std::shared_ptr<ZR::MoLogGeneral> CreateGeneralMsg();
  std::string GetModellLogOneJson(const ZR::ModelLogOne& modelLogOne);

 private:
  friend class Singleton<LogMgr>;
  LogMgr() = default;
  /// Sets the record's module, wraps its line and uploads it.
  void Send(ZR::MoLogBase& record, const std::string& module);
};
