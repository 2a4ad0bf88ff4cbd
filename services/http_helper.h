// POST requests to outside servers in three forms: blocking, with a result
// callback, and as a task. Every call makes exactly one attempt and keeps
// nothing once it is over; concurrent calls from any threads are independent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/http_client.h"
#include "platform/reflect/value.h"

namespace ZR {

/// The result of a non-blocking request: execCode 0 with the whole response
/// body, or 1 with an error text; callBackParas is the caller's object,
/// passed back unchanged.
using HttpAsyncCallback =
    std::function<void(int32_t execCode, std::string callbackJsonData, reflect::Value callBackParas)>;

/// The awaitable result of HttpHelper::HttpTaskRequest. Safe to read from
/// any thread.
class HttpTask {
 public:
  /// True once the result callback has returned (or was not needed).
  bool IsCompleted() const;
  /// True when the failure call of the result callback raised an error; the
  /// task is completed then too.
  bool IsFaulted() const;
  /// That error's message; empty unless faulted.
  std::string Error() const;
  /// Blocks until completed. Never call it on the main thread for a task
  /// started there: its completion needs a later frame.
  void Wait() const;

  // Producer side.
  void Finish(std::optional<std::string> fault = std::nullopt);

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
  bool m_completed = false;
  std::optional<std::string> m_fault;
};

class HttpHelper {
 public:
  /// A plain holder for script code; none of the operations uses it.
  class AsyResultTag {
   public:
    reflect::Value obj;
    std::shared_ptr<net::HttpRequest> req;
    HttpAsyncCallback callback;
  };

  /// 30,000 ms: the whole-exchange limit of the blocking and the callback
  /// forms. Tests shorten it; set it before starting a request.
  static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
  static inline std::chrono::milliseconds Timeout = kDefaultTimeout;
  /// Prefixes the error text of a failed network connection.
  static constexpr const char* kConnectErrorPrefix = "请检查登录服务器是否开启，或者URL错误";

  /// Sends `json` (no body when it is missing, empty or white space alone)
  /// and waits for the answer. Returns the response, or null when anything
  /// failed once the request existed (an HTTP error status included); the
  /// caller owns it. An address that no request can be made for throws
  /// std::invalid_argument.
  static std::shared_ptr<net::HttpResponse> HttpRequest(const std::string& url,
                                                        const std::optional<std::string>& json);

  /// Sends `json` as "application/json" (no body when missing or blank). The
  /// connection is made and the body written on the calling thread; then the
  /// call returns and `sendCallback` runs on the HTTP client's worker thread
  /// when the answer is in. A failure before that (including an unreachable
  /// server) is logged as "Send  " + message and reported at once on the
  /// calling thread; an error that callback raises reaches this caller.
  static void HttpRequestAsync(const std::string& url, const std::optional<std::string>& json,
                               HttpAsyncCallback sendCallback, reflect::Value callBackState = {});

  /// Sends `json` as "application/json; charset=UTF-8" (an empty text is an
  /// empty body, a missing one a failure) with the client's own time limits.
  /// Started on the engine's main thread, the result callback runs there in
  /// a later frame; started elsewhere, on the client's worker thread. The
  /// task completes after the callback has returned.
  static std::shared_ptr<HttpTask> HttpTaskRequest(const std::string& url,
                                                   const std::optional<std::string>& json,
                                                   HttpAsyncCallback sendCallback,
                                                   reflect::Value callBackState = {});
};

}  // namespace ZR
