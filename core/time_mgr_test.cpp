#include "core/time_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine/time.h"
#include "platform/engine/world.h"

namespace {

struct Call {
  int frame;
  int t1;
  float t2;
  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
  return out << "{frame " << c.frame << ", " << c.t1 << ", " << c.t2 << "}";
}

// Frames of a manual engine clock; the manager reads the engine's scaled
// time itself.
class TimeMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!world) {
      world = engine::Engine::CreateManual();
      // The long frames below are meant whole, not capped as a stall.
      engine::Time::SetMaximumDeltaTime(10.0f);
    }
    mgr.Awake();
    Step(0);
    t0 = mgr.currentTime;
  }

  void Step(double ms) {
    world->Step(static_cast<float>(ms));
    mgr.Update();
  }

  // Steps one frame per delta; `frame` counts from 1.
  void Run(const std::vector<double>& deltas) {
    for (double d : deltas) {
      ++frame;
      Step(d);
    }
  }

  CallBackIntFloat Recorder(std::vector<Call>& calls, bool relative = false) {
    return [this, &calls, relative](int t1, float t2) {
      calls.push_back({frame, t1, relative ? t2 - t0 : t2});
    };
  }

  size_t ChainLength(TimeState kind) const {
    for (const auto& head : *mgr.Heads()) {
      if (head->Type != kind) continue;
      size_t n = 0;
      for (TimeEvent* e = head->Next.get(); e != nullptr; e = e->Next.get()) ++n;
      return n;
    }
    return 0;
  }

  std::unique_ptr<engine::Engine> world;
  TimeMgr& mgr = TimeMgr::Instance();
  float t0 = 0;
  int frame = 0;
};

struct IntervalCase {
  const char* name;
  int interval, loop;
  std::vector<double> deltas;
  std::vector<Call> calls;  // t2: currentTime − registration time
  size_t linkedAfter;
};

TEST_F(TimeMgrTest, IntervalTimersFireOncePerFrameWhenDue) {
  const IntervalCase kCases[] = {
      {"three calls, then unlinked uncalled",
       1000, 3, {300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300},
       {{4, 0, 1200}, {7, 0, 2100}, {10, 0, 3000}}, 0},
      {"long frame catches up one interval per frame",
       1000, -1, {3500, 16, 16, 16, 16},
       {{1, 0, 3500}, {2, 0, 3516}, {3, 0, 3532}}, 1},
      {"loop 0 is never called", 100, 0, {100, 100, 100}, {}, 0},
      {"interval 0 fires every frame", 0, -1, {0, 16, 0},
       {{1, 0, 0}, {2, 0, 16}, {3, 0, 16}}, 1},
      {"no time, nothing due", 100, -1, {0, 0, 99}, {}, 1},
  };
  for (const IntervalCase& c : kCases) {
    SetUp();
    frame = 0;
    std::vector<Call> calls;
    auto event = TimeMgr::AddInterEvent(Recorder(calls, true), c.interval, c.loop);
    Run(c.deltas);
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(ChainLength(TimeState::InterTimer), c.linkedAfter) << c.name;
  }
}

