// Bindable values and their JSON mapping.
#pragma once

#include "data/bindable_property.h"
#include "data/decimal.h"
#include "data/object.h"
#include "data/value_text.h"
#include "data/register_json_mapper_helper.h"
#include "data/value_parse.h"
