/*
 * Checks the clock texts and the two-decimal rounding against tables of inputs and expected
 * results. The tables lean on the edges: the padding change at ten minutes, negative times, the
 * largest int and exact halves.
 */
#include "geometry/time_to_string_ext.h"

#include <gtest/gtest.h>

#include <climits>

#include "geometry/detail/round_decimals.h"

namespace {

TEST(TimeToStringExt, MinutesSecondsAndTenths) {
  struct Case { int ms; const char* text; };
  // Tenths are cut, not rounded: 599999 ms stays at 09:59.9. INT_MAX is 2147483 whole seconds and
  // 647 ms, so 35791 minutes, 23 seconds and 6 tenths.
  const Case kCases[] = {
      {65432, "01:05.4"}, {5000, "00:05.0"}, {600000, "10:00.0"}, {3725000, "62:05.0"},
      {599999, "09:59.9"}, {0, "00:00.0"}, {99, "00:00.0"}, {-1500, "00:00.0"},
      {INT_MAX, "35791:23.6"},
  };
  for (const Case& c : kCases) EXPECT_EQ(TimeToStringExt::MSTimeToString(c.ms), c.text) << c.ms;
}

TEST(TimeToStringExt, MinutesAndSeconds) {
  struct Case { int s; const char* text; };
  const Case kCases[] = {
      {125, "02:05"}, {59, "00:59"}, {3600, "60:00"}, {599, "09:59"}, {600, "10:00"},
      {0, "00:00"}, {-3, "00:00"},
  };
  for (const Case& c : kCases) EXPECT_EQ(TimeToStringExt::STimeToString(c.s), c.text) << c.s;
}

TEST(TimeToStringExt, ResultsSurviveTheNextCall) {
  // Both calls build in the same buffer, so the first text survives only because it is returned as
  // a copy.
  const std::string first = TimeToStringExt::STimeToString(125);
  const std::string second = TimeToStringExt::MSTimeToString(5000);
  EXPECT_EQ(first, "02:05");
  EXPECT_EQ(second, "00:05.0");
}

TEST(RoundTwoDecimals, HalvesGoToEvenOnTheFloatsExactValue) {
  struct Case { float in, out; };
  const Case kCases[] = {
      {1.005f, 1.0f},     // the float lies just below 1.005
      {0.125f, 0.12f},    // exactly a half: to even
      {0.375f, 0.38f},
      {-0.125f, -0.12f},
      {2.675f, 2.67f},
      {1.23456f, 1.23f},
      {-7.899f, -7.9f},
      {12345.678f, 12345.68f},
      {0.0f, 0.0f},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(geometry::detail::RoundTwoDecimals(c.in), c.out) << c.in;
}

}  // namespace
