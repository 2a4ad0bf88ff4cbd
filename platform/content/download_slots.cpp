/*
 * Requests wait in a first-in, first-out queue, and StartMore hands them to the client while fewer
 * than the limit are in flight. Submit, SetLimit and a finished request all end by calling
 * StartMore, so a freed place is filled without polling. One mutex guards the queue, the count,
 * the limit and the stop flag.
 */
#include "platform/content/detail/download_slots.h"

#include <algorithm>
#include <vector>

namespace content::detail {

void DownloadSlots::SetLimit(int limit) {
  {
    std::lock_guard lock(m_mutex);
    m_limit = std::max(1, limit);
  }
  StartMore();
}

void DownloadSlots::Submit(net::HttpRequest request, std::function<void(const net::HttpResponse&)> done) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    m_waiting.push_back({std::move(request), std::move(done)});
  }
  StartMore();
}

void DownloadSlots::Stop() {
  std::lock_guard lock(m_mutex);
  m_stopped = true;
  m_waiting.clear();
}

int DownloadSlots::InFlight() const {
  std::lock_guard lock(m_mutex);
  return m_inFlight;
}

void DownloadSlots::StartMore() {
  std::vector<Waiting> starting;
  {
    std::lock_guard lock(m_mutex);
    while (!m_stopped && m_inFlight < m_limit && !m_waiting.empty()) {
      starting.push_back(std::move(m_waiting.front()));
      m_waiting.pop_front();
      ++m_inFlight;
    }
  }
  // Sent without the lock: the client may run a callback, which comes back
  // here, before SendAsync returns.
  for (auto& w : starting) {
    // The callback owns a reference to this object, so the count and mutex still exist when a late
    // answer arrives.
    m_client.SendAsync(std::move(w.Request), [self = shared_from_this(), done = std::move(w.Done)](
                                                 const net::HttpResponse& r) {
      done(r);
      {
        std::lock_guard lock(self->m_mutex);
        --self->m_inFlight;
      }
      self->StartMore();
    });
  }
}

}  // namespace content::detail
