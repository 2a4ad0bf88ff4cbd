// Platform services: HTTP requests to outside servers.
#pragma once

#include "services/http_helper.h"