TEST_F(TimeMgrTest, EventOperationsStopResumeAndRemove) {
  std::vector<Call> calls;
  auto event = TimeMgr::AddInterEvent(Recorder(calls, true), 100, -1);
  Run({100});  // frame 1: call at 100
  event->Stop();
  Run({500});  // frame 2: stopped
  event->Recovery();  // next one 100 ms from 600
  Run({50, 50});      // frame 4: call at 700
  event->Resetting(30);  // from 700: due at 730
  Run({20, 10});         // frame 6: call at 730
  EXPECT_EQ(event->oldInterval, 30);
  event->Destroy();
  Run({30, 30});  // unlinked at its next due time, not called
  EXPECT_EQ(calls, (std::vector<Call>{{1, 0, 100}, {4, 0, 700}, {6, 0, 730}}));
  EXPECT_EQ(ChainLength(TimeState::InterTimer), 0u);
  // A holder may keep using an unlinked event.
  EXPECT_FLOAT_EQ(event->GetUptime(mgr.currentTime), 30);

  auto silent = TimeMgr::AddInterEvent(Recorder(calls), 10, -1);
  silent->Stop();
  silent->Destroy();
  Run({1000, 1000});
  EXPECT_EQ(ChainLength(TimeState::InterTimer), 1u);  // linked and silent for good
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(TimeMgrTest, TimersRegisteredAfterTheChainEmptiedAreRun) {
  // Update passes over a list that holds the sentinel alone; the last timer
  // leaving, and a later one coming, must both be noticed.
  std::vector<Call> calls;
  TimeMgr::AddInterEvent(Recorder(calls), 100, 1);
  Run({100, 100});  // called in frame 1, unlinked in frame 2
  ASSERT_EQ(ChainLength(TimeState::InterTimer), 0u);
  Run({100});
  TimeMgr::AddInterEvent(Recorder(calls), 50, -1);
  Run({50});
  mgr.AddEvent(TimeState::Float, Recorder(calls));  // and a new head after that
  Run({50});
  EXPECT_EQ(calls, (std::vector<Call>{{1, 0, t0 + 100}, {4, 0, t0 + 350}, {5, 0, t0 + 400}, {5, 0, 50}}));
}

TEST_F(TimeMgrTest, CanRunConsumesOneCountPerQuestion) {
  TimeEvent counted(nullptr, TimeState::InterTimer, 10, 2, 0);
  EXPECT_EQ((std::vector<bool>{counted.CanRun(), counted.CanRun(), counted.CanRun()}),
            (std::vector<bool>{true, true, false}));
  EXPECT_EQ(counted.curLoop, 3);
  TimeEvent endless(nullptr, TimeState::InterTimer, 10, -1, 0);
  EXPECT_TRUE(endless.CanRun());
  EXPECT_EQ(endless.curLoop, 0);
}

TEST_F(TimeMgrTest, IntervalNodeWithoutCallbackKeepsTimingButIsNeverCounted) {
  auto bare = TimeMgr::AddInterEvent(nullptr, 100, 1);
  Run({100, 100, 100});
  EXPECT_FLOAT_EQ(bare->LastTime, t0 + 300);
  EXPECT_EQ(bare->curLoop, 0);
  EXPECT_EQ(ChainLength(TimeState::InterTimer), 1u);
}

struct FeedCase {
  const char* name;
  TimeState kind;
  std::vector<double> deltas;
  std::vector<Call> calls;
};

TEST_F(TimeMgrTest, FeedsDeliverTicksElapsedAndSmoothedTime) {
  const FeedCase kCases[] = {
      {"index counts whole ticks and carries the rest", TimeState::Index,
       {10, 10, 10, 10, 10, 10},
       {{1, 0, 0}, {2, 16, 0}, {3, 0, 0}, {4, 16, 0}, {5, 16, 0}, {6, 0, 0}}},
      {"index after a long frame", TimeState::Index, {100, 0}, {{1, 96, 0}, {2, 0, 0}}},
      {"float gets each frame's elapsed time", TimeState::Float, {16, 33, 0, 5000},
       {{1, 0, 16}, {2, 0, 33}, {3, 0, 0}, {4, 0, 5000}}},
      {"share works a 200 ms frame off in 80 ms steps", TimeState::Share, {200, 16, 16, 16},
       {{1, 0, 80}, {2, 0, 80}, {3, 0, 72}, {4, 0, 16}}},
      {"share below 96 ms passes through", TimeState::Share, {95, 96},
       {{1, 0, 95}, {2, 0, 80}}},
      {"share passes a frame of 4816 ms or more at once", TimeState::Share, {5000, 4816, 4815},
       {{1, 0, 5000}, {2, 0, 4816}, {3, 0, 80}}},
  };
  for (const FeedCase& c : kCases) {
    SetUp();
    frame = 0;
    std::vector<Call> head;
    std::vector<Call> second;
    mgr.AddEvent(c.kind, Recorder(head));
    mgr.AddEvent(c.kind, nullptr);  // passed over
    mgr.AddEvent(c.kind, Recorder(second));
    Run(c.deltas);
    EXPECT_EQ(head, c.calls) << c.name;
    EXPECT_EQ(second, c.calls) << c.name << ": later nodes get the head's values";
  }
}

TEST_F(TimeMgrTest, IndexHeadCountsTicksInSumIndex) {
  mgr.AddEvent(TimeState::Index, nullptr);
  Run({10, 10, 10, 10, 10, 10});
  const auto& heads = *mgr.Heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[1]->SumIndex, 3);
  EXPECT_FLOAT_EQ(heads[1]->LastTime, t0 + 48);
}

TEST_F(TimeMgrTest, ListKeepsOneHeadPerKindInFirstRegistrationOrder) {
  mgr.AddEvent(TimeState::Share, nullptr);
  mgr.AddEvent(TimeState::Float, nullptr);
  mgr.AddEvent(TimeState::Share, nullptr);
  TimeMgr::AddInterEvent(nullptr, 5, -1);
  std::vector<TimeState> kinds;
  for (const auto& head : *mgr.Heads()) kinds.push_back(head->Type);
  EXPECT_EQ(kinds, (std::vector<TimeState>{TimeState::InterTimer, TimeState::Share, TimeState::Float}));
  EXPECT_EQ(static_cast<int>(TimeState::Share), 64);
  mgr.Awake();
  EXPECT_EQ(mgr.Heads()->size(), 1u);  // a second Awake drops every event
}

TEST_F(TimeMgrTest, CallbacksMayRegisterDuringTheWalk) {
  std::vector<Call> late;
  std::vector<Call> newKind;
  bool added = false;
  mgr.AddEvent(TimeState::Float, [&](int, float) {
    if (added) return;
    added = true;
    mgr.AddEvent(TimeState::Float, Recorder(late));     // same chain: reached this walk
    mgr.AddEvent(TimeState::Index, Recorder(newKind));  // new head: next frame
  });
  Run({20, 20});
  EXPECT_EQ(late, (std::vector<Call>{{1, 0, 20}, {2, 0, 20}}));
  EXPECT_EQ(newKind, (std::vector<Call>{{2, 16, 0}}));
}

