/*
 * Runs grid path searches for callers that give either cell coordinates or world positions. Both
 * forms are turned into cell indices first, by CheckedCell, which refuses cells outside the grid,
 * or by CellAt, which clamps to it. Search then runs on the indices and rebuilds the path from the
 * parents left in the grid. InitAStarGrid must come first, since the other operations here go
 * through RequireGrid.
 */
#include "geometry/astar_util.h"

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "geometry/detail/astar_search.h"

namespace AStar {
namespace {

std::string CellText(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// floor(offset / side) clamped to 0 … count-1, done in float as the cell
// positions are; a NaN offset counts as the low edge.
int ClampedCell(float offset, float side, int count) {
  const float cell = std::floor(offset / side);
  if (!(cell >= 0.0f)) return 0;
  // The upper bound is tested while the value is still a float, because converting one beyond
  // int's range is undefined. With side 0.5 and count 4, offset 1.0 gives cell 2 and offset 42
  // gives cell 3.
  if (cell >= static_cast<float>(count - 1)) return count - 1;
  return static_cast<int>(cell);
}

}  // namespace

AStarUtil::AStarUtil() : m_open(std::make_unique<detail::IndexedOpenList>()) {}
// Defined here, where IndexedOpenList is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
AStarUtil::~AStarUtil() = default;

StarGrid& AStarUtil::RequireGrid(const char* operation) const {
  if (!grid) throw std::logic_error(std::string(operation) + ": no grid; call InitAStarGrid first");
  return *grid;
}

void AStarUtil::InitAStarGrid(engine::Vector3 _startPos, float _gridWidth, int _width,
                              int _height) {
  if (_width < 0 || _height < 0)
    throw std::invalid_argument("InitAStarGrid: negative grid size " + std::to_string(_width) +
                                " x " + std::to_string(_height));
  // Multiplied as long long because the int product could overflow before the test: 65536 x 65536
  // is 2^32.
  if (static_cast<long long>(_width) * _height > INT_MAX)
    throw std::invalid_argument("InitAStarGrid: grid too large");
  // A zero, negative or non-finite side would put every cell on one spot and
  // make the world-to-cell mapping divide by zero.
  if (!(_gridWidth > 0.0f) || !std::isfinite(_gridWidth))
    throw std::invalid_argument("InitAStarGrid: cell side must be a positive number");

  // The kept path's cells would keep the old grid alive.
  m_reused.clear();
  grid = std::make_shared<StarGrid>(_startPos, _gridWidth, _width, _height);
}

int AStarUtil::CheckedCell(int x, int y, const char* which) const {
  const StarGrid& g = RequireGrid("FindPath");
  if (!g.Contains(x, y))
    throw std::out_of_range(std::string("FindPath: ") + which + " cell " + CellText(x, y) + " is outside the grid");
  return g.Index(x, y);
}

StarPath AStarUtil::FindPath(int _startx, int _starty, int _endx, int _endy) {
  StarPath path;
  const int start = CheckedCell(_startx, _starty, "start");
  Search(start, CheckedCell(_endx, _endy, "end"), path);
  return path;
}

StarPath AStarUtil::FindPath(engine::Vector3 _start, engine::Vector3 _end) {
  StarPath path;
  const int start = CellAt(_start);
  Search(start, CellAt(_end), path);
  return path;
}

const StarPath& AStarUtil::FindPathReusing(int _startx, int _starty, int _endx, int _endy) {
  // Both cells are resolved before Search empties m_reused, so a refused cell leaves the previous
  // path as it was.
  const int start = CheckedCell(_startx, _starty, "start");
  Search(start, CheckedCell(_endx, _endy, "end"), m_reused);
  return m_reused;
}

const StarPath& AStarUtil::FindPathReusing(engine::Vector3 _start, engine::Vector3 _end) {
  const int start = CellAt(_start);
  Search(start, CellAt(_end), m_reused);
  return m_reused;
}

int AStarUtil::CellAt(engine::Vector3 position) {
  StarGrid& g = RequireGrid("FindPath");
  // With no cells, ClampedCell could only give 0 or -1, and neither would be a valid cell.
  if (g.Width == 0 || g.Height == 0) throw std::out_of_range("FindPath: the grid has no cells");
  const int x = ClampedCell(position.x - g.m_StartPos.x, g.GridWidth, g.Width);
  const int y = ClampedCell(position.y - g.m_StartPos.y, g.GridWidth, g.Height);
  return g.Index(x, y);
}

void AStarUtil::ISWall(int _x, int _y, bool _wall) {
  StarGrid& g = RequireGrid("ISWall");
  if (g.Contains(_x, _y)) g.SetWall(g.Index(_x, _y), _wall);
}

bool AStarUtil::ISWall(int row, int col) const {
  const StarGrid& g = RequireGrid("ISWall");
  return !g.Contains(row, col) || g.IsWall(g.Index(row, col));
}

void AStarUtil::Exclude(AStar::Exclude _exclude) { RequireGrid("Exclude").m_Exclude = _exclude; }

void AStarUtil::ClearAllWall() {
  RequireGrid("ClearAllWall").ClearWalls();
}

// Uses grid unchecked: callers get start and end from CheckedCell or CellAt, which have already
// required it.
void AStarUtil::Search(int start, int end, StarPath& path) {
  path.clear();
  if (!detail::RunSearch(*m_open, *grid, start, end)) return;
  // The parents lead from the end back to the start: count the steps, then
  // fill the path from its end.
  size_t steps = 0;
  for (int n = end; n != start; n = grid->Parent(n)) ++steps;
  path.resize(steps);
  // Counting first lets each handle go straight to its final place. For (0,0) to (2,2) by way of
  // (1,1), steps is 2: (2,2) goes to path[1], then (1,1) to path[0], and the start is left out.
  for (int n = end; n != start; n = grid->Parent(n)) path[--steps] = grid->Node(n);
}

}  // namespace AStar
