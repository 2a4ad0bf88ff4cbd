// The frame clock of the current engine, in seconds as float. Main thread
// only. Without an engine every value is 0 (the time scale 1).
//
// Scaled time follows the time scale and a frame's scaled step is capped at
// MaximumDeltaTime, so one long stall cannot jump the game ahead; unscaled
// time and real time are never scaled or capped.
#pragma once

#include <cstdint>

namespace engine {

struct Time {
  /// Scaled seconds of the current frame; FixedDeltaTime inside FixedUpdate.
  static float DeltaTime();
  /// Real seconds of the current frame, not scaled and not capped.
  static float UnscaledDeltaTime();
  /// Scaled seconds since start-up, at the beginning of this frame (the
  /// fixed step's time inside FixedUpdate).
  static float ScaledTime();
  /// The same in double, for clocks that must not drift over long runs.
  static double ScaledTimeAsDouble();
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
