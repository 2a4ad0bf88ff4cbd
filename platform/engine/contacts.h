// Contact events. There is no physics simulation here: a test or the app
// reports a contact to an object, and the engine delivers it to every
// behaviour on that object in the next fixed step, after FixedUpdate.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace engine {

class SceneObject;

enum class ContactPhase { Enter = 0, Stay = 1, Exit = 2 };

struct ContactPoint {
  Vector3 Point;
  Vector3 Normal;
  float Separation = 0.0f;
};

struct ContactPoint2D {
  Vector2 Point;
  Vector2 Normal;
  float Separation = 0.0f;
};

/// A 3D collision as the receiving object sees it.
struct Collision {
  std::shared_ptr<SceneObject> Other;
  Vector3 RelativeVelocity;
  Vector3 Impulse;
  std::vector<ContactPoint> Contacts;
};

struct Collision2D {
  std::shared_ptr<SceneObject> Other;
  Vector2 RelativeVelocity;
  std::vector<ContactPoint2D> Contacts;
};

/// The other party of a 3D trigger contact.
struct Collider {
  std::shared_ptr<SceneObject> Object;
  bool IsTrigger = true;
};

struct Collider2D {
  std::shared_ptr<SceneObject> Object;
  bool IsTrigger = true;
};

/// Queue a contact to `target`. Delivery goes to every behaviour on the
/// target, enabled or not (as engines do for contact events), provided the
/// target is still alive and active when the fixed step comes.
void ReportCollision(const std::shared_ptr<SceneObject>& target, ContactPhase phase,
                     Collision collision);
void ReportCollision2D(const std::shared_ptr<SceneObject>& target, ContactPhase phase,
                       Collision2D collision);
void ReportTrigger(const std::shared_ptr<SceneObject>& target, ContactPhase phase,
                   Collider other);
void ReportTrigger2D(const std::shared_ptr<SceneObject>& target, ContactPhase phase,
                     Collider2D other);

}  // namespace engine
