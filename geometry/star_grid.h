// The grid that AStarUtil searches: square cells in the world's XY plane.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/vector3.h"

namespace AStar {

class StarNode;

/// Move sets; each names what is left out. Any other value gives a cell no
/// neighbours.
enum class Exclude : int32_t {
  None = 0,      // all 8 neighbours
  Oblique = 1,   // the 4 straight ones only
  Straight = 2,  // the 4 diagonal ones only
};

/// Width × Height cells, every one present, indexed [x, y]: the cell (x, y)
/// has the index x * Height + y.
///
/// A cell is not an object here but its parts in arrays: a wall byte, and
/// the search state (costs, parent, mark, open-list slot) packed into 16
/// bytes. A search
/// reads the wall byte and the state of every neighbour it looks at, so
/// each look is one byte from an array an eighth of the cell count in
/// size plus one cache line; a cell's centre and coordinates follow from its
/// index and are worked out when asked for. StarNode is the cell as callers
/// see it: a handle that reads and writes these arrays, one per cell, made
/// when first asked for (Node).
class StarGrid : public std::enable_shared_from_this<StarGrid> {
 public:
  /// What the last search that reached a cell left in it.
  struct CellState {
    int32_t gCost = 0;
    int32_t hCost = 0;
    // The cell's slot in the open list while it is open; see
    // detail::TreeOpenList, which alone reads and writes it.
    int32_t slot = 0;
    // The low four bits give the way to the cell it was reached from: 0 for
    // none yet, else 1 + an index into kWays (the parent of a cell is
    // always one of its neighbours). Above them: the mark of the search
    // that last reached the cell, which detail::TreeOpenList reads and
    // writes to tell open and closed cells.
    uint32_t tag = 0;
  };
  /// The neighbour offsets (i, j) a cell's parent can lie at.
  static constexpr int kWays[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
  /// Marks stay below this, in the tag's upper bits.
  static constexpr uint32_t kMarkLimit = 1u << 28;

  StarGrid() = default;
  /// `width` × `height` open cells of side `gridWidth` whose outer corner is
  /// `startPos`; the caller checks the sizes.
  StarGrid(engine::Vector3 startPos, float gridWidth, int width, int height)
      : Width(width),
        Height(height),
        GridWidth(gridWidth),
        m_StartPos(startPos),
        m_walls(static_cast<size_t>(width) * static_cast<size_t>(height), 0),
        m_cells(static_cast<size_t>(width) * static_cast<size_t>(height)) {}
  StarGrid(const StarGrid&) = delete;
  StarGrid& operator=(const StarGrid&) = delete;
  ~StarGrid();

  int Width = 0;
  int Height = 0;
  /// Side of a cell in world units.
  float GridWidth = 0.0f;
  /// World position of the outer corner of cell (0, 0).
  engine::Vector3 m_StartPos;
  AStar::Exclude m_Exclude = AStar::Exclude::None;

  bool Contains(int x, int y) const { return x >= 0 && x < Width && y >= 0 && y < Height; }
  size_t CellCount() const { return m_walls.size(); }
  /// The index of (x, y); the caller checks Contains first.
  int Index(int x, int y) const { return x * Height + y; }
  int XOf(int index) const { return index / Height; }
  int YOf(int index) const { return index % Height; }

  bool IsWall(int index) const { return m_walls[static_cast<size_t>(index)] != 0; }
  void SetWall(int index, bool wall) { m_walls[static_cast<size_t>(index)] = wall ? 1 : 0; }
  void ClearWalls() { std::fill(m_walls.begin(), m_walls.end(), uint8_t{0}); }
  /// One byte per cell, in index order: 1 for a wall.
  const uint8_t* Walls() const { return m_walls.data(); }

  /// The centre of the cell in world space, as the cell was placed when the
  /// grid was built: corner + ((x + 0.5) × side, (y + 0.5) × side, 0).
  engine::Vector3 CellPos(int index) const {
    return m_StartPos + engine::Vector3((XOf(index) + 0.5f) * GridWidth, (YOf(index) + 0.5f) * GridWidth, 0.0f);
  }

  /// The index of the cell that `index` was reached from in the last
  /// search that reached it; -1 before any.
  int Parent(int index) const {
    const uint32_t way = State(index).tag & 15u;
    if (way == 0) return -1;
    return index + kWays[way - 1][0] * Height + kWays[way - 1][1];
  }

  CellState& State(int index) { return m_cells[static_cast<size_t>(index)]; }
  const CellState& State(int index) const { return m_cells[static_cast<size_t>(index)]; }
  CellState* States() { return m_cells.data(); }

  /// The mark of the last search begun on this grid; see
  /// detail::TreeOpenList.
  uint32_t m_searchMark = 0;

  /// The handle on cell `index`; the caller checks the index. Every call
  /// for a cell gives the same StarNode, and the pointer shares ownership of
  /// the grid. The grid must be owned by a std::shared_ptr.
  std::shared_ptr<StarNode> Node(int index);

 private:
  // Handles are made a block at a time, for the blocks whose cells are
  // asked for: searches on a large grid that no caller looks at need none,
  // and a handle, once made, stays where it is (callers compare handles by
  // address).
  static constexpr int kNodeBlockBits = 6;

  std::vector<uint8_t> m_walls;
  std::vector<CellState> m_cells;
  std::vector<std::unique_ptr<StarNode[]>> m_nodes;
};

/// One cell of a grid as callers see it, made by its grid (StarGrid::Node)
/// and held through a pointer that shares ownership of the grid. It reads
/// and writes the grid's arrays, so it shows what the last search that
/// reached the cell left there, and stays readable after the grid has been
/// replaced as AStarUtil's current one.
class StarNode {
 public:
  /// Walls cannot be entered.
  bool isWall() const { return m_grid->IsWall(m_index); }
  void SetWall(bool wall) { m_grid->SetWall(m_index, wall); }
  /// The cell's centre in world space.
  engine::Vector3 pos() const { return m_grid->CellPos(m_index); }
  int x() const { return m_grid->XOf(m_index); }
  int y() const { return m_grid->YOf(m_index); }
  /// Cost from the start of the last search that reached the cell.
  int gCost() const { return m_grid->State(m_index).gCost; }
  void SetGCost(int cost) { m_grid->State(m_index).gCost = cost; }
  /// Estimated cost to the end of the last search that reached the cell.
  int hCost() const { return m_grid->State(m_index).hCost; }
  void SetHCost(int cost) { m_grid->State(m_index).hCost = cost; }
  int fCost() const { return gCost() + hCost(); }
  /// The cell this one was reached from in the last search that reached
  /// it; null until a search has.
  std::shared_ptr<StarNode> parent() const {
    const int p = m_grid->Parent(m_index);
    return p < 0 ? nullptr : m_grid->Node(p);
  }

