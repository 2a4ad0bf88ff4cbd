// The grid that AStarUtil searches: square cells in the world's XY plane.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/vector3.h"

namespace AStar {

/// Move sets; each names what is left out. Any other value gives a cell no
/// neighbours.
enum class Exclude : int32_t {
  None = 0,      // all 8 neighbours
  Oblique = 1,   // the 4 straight ones only
  Straight = 2,  // the 4 diagonal ones only
};

/// One grid cell. Search state (costs, parent) is what the last search that
/// reached the cell left in it.
class StarNode {
 public:
  bool isWall = false;
  /// The cell's centre in world space.
  engine::Vector3 pos;
  int x = 0;
  int y = 0;
  int gCost = 0;
  int hCost = 0;
  /// The cell this one was reached from; a cell of the same grid, valid as
  /// long as the grid lives. Null until a search reaches the cell.
  StarNode* parent = nullptr;

  int fCost() const { return gCost + hCost; }
};

/// Width × Height cells, every one present, indexed [x, y]. Cells never move
/// once the grid is built, so StarNode::parent pointers stay valid.
class StarGrid {
 public:
  StarGrid() = default;
  StarGrid(const StarGrid&) = delete;
  StarGrid& operator=(const StarGrid&) = delete;

  /// Cells in [x, y] order: the cell (x, y) is grid[x * Height + y].
  std::vector<StarNode> grid;
  int Width = 0;
  int Height = 0;
  /// Side of a cell in world units.
  float GridWidth = 0.0f;
  /// World position of the outer corner of cell (0, 0).
  engine::Vector3 m_StartPos;
  AStar::Exclude m_Exclude = AStar::Exclude::None;

  bool Contains(int x, int y) const { return x >= 0 && x < Width && y >= 0 && y < Height; }
  /// The cell at (x, y); the caller checks Contains first.
  StarNode& At(int x, int y) { return grid[static_cast<size_t>(x) * Height + y]; }
  const StarNode& At(int x, int y) const { return grid[static_cast<size_t>(x) * Height + y]; }
};

}  // namespace AStar
