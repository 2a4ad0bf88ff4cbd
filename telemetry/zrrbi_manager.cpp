#include "telemetry/zrrbi_manager.h"

#include "platform/engine/time.h"
#include "telemetry/log_mgr.h"

void ZRRBIManager::Update() {
  if (LogMgr::Instance().playerId.Empty()) return;
  CurrentTime += engine::Time::DeltaTime();
  if (CurrentTime >= static_cast<float>(TotalTime)) {
    CurrentTime = 0.0f;  // the excess of this frame is dropped
    LogMgr::Instance().HeartRequest();
  }
}
