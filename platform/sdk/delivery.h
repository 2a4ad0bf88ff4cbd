// Where and when a simulated SDK delivers a callback: on the engine's main
// thread or on a thread of the SDK's own, after a number of frames.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sdk {

struct Delivery {
  /// False: the SDK's own worker thread runs the callback.
  bool OnMainThread = true;
  /// Frames to wait, counted on the main thread's queue; 0 calls at once on
  /// the main thread (or hands over to the worker at once).
  int DelayFrames = 1;
};

/// One worker thread that runs what it is given in order; joined (after
/// running everything queued) on destruction.
class WorkerThread {
 public:
  WorkerThread();
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void Run(std::function<void()> work);
  /// Blocks until everything given so far has run. Not from the worker.
  void Flush();

 private:
  void Loop();

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_queue;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};

/// Runs `fn` as `delivery` says; `worker` serves the off-main-thread case
/// and must outlive the delivery. Work waiting in the main-thread queue is
/// dropped with the engine.
void Deliver(const Delivery& delivery, WorkerThread& worker, std::function<void()> fn);

}  // namespace sdk
