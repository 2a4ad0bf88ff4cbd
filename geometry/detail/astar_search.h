// The A* search loop and its two open lists: the plain insertion-ordered scan
// that defines which cell is chosen, and an indexed list that chooses the
// same cell in logarithmic time per step.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "geometry/star_grid.h"

namespace AStar::detail {

/// Step cost and estimate: 10 per straight step, 14 per diagonal step.
inline int Distance(const StarNode& a, const StarNode& b) {
  const int dx = std::abs(a.x - b.x);
  const int dy = std::abs(a.y - b.y);
  const int diagonal = std::min(dx, dy);
  return 14 * diagonal + 10 * (std::max(dx, dy) - diagonal);
}

/// Calls visit(neighbour) in the fixed order i = -1..1, then j = -1..1.
/// Walls are not filtered; diagonal steps ignore the cells beside them.
template <typename Visit>
void ForEachNeighbour(StarGrid& grid, const StarNode& cell, Visit&& visit) {
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      if (i == 0 && j == 0) continue;
      bool allowed = false;
      switch (grid.m_Exclude) {
        case Exclude::None: allowed = true; break;
        case Exclude::Oblique: allowed = i == 0 || j == 0; break;
        case Exclude::Straight: allowed = i != 0 && j != 0; break;
        default: allowed = false; break;
      }
      if (!allowed) continue;
      const int nx = cell.x + i;
      const int ny = cell.y + j;
      if (grid.Contains(nx, ny)) visit(grid.At(nx, ny));
    }
  }
}

/// The reference: an insertion-ordered list scanned linearly, and a hash set
/// of closed cells. Choosing starts with the first entry; a later entry
/// replaces the candidate when its fCost is not higher and its hCost is
/// strictly lower.
class ScanOpenList {
 public:
  explicit ScanOpenList(const StarGrid&) {}

  bool Empty() const { return m_open.empty(); }
  bool InOpen(const StarNode& n) const {
    return std::find(m_open.begin(), m_open.end(), &n) != m_open.end();
  }
  bool Closed(const StarNode& n) const { return m_closed.count(&n) != 0; }
  void Push(StarNode& n) { m_open.push_back(&n); }
  void CostsChanged(const StarNode&) {}

  StarNode& PopBestAndClose() {
    size_t best = 0;
    for (size_t i = 1; i < m_open.size(); ++i) {
      if (m_open[i]->fCost() <= m_open[best]->fCost() &&
          m_open[i]->hCost < m_open[best]->hCost)
        best = i;
    }
    StarNode& node = *m_open[best];
    m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(best));
    m_closed.insert(&node);
    return node;
  }

 private:
  std::vector<StarNode*> m_open;
  std::unordered_set<const StarNode*> m_closed;
};

/// Chooses exactly the cell the scan chooses. Every entry keeps the slot it
/// got when it was appended, so slot order is list order and a removed entry
/// is an empty slot. The scan's candidate chain is rebuilt by jumps: from the
/// candidate in slot q, the next candidate is the first live slot after q
/// with fCost <= the candidate's fCost and hCost < its hCost, which is
/// precisely the entry the scan would switch to next. A min-tree over the
/// slots (least fCost and least hCost of each subtree) finds that slot
/// without visiting subtrees that cannot hold it.
class IndexedOpenList {
 public:
  explicit IndexedOpenList(const StarGrid& grid)
      : m_base(grid.grid.data()), m_state(grid.grid.size(), kUnseen),
        m_slotOf(grid.grid.size(), -1) {
    Grow(64);
  }

  bool Empty() const { return m_live == 0; }
  bool InOpen(const StarNode& n) const { return m_state[Index(n)] == kOpen; }
  bool Closed(const StarNode& n) const { return m_state[Index(n)] == kClosed; }

  void Push(StarNode& n) {
    if (m_used == m_capacity) Grow(m_capacity * 2);
    const int slot = m_used++;
    m_nodes[static_cast<size_t>(slot)] = &n;
    m_slotOf[Index(n)] = slot;
    m_state[Index(n)] = kOpen;
    ++m_live;
    Set(slot, n.fCost(), n.hCost);
  }

  void CostsChanged(const StarNode& n) {
    const int slot = m_slotOf[Index(n)];
    Set(slot, n.fCost(), n.hCost);
  }

