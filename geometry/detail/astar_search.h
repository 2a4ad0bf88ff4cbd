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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/star_grid.h"

namespace AStar::detail {

/// Step cost and estimate: 10 per straight step, 14 per diagonal step.
inline int Distance(const StarNode& a, const StarNode& b) {
  const int dx = std::abs(a.x - b.x);
  const int dy = std::abs(a.y - b.y);
  // 14 × min + 10 × (max − min), as 10 × (dx + dy) − 6 × min.
  return 10 * (dx + dy) - 6 * std::min(dx, dy);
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
  for (; moves != 0; moves &= moves - 1) {
    const int k = std::countr_zero(moves);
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
/// A min-tree over the slots finds the first qualifying entry from a resume
/// slot on. Each tree node holds the costs of eight children side by side,
/// one cache line, so a test of all eight is a few loads and no branches,
/// and the tree is a third as deep as a binary one.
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
  static constexpr int kFan = 8;        // children per tree node
  static constexpr int kFanBits = 3;    // log2(kFan)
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
  // Node i of level 0 holds the costs of slots 8i … 8i+7; node i of a level
  // above holds the minima of nodes 8i … 8i+7 of the level below. The top
  // level is one node.
  struct alignas(64) TreeNode {
    int f[kFan];
    int h[kFan];
  };

  size_t Index(const StarNode& n) const { return static_cast<size_t>(&n - m_base); }
  TreeNode& At(int level, size_t node) { return m_tree[m_levelStart[static_cast<size_t>(level)] + node]; }
  const TreeNode& At(int level, size_t node) const {
    return m_tree[m_levelStart[static_cast<size_t>(level)] + node];
  }
  Costs Leaf(int slot) const {
    const TreeNode& n = m_tree[static_cast<size_t>(slot) >> kFanBits];
    const int k = slot & (kFan - 1);
    return Costs{n.f[k], n.h[k]};
  }
  int Levels() const { return m_levels; }
  size_t LevelSize(int level) const {
    return m_levelStart[static_cast<size_t>(level) + 1] - m_levelStart[static_cast<size_t>(level)];
  }

  // Whether the entry in `slot` would replace the candidate in `candidate`.
  bool Qualifies(int slot, int candidate) const {
    const Costs s = Leaf(slot), c = Leaf(candidate);
    return s.f <= c.f && s.h < c.h;
  }
  // Bit k set: child k of the node may hold an entry with fCost <= bound.f
  // and hCost < bound.h (at level 0: slot 8i+k holds one).
  static unsigned Matches(const TreeNode& n, Costs bound) {
#if defined(__SSE2__)
    const __m128i f = _mm_set1_epi32(bound.f);
    const __m128i h = _mm_set1_epi32(bound.h);
    const auto four = [&](int first) {
      const __m128i nf = _mm_load_si128(reinterpret_cast<const __m128i*>(n.f + first));
      const __m128i nh = _mm_load_si128(reinterpret_cast<const __m128i*>(n.h + first));
      // not (nf > f), and h > nh
      const __m128i ok = _mm_andnot_si128(_mm_cmpgt_epi32(nf, f), _mm_cmpgt_epi32(h, nh));
      return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(ok)));
    };
    return four(0) | four(4) << 4;
#else
    unsigned mask = 0;
    for (int k = 0; k < kFan; ++k)
      mask |= static_cast<unsigned>((n.f[k] <= bound.f) & (n.h[k] < bound.h)) << k;
    return mask;
#endif
  }
  static Costs Minima(const TreeNode& n) {
#if defined(__SSE2__)
    const auto min = [](__m128i a, __m128i b) {
      const __m128i less = _mm_cmplt_epi32(a, b);
      return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
    };
    const auto least = [&](const int* lanes) {
      __m128i m = min(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)),
                      _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 4)));
      m = min(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
      m = min(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
      return _mm_cvtsi128_si32(m);
    };
    return Costs{least(n.f), least(n.h)};
#else
    Costs c = kEmpty;
    for (int k = 0; k < kFan; ++k) {
      c.f = std::min(c.f, n.f[k]);
      c.h = std::min(c.h, n.h[k]);
    }
    return c;
#endif
  }

  // Writes a slot's costs and refreshes the minima above it, stopping where
  // a minimum stays the same.
  void Set(int slot, Costs c) {
    size_t node = static_cast<size_t>(slot);
    for (int level = 0;; ++level) {
      const size_t k = node & (kFan - 1);
      node >>= kFanBits;
      TreeNode& n = At(level, node);
      if (n.f[k] == c.f && n.h[k] == c.h) return;
      n.f[k] = c.f;
      n.h[k] = c.h;
      if (level + 1 == Levels()) return;
      c = Minima(n);
    }
  }

  // All slots are used: drop the empty ones when at least half are empty,
  // else double the capacity. Either way at least half the slots are free
  // afterwards, so the rebuild costs O(1) per append.
  void MakeRoom() {
    const int capacity = 2 * m_live <= m_capacity ? m_capacity : 2 * m_capacity;
    m_leaves.clear();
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
      m_leaves.push_back(Leaf(s));
      ++next;
    }
    for (; linkResume < m_chain.size(); ++linkResume) m_chain[linkResume].resume = next;
    m_used = next;
    Reshape(capacity);
    for (size_t s = 0; s < m_leaves.size(); ++s) {
      TreeNode& n = m_tree[s >> kFanBits];
      n.f[s & (kFan - 1)] = m_leaves[s].f;
      n.h[s & (kFan - 1)] = m_leaves[s].h;
    }
    for (int level = 1; level < Levels(); ++level) {
      const size_t below = LevelSize(level - 1);
      for (size_t child = 0; child < below; ++child) {
        const Costs c = Minima(At(level - 1, child));
        TreeNode& n = At(level, child >> kFanBits);
        n.f[child & (kFan - 1)] = c.f;
        n.h[child & (kFan - 1)] = c.h;
      }
    }
  }

  // An all-empty tree of `capacity` (a power of two, at least kFan²) slots.
  void Reshape(int capacity) {
    m_capacity = capacity;
    m_levelStart.clear();
    size_t nodes = static_cast<size_t>(capacity) >> kFanBits, total = 0;
    for (;;) {
      m_levelStart.push_back(total);
      total += nodes;
      if (nodes == 1) break;
      nodes = (nodes + kFan - 1) >> kFanBits;
    }
    m_levelStart.push_back(total);
    m_levels = static_cast<int>(m_levelStart.size()) - 1;
    TreeNode empty;
    std::fill(std::begin(empty.f), std::end(empty.f), kEmpty.f);
    std::fill(std::begin(empty.h), std::end(empty.h), kEmpty.h);
    m_tree.assign(total, empty);
    m_nodes.resize(static_cast<size_t>(capacity), nullptr);
  }

  // The first slot >= from whose entry has fCost <= bound.f and hCost <
  // bound.h; -1 when there is none. Starts at from's node on level 0 and
  // climbs, trying the children to the right of the way up from left to
  // right, so a match close to `from` costs little; descends only into
  // subtrees whose minima allow a match, and stops once only unused slots
  // are left.
  int FirstMatch(int from, Costs bound) const {
    if (from >= m_used) return -1;
    size_t pos = static_cast<size_t>(from);
    unsigned firstChild = static_cast<unsigned>(pos & (kFan - 1));
    for (int level = 0; level < Levels(); ++level) {
      const size_t node = pos >> kFanBits;
      for (unsigned mask = Matches(At(level, node), bound) & (~0u << firstChild); mask != 0;
           mask &= mask - 1) {
        const int found = Descend(level, node * kFan + static_cast<size_t>(std::countr_zero(mask)), bound);
        if (found >= 0) return found;
      }
      // Slots from (node + 1) << (kFanBits * (level + 1)) on are right of
      // this node's subtree.
      if ((node + 1) << (kFanBits * (level + 1)) >= static_cast<size_t>(m_used)) return -1;
      pos = node;
      firstChild = static_cast<unsigned>(pos & (kFan - 1)) + 1;
    }
    return -1;
  }
  // The first matching slot within child `child` of a node on `level`,
  // whose minima allow a match; -1 when none of its entries matches.
  int Descend(int level, size_t child, Costs bound) const {
    if (level == 0) return static_cast<int>(child);
    for (unsigned mask = Matches(At(level - 1, child), bound); mask != 0; mask &= mask - 1) {
      const int found = Descend(level - 1, child * kFan + static_cast<size_t>(std::countr_zero(mask)), bound);
      if (found >= 0) return found;
    }
    return -1;
  }

  const StarNode* m_base = nullptr;
  // Per grid cell: m_openMark while the cell is open in this search,
  // m_openMark + 1 once closed, anything else when this search has not
  // reached it; so a new search starts by raising m_openMark instead of
  // clearing the marks.
  std::vector<uint32_t> m_mark;
  uint32_t m_openMark = 0;         // even
  std::vector<int> m_slotOf;       // per grid cell: its slot while open
  std::vector<StarNode*> m_nodes;  // one per slot
  std::vector<TreeNode> m_tree;    // the levels one after another, level 0 first
  std::vector<size_t> m_levelStart;  // level l is m_tree[m_levelStart[l] …
                                     // m_levelStart[l + 1]); one entry more than levels
  std::vector<Costs> m_leaves;     // scratch for MakeRoom
  std::vector<Link> m_chain;       // a prefix of the candidate chain
  int m_levels = 0;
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
