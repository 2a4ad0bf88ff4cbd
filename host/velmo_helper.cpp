#include "host/velmo_helper.h"

#include "platform/engine/component_factory.h"

namespace {

// A handler may register a replacement for its own slot (or clear it) while
// it runs, so it is called through a copy that outlives the reassignment.
template <class Handler, class Arg>
void Forward(const Handler& slot, const Arg& arg) {
  if (!slot) return;
  Handler running = slot;
  running(arg);
}

}  // namespace

VelmoHelper::VelmoHelper() = default;
VelmoHelper::~VelmoHelper() = default;

void VelmoHelper::OnCollisionEnter(const engine::Collision& c) { Forward(ClllisionEnter, c); }
void VelmoHelper::OnCollisionStay(const engine::Collision& c) { Forward(ClllisionStay, c); }
void VelmoHelper::OnCollisionExit(const engine::Collision& c) { Forward(CollisionExit, c); }
void VelmoHelper::OnTriggerEnter(const engine::Collider& o) { Forward(TriggerEnter, o); }
void VelmoHelper::OnTriggerStay(const engine::Collider& o) { Forward(TriggerStay, o); }
void VelmoHelper::OnTriggerExit(const engine::Collider& o) { Forward(TriggerExit, o); }
void VelmoHelper::OnTriggerEnter2D(const engine::Collider2D& o) { Forward(TriggerEnter2D, o); }
void VelmoHelper::OnTriggerStay2D(const engine::Collider2D& o) { Forward(TriggerStay2D, o); }
void VelmoHelper::OnTriggerExit2D(const engine::Collider2D& o) { Forward(TriggerExit2D, o); }

QUILL_ENGINE_COMPONENT(VelmoHelper, "VelmoHelper");
