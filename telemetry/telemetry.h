// Telemetry: record lines, the upload envelope and the server's replies.
#pragma once

#include "telemetry/flog_utils.h"
#include "telemetry/log_enums.h"
#include "telemetry/log_results.h"
#include "telemetry/model_log_one.h"
#include "telemetry/mo_log.h"
