// The telemetry upload: one envelope per PutLog, sent from a thread of its
// own with a signed query, through the HTTP helper's callback form. Records
// are independent: they may reach the server in any order, and one that
// fails is lost (nothing is stored or retried).
//
// The data server's base address and the signing constant are the service
// settings "telemetry.url" and "telemetry.sign"; without both, uploads are
// off and say so once in the log.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/singleton.h"
#include "platform/reflect/value.h"
#include "services/http_helper.h"

class ZRRBIMgr : public Singleton<ZRRBIMgr> {
 public:
  static constexpr const char* kAction = "put_molog";
  static constexpr const char* kNoPlayer = "登录信息id获取失败";
  static constexpr const char* kSent = " 打点发送成功 ";

  /// Uploads `postData` (the envelope JSON) and returns at once. A thread
  /// that cannot be started is logged with its error, and the record dropped.
  void PutLog(const std::string& postData);

  /// Uploads between PutLog and the end of their reply handling.
  int InFlight() const;
  /// The most upload threads that ran at once since the last reset.
  int PeakThreads() const;
  void ResetPeak();
  /// Waits until no upload is in flight or `limit` has passed; true when idle.
  bool WaitIdle(std::chrono::milliseconds limit) const;

  /// Starts the thread of one upload; an empty function means a detached
  /// std::thread. Tests replace it to see a failure to start.
  static inline std::function<void(std::function<void()>)> StartThread;

 private:
  friend class Singleton<ZRRBIMgr>;
  ZRRBIMgr() = default;

  class Ticket;
  void RequestAction(const std::string& actionType, const std::string& postData, ZR::HttpAsyncCallback _calBack);
  /// On the upload thread: sign, build the URL, post.
  void Upload(const std::string& actionType, const std::string& postData, const ZR::HttpAsyncCallback& callback);
  static void LogReadCall(int32_t execCode, const std::string& callbackJsonData, const reflect::Value& callBackParas);

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_idle;
  int m_inFlight = 0;
  std::atomic<int> m_threads{0};
  std::atomic<int> m_peak{0};
  std::atomic<bool> m_warnedOff{false};
};
