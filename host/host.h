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
