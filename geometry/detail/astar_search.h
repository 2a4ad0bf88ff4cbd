// The A* search loop and its two open lists: the plain insertion-ordered scan
// that defines which cell is chosen, and an indexed list that chooses the
// same cell in logarithmic time per step.
#pragma once

#include <algorithm>
#include <bit>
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
  struct Offset {
    int i, j;
  };
  static constexpr Offset kOffsets[8] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                         {0, 1},   {1, -1}, {1, 0},  {1, 1}};
  // Bit k set: kOffsets[k] is a move of the move set.
  unsigned moves = 0;
  switch (grid.m_Exclude) {
    case Exclude::None: moves = 0b1111'1111; break;
    case Exclude::Oblique: moves = 0b0101'1010; break;
    case Exclude::Straight: moves = 0b1010'0101; break;
    default: break;
  }
  for (int k = 0; k < 8; ++k) {
    if (!(moves >> k & 1)) continue;
    const int nx = cell.x + kOffsets[k].i;
    const int ny = cell.y + kOffsets[k].j;
    if (grid.Contains(nx, ny)) visit(grid.At(nx, ny));
  }
}

/// The reference: an insertion-ordered list scanned linearly, and a hash set
/// of closed cells. Choosing starts with the first entry; a later entry
/// replaces the candidate when its fCost is not higher and its hCost is
/// strictly lower.
class ScanOpenList {
 public:
  void Begin(const StarGrid&) {
    m_open.clear();
    m_closed.clear();
  }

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

/// Chooses exactly the cell the scan chooses, and keeps its marks between
/// searches so that a search touches only the cells it reaches.
///
/// Every entry has a slot; slot order is list order, a removed entry leaves
/// an empty slot, and compaction renumbers the live slots without changing
/// their order. The scan's choice is the end of its candidate chain c0, c1,
/// ...: c0 is the first entry, and c(k+1) is the first entry after ck with
/// fCost <= ck's fCost and hCost < ck's hCost (exactly the entry the scan
/// switches to next). m_chain holds a prefix of that chain for the current
/// list; each link also knows a slot `resume` such that no entry between it
/// and resume could follow it, so its successor is the first qualifying
/// entry from resume on. Each edit keeps this true:
///  - an append lands after every link and every resume slot;
///  - taking the chain's end c(k) leaves c(k-1) with nothing qualifying
///    before c(k)'s slot, which becomes its resume slot;
///  - a cost change of a link drops that link and the ones after it; a cost
///    change that makes an entry qualify as the successor of the last link
///    before it drops the links after that one and, when the entry lies
///    before its resume slot, moves the resume slot back to it.
/// A min-tree over the slots (least fCost and least hCost of each subtree)
/// finds the first qualifying entry from a resume slot on.
class IndexedOpenList {
 public:
  /// Starts a search on `grid` with an empty list and no closed cells.
  void Begin(const StarGrid& grid) {
    if (m_base != grid.grid.data() || m_mark.size() != grid.grid.size()) {
      m_base = grid.grid.data();
      m_mark.assign(grid.grid.size(), 0);
      m_slotOf.resize(grid.grid.size());
      m_openMark = 0;
    }
    m_openMark += 2;
    if (m_openMark == 0) {  // the stamps wrapped: forget every old mark
      std::fill(m_mark.begin(), m_mark.end(), 0);
      m_openMark = 2;
    }
    m_used = m_live = 0;
    m_chain.clear();
    Reshape(kMinCapacity);
  }

  bool Empty() const { return m_live == 0; }
  bool InOpen(const StarNode& n) const { return m_mark[Index(n)] == m_openMark; }
  bool Closed(const StarNode& n) const { return m_mark[Index(n)] == m_openMark + 1; }

