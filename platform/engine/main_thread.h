// The main-thread queue: any thread posts work, the frame loop runs it at
// the start of the next frame, in posting order.
#pragma once

#include <chrono>
#include <functional>

namespace engine {

struct MainThread {
  /// Thread-safe. Work posted while the queue is drained runs next frame.
  /// Work still queued when the engine is destroyed is dropped.
  static void Post(std::function<void()> work);
  /// The thread that created the current engine (or, without one, the
  /// first thread that asked).
  static bool IsMainThread();
  /// Runs everything queued now. The frame loop calls this; tests rarely do.
  /// A call from inside work that is being run does nothing.
  static void Drain();
  /// Whether Drain is running queued work now (main thread only).
  static bool IsDraining();
  /// Blocks until work is queued or `limit` has passed; returns whether any
  /// is queued. For a main thread that must wait for a reply (a blocking
  /// wait on an operation) and then Drain.
  static bool WaitForWork(std::chrono::milliseconds limit);
  /// Drops everything queued.
  static void Clear();
};

}  // namespace engine
