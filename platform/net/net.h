// The network layer: an HTTP(S) client on libcurl, the reachability probe and
// loopback test servers. Independent of the engine.
#pragma once

#include "platform/net/http_client.h"
#include "platform/net/loopback_server.h"
#include "platform/net/reachability.h"
