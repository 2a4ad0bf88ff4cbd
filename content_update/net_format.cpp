/*
 * Formats byte counts and rates by testing the largest unit first, so a value takes the first unit
 * it reaches.
 */
#include "content_update/net_format.h"

#include <fmt/format.h>

std::string NetFormat::GetDisplaySize(int64_t bytes) {
  if (bytes >= 1048576) return fmt::format("{:.2f}MB", static_cast<float>(bytes) * BYTES_2_MB);
  // Kilobytes and bytes are whole numbers written with two zero decimals.
  if (bytes >= 1024) return fmt::format("{}.00KB", bytes / 1024);
  return fmt::format("{}.00B", bytes);
}

std::string NetFormat::GetDisplaySpeed(float speed) {
  if (speed >= 1048576.0f) return fmt::format("{:.2f}MB/s", speed * BYTES_2_MB);
  if (speed >= 1024.0f) return fmt::format("{:.2f}KB/s", speed / 1024.0f);
  // Negative rates fail both tests above, so clamping here covers them all.
  return fmt::format("{:.2f}B/s", speed < 0.0f ? 0.0f : speed);
}
