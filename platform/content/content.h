// The content layer: catalogs, the content build and server, the bundle
// cache and downloads, and asynchronous loading by address.
#pragma once

#include "platform/content/asset_system.h"
#include "platform/content/catalog.h"
#include "platform/content/content_build.h"
#include "platform/content/content_server.h"
#include "platform/content/operation.h"
#include "platform/content/signing.h"
