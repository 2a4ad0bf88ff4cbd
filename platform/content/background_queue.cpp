/*
 * Runs posted jobs one after another, in order, on a single thread that the first Post starts. The
 * mutex guards the job list and the stop flag but is released while a job runs, so a job may
 * itself call Post.
 */
#include "platform/content/detail/background_queue.h"

namespace content::detail {

BackgroundQueue::~BackgroundQueue() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    // Jobs not yet begun are dropped here; the join below waits just for the one that is running.
    m_jobs.clear();
  }
  m_cv.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void BackgroundQueue::Post(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    m_jobs.push_back(std::move(job));
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  }
  m_cv.notify_all();
}

void BackgroundQueue::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      m_cv.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
      if (m_stopping) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();
  }
}

}  // namespace content::detail
