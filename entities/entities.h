// Scene entities: the entity base with its cached placement and deferred
// actions.
#pragma once

#include "entities/entity_adaptor.h"
#include "entities/entity_base.h"
