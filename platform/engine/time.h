// The frame clock of the current engine, in seconds as float. Main thread
// only. Without an engine every value is 0 (the time scale 1).
//
// Scaled time follows the time scale and a frame's scaled step is capped at
// MaximumDeltaTime, so one long stall cannot jump the game ahead; unscaled
// time and real time are never scaled or capped.
#pragma once

#include <cstdint>

namespace engine {

namespace detail {
/// The part of the current engine's state that Time reads inline.
struct FrameClock {
  double Scaled = 0.0;     // scaled seconds since start-up, at the start of this frame
  double FixedTime = 0.0;  // the fixed steps' time
  bool InFixedStep = false;
};
/// The current engine's clock, or null without an engine; follows
/// Engine::Current().
extern const FrameClock* g_frameClock;
}  // namespace detail

struct Time {
  /// Scaled seconds of the current frame; FixedDeltaTime inside FixedUpdate.
  static float DeltaTime();
  /// Real seconds of the current frame, not scaled and not capped.
  static float UnscaledDeltaTime();
  /// Scaled seconds since start-up, at the beginning of this frame (the
  /// fixed step's time inside FixedUpdate).
  static float ScaledTime();
  /// The same in double, for clocks that must not drift over long runs.
  /// Inline: the timer manager reads it every frame, and a call into the
  /// library costs more than the reading.
  static double ScaledTimeAsDouble() {
    const detail::FrameClock* clock = detail::g_frameClock;
    if (clock == nullptr) return 0.0;
    return clock->InFixedStep ? clock->FixedTime : clock->Scaled;
  }
  /// Unscaled seconds since start-up, at the beginning of this frame.
  static float UnscaledTime();
  /// Real seconds since the engine started, read from the clock now.
  static float RealtimeSinceStartup();
  static double RealtimeSinceStartupAsDouble();
  /// Frames begun so far; 1 during the first frame.
  static std::int64_t FrameCount();

  static float TimeScale();
  /// Negative values are taken as 0.
  static void SetTimeScale(float scale);

  static float FixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  static float FixedTime();
  static bool InFixedTimeStep();

  static float MaximumDeltaTime();
  static void SetMaximumDeltaTime(float seconds);
};

}  // namespace engine
