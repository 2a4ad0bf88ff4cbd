/*
 * Reads positions and Euler angles off a transform and rounds each coordinate through one shared
 * helper, leaving the transform unchanged. Normalization is the one operation that writes to it.
 */
#include "geometry/transform_ext.h"

#include "geometry/detail/round_decimals.h"
#include "platform/engine/quaternion.h"

namespace {

engine::Vector3 Round(engine::Vector3 v) {
  using geometry::detail::RoundTwoDecimals;
  return {RoundTwoDecimals(v.x), RoundTwoDecimals(v.y), RoundTwoDecimals(v.z)};
}

}  // namespace

engine::Vector3 TransformExt::RoundPos(const engine::Transform& transform) {
  return Round(transform.Position());
}

engine::Vector3 TransformExt::RoundLoacAngle(const engine::Transform& transform) {
  return Round(transform.LocalEulerAngles());
}

engine::Vector3 TransformExt::RoundAngle(const engine::Transform& transform) {
  return Round(transform.EulerAngles());
}

// Only local values are reset, so a child lands on its parent's position, not on the world origin.
void TransformExt::Normalization(engine::Transform& transform) {
  transform.SetLocalScale(engine::Vector3::One);
  transform.SetLocalPosition(engine::Vector3::Zero);
  transform.SetLocalRotation(engine::Quaternion::Identity);
}
