// Telemetry: record lines, the upload envelope and the server's replies; the
// event operations, the signed upload and the heartbeat.
#pragma once

#include "telemetry/data_server_stand_in.h"
#include "telemetry/flog_utils.h"
#include "telemetry/local_clock.h"
#include "telemetry/log_enums.h"
#include "telemetry/log_mgr.h"
#include "telemetry/log_results.h"
#include "telemetry/model_log_one.h"
#include "telemetry/mo_log.h"
#include "telemetry/zr_tools.h"
#include "telemetry/zrrbi_manager.h"
#include "telemetry/zrrbi_mgr.h"
