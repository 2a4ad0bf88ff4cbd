/*
 * Converts between Unix time and wall-clock readings by adding or subtracting a UTC offset. A
 * reading is a plain count of microseconds on its own clock, so its calendar fields come from
 * splitting it into days and time of day, with no zone lookup. ToDateTime adds the current offset
 * and ToTimestamp subtracts it, so a stamp comes back unchanged as long as that offset does not
 * change in between.
 */
#include "geometry/timestamp_ext.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace {

using std::chrono::days;
using std::chrono::duration_cast;
using std::chrono::floor;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// 0001-01-01 00:00 and 9999-12-31 23:59:59.999999 as seconds from 1970.
constexpr int64_t kMinSeconds = -62135596800;
constexpr int64_t kMaxSeconds = 253402300799;

// The local clock's offset from UTC at the given instant, from the zone rules.
seconds OffsetAt(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  // Positive east of UTC: 28800 at UTC+8. The instant passed in must be true UTC, not a local
  // reading.
  return seconds(local.tm_gmtoff);
}

seconds CurrentOffset() {
  const auto now = std::chrono::system_clock::now();
  return OffsetAt(floor<seconds>(now.time_since_epoch()).count());
}

std::chrono::year_month_day Date(microseconds sinceEpoch) {
  // Floor rather than truncation keeps readings before 1970 on the right day: -1 microsecond
  // belongs to day -1, 1969-12-31, and its time of day is 23:59:59.999999.
  return std::chrono::year_month_day(std::chrono::sys_days(floor<days>(sinceEpoch)));
}

// Time of day of a reading, always in [0, 24 h).
microseconds TimeOfDay(microseconds sinceEpoch) { return sinceEpoch - floor<days>(sinceEpoch); }

}  // namespace

DateTime DateTime::Make(int year, int month, int day, int hour, int minute, int second,
                        int millisecond, DateTime::Kind kind) {
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // ok() catches days the month lacks, such as 29 February 2023. Second 60, a leap second, is
  // refused as well.
  if (!date.ok() || year < 1 || year > 9999 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
    throw std::out_of_range("DateTime: not a valid date and time");
  DateTime out;
  // Adds up the reading as given; kind is only a label here and shifts nothing.
  out.SinceEpoch = std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(hour) +
                   std::chrono::minutes(minute) + seconds(second) + milliseconds(millisecond);
  out.kind = kind;
  return out;
}

int DateTime::Year() const { return static_cast<int>(Date(SinceEpoch).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(Date(SinceEpoch).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(Date(SinceEpoch).day())); }
int DateTime::Hour() const {
  return static_cast<int>(duration_cast<std::chrono::hours>(TimeOfDay(SinceEpoch)).count());
}
int DateTime::Minute() const {
  // 13:45 is 825 whole minutes since midnight, and 825 % 60 leaves 45. Second and Millisecond work
  // the same way.
  return static_cast<int>(duration_cast<std::chrono::minutes>(TimeOfDay(SinceEpoch)).count() % 60);
}
int DateTime::Second() const {
  return static_cast<int>(duration_cast<seconds>(TimeOfDay(SinceEpoch)).count() % 60);
}
int DateTime::Millisecond() const {
  return static_cast<int>(duration_cast<milliseconds>(TimeOfDay(SinceEpoch)).count() % 1000);
}

std::string DateTime::ToString() const {
  // Room for the 23 characters and the terminator that years 1 to 9999 need.
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d:%03d", Year(), Month(), Day(),
                Hour(), Minute(), Second(), Millisecond());
  return text;
}

DateTime TimestampExt::GetNowTime() {
  const auto now = duration_cast<microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  DateTime out;
  out.SinceEpoch = now + OffsetAt(floor<seconds>(now).count());
  out.kind = DateTime::Kind::Local;
  return out;
}

int64_t TimestampExt::ToTimestamp(DateTime _dataTime, bool Millisecond) {
  microseconds local = _dataTime.SinceEpoch;
  // Until the sum is stored, local still holds a UTC count, which is what OffsetAt needs.
  if (_dataTime.kind == DateTime::Kind::Utc) local += OffsetAt(floor<seconds>(local).count());
  // The current offset, not the one at the reading's own date: a local
  // reading from the other side of a daylight-saving change is off by the
  // difference, which callers of this conversion have always seen.
  const microseconds stamp = local - CurrentOffset();
  return Millisecond ? duration_cast<milliseconds>(stamp).count()
                     : duration_cast<seconds>(stamp).count();
}

int64_t TimestampExt::GetNowTimestamp(bool Millisecond) {
  // GetNowTime adds the offset and ToTimestamp takes it off again, which leaves the Unix time
  // while the offset holds between the two.
  return ToTimestamp(GetNowTime(), Millisecond);
}

DateTime TimestampExt::ToDateTime(int64_t stamp, bool Millisecond) {
  const int64_t offset = CurrentOffset().count();
  const int64_t wholeSeconds = Millisecond ? stamp / 1000 : stamp;
  // The limits apply to the local reading, so they move by the offset: at UTC+8 the last whole
  // second accepted is 253402271999. Checking in seconds first also keeps huge stamps from
  // overflowing the conversion to microseconds.
  if (wholeSeconds < kMinSeconds - offset || wholeSeconds > kMaxSeconds - offset)
    throw std::out_of_range("ToDateTime: timestamp " + std::to_string(stamp) +
                            " lies outside the years 1 to 9999");
  DateTime out;
  out.SinceEpoch = seconds(offset) + (Millisecond ? microseconds(milliseconds(stamp))
                                                  : microseconds(seconds(stamp)));
  out.kind = DateTime::Kind::Local;
  std::printf("%s\n", out.ToString().c_str());
  std::fflush(stdout);
  return out;
}
