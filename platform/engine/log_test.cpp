/*
 * Checks the process-wide log through sinks that record what reaches them. A CaptureSink attaches
 * itself for the length of a scope, so each test sees its own lines. The on/off switch and the
 * console sink are global, so a test that changes either must put it back for the tests that
 * follow.
 */
#include "platform/engine/log.h"

#include <thread>

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Log, CaptureSinkSeesExactLinesWithTheirLevels) {
  CaptureSink capture;
  Debug::Log("加载完成");
  Debug::LogWarning("slow frame");
  Debug::LogError("missing key: Hud");
  const std::vector<LogLine> expected = {
      {LogLevel::Info, "加载完成"},
      {LogLevel::Warning, "slow frame"},
      {LogLevel::Error, "missing key: Hud"},
  };
  EXPECT_EQ(capture.Lines(), expected);
}

TEST(Log, SwitchedOffDropsEveryLevel) {
  CaptureSink capture;
  Debug::SetEnabled(false);
  EXPECT_FALSE(Debug::IsEnabled());
  Debug::Log("a");
  Debug::LogWarning("b");
  Debug::LogError("c");
  // Switched on again before the check, so that a failure cannot leave later tests without a log.
  // The line "d" also shows that the sink stayed attached while lines were dropped.
  Debug::SetEnabled(true);
  Debug::Log("d");
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"d"});
}

TEST(Log, CaptureSinkDetachesWhenDestroyed) {
  CaptureSink outer;
  {
    CaptureSink inner;
    Debug::Log("both");
    EXPECT_EQ(inner.Texts().size(), 1u);
  }
  Debug::Log("outer only");
  EXPECT_EQ(outer.Texts(), (std::vector<std::string>{"both", "outer only"}));
}

TEST(Log, ConsoleSinkPrefixesWarningsAndErrors) {
  Debug::RemoveSink(Debug::Console());
  // This sink is never attached to Debug; writing to it directly leaves exactly three lines in the
  // captured output.
  ConsoleSink console;
  testing::internal::CaptureStdout();
  console.Write(LogLevel::Info, "plain");
  console.Write(LogLevel::Warning, "careful");
  console.Write(LogLevel::Error, "broken");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain\n[warning] careful\n[error] broken\n");
  Debug::AddSink(Debug::Console());
}

TEST(Log, LinesFromManyThreadsArriveWhole) {
  Debug::RemoveSink(Debug::Console());  // 400 lines of noise otherwise
  CaptureSink capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) Debug::Log("thread " + std::to_string(t));
    });
  for (auto& thread : threads) thread.join();
  Debug::AddSink(Debug::Console());
  auto texts = capture.Texts();
  ASSERT_EQ(texts.size(), 400u);
  // The order between threads is not fixed, so only the count, 4 × 100, and each line's start are
  // checked. rfind with position 0 can match only at the beginning of the text.
  for (const auto& text : texts) EXPECT_EQ(text.rfind("thread ", 0), 0u) << text;
}

}  // namespace
}  // namespace engine