  void Push(StarNode& n) {
    if (m_used == m_capacity) MakeRoom();
    const int slot = m_used++;
    m_nodes[static_cast<size_t>(slot)] = &n;
    m_mark[Index(n)] = m_openMark;
    m_slotOf[Index(n)] = slot;
    ++m_live;
    Set(slot, Costs{n.fCost(), n.hCost});
  }

  void CostsChanged(const StarNode& n) {
    const int slot = m_slotOf[Index(n)];
    Set(slot, Costs{n.fCost(), n.hCost});
    const auto later = std::lower_bound(m_chain.begin(), m_chain.end(), slot,
                                        [](const Link& l, int s) { return l.slot < s; });
    if (later != m_chain.end() && later->slot == slot) {
      m_chain.erase(later, m_chain.end());
    } else if (later != m_chain.begin() && Qualifies(slot, (later - 1)->slot)) {
      m_chain.erase(later, m_chain.end());
      m_chain.back().resume = std::min(m_chain.back().resume, slot);
    }
  }

  StarNode& PopBestAndClose() {
    if (m_chain.empty()) {
      const int first = FirstMatch(0, Costs{INT_MAX - 1, INT_MAX});
      m_chain.push_back(Link{first, first + 1});
    }
    for (;;) {
      const int next = FirstMatch(m_chain.back().resume, Leaf(m_chain.back().slot));
      if (next < 0) break;
      m_chain.push_back(Link{next, next + 1});
    }
    const int slot = m_chain.back().slot;
    m_chain.pop_back();
    if (!m_chain.empty()) m_chain.back().resume = slot + 1;
    StarNode& node = *m_nodes[static_cast<size_t>(slot)];
    Set(slot, kEmpty);
    --m_live;
    m_mark[Index(node)] = m_openMark + 1;
    return node;
  }

 private:
  static constexpr int kMinCapacity = 64;

  // A leaf's costs, or the least fCost and least hCost within a subtree.
  struct Costs {
    int f;
    int h;
    bool operator==(const Costs&) const = default;
  };
  // No query matches an empty slot: a live entry's hCost is below INT_MAX.
  static constexpr Costs kEmpty{INT_MAX, INT_MAX};
  struct Link {
    int slot;
    int resume;  // no entry in slots slot+1 … resume-1 qualifies as the next link
  };

  size_t Index(const StarNode& n) const { return static_cast<size_t>(&n - m_base); }
  const Costs& Leaf(int slot) const { return m_tree[static_cast<size_t>(m_capacity + slot)]; }

  // Whether the entry in `slot` would replace the candidate in `candidate`.
  bool Qualifies(int slot, int candidate) const { return MayHold(Leaf(slot), Leaf(candidate)); }
  static bool MayHold(const Costs& subtree, const Costs& bound) {
    return subtree.f <= bound.f && subtree.h < bound.h;
  }

  // Writes a slot's costs and refreshes the minima above it, stopping where
  // a minimum stays the same.
  void Set(int slot, Costs c) {
    size_t i = static_cast<size_t>(m_capacity + slot);
    m_tree[i] = c;
    for (i /= 2; i >= 1; i /= 2) {
      const Costs merged = Merge(i);
      if (m_tree[i] == merged) return;
      m_tree[i] = merged;
    }
  }
  Costs Merge(size_t i) const {
    const Costs& l = m_tree[2 * i];
    const Costs& r = m_tree[2 * i + 1];
    return Costs{std::min(l.f, r.f), std::min(l.h, r.h)};
  }

