// A component that spins its object about the vertical axis.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/vector3.h"

/// Turns its object about the world's vertical axis at 100 degrees per
/// second of scaled game time, starting from the object's world Euler angles
/// at Start.
class Rotate : public engine::Behaviour {
 public:
  /// World Euler angles in degrees that the object is set to every frame.
  engine::Vector3 angle;

  void Start() override;
  void Update() override;
};
