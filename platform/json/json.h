// The JSON mapper: JSON text to and from host values, with registrable
// exporters and importers.
#pragma once

#include "platform/json/json_data.h"
#include "platform/json/json_mapper.h"
#include "platform/json/json_writer.h"
