/*
 * Runs the timestamp conversions under fixed time zones and compares them with known stamps,
 * readings and printed lines. Each test picks its zone through the fixture first, because the
 * conversions depend on the process-wide TZ setting. None of the zones has a daylight-saving rule,
 * so the current offset is the same on whatever date the tests run.
 */
#include "geometry/timestamp_ext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Sets TZ for one test and puts the old value back afterwards.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied, because a later setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) m_old = old;
  }
  void TearDown() override {
    // A variable that was not set before is removed again rather than left empty.
    if (m_old) setenv("TZ", m_old->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // POSIX zone strings count hours west of UTC, so CST-8 is eight hours ahead and EST5 five
  // behind. tzset is called because localtime_r need not reread TZ by itself.
  static void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::optional<std::string> m_old;
};

TEST_F(ZoneTest, LocalReadingsAtUtcPlus8) {
  Zone("CST-8");
  // 28801 seconds on the local clock less the offset of 28800 gives stamp 1.
  const DateTime local = DateTime::Make(1970, 1, 1, 8, 0, 1);
  EXPECT_EQ(TimestampExt::ToTimestamp(local, false), 1);
  EXPECT_EQ(TimestampExt::ToTimestamp(local, true), 1000);

  testing::internal::CaptureStdout();
  const DateTime back = TimestampExt::ToDateTime(1000, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1970/01/01 08:00:01:000\n");
  EXPECT_EQ(back, local);
  EXPECT_EQ(back.kind, DateTime::Kind::Local);

  // A UTC reading is taken to local first.
  EXPECT_EQ(TimestampExt::ToTimestamp(DateTime::Make(1970, 1, 1, 0, 0, 1, 0, DateTime::Kind::Utc),
                                      false),
            1);
  // Fractions are cut toward zero, before the epoch too.
  EXPECT_EQ(TimestampExt::ToTimestamp(DateTime::Make(1970, 1, 1, 8, 0, 1, 999), false), 1);
  // 28799.5 s less 28800 s is -0.5 s: 0 in whole seconds, -500 in milliseconds.
  EXPECT_EQ(TimestampExt::ToTimestamp(DateTime::Make(1970, 1, 1, 7, 59, 59, 500), false), 0);
  EXPECT_EQ(TimestampExt::ToTimestamp(DateTime::Make(1970, 1, 1, 7, 59, 59, 500), true), -500);

  testing::internal::CaptureStdout();
  const DateTime spring = TimestampExt::ToDateTime(1741010709, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2025/03/03 22:05:09:000\n");
  EXPECT_EQ(spring.Hour(), 22);
  EXPECT_EQ(spring.Minute(), 5);
}

TEST_F(ZoneTest, LocalReadingsWestOfUtc) {
  Zone("EST5");
  testing::internal::CaptureStdout();
  const DateTime before = TimestampExt::ToDateTime(-1, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1969/12/31 18:59:59:999\n");
  EXPECT_EQ(TimestampExt::ToTimestamp(before, true), -1);
  // 07:00 UTC becomes 02:00 local, and subtracting the offset of -5 hours leads back to 07:00.
  EXPECT_EQ(TimestampExt::ToTimestamp(DateTime::Make(2000, 2, 29, 7, 0, 0, 0, DateTime::Kind::Utc),
                                      false),
            951807600);
}

TEST_F(ZoneTest, NowReadsTheLocalClock) {
  Zone("CST-8");
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  // Bracketed by two clock readings, so the check holds at whatever moment it runs.
  const int64_t stamp = TimestampExt::GetNowTimestamp(false);
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  const DateTime now = TimestampExt::GetNowTime();
  EXPECT_EQ(now.kind, DateTime::Kind::Local);
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  EXPECT_EQ(now.Year(), local.tm_year + 1900);
}

TEST_F(ZoneTest, StampsOutsideTheCalendarAreRefused) {
  Zone("UTC0");
  EXPECT_THROW(TimestampExt::ToDateTime(INT64_MAX, false), std::out_of_range);
  // Even cut to whole seconds, about -9.2e15, this lies far below year 1.
  EXPECT_THROW(TimestampExt::ToDateTime(INT64_MIN, true), std::out_of_range);
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(TimestampExt::ToDateTime(253402300799, false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "9999/12/31 23:59:59:000\n");
  EXPECT_THROW(DateTime::Make(2023, 2, 29, 0, 0, 0), std::out_of_range);
  EXPECT_THROW(DateTime::Make(2023, 1, 1, 24, 0, 0), std::out_of_range);
}

}  // namespace
