// The asset system's line to the content server: one HTTP client, and the
// route by which its answers reach the main thread (the engine's main-thread
// queue, run at the start of every frame). Nothing posted here runs once
// Shutdown has been called.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/http_client.h"

namespace content::detail {

struct RemoteOptions {
  std::string CaFile;
  std::chrono::milliseconds ConnectTimeout{10000};
  std::chrono::seconds StallTimeout{30};
  int64_t LowSpeedLimit = 1024;
};

class Remote {
 public:
  explicit Remote(RemoteOptions options);
  ~Remote();
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

  /// A GET of `url` with the system's CA file and timeouts.
  net::HttpRequest Get(const std::string& url) const;
  /// Sends a GET whose answer (at most `maxBytes` of body) is handled on
  /// the main thread.
  void Request(const std::string& url, int64_t maxBytes, std::function<void(const net::HttpResponse&)> onMain);
  /// Runs `work` on the main thread, unless the remote has shut down by
  /// then. Any thread.
  std::function<void(std::function<void()>)> Poster() const;

  net::HttpClient& Client() { return *m_client; }
  /// Expires at Shutdown: nothing more arrives from the background after it.
  std::weak_ptr<const void> Token() const { return m_running; }
  /// Cancels what is running, joins the client's thread and drops what has
  /// not reached the main thread yet.
  void Shutdown();

 private:
  RemoteOptions m_options;
  std::unique_ptr<net::HttpClient> m_client = std::make_unique<net::HttpClient>();
  std::vector<net::RequestHandle> m_requests;
  std::shared_ptr<const bool> m_running = std::make_shared<const bool>(true);
};

}  // namespace content::detail
