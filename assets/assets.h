// Asset management: the instance pool, reference-counted loaded assets,
// scene loading and the dynamic sprite atlas.
#pragma once

#include "assets/address_mgr.h"
#include "assets/asset_time.h"
#include "assets/address_reference_mgr.h"
#include "assets/dynamic_atlas.h"
#include "assets/scene_mgr.h"
