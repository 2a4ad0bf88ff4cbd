// Where the frame loop reads the time: a monotonic clock for the app, a
// manual one for tests so that every timing is exact.
#pragma once

#include <chrono>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  /// Time since an arbitrary fixed start; never goes backwards.
  virtual std::chrono::nanoseconds Now() const = 0;
};

class RealClock final : public Clock {
 public:
  std::chrono::nanoseconds Now() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - m_start);
  }

 private:
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

/// Stands still until advanced.
class ManualClock final : public Clock {
 public:
  std::chrono::nanoseconds Now() const override { return m_now; }
  void Advance(std::chrono::nanoseconds by) { m_now += by; }
  /// Rounded to the nearest nanosecond; negative amounts are ignored.
  void AdvanceMs(float ms);

 private:
  std::chrono::nanoseconds m_now{0};
};

}  // namespace engine
