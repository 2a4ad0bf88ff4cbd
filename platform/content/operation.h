// Handles of the asset system's asynchronous operations. An operation runs
// in the background and completes inside the engine's frame loop (its
// "completion of asynchronous operations" step), where its completion
// callbacks run. Handles are cheap copies of one operation; the operation
// holds what it produced (a loaded asset, an instance) until it is released
// as often as it was acquired: once, unless Acquire() was called.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/async_operation.h"

namespace content {

enum class AsyncOperationStatus { None = 0, Succeeded = 1, Failed = 2 };

struct DownloadStatus {
  int64_t TotalBytes = 0;
  int64_t DownloadedBytes = 0;
  bool IsDone = false;
  /// 0..1 by bytes; 1 once done (also when there was nothing to download).
  float Percent() const {
    if (IsDone) return 1.0f;
    return TotalBytes > 0 ? static_cast<float>(static_cast<double>(DownloadedBytes) / TotalBytes) : 0.0f;
  }
};

namespace detail {

class Operation : public engine::AsyncOperation {
 public:
  Operation();
  ~Operation() override;

  // Producer side, main thread.
  void Begin(bool autoRelease);  // hands the operation to the frame loop
  void Succeed();
  /// Fails with `text`, which is logged here (once) when LogFailures is set.
  void Fail(std::string text);
  /// Fails without logging: the text was logged where it arose (another
  /// operation's failure passed on), or no one is left to read it.
  void FailQuietly(std::string text);
  /// Runs the completion now when the work is over (WaitForCompletion).
  void FinishNow();

  /// What delivers the background work; a blocking wait gives up once it
  /// has gone (the system was shut down).
  std::weak_ptr<const void> Source;
  bool LogFailures = false;
  AsyncOperationStatus Status = AsyncOperationStatus::None;
  std::string Exception;
  bool WorkDone = false;  // the result is there; completion may still be due
  bool Done = false;      // completion callbacks have run
  /// The operation waits for a frame of the engine, not for the background
  /// (a scene activation): WaitForCompletion cannot finish it.
  bool NeedsFrame = false;
  /// An operation whose completion starts this one's work (the template
  /// load of an instantiation). Its completion comes in a frame, so a
  /// blocking wait finishes it first.
  std::shared_ptr<Operation> Prerequisite;
  int RefCount = 1;
  bool Released = false;
  bool AutoRelease = false;
  std::function<float()> Percent;
  std::function<DownloadStatus()> Download;
  /// Undoes what the operation produced; runs once, when the last reference
  /// goes (at once, or when the work ends if it is still running).
  std::function<void()> OnRelease;
  std::vector<std::function<void()>> Callbacks;

  void AddRef();
  void ReleaseRef();

 private:
  void RunRelease();
};

template <class T>
class TypedOperation final : public Operation {
 public:
  using Operation::Operation;
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  Stored Result{};
};

/// Where the system's operations come from: what delivers their work, and
/// whether their failures are logged.
struct OperationOrigin {
  std::weak_ptr<const void> Source;
  bool LogFailures = false;

  template <class T>
  std::shared_ptr<TypedOperation<T>> Make() const {
    auto op = std::make_shared<TypedOperation<T>>();
    op->Source = Source;
    op->LogFailures = LogFailures;
    return op;
  }
  /// Made and handed to the frame loop.
  template <class T>
  std::shared_ptr<TypedOperation<T>> Start(bool autoRelease = false) const {
    auto op = Make<T>();
    op->Begin(autoRelease);
    return op;
  }
};

}  // namespace detail

/// An untyped handle: what every handle answers.
class OperationHandle {
 public:
  OperationHandle() = default;
  explicit OperationHandle(std::shared_ptr<detail::Operation> op) : m_op(std::move(op)) {}

  /// False for a default handle and once the operation has been released.
  bool IsValid() const { return m_op && !m_op->Released; }
  bool IsDone() const { return m_op && m_op->Done; }
  AsyncOperationStatus Status() const { return m_op ? m_op->Status : AsyncOperationStatus::None; }
  /// What failed and where; empty unless Status() is Failed.
  const std::string& OperationException() const;
  /// 0..1; 1 once done.
  float PercentComplete() const;
  DownloadStatus GetDownloadStatus() const;
  /// Blocks the main thread until the background work is over, then runs
  /// the completion (callbacks included) now. Returns whether it is done: a
  /// scene load that waits for its activation frame cannot finish here.
  bool WaitForCompletion() const;
  /// Another reference: the handle must then be released once more.
  void Acquire() const;
  /// Drops one reference; the last one undoes what the operation produced
  /// (an instance is destroyed, an asset unloaded once no handle holds it).
  /// Releasing an invalid handle does nothing but log a warning.
  void Release() const;
  void CompletedUntyped(std::function<void(const OperationHandle&)> callback) const;

  bool operator==(const OperationHandle& other) const { return m_op == other.m_op; }

 protected:
  std::shared_ptr<detail::Operation> m_op;
};

template <class T>
class AsyncOperationHandle : public OperationHandle {
 public:
  AsyncOperationHandle() = default;
  explicit AsyncOperationHandle(std::shared_ptr<detail::TypedOperation<T>> op)
      : OperationHandle(op), m_typed(std::move(op)) {}

  /// The result once succeeded; a value-initialized one otherwise.
  template <class U = T>
    requires(!std::is_void_v<U>)
  const U& Result() const {
    static const U kEmpty{};
    return m_typed ? m_typed->Result : kEmpty;
  }

  /// Called once in the frame loop when the operation completes, or at once
  /// when it already has. A released operation calls nothing.
  void Completed(std::function<void(const AsyncOperationHandle<T>&)> callback) const {
    if (!m_typed || !callback) return;
    auto self = *this;
    if (m_typed->Done) {
      callback(self);
      return;
    }
    m_typed->Callbacks.push_back([self, callback = std::move(callback)] { callback(self); });
  }

 private:
  std::shared_ptr<detail::TypedOperation<T>> m_typed;
};

}  // namespace content
