// Unix timestamps and the device's local clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

/// A reading of a wall clock, either UTC or the device's local clock, to the
/// microsecond, between the years 1 and 9999.
struct DateTime {
  enum class Kind : int32_t { Local = 0, Utc = 1 };

  /// The clock's reading as time since 1970-01-01 00:00 on that same clock.
  std::chrono::microseconds SinceEpoch{0};
  DateTime::Kind kind = Kind::Local;

  static DateTime Make(int year, int month, int day, int hour, int minute, int second,
                       int millisecond = 0, DateTime::Kind kind = Kind::Local);

  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  int Millisecond() const;

  /// "yyyy/MM/dd HH:mm:ss:fff".
  std::string ToString() const;

  bool operator==(const DateTime&) const = default;
};

/// "Local" is the device's time zone (TZ), with its UTC offset of the
/// current moment where noted.
class TimestampExt {
 public:
  /// The local date and time now.
  static DateTime GetNowTime();
  /// The local form of `_dataTime` (a UTC value is converted to local at its
  /// own moment) minus the epoch shifted by the current UTC offset: the Unix
  /// time of a local reading, in milliseconds or seconds, fractions cut
  /// toward zero.
  static int64_t ToTimestamp(DateTime _dataTime, bool Millisecond);
  static int64_t GetNowTimestamp(bool Millisecond);
  /// The local reading `stamp` milliseconds or seconds after the epoch
  /// shifted by the current UTC offset. Also writes it to standard output as
  /// "yyyy/MM/dd HH:mm:ss:fff". Throws std::out_of_range for a stamp outside
  /// the years 1 to 9999.
  static DateTime ToDateTime(int64_t stamp, bool Millisecond);
};
