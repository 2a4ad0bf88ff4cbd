// Geometry and pathfinding: A* on a grid of square cells, and the curve,
// distance, transform, coordinate, clock-text and timestamp helpers, the
// spinning component and the debug shapes.
#pragma once

#include "geometry/astar_util.h"
#include "geometry/beizier_ext.h"
#include "geometry/draw_gizmos_helper.h"
#include "geometry/math_util.h"
#include "geometry/rect_transform_tool.h"
#include "geometry/rotate.h"
#include "geometry/star_grid.h"
#include "geometry/time_to_string_ext.h"
#include "geometry/timestamp_ext.h"
#include "geometry/transform_ext.h"
