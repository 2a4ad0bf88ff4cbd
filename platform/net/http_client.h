// HTTP(S) requests: blocking on the calling thread, or asynchronous on the
// client's own worker thread. Certificate and host-name validation are always
// on; a request trusts the system store unless it names a CA file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// Shared between the caller and a running request; Cancel() may be called
/// from any thread and makes the request end with Cancelled set.
class CancelToken {
 public:
  void Cancel() { m_cancelled.store(true); }
  bool IsCancelled() const { return m_cancelled.load(); }

 private:
  std::atomic<bool> m_cancelled{false};
};

struct HttpRequest {
  std::string Method = "GET";
  std::string Url;
  HeaderList Headers;
  std::string Body;
  std::chrono::milliseconds ConnectTimeout{10000};
  /// Whole-transfer limit; zero means none (long downloads rely on the stall limit).
  std::chrono::milliseconds Timeout{0};
  /// The transfer fails when it moves fewer than LowSpeedLimit bytes a
  /// second for this long on end: a server that stops sending, or one that
  /// drips. Zero means never.
  std::chrono::seconds StallTimeout{30};
  /// Bytes a second; below 1 counts as 1 (only a full stall fails). The
  /// default is far below any working link and far above a drip.
  int64_t LowSpeedLimit = 1024;
  /// PEM bundle of trusted CAs; empty means the system trust store.
  std::string CaFile;
  bool FollowRedirects = true;

  /// When set, a 2xx body goes to this file instead of HttpResponse::Body.
  std::filesystem::path OutputFile;
  /// With OutputFile: ask for the bytes from this offset on (a range request)
  /// and append them to the file. A server that answers 200 instead of 206
  /// sends the whole body, and the file is rewritten from the start.
  int64_t ResumeFrom = 0;
  /// When positive, a body that grows past this many bytes (counted from the
  /// start of the file for a resumed download) ends the transfer with an
  /// error, so that a server cannot fill memory or disk.
  int64_t MaxBodyBytes = 0;
  /// Bytes of the body so far (including ResumeFrom once the server honours
  /// the range) and the expected total, or -1 when unknown. Called on the
  /// thread that runs the transfer.
  std::function<void(int64_t received, int64_t total)> OnProgress;
  std::shared_ptr<CancelToken> Cancel;
};

struct HttpResponse {
  /// HTTP status of the final response; 0 when no response arrived.
  int Status = 0;
  HeaderList Headers;
  /// The body, or for a streamed request only a non-2xx body.
  std::string Body;
  /// Transport failure text ("connection refused", "cancelled", ...); empty
  /// when a response arrived in full.
  std::string Error;
  bool Cancelled = false;
  /// For a streamed request: where the file's bytes begin (the honoured
  /// range start, else 0) and how many were written by this request.
  int64_t FileOffset = 0;
  int64_t BytesWritten = 0;

  bool Ok() const { return Error.empty() && Status >= 200 && Status < 300; }
  /// First header of that name, compared without case.
  std::optional<std::string> Header(std::string_view name) const;
  /// A sentence for logs and exception texts: what failed and where. The
  /// address is shown through ShownUrl, so no credential reaches a log.
  std::string Describe(std::string_view method, std::string_view url) const;
};

class HttpClient;

/// The caller's view of an asynchronous request.
class RequestHandle {
 public:
  RequestHandle() = default;
  bool IsValid() const { return m_state != nullptr; }
  bool IsDone() const;
  void Cancel();
  /// Blocks until the request has ended and its callback has returned.
  HttpResponse Wait() const;

  struct State;  // opaque; shared with the client's worker

 private:
  friend class HttpClient;
  explicit RequestHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  std::shared_ptr<State> m_state;
};

/// The outcome of HttpClient::Connect.
struct ConnectResult {
  /// Empty once the connection is open; otherwise why it could not be made
  /// (the request is then over, and its callback never runs).
  std::string Error;
  RequestHandle Handle;
  bool Connected() const { return Error.empty(); }
};

struct HttpClientOptions {
  std::string UserAgent = "quillhost/1";
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  /// Cancels every asynchronous request still running; their callbacks run
  /// with Cancelled set before the destructor returns.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Runs the request on the calling thread.
  HttpResponse Send(const HttpRequest& request);

  /// Queues the request on the worker thread; `done` runs there when it ends.
  RequestHandle SendAsync(HttpRequest request,
                          std::function<void(const HttpResponse&)> done = {});

  /// The request's connect step: starts `request` on the worker thread and
  /// blocks the calling thread until its connection is open (the name
  /// resolved, the TCP connection made, through a proxy when the
  /// environment names one, and for https the TLS handshake done) or could
  /// not be made. That same connection then carries the request, whose
  /// `done` runs on the worker when it ends, as with SendAsync. A reused
  /// connection counts as open at once.
  ConnectResult Connect(HttpRequest request, std::function<void(const HttpResponse&)> done = {});

  /// Requests in flight or queued.
  int PendingCount() const;

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

/// `url` as logs and error texts may show it: a user name and password
/// before the host become "***@" and every query value becomes "***", so
/// tokens and signatures carried in addresses stay out of logs. Scheme, host,
/// port, path and the query's keys are kept for diagnosis.
std::string ShownUrl(std::string_view url);

/// Percent-decodes a URL path; '+' stays as it is. Returns nullopt on a
/// malformed escape.
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace net
