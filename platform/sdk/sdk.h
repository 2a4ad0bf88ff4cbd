// Outside services the host talks to through vendor SDKs, in our own shape:
// the ad network, the store login, and the settings that name and unlock
// outside services.
#pragma once

#include "platform/sdk/ad_network.h"
#include "platform/sdk/delivery.h"
#include "platform/sdk/dev_certificates.h"
#include "platform/sdk/service_settings.h"
#include "platform/sdk/simulated_ad_network.h"
#include "platform/sdk/simulated_store_login.h"
#include "platform/sdk/store_login.h"
