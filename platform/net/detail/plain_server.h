// The plain-HTTP side of the loopback server: HTTP/1.1 on 127.0.0.1 with
// keep-alive and pipelining, read time-outs, a worker thread per connection
// up to a cap (later connections wait to be accepted), and ranges left entirely to the handler. Requests and answers
// use the HTTP library's value types, so one handler serves this and the
// library's TLS server alike.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace net::detail {

class PlainServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  /// Connections served at once; more wait in the accept queue, and idle
  /// keep-alive connections close while they wait.
  static constexpr int kMaxConnections = 128;
  /// How long a started request may take to arrive, and how long an idle
  /// keep-alive connection is kept.
  static constexpr std::chrono::seconds kReadTimeout{5};
  static constexpr std::chrono::seconds kIdleTimeout{5};
  static constexpr size_t kMaxHeadBytes = 64 * 1024;
  static constexpr size_t kMaxBodyBytes = size_t{64} << 20;

  /// Counts every accepted connection into `accepted`, which must outlive
  /// the server.
  PlainServer(Handler handler, std::atomic<int>& accepted);
  ~PlainServer();
  PlainServer(const PlainServer&) = delete;
  PlainServer& operator=(const PlainServer&) = delete;

  /// Binds 127.0.0.1:port (0: an ephemeral one) and starts accepting;
  /// returns the port. Throws std::runtime_error when binding fails.
  int Start(int port);
  /// Closes the listener and every connection, and waits for their threads.
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);
  // Appends what arrives within `timeout`; false on time-out, end or stop.
  /// `idle`: waiting for the next request after an answer; such a wait ends
  /// early while clients wait for a worker.
  bool Receive(int fd, std::string& buffer, std::chrono::milliseconds timeout, bool idle);
  bool Answer(int fd, const httplib::Request& request, httplib::Response& response, bool keepAlive);

  Handler m_handler;
  std::atomic<int>& m_accepted;
  int m_listener = -1;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_saturated{false};
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::condition_variable m_idle;
  std::set<int> m_connections;
};

}  // namespace net::detail
