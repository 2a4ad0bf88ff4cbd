// Short texts for byte counts and byte rates on the update screen.
#pragma once

#include <cstdint>
#include <string>

struct NetFormat {
  /// 1 / 1048576 in single precision, as the screen computes megabytes.
  static constexpr float BYTES_2_MB = 9.5367431640625e-07f;

  /// "1.50MB", "512.00KB" (whole kilobytes), "1023.00B" (negative too).
  static std::string GetDisplaySize(int64_t bytes);
  /// "1.50MB/s", "1.25KB/s", "12.00B/s"; a negative rate shows as 0.00B/s.
  static std::string GetDisplaySpeed(float speed);
};
