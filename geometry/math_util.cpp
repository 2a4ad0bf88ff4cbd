/*
 * Straight-line distance between two points, and a range test that excludes the boundary itself.
 */
#include "geometry/math_util.h"

float MathUtil::GetDistance(engine::Vector3 _start, engine::Vector3 _end) {
  return (_end - _start).Magnitude();
}

bool MathUtil::ToDistance(engine::Vector3 _start, engine::Vector3 _end, float _dis) {
  return (_end - _start).SqrMagnitude() < _dis * _dis;
}
