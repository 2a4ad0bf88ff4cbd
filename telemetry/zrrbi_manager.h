// The heartbeat: while a player id is known, one HeartRequest every
// TotalTime seconds of scaled game time. Script code attaches it to a scene
// object of its choice. Main thread only.
#pragma once

#include <cstdint>

#include "platform/engine/component.h"

class ZRRBIManager : public engine::Behaviour {
 public:
  /// Seconds between heartbeats.
  int32_t TotalTime = 30;
  /// Scaled seconds gathered since the last heartbeat; it stays where it is
  /// while there is no player id.
  float CurrentTime = 0.0f;

  void Update() override;
};
