// The asset system's operations and the handles scripts and the host hold.
#include "platform/content/operation.h"

#include <algorithm>
#include <chrono>

#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"

namespace content {

namespace detail {

Operation::Operation() = default;
Operation::~Operation() = default;

void Operation::Begin(bool autoRelease) {
  AutoRelease = autoRelease;
  // The frame loop and WaitForCompletion both end in FinishNow, whose Done check turns the later
  // call into a no-op.
  OnCompleted([](engine::AsyncOperation& op) { static_cast<Operation&>(op).FinishNow(); });
}

// The first outcome stands, and later calls to Succeed or Fail are ignored. Result must be filled
// in before this call, since completion may read it.
void Operation::Succeed() {
  if (WorkDone) return;
  WorkDone = true;
  Status = AsyncOperationStatus::Succeeded;
  Complete();
}

void Operation::Fail(std::string text) {
  if (WorkDone) return;
  if (LogFailures) engine::Debug::LogWarning("content: " + text);
  FailQuietly(std::move(text));
}

void Operation::FailQuietly(std::string text) {
  if (WorkDone) return;
  WorkDone = true;
  Status = AsyncOperationStatus::Failed;
  Exception = std::move(text);
  Complete();
}

void Operation::FinishNow() {
  if (Done || !WorkDone) return;
  Done = true;
  Prerequisite.reset();
  // Released while the work was running: the result is undone and no callback hears of it.
  if (Released) {
    RunRelease();
    return;
  }
  // Run from a local list, because a callback may release the operation, and ReleaseRef clears
  // Callbacks.
  auto callbacks = std::move(Callbacks);
  Callbacks.clear();
  for (auto& cb : callbacks) cb();
  if (AutoRelease) ReleaseRef();
}

void Operation::AddRef() {
  if (!Released) ++RefCount;
}

void Operation::ReleaseRef() {
  if (Released) return;
  // After one Acquire the count is 2: the first release leaves 1 and returns here, the second
  // reaches 0 and goes on to the undo.
  if (--RefCount > 0) return;
  Released = true;
  Callbacks.clear();
  // Still running: what it produces is undone when it ends.
  if (WorkDone) RunRelease();
}

void Operation::RunRelease() {
  if (auto undo = std::move(OnRelease)) {
    // Emptied before the call, so the undo cannot run a second time even if it leads back here.
    OnRelease = nullptr;
    undo();
  }
}

}  // namespace detail

const std::string& OperationHandle::OperationException() const {
  static const std::string kNone;
  return m_op ? m_op->Exception : kNone;
}

float OperationHandle::PercentComplete() const {
  if (!m_op) return 0.0f;
  if (m_op->Done) return 1.0f;
  return m_op->Percent ? std::clamp(m_op->Percent(), 0.0f, 1.0f) : 0.0f;
}

DownloadStatus OperationHandle::GetDownloadStatus() const {
  if (!m_op) return {};
  DownloadStatus s = m_op->Download ? m_op->Download() : DownloadStatus{};
  s.IsDone = m_op->Done;
  return s;
}

bool OperationHandle::WaitForCompletion() const {
  if (!m_op) return false;
  // Background replies reach the main thread through its queue, so waiting
  // means running that queue here, as a frame start would. From inside the
  // queue's own run nothing more can arrive: give up rather than hang.
  while (!m_op->WorkDone && !m_op->NeedsFrame) {
    // Finishing the prerequisite runs its callbacks, which start this operation's own work; the
    // loop then checks again from the top.
    if (const auto& before = m_op->Prerequisite; before && !before->Done) {
      if (!OperationHandle(before).WaitForCompletion()) break;
      continue;
    }
    if (m_op->Source.expired() || engine::MainThread::IsDraining()) break;
    engine::MainThread::Drain();
    // The wait is limited to 50 ms so that the loop regularly looks again at whether Source has
    // expired.
    if (!m_op->WorkDone) engine::MainThread::WaitForWork(std::chrono::milliseconds(50));
  }
  // After a break the work is not over, so this does nothing and the result is false.
  m_op->FinishNow();
  return m_op->Done;
}

void OperationHandle::Acquire() const {
  if (m_op) m_op->AddRef();
}

void OperationHandle::Release() const {
  if (!IsValid()) {
    engine::Debug::LogWarning("content: release of an invalid operation handle");
    return;
  }
  m_op->ReleaseRef();
}

void OperationHandle::CompletedUntyped(std::function<void(const OperationHandle&)> callback) const {
  if (!m_op || !callback) return;
  OperationHandle self = *this;
  if (m_op->Done) {
    callback(self);
    return;
  }
  // The stored callback holds a handle to its own operation and so keeps it alive until FinishNow
  // or the last release empties the list.
  m_op->Callbacks.push_back([self, callback = std::move(callback)] { callback(self); });
}

}  // namespace content
