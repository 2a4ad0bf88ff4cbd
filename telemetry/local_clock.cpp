/*
 * Turns a time point into local date text, a zone label and a tick count. The zone offset is
 * looked up for the given moment, so daylight saving is followed.
 */
#include "telemetry/local_clock.h"

#include <cstdio>
#include <ctime>

namespace ZR::LocalClock {
namespace {

std::tm LocalTm(TimePoint when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

// Seconds from 0001-01-01 to 1970-01-01.
constexpr int64_t kEpochSeconds = 62'135'596'800;

}  // namespace

int64_t OffsetSeconds(TimePoint when) { return LocalTm(when).tm_gmtoff; }

std::string DateTimeText(TimePoint when) {
  const std::tm t = LocalTm(when);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string TimezoneText(int64_t offsetSeconds) {
  const int64_t hours = offsetSeconds / 3600;  // toward zero: -05:30 is UTC-5
  // The sign comes from the truncated hours, so -00:30 gives "UTC+0".
  return std::string("UTC") + (hours < 0 ? "-" : "+") + std::to_string(hours < 0 ? -hours : hours);
}

int64_t Ticks(TimePoint when, int64_t offsetSeconds) {
  using namespace std::chrono;
  const auto since = when.time_since_epoch();
  // Rounding down, not toward zero, keeps the fraction non-negative for times before 1970.
  const auto whole = floor<seconds>(since);
  const int64_t fraction = duration_cast<nanoseconds>(since - whole).count() / 100;
  // For 1970-01-01 00:00 UTC and an offset of 28800 this gives 621356256000000000.
  return (whole.count() + offsetSeconds + kEpochSeconds) * 10'000'000 + fraction;
}

}  // namespace ZR::LocalClock
