// A* pathfinding on a StarGrid, reached as Singleton<AStar::AStarUtil>.
#pragma once

#include <memory>
#include <vector>

#include "core/singleton.h"
#include "geometry/star_grid.h"
#include "platform/engine/vector3.h"

namespace AStar {
namespace detail {
class IndexedOpenList;
}

/// The cells of a path, from the first step after the start up to the end:
/// the grid's own handles on them (StarGrid::Node). Each entry shares
/// ownership of its grid, so a path stays readable after InitAStarGrid has
/// replaced the grid.
using StarPath = std::vector<std::shared_ptr<StarNode>>;

/// Main thread only; one search at a time (the cells hold search state).
/// Every operation but UpdateDraw needs a grid: without one it throws
/// std::logic_error.
class AStarUtil : public Singleton<AStarUtil> {
 public:
  AStarUtil();
  ~AStarUtil();

  /// The current grid; null until InitAStarGrid.
  std::shared_ptr<StarGrid> grid;

  /// Replaces the grid by `_width` × `_height` open cells of side
  /// `_gridWidth` whose outer corner is `_startPos`; the move set goes back
  /// to None. Throws std::invalid_argument for a negative size or a cell
  /// side that is not a positive finite number.
  void InitAStarGrid(engine::Vector3 _startPos, float _gridWidth, int _width, int _height);

  /// Path between two cells; empty when there is none or start is end.
  /// Throws std::out_of_range when either cell lies outside the grid.
  StarPath FindPath(int _startx, int _starty, int _endx, int _endy);
  /// Path between the cells under two world positions; positions off the
  /// grid map to the nearest edge cell, z is ignored.
  StarPath FindPath(engine::Vector3 _start, engine::Vector3 _end);
  /// The same two searches, with the path in storage that the util keeps
  /// and fills again on the next of these calls (InitAStarGrid empties it):
  /// for callers that search often and read each path at once, as the
  /// script bindings do, so that a search allocates nothing.
  const StarPath& FindPathReusing(int _startx, int _starty, int _endx, int _endy);
  const StarPath& FindPathReusing(engine::Vector3 _start, engine::Vector3 _end);

  /// Sets a cell's wall flag; cells outside the grid are ignored.
  void ISWall(int _x, int _y, bool _wall);
  /// The wall flag of cell (row, col) taken as (x, y); true outside the grid.
  bool ISWall(int row, int col) const;

  /// Sets the move set for later searches.
  void Exclude(AStar::Exclude _exclude);
  void ClearAllWall();
  /// Does nothing: the grid has no debug drawing in this host.
  void UpdateDraw() {}

 private:
  /// The index of the cell under a world position, clamped to the grid (z
  /// ignored).
  int CellAt(engine::Vector3 position);
  StarGrid& RequireGrid(const char* operation) const;
  /// The cell of (x, y), refused with std::out_of_range outside the grid.
  int CheckedCell(int x, int y, const char* which) const;
  /// Searches and puts the path into `path`, emptied first.
  void Search(int start, int end, StarPath& path);

  // Kept from search to search, so its tree and slot arrays are reused.
  std::unique_ptr<detail::IndexedOpenList> m_open;
  StarPath m_reused;  // the path FindPathReusing gives
};

}  // namespace AStar
