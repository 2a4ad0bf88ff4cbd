// Distance helpers.
#pragma once

#include "platform/engine/vector3.h"

class MathUtil {
 public:
  /// Euclidean distance.
  static float GetDistance(engine::Vector3 _start, engine::Vector3 _end);
  /// True when the two points are strictly closer than `_dis` (compared
  /// squared, so no root is taken).
  static bool ToDistance(engine::Vector3 _start, engine::Vector3 _end, float _dis);
};
