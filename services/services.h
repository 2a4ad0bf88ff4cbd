// Platform services: HTTP requests to outside servers, rewarded ads, the
// store login and the real-name identity check.
#pragma once

#include "services/http_helper.h"
#include "services/idcheck_stand_in.h"
#include "services/reward_ads.h"
#include "services/tap_sdk_mgr.h"
#include "services/verified_sdk.h"
