// Bundle downloads waiting for one of a bounded number of places on the HTTP
// client. Shared with the client's callbacks: a finished download hands its
// place to the next one at once, on the client's thread, so the download
// rate does not hang on the frame rate.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/net/http_client.h"

namespace content::detail {

class DownloadSlots : public std::enable_shared_from_this<DownloadSlots> {
 public:
  /// `client` must outlive every request submitted here.
  explicit DownloadSlots(net::HttpClient& client) : m_client(client) {}

  /// Requests in flight at once, at least 1. Any thread.
  void SetLimit(int limit);
  /// Queues a request; `done` runs on the client's thread when it ends.
  void Submit(net::HttpRequest request, std::function<void(const net::HttpResponse&)> done);
  /// Starts nothing more and drops what is queued; call before the client
  /// goes away.
  void Stop();

  int InFlight() const;

 private:
  struct Waiting {
    net::HttpRequest Request;
    std::function<void(const net::HttpResponse&)> Done;
  };
  void StartMore();

  net::HttpClient& m_client;
  mutable std::mutex m_mutex;
  std::deque<Waiting> m_waiting;
  int m_inFlight = 0;
  int m_limit = 4;
  bool m_stopped = false;
};

}  // namespace content::detail
