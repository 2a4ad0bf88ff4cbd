// An operation that finishes in a later frame: scene loads, content loads,
// downloads. Its producer reports progress and calls Complete(); the engine
// then marks it done and runs its completion callbacks in the frame loop's
// "completion of asynchronous operations" step.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

namespace detail {
struct EngineState;
}  // namespace detail

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  AsyncOperation();
  virtual ~AsyncOperation();
  AsyncOperation(const AsyncOperation&) = delete;
  AsyncOperation& operator=(const AsyncOperation&) = delete;

  /// True once the completion step has run for it; never true before its
  /// callbacks have been called.
  bool IsDone() const { return m_done; }
  /// 0..1; 1 once done. May be set from any thread.
  float Progress() const { return m_done ? 1.0f : m_progress.load(std::memory_order_relaxed); }
  void SetProgress(float progress) { m_progress.store(progress, std::memory_order_relaxed); }

  /// Larger runs earlier among operations that complete in the same frame.
  int Priority = 0;
  /// Scene loads wait at 0.9 progress while this is false.
  bool AllowSceneActivation = true;

  /// Called once, on the main thread, in the completion step. Registered on
  /// an operation that is already done, it is called in the next completion
  /// step.
  void OnCompleted(std::function<void(AsyncOperation&)> callback);

  /// Producer side, main thread: the work is over. The operation becomes
  /// done in the completion step of this frame (or the next one when called
  /// after that step). Without an engine it becomes done at once. A second
  /// call has no effect. Workers post their Complete to the main thread.
  void Complete();

  /// Producer side: called once per frame in the completion step until the
  /// operation is done, for operations that make progress in the loop. An
  /// operation with an Update has to be handed to the engine with Track.
  virtual void Update() {}
  /// Asks the current engine to call Update every frame until done.
  void Track();

 private:
  friend class Engine;
  friend struct detail::EngineState;
  void RunCompletion();

  std::atomic<float> m_progress{0.0f};
  std::vector<std::function<void(AsyncOperation&)>> m_callbacks;
  bool m_done = false;
  bool m_completeRequested = false;
  bool m_queued = false;
};

}  // namespace engine