TEST_F(TimeMgrTest, AwakeInsideACallbackLeavesTheWalkSafe) {
  int calls = 0;
  mgr.AddEvent(TimeState::Float, [&](int, float) {
    ++calls;
    mgr.Awake();
  });
  mgr.AddEvent(TimeState::Float, [&](int, float) { ++calls; });
  Run({16, 16});
  EXPECT_EQ(calls, 2);  // the old list's walk finished; the new one is empty
  EXPECT_EQ(mgr.Heads()->size(), 1u);
}

TEST_F(TimeMgrTest, AwakeAndANestedUpdateInsideACallbackKeepTheOuterWalkSafe) {
  // The nested frame's walk ends first; the list the outer walk is still on
  // must outlive it.
  std::vector<Call> timer;
  int calls = 0;
  mgr.AddEvent(TimeState::Float, [&](int, float) {
    if (++calls > 1) return;
    mgr.Awake();
    TimeMgr::AddInterEvent(Recorder(timer), 0, -1);
    mgr.Update();
    mgr.Awake();
  });
  mgr.AddEvent(TimeState::Float, [&](int, float) { ++calls; });
  Run({16});
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(timer.size(), 1u);  // the nested frame walked the list made in between
  Run({16});
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(timer.size(), 1u);  // dropped by the second Awake
}

TEST_F(TimeMgrTest, AnIntervalCallbackMayRunANestedUpdate) {
  // The nested walk passes the calling node (unlinking it: it was
  // destroyed, and nobody else holds it) and calls the next one; the outer
  // walk then goes on from the unlinked node without calling anything twice.
  std::vector<std::string> calls;
  std::weak_ptr<TimeEvent> first = TimeMgr::AddInterEvent(
      [&](int, float) {
        calls.push_back("first");
        if (auto self = first.lock()) self->Destroy();
        if (calls.size() == 1) mgr.Update();
      },
      0, -1);
  TimeMgr::AddInterEvent([&](int, float) { calls.push_back("second"); }, 100, -1);
  TimeMgr::AddInterEvent([&](int, float) { calls.push_back("third"); }, 0, 1);
  Run({100});
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(first.expired());
  Run({100});
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third", "second"}));
  EXPECT_EQ(ChainLength(TimeState::InterTimer), 1u);
}

TEST(TimeMgrClock, IsTheEnginesScaledTimeCountedFromStartUp) {
  // Game time before the manager's first Update counts, and the time scale
  // applies: the clock is read, not summed from frame deltas.
  auto world = engine::Engine::CreateManual();
  for (int i = 0; i < 3; ++i) world->Step(250.0f);
  TimeMgr fresh;
  fresh.Update();
  EXPECT_FLOAT_EQ(fresh.currentTime, 750.0f);
  engine::Time::SetTimeScale(0.5f);
  world->Step(100.0f);
  fresh.Update();
  EXPECT_FLOAT_EQ(fresh.currentTime, 800.0f);
  EXPECT_EQ(TimeMgr::MsTime, 800);
  engine::Time::SetTimeScale(0.0f);
  world->Step(100.0f);
  fresh.Update();
  EXPECT_FLOAT_EQ(fresh.currentTime, 800.0f);
}

struct StampCase {
  double ts;
  double ms;
};

TEST_F(TimeMgrTest, ServerTimeRoundsHalvesToEvenAndFollowsGameTime) {
  const StampCase kCases[] = {
      {5000500.5, 5000500}, {5000501.5, 5000502}, {5000500.49, 5000500}, {5000500.51, 5000501},
      {-2.5, -2}, {0, 0},
  };
  for (const StampCase& c : kCases) {
    mgr.SetTimesTamp(c.ts);
    Step(0);
    EXPECT_DOUBLE_EQ(mgr.msTimestamp, c.ms) << c.ts;
  }
  mgr.SetTimesTamp(5000500.5);
  Run({250});
  EXPECT_DOUBLE_EQ(mgr.msTimestamp, 5000750);
  EXPECT_EQ(mgr.ServerSeconds(), 5000);
  Run({0, 0});  // time scale 0: the estimate stands still
  EXPECT_DOUBLE_EQ(mgr.msTimestamp, 5000750);
  Run({250});
  EXPECT_EQ(mgr.ServerSeconds(), 5001);
  EXPECT_EQ(TimeMgr::MsTime, static_cast<int>(mgr.currentTime));
}

TEST(TimeMgrBeforeAwake, UpdateOnlyAdvancesTheClock) {
  auto world = engine::Engine::CreateManual();
  world->Step(40.5f);
  TimeMgr fresh;
  fresh.Update();
  EXPECT_FLOAT_EQ(fresh.currentTime, 40.5f);
  EXPECT_EQ(TimeMgr::MsTime, 40);
  EXPECT_EQ(fresh.Heads(), nullptr);
}

}  // namespace
