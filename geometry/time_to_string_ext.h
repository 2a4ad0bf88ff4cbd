// Clock texts "mm:ss.t" and "mm:ss". Minutes are not wrapped at 60.
#pragma once

#include <string>

class TimeToStringExt {
 public:
  /// Minutes, seconds and tenths: 65432 → "01:05.4". Main thread only: both
  /// operations build in one shared buffer.
  static std::string MSTimeToString(int milliseconds);
  /// Minutes and seconds: 125 → "02:05". Main thread only, as above.
  static std::string STimeToString(int seconds);
};
