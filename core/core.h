// Core services shared by the host: the singleton pattern, timers, messages
// and text tables.
#pragma once

#include "core/message_ctrl.h"
#include "core/message_send.h"
#include "core/multi_key_dictionary.h"
#include "core/singleton.h"
#include "core/time_mgr.h"
#include "core/txt_data.h"
