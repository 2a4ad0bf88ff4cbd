// A thread of its own that runs jobs one after another: for work that must
// stall neither a frame nor the HTTP client's transfers, such as hashing a
// downloaded bundle.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace content::detail {

class BackgroundQueue {
 public:
  BackgroundQueue() = default;
  /// Drops the jobs not yet started and waits for the running one.
  ~BackgroundQueue();
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  /// Queues a job; the thread starts with the first one. Any thread.
  void Post(std::function<void()> job);

 private:
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace content::detail
