#include "platform/engine/mathf.h"

#include <cmath>

#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace engine {
namespace {

// One step of a critically damped spring (omega = 2 / smoothTime), with the
// exponential decay approximated by a Pade-like polynomial that stays stable
// for large steps. `V` is float, Vector2 or Vector3; `length` and `dot`
// give the norm so that the vector forms limit the speed of the whole vector.
template <typename V, typename Length, typename DotFn>
V SmoothDampStep(V current, V target, V& velocity, float smoothTime, float maxSpeed,
                 float deltaTime, Length length, DotFn dot) {
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = std::fmax(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  V change = current - target;
  V originalTarget = target;
  float maxChange = maxSpeed * smoothTime;
  float changeLength = length(change);
  if (changeLength > maxChange) change = change * (maxChange / changeLength);
  target = current - change;
  V temp = (velocity + change * omega) * deltaTime;
  velocity = (velocity - temp * omega) * decay;
  V output = target + (change + temp) * decay;
  // Arriving past the target in one step would be an overshoot: stop there.
  if (dot(originalTarget - current, output - originalTarget) > 0.0f) {
    output = originalTarget;
    velocity = (output - originalTarget) / deltaTime;
  }
  return output;
}

}  // namespace

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                        float maxSpeed, float deltaTime) {
  return SmoothDampStep(
      current, target, currentVelocity, smoothTime, maxSpeed, deltaTime,
      [](float v) { return std::fabs(v); }, [](float a, float b) { return a * b; });
}

Vector2 Vector2::SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime) {
  return SmoothDampStep(
      current, target, currentVelocity, smoothTime, maxSpeed, deltaTime,
      [](Vector2 v) { return v.Magnitude(); }, [](Vector2 a, Vector2 b) { return Dot(a, b); });
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime) {
  return SmoothDampStep(
      current, target, currentVelocity, smoothTime, maxSpeed, deltaTime,
      [](Vector3 v) { return v.Magnitude(); }, [](Vector3 a, Vector3 b) { return Dot(a, b); });
}

}  // namespace engine