  int Index() const { return m_index; }
  std::shared_ptr<StarGrid> Grid() const { return m_grid->shared_from_this(); }

 private:
  friend class StarGrid;
  StarNode() = default;
  StarNode(const StarNode&) = delete;
  StarNode& operator=(const StarNode&) = delete;

  StarGrid* m_grid = nullptr;  // the grid that holds this handle
  int m_index = 0;
};

inline StarGrid::~StarGrid() = default;

inline std::shared_ptr<StarNode> StarGrid::Node(int index) {
  if (m_nodes.empty()) m_nodes.resize((CellCount() >> kNodeBlockBits) + 1);
  std::unique_ptr<StarNode[]>& block = m_nodes[static_cast<size_t>(index) >> kNodeBlockBits];
  if (!block) {
    constexpr int kBlock = 1 << kNodeBlockBits;
    block.reset(new StarNode[kBlock]);
    const int first = index & ~(kBlock - 1);
    for (int k = 0; k < kBlock; ++k) {
      block[static_cast<size_t>(k)].m_grid = this;
      block[static_cast<size_t>(k)].m_index = first + k;
    }
  }
  return std::shared_ptr<StarNode>(shared_from_this(), &block[static_cast<size_t>(index) & ((1u << kNodeBlockBits) - 1)]);
}

}  // namespace AStar
