/*
 * Holds a callback back for a number of main-thread queue turns, then runs it there or on a worker
 * thread. Deliver wraps the callback once, and After passes that one copy along each time it
 * re-posts itself. The worker drains its queue in order; its mutex and single condition variable
 * also serve Run, Flush and the destructor.
 */
#include "platform/sdk/delivery.h"

#include <memory>

#include "platform/engine/main_thread.h"

namespace sdk {

WorkerThread::WorkerThread() : m_thread([this] { Loop(); }) {}

WorkerThread::~WorkerThread() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_cv.notify_all();
  m_thread.join();
}

void WorkerThread::Run(std::function<void()> work) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(work));
  }
  m_cv.notify_all();
}

void WorkerThread::Flush() {
  std::unique_lock lock(m_mutex);
  m_cv.wait(lock, [&] { return m_queue.empty() && !m_busy; });
}

void WorkerThread::Loop() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_cv.wait(lock, [&] { return m_stop || !m_queue.empty(); });
    if (m_queue.empty()) return;  // stopping, and nothing left to run
    std::function<void()> work = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    lock.unlock();
    // Runs unlocked, so the work may itself call Run. The queue can already be empty here, and
    // m_busy is what keeps Flush waiting.
    work();
    lock.lock();
    m_busy = false;
    m_cv.notify_all();
  }
}

namespace {

// Re-posts itself until the frames have passed, then runs `fn` where asked.
void After(int frames, bool onMain, WorkerThread* worker, std::shared_ptr<std::function<void()>> fn) {
  if (frames > 0) {
    engine::MainThread::Post([=] { After(frames - 1, onMain, worker, fn); });
  } else if (onMain) {
    (*fn)();
  } else {
    worker->Run([fn] { (*fn)(); });
  }
}

}  // namespace

void Deliver(const Delivery& delivery, WorkerThread& worker, std::function<void()> fn) {
  After(delivery.DelayFrames, delivery.OnMainThread, &worker, std::make_shared<std::function<void()>>(std::move(fn)));
}

}  // namespace sdk
