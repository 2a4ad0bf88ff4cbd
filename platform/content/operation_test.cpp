// Operations on their own, without an asset system behind them.
#include "platform/content/operation.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/world.h"

namespace content {
namespace {

struct Counted {
  std::shared_ptr<detail::TypedOperation<int>> Op;
  AsyncOperationHandle<int> Handle;
  int Undone = 0;
  int Called = 0;
};

// The test keeps Op beside the handle, so it can still finish the operation after the handle has
// given up its reference.
Counted Make(bool autoRelease = false) {
  Counted c;
  c.Op = std::make_shared<detail::TypedOperation<int>>();
  c.Op->Begin(autoRelease);
  c.Handle = AsyncOperationHandle<int>(c.Op);
  return c;
}

TEST(Operation, WhatItProducedIsUndoneOnceWhenTheLastReferenceGoesAndTheWorkIsOver) {
  auto world = engine::Engine::CreateManual();
  struct Case {
    const char* Name;
    // References added on top of the one Make's handle holds: 2 acquires need 3 releases before
    // the undo runs.
    int Acquires;
    bool ReleaseWhileRunning;
    int CallbacksExpected;
  };
  const Case kCases[] = {
      {"released after completion", 0, false, 1},
      {"acquired twice, released three times", 2, false, 1},
      {"released while running", 0, true, 0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.Name);
    Counted c = Make();
    // The lambdas point into this local Counted, so the addresses are taken after Make has
    // returned it and stay good for the whole pass of the loop.
    int* undone = &c.Undone;
    int* called = &c.Called;
    c.Op->OnRelease = [undone] { ++*undone; };
    c.Handle.Completed([called](const AsyncOperationHandle<int>&) { ++*called; });
    for (int i = 0; i < k.Acquires; ++i) c.Handle.Acquire();
    // Drops the sole reference while the work is still running. The undo then has to wait for the
    // work to end, and the Completed callback must not run at all.
    if (k.ReleaseWhileRunning) c.Handle.Release();
    c.Op->Result = 7;
    c.Op->Succeed();
    EXPECT_FALSE(c.Handle.IsDone());  // done in the frame's completion step
    world->Step(16.0f);
    EXPECT_EQ(c.Called, k.CallbacksExpected);
    if (!k.ReleaseWhileRunning) {
      EXPECT_TRUE(c.Handle.IsDone());
      EXPECT_EQ(c.Handle.Result(), 7);
      // With 2 acquires these two releases must leave Undone at 0; the release after the loop is
      // the one that undoes.
      for (int i = 0; i < k.Acquires; ++i) {
        c.Handle.Release();
        EXPECT_EQ(c.Undone, 0);
        EXPECT_TRUE(c.Handle.IsValid());
      }
      c.Handle.Release();
    }
    EXPECT_EQ(c.Undone, 1);
    EXPECT_FALSE(c.Handle.IsValid());
  }
}

TEST(Operation, FailLogsItsTextOnceAndAQuietFailureNotAtAll) {
  auto world = engine::Engine::CreateManual();
  engine::CaptureSink log;
  engine::Debug::AddSink(log);
  Counted loud = Make();
  loud.Op->LogFailures = true;
  loud.Op->Fail("loading \"a\" failed: gone");
  // Must neither log again nor replace the first text, which the checks on the log and on
  // OperationException confirm.
  loud.Op->Fail("a second failure is ignored");
  Counted quiet = Make();
  quiet.Op->LogFailures = true;
  quiet.Op->FailQuietly("passed on");
  world->Step(16.0f);
  engine::Debug::RemoveSink(log);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"content: loading \"a\" failed: gone"});
  EXPECT_EQ(loud.Handle.Status(), AsyncOperationStatus::Failed);
  EXPECT_EQ(loud.Handle.OperationException(), "loading \"a\" failed: gone");
  EXPECT_EQ(quiet.Handle.OperationException(), "passed on");
}

TEST(Operation, WaitForCompletionRunsTheRepliesTheMainThreadQueueBringsAndGivesUpWithoutASource) {
  auto world = engine::Engine::CreateManual();
  auto source = std::make_shared<int>(0);
  Counted c = Make();
  c.Op->Source = source;
  int* called = &c.Called;
  c.Handle.Completed([called](const AsyncOperationHandle<int>&) { ++*called; });
  // The worker touches nothing in the operation itself; it posts the result, so Result and Succeed
  // run on the main thread, inside the wait. Capturing the shared pointer keeps the operation
  // alive until then.
  std::thread worker([op = c.Op] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine::MainThread::Post([op] {
      op->Result = 3;
      op->Succeed();
    });
  });
  EXPECT_TRUE(c.Handle.WaitForCompletion());
  worker.join();
  EXPECT_EQ(c.Handle.Result(), 3);
  EXPECT_EQ(c.Called, 1);  // now, not in a later frame
  c.Handle.Release();

  Counted orphan = Make();
  orphan.Op->Source = source;
  // The orphan is never completed, so once its source is gone the wait has to end with false
  // instead of blocking.
  source.reset();
  EXPECT_FALSE(orphan.Handle.WaitForCompletion());
  orphan.Handle.Release();
}

}  // namespace
}  // namespace content
