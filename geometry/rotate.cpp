#include "geometry/rotate.h"

#include "platform/engine/component_factory.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

QUILL_ENGINE_COMPONENT(Rotate, "Rotate");

namespace {

constexpr float kDegreesPerSecond = 100.0f;

}  // namespace

void Rotate::Start() { angle = GetTransform()->EulerAngles(); }

void Rotate::Update() {
  // The angle is kept here rather than read back each frame, so it grows
  // without being folded into 0…360 by the rotation's Euler decomposition.
  angle.y += kDegreesPerSecond * engine::Time::DeltaTime();
  GetTransform()->SetEulerAngles(angle);
}
