/*
 * Sends HTTP requests through a client with its own thread and brings the answers back to the main
 * thread. Request wraps each callback in the function Poster returns, which queues it on
 * MainThread and ties it to m_running. Shutdown ends that tie, cancels what is in flight and
 * destroys the client, so requests must be made before it.
 */
#include "platform/content/detail/remote.h"

#include "platform/engine/main_thread.h"

namespace content::detail {

Remote::Remote(RemoteOptions options) : m_options(std::move(options)) {}

Remote::~Remote() { Shutdown(); }

net::HttpRequest Remote::Get(const std::string& url) const {
  net::HttpRequest r;
  r.Url = url;
  r.CaFile = m_options.CaFile;
  r.ConnectTimeout = m_options.ConnectTimeout;
  r.StallTimeout = m_options.StallTimeout;
  r.LowSpeedLimit = m_options.LowSpeedLimit;
  return r;
}

std::function<void(std::function<void()>)> Remote::Poster() const {
  return [running = std::weak_ptr<const bool>(m_running)](std::function<void()> work) {
    engine::MainThread::Post([running, work = std::move(work)] {
      // Tested when the main thread runs the work, not when it is posted, so answers already
      // queued at Shutdown are dropped too.
      if (running.lock()) work();
    });
  };
}

void Remote::Request(const std::string& url, int64_t maxBytes,
                     std::function<void(const net::HttpResponse&)> onMain) {
  net::HttpRequest request = Get(url);
  request.MaxBodyBytes = maxBytes;
  auto post = Poster();
  m_requests.push_back(m_client->SendAsync(std::move(request), [post, onMain](const net::HttpResponse& r) {
    post([onMain, r] { onMain(r); });
  }));
  // Prunes finished handles on each request, so the list doesn't grow with every request ever
  // made.
  std::erase_if(m_requests, [](const net::RequestHandle& h) { return h.IsDone(); });
}

void Remote::Shutdown() {
  // A second call, such as the destructor's after an explicit Shutdown, ends here.
  if (!m_client) return;
  // Expired first: what the client's last callbacks post is then dropped
  // when the main thread reaches it.
  m_running.reset();
  for (auto& r : m_requests) r.Cancel();
  m_client.reset();  // joins the worker
  m_requests.clear();
}

}  // namespace content::detail

