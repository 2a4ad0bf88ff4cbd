// Points along a quadratic Bezier curve.
#pragma once

#include <vector>

#include "platform/engine/vector3.h"

class BeizierExt {
 public:
  /// How many points a path has; truncated to a whole number when used.
  static inline float BeizierPointCount = 5.0f;

  /// Fills `_path` with the curve points at t = k / BeizierPointCount for
  /// k = 1, 2, … up to the count: the start itself is left out, the last
  /// point is the end. Returns true; when the count is not a usable array
  /// size, logs the error, leaves `_path` empty and returns false.
  static bool Bezier2Path(engine::Vector3 startPos, engine::Vector3 controlPos,
                          engine::Vector3 endPos, std::vector<engine::Vector3>& _path);

  /// Does nothing.
  static void End() {}

 private:
  static engine::Vector3 Bezier2(engine::Vector3 start, engine::Vector3 control,
                                 engine::Vector3 end, float t);
};
