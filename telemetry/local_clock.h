// The local clock as the telemetry records write it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ZR::LocalClock {

using TimePoint = std::chrono::system_clock::time_point;

/// Seconds the local zone is ahead of UTC at `when` (negative west of it).
int64_t OffsetSeconds(TimePoint when);
/// "yyyy-MM-dd HH:mm:ss" of the local clock at `when`.
std::string DateTimeText(TimePoint when);
/// "UTC" and the offset in whole hours, always signed: "UTC+8", "UTC-5",
/// "UTC+0"; minutes are dropped ("UTC+5" for +05:30).
std::string TimezoneText(int64_t offsetSeconds);
/// 100-nanosecond intervals since 0001-01-01 00:00:00 of the local clock.
int64_t Ticks(TimePoint when, int64_t offsetSeconds);
inline int64_t Ticks(TimePoint when) { return Ticks(when, OffsetSeconds(when)); }

}  // namespace ZR::LocalClock
