// Geometry and pathfinding: A* on a grid of square cells, and the curve,
// math and conversion helpers.
#pragma once

#include "geometry/astar_util.h"
#include "geometry/star_grid.h"
