#include "geometry/time_to_string_ext.h"

namespace {

// Both formatters share one buffer, so a text costs no allocation once the
// buffer has grown; callers copy the result before the next call.
std::string& Builder() {
  static std::string builder;
  builder.clear();
  return builder;
}

// Minutes, ":" or ":0", then the seconds of the minute. A negative time
// (a countdown that ran past zero) shows as zero rather than as a text with
// minus signs in the middle.
void AppendMinutesSeconds(std::string& out, int totalSeconds) {
  if (totalSeconds < 600) out += '0';
  out += std::to_string(totalSeconds / 60);
  const int seconds = totalSeconds % 60;
  out += seconds < 10 ? ":0" : ":";
  out += std::to_string(seconds);
}

}  // namespace

std::string TimeToStringExt::MSTimeToString(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  std::string& out = Builder();
  AppendMinutesSeconds(out, milliseconds / 1000);
  out += '.';
  out += static_cast<char>('0' + milliseconds % 1000 / 100);
  return out;
}

std::string TimeToStringExt::STimeToString(int seconds) {
  if (seconds < 0) seconds = 0;
  std::string& out = Builder();
  AppendMinutesSeconds(out, seconds);
  return out;
}