  // All slots are used: drop the empty ones when at least half are empty,
  // else double the capacity. Either way at least half the slots are free
  // afterwards, so the rebuild costs O(1) per append.
  void MakeRoom() {
    const int capacity = 2 * m_live <= m_capacity ? m_capacity : 2 * m_capacity;
    m_leaves.assign(static_cast<size_t>(capacity), kEmpty);
    int next = 0;
    size_t linkSlot = 0, linkResume = 0;
    for (int s = 0; s < m_used; ++s) {
      // Slot numbers below are live counts: a resume slot s becomes the
      // number of live slots before s.
      for (; linkResume < m_chain.size() && m_chain[linkResume].resume <= s; ++linkResume)
        m_chain[linkResume].resume = next;
      if (Leaf(s) == kEmpty) continue;
      if (linkSlot < m_chain.size() && m_chain[linkSlot].slot == s) m_chain[linkSlot++].slot = next;
      StarNode* node = m_nodes[static_cast<size_t>(s)];
      m_nodes[static_cast<size_t>(next)] = node;
      m_slotOf[Index(*node)] = next;
      m_leaves[static_cast<size_t>(next)] = Leaf(s);
      ++next;
    }
    for (; linkResume < m_chain.size(); ++linkResume) m_chain[linkResume].resume = next;
    m_used = next;
    m_capacity = capacity;
    m_tree.resize(2 * static_cast<size_t>(capacity));
    std::copy(m_leaves.begin(), m_leaves.end(), m_tree.begin() + capacity);
    for (size_t i = static_cast<size_t>(capacity) - 1; i >= 1; --i) m_tree[i] = Merge(i);
    m_nodes.resize(static_cast<size_t>(capacity), nullptr);
  }

  // An all-empty tree of `capacity` (a power of two) slots.
  void Reshape(int capacity) {
    m_capacity = capacity;
    m_tree.assign(2 * static_cast<size_t>(capacity), kEmpty);
    m_nodes.resize(static_cast<size_t>(capacity), nullptr);
  }

  // The first slot >= from whose entry has fCost <= bound.f and hCost <
  // bound.h; -1 when there is none. Starts at from's leaf and visits the
  // subtrees to its right from left to right, so a match close to `from`
  // costs little; descends only into subtrees whose minima allow a match,
  // and stops once only unused slots are left.
  int FirstMatch(int from, Costs bound) const {
    if (from >= m_used) return -1;
    const size_t leaves = static_cast<size_t>(m_capacity);
    size_t i = leaves + static_cast<size_t>(from);
    int height = 0;  // of node i above the leaves
    for (;;) {
      if (MayHold(m_tree[i], bound)) {
        if (height == 0) return static_cast<int>(i - leaves);
        i = 2 * i;  // its left child
        --height;
        continue;
      }
      const int up = std::countr_one(i);  // up while i is a right child
      i >>= up;
      height += up;
      if (i == 0) return -1;  // climbed past the root
      ++i;                    // i's right sibling
      if ((i << height) - leaves >= static_cast<size_t>(m_used)) return -1;
    }
  }

  const StarNode* m_base = nullptr;
  // Per grid cell: m_openMark while the cell is open in this search,
  // m_openMark + 1 once closed, anything else when this search has not
  // reached it; so a new search starts by raising m_openMark instead of
  // clearing the marks.
  std::vector<uint32_t> m_mark;
  uint32_t m_openMark = 0;     // even
  std::vector<int> m_slotOf;   // per grid cell: its slot while open
  std::vector<StarNode*> m_nodes;  // one per slot
  std::vector<Costs> m_tree;       // node 1 is the root; slot s is node m_capacity + s
  std::vector<Costs> m_leaves;     // scratch for MakeRoom
  std::vector<Link> m_chain;       // a prefix of the candidate chain
  int m_capacity = 0;
  int m_used = 0;
  int m_live = 0;
};

/// Searches from `start` to `end` with `open`, which Begin empties first;
/// true when `end` was reached. The start's own costs and parent are left as
/// an earlier search set them.
template <typename OpenList>
bool RunSearch(OpenList& open, StarGrid& grid, StarNode& start, StarNode& end) {
  open.Begin(grid);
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

/// The same with an open list made for this search alone.
template <typename OpenList>
bool RunSearch(StarGrid& grid, StarNode& start, StarNode& end) {
  OpenList open;
  return RunSearch(open, grid, start, end);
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
