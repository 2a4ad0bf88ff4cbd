// VelmoHelper: put on a scene object, it hands that object's collision and
// trigger events to handlers registered by script code. Each event kind has
// one slot; registering again replaces the handler, an empty one clears it,
// and an event whose slot is empty is ignored. Main thread only.
#pragma once

#include <functional>

#include "platform/engine/component.h"
#include "platform/engine/contacts.h"

class VelmoHelper : public engine::Behaviour {
 public:
  using CollisionHandler = std::function<void(const engine::Collision&)>;
  using TriggerHandler = std::function<void(const engine::Collider&)>;
  using Trigger2DHandler = std::function<void(const engine::Collider2D&)>;

  VelmoHelper();
  ~VelmoHelper() override;

  void RegisterOnCollisionEnter(CollisionHandler handler) { ClllisionEnter = std::move(handler); }
  void RegisterOnCollisionStay(CollisionHandler handler) { ClllisionStay = std::move(handler); }
  void RegisterOnCollisionExit(CollisionHandler handler) { CollisionExit = std::move(handler); }
  void RegisterOnTriggerEnter(TriggerHandler handler) { TriggerEnter = std::move(handler); }
  void RegisterOnTriggerStay(TriggerHandler handler) { TriggerStay = std::move(handler); }
  void RegisterOnTriggerExit(TriggerHandler handler) { TriggerExit = std::move(handler); }
  void RegisterOnTriggerEnter(Trigger2DHandler handler) { TriggerEnter2D = std::move(handler); }
  void RegisterOnTriggerStay(Trigger2DHandler handler) { TriggerStay2D = std::move(handler); }
  void RegisterOnTriggerExit(Trigger2DHandler handler) { TriggerExit2D = std::move(handler); }

  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionStay(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void OnTriggerEnter(const engine::Collider& other) override;
  void OnTriggerStay(const engine::Collider& other) override;
  void OnTriggerExit(const engine::Collider& other) override;
  void OnTriggerEnter2D(const engine::Collider2D& other) override;
  void OnTriggerStay2D(const engine::Collider2D& other) override;
  void OnTriggerExit2D(const engine::Collider2D& other) override;

  // The handler slots, in this order.
  CollisionHandler ClllisionEnter;
  CollisionHandler ClllisionStay;
  CollisionHandler CollisionExit;
  TriggerHandler TriggerEnter;
  TriggerHandler TriggerStay;
  TriggerHandler TriggerExit;
  Trigger2DHandler TriggerEnter2D;
  Trigger2DHandler TriggerStay2D;
  Trigger2DHandler TriggerExit2D;
};
