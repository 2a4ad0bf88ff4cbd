// Geometry and pathfinding: A* on a grid of square cells, and the curve,
// distance, clock-text and timestamp helpers, and the spinning component.
#pragma once

#include "geometry/astar_util.h"
#include "geometry/beizier_ext.h"
#include "geometry/math_util.h"
#include "geometry/rotate.h"
#include "geometry/star_grid.h"
#include "geometry/time_to_string_ext.h"
#include "geometry/timestamp_ext.h"