  StarNode& PopBestAndClose() {
    int slot = FirstLive(0);
    for (;;) {
      const int next = FirstBetter(slot + 1, m_minF[Leaf(slot)], m_minH[Leaf(slot)]);
      if (next < 0) break;
      slot = next;
    }
    StarNode& node = *m_nodes[static_cast<size_t>(slot)];
    Set(slot, INT_MAX, INT_MAX);
    --m_live;
    m_state[Index(node)] = kClosed;
    return node;
  }

 private:
  static constexpr uint8_t kUnseen = 0, kOpen = 1, kClosed = 2;

  size_t Index(const StarNode& n) const { return static_cast<size_t>(&n - m_base); }
  size_t Leaf(int slot) const { return static_cast<size_t>(m_capacity + slot); }

  void Grow(int capacity) {
    std::vector<int> minF(2 * static_cast<size_t>(capacity), INT_MAX);
    std::vector<int> minH(2 * static_cast<size_t>(capacity), INT_MAX);
    for (int s = 0; s < m_used; ++s) {
      minF[static_cast<size_t>(capacity + s)] = m_minF[Leaf(s)];
      minH[static_cast<size_t>(capacity + s)] = m_minH[Leaf(s)];
    }
    for (size_t i = static_cast<size_t>(capacity) - 1; i >= 1; --i) {
      minF[i] = std::min(minF[2 * i], minF[2 * i + 1]);
      minH[i] = std::min(minH[2 * i], minH[2 * i + 1]);
    }
    m_minF.swap(minF);
    m_minH.swap(minH);
    m_nodes.resize(static_cast<size_t>(capacity), nullptr);
    m_capacity = capacity;
  }

  // Removed slots hold (INT_MAX, INT_MAX), which no query can match: a live
  // entry's hCost is always below INT_MAX.
  void Set(int slot, int f, int h) {
    size_t i = Leaf(slot);
    m_minF[i] = f;
    m_minH[i] = h;
    for (i /= 2; i >= 1; i /= 2) {
      m_minF[i] = std::min(m_minF[2 * i], m_minF[2 * i + 1]);
      m_minH[i] = std::min(m_minH[2 * i], m_minH[2 * i + 1]);
    }
  }

  int FirstLive(int from) const { return FirstMatch(1, 0, m_capacity, from, INT_MAX - 1, INT_MAX); }
  int FirstBetter(int from, int f, int h) const { return FirstMatch(1, 0, m_capacity, from, f, h); }

  // First slot >= from in the subtree `node` covering [lo, hi) whose entry
  // has fCost <= f and hCost < h; -1 when there is none.
  int FirstMatch(size_t node, int lo, int hi, int from, int f, int h) const {
    if (hi <= from || m_minF[node] > f || m_minH[node] >= h) return -1;
    if (hi - lo == 1) return lo;
    const int mid = lo + (hi - lo) / 2;
    const int left = FirstMatch(2 * node, lo, mid, from, f, h);
    if (left >= 0) return left;
    return FirstMatch(2 * node + 1, mid, hi, from, f, h);
  }

  const StarNode* m_base;
  std::vector<uint8_t> m_state;
  std::vector<int> m_slotOf;
  std::vector<StarNode*> m_nodes;
  std::vector<int> m_minF;
  std::vector<int> m_minH;
  int m_capacity = 0;
  int m_used = 0;
  int m_live = 0;
};

/// Searches from `start` to `end`; true when `end` was reached. The start's
/// own costs and parent are left as an earlier search set them.
template <typename OpenList>
bool RunSearch(StarGrid& grid, StarNode& start, StarNode& end) {
  OpenList open(grid);
  open.Push(start);
  while (!open.Empty()) {
    StarNode& current = open.PopBestAndClose();
    if (&current == &end) return true;
    ForEachNeighbour(grid, current, [&](StarNode& n) {
      if (n.isWall || open.Closed(n)) return;
      const int g = current.gCost + Distance(current, n);
      const bool inOpen = open.InOpen(n);
      if (g < n.gCost || !inOpen) {
        n.gCost = g;
        n.hCost = Distance(n, end);
        n.parent = &current;
        if (inOpen) open.CostsChanged(n);
        else open.Push(n);
      }
    });
  }
  return false;
}

/// The cells from the first step after `start` up to `end`, following the
/// parents a successful search left.
inline std::vector<StarNode*> TracePath(StarNode& start, StarNode& end) {
  std::vector<StarNode*> path;
  for (StarNode* n = &end; n != &start; n = n->parent) path.push_back(n);
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace AStar::detail
