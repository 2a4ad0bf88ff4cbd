// The host's start-up layer: script assembly loading and decryption, the
// launch sequence and the bridges into script code.
#pragma once

#include "host/crypto_helper.h"
#include "host/crypto_settings.h"
#include "host/dll_mgr.h"
#include "host/encryption.h"
#include "host/errors.h"
#include "host/jstream.h"
#include "host/adaptor_instance.h"
#include "host/app_layers.h"
#include "host/app_settings.h"
#include "host/scene_roots.h"
#include "host/tools.h"
#include "host/velmo_helper.h"
#include "host/bindings/adaptor_base.h"
#include "host/bindings/component_adapter.h"
#include "host/bindings/delegate_types.h"
#include "host/bindings/register_helpers.h"
#include "host/bindings/script_adaptors.h"
#include "host/bindings/value_type_binders.h"
#include "host/main_script.h"
#include "host/time_behaviour.h"
