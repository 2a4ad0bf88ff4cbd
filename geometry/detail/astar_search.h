// The A* search loop and its two open lists: the plain insertion-ordered scan
// that defines which cell is chosen, and an indexed list that chooses the
// same cell in logarithmic time per step. Cells are grid indices.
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
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "geometry/star_grid.h"

namespace AStar::detail {

/// Step cost and estimate between cells (ax, ay) and (bx, by): 10 per
/// straight step, 14 per diagonal step.
inline int Distance(int ax, int ay, int bx, int by) {
  const int dx = std::abs(ax - bx);
  const int dy = std::abs(ay - by);
  // 14 × min + 10 × (max − min), as 10 × (dx + dy) − 6 × min.
  return 10 * (dx + dy) - 6 * std::min(dx, dy);
}

/// The moves of a move set in the fixed neighbour order i = -1..1, then
/// j = -1..1, each with its index offset on `grid` and its cost.
struct Moves {
  struct Move {
    int i, j;
    int delta;  // index of (x + i, y + j) minus index of (x, y)
    int cost;
    uint32_t way;  // the cell moved to reaches its parent by StarGrid::kWays[way - 1]
  };
  Move List[8];
  int Count = 0;

  explicit Moves(const StarGrid& grid) {
    const auto& kOffsets = StarGrid::kWays;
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
      const int i = kOffsets[k][0], j = kOffsets[k][1];
      // kWays[7 - k] is kWays[k] reversed.
      List[Count++] = Move{i, j, i * grid.Height + j, i != 0 && j != 0 ? 14 : 10, static_cast<uint32_t>(8 - k)};
    }
  }
};

/// The reference: an insertion-ordered list scanned linearly, and a hash set
/// of closed cells. Choosing starts with the first entry; a later entry
/// replaces the candidate when its fCost is not higher and its hCost is
/// strictly lower.
class ScanOpenList {
 public:
  void Begin(StarGrid& grid) {
    m_cells = grid.States();
    m_open.clear();
    m_closed.clear();
  }

  bool Empty() const { return m_open.empty(); }
  bool InOpen(int cell) const { return std::find(m_open.begin(), m_open.end(), cell) != m_open.end(); }
  bool Closed(int cell) const { return m_closed.count(cell) != 0; }
  void Push(int cell) { m_open.push_back(cell); }
  void CostsChanged(int) {}

  int PopBestAndClose() {
    const auto f = [&](int cell) { return m_cells[cell].gCost + m_cells[cell].hCost; };
    const auto h = [&](int cell) { return m_cells[cell].hCost; };
    size_t best = 0;
    for (size_t i = 1; i < m_open.size(); ++i) {
      if (f(m_open[i]) <= f(m_open[best]) && h(m_open[i]) < h(m_open[best])) best = i;
    }
    const int cell = m_open[best];
    m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(best));
    m_closed.insert(cell);
    return cell;
  }

 private:
  const StarGrid::CellState* m_cells = nullptr;
  std::vector<int> m_open;
  std::unordered_set<int> m_closed;
};

/// A tree node's children: the costs of kFan children side by side, and
/// the test and the minima over them. The tree's depth, and so the number
/// of nodes a look-up visits one after the other, falls as the fan grows;
/// how wide a node can be tested at once is the processor's.
struct NarrowLanes {
  static constexpr int kFanBits = 4;
  using Mask = unsigned;
  struct alignas(64) Node {
    int f[1 << kFanBits];
    int h[1 << kFanBits];
  };
#if defined(__SSE2__)
  struct Bound {
    Bound(int f, int h) : F(_mm_set1_epi32(f)), H(_mm_set1_epi32(h)) {}
    __m128i F, H;
  };
  static Mask Matches(const Node& n, const Bound& bound) {
    const auto four = [&](int first) {
      const __m128i nf = _mm_load_si128(reinterpret_cast<const __m128i*>(n.f + first));
      const __m128i nh = _mm_load_si128(reinterpret_cast<const __m128i*>(n.h + first));
      // not (nf > f), and h > nh
      const __m128i ok = _mm_andnot_si128(_mm_cmpgt_epi32(nf, bound.F), _mm_cmpgt_epi32(bound.H, nh));
      return static_cast<Mask>(_mm_movemask_ps(_mm_castsi128_ps(ok)));
    };
    Mask mask = 0;
    for (int q = 0; q < 4; ++q) mask |= four(4 * q) << (4 * q);
    return mask;
  }
  // The least of `lanes`, with lane k taken as `value` (no lane for k = 16).
  static int LeastWith(const int* lanes, int k, int value) {
    const auto min = [](__m128i a, __m128i b) {
      const __m128i less = _mm_cmplt_epi32(a, b);
      return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
    };
    const __m128i lane = _mm_set1_epi32(k);
    const __m128i v = _mm_set1_epi32(value);
    __m128i m = _mm_set1_epi32(INT_MAX);
    for (int q = 0; q < 4; ++q) {
      const __m128i here = _mm_cmpeq_epi32(_mm_setr_epi32(4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3), lane);
      const __m128i old = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 4 * q));
      m = min(m, _mm_or_si128(_mm_and_si128(here, v), _mm_andnot_si128(here, old)));
    }
    m = min(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = min(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(m);
  }
#else
  struct Bound {
    Bound(int f, int h) : F(f), H(h) {}
    int F, H;
  };
  static Mask Matches(const Node& n, const Bound& bound) {
    Mask mask = 0;
    for (int k = 0; k < 16; ++k) mask |= static_cast<Mask>((n.f[k] <= bound.F) & (n.h[k] < bound.H)) << k;
    return mask;
  }
  static int LeastWith(const int* lanes, int k, int value) {
    int m = value;
    for (int i = 0; i < 16; ++i)
      if (i != k) m = std::min(m, lanes[i]);
    return m;
  }
#endif
};

#if defined(__x86_64__) && defined(__GNUC__)
#define QUILL_ASTAR_WIDE 1
#define QUILL_ASTAR_WIDE_TARGET __attribute__((target("avx512f")))
/// 64 children a node, tested 16 at a time where the processor has
/// AVX-512: a list of up to 4096 entries is a tree of two levels instead of
/// three. Only code compiled for that target may use it (see RunSearch).
struct WideLanes {
  static constexpr int kFanBits = 6;
  using Mask = uint64_t;
  struct alignas(64) Node {
    int f[1 << kFanBits];
    int h[1 << kFanBits];
  };
  static bool Supported() {
    static const bool supported = __builtin_cpu_supports("avx512f");
    return supported;
  }
  struct Bound {
    QUILL_ASTAR_WIDE_TARGET Bound(int f, int h) : F(_mm512_set1_epi32(f)), H(_mm512_set1_epi32(h)) {}
    __m512i F, H;
  };
  QUILL_ASTAR_WIDE_TARGET static Mask Matches(const Node& n, const Bound& bound) {
    return Sixteen(n, bound, 0) | Sixteen(n, bound, 16) << 16 | Sixteen(n, bound, 32) << 32 |
           Sixteen(n, bound, 48) << 48;
  }
  QUILL_ASTAR_WIDE_TARGET static int LeastWith(const int* lanes, int k, int value) {
    __m512i m = _mm512_set1_epi32(value);
    for (int q = 0; q < 4; ++q) {
      const unsigned skip = k >= 16 * q && k < 16 * q + 16 ? 1u << (k - 16 * q) : 0u;
      m = _mm512_mask_min_epi32(m, static_cast<__mmask16>(~skip), m, _mm512_load_si512(lanes + 16 * q));
    }
    // Halves, quarters, pairs, then neighbours. (The masked forms with every
    // lane set are the plain instructions; the plain intrinsics of GCC 12
    // read an undefined value that its warnings take for uninitialised.)
    constexpr __mmask16 kAll = 0xFFFF;
    m = _mm512_mask_min_epi32(m, kAll, m, _mm512_mask_shuffle_i32x4(m, kAll, m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm512_mask_min_epi32(m, kAll, m, _mm512_mask_shuffle_i32x4(m, kAll, m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm512_mask_min_epi32(m, kAll, m, _mm512_mask_shuffle_epi32(m, kAll, m, static_cast<_MM_PERM_ENUM>(_MM_SHUFFLE(1, 0, 3, 2))));
    m = _mm512_mask_min_epi32(m, kAll, m, _mm512_mask_shuffle_epi32(m, kAll, m, static_cast<_MM_PERM_ENUM>(_MM_SHUFFLE(2, 3, 0, 1))));
    return _mm512_cvtsi512_si32(m);
  }

 private:
  QUILL_ASTAR_WIDE_TARGET static Mask Sixteen(const Node& n, const Bound& bound, int first) {
    const __m512i nf = _mm512_load_si512(n.f + first);
    const __m512i nh = _mm512_load_si512(n.h + first);
    return _mm512_mask_cmplt_epi32_mask(_mm512_cmple_epi32_mask(nf, bound.F), nh, bound.H);
  }
};
#endif

/// Chooses exactly the cell the scan chooses. Whether a cell is open or
/// closed is the cell's mark in the grid, compared with the grid's mark of
/// the current search, so a search touches only the cells it reaches.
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
/// slot on. Each tree node holds the costs of its children side by side
/// (Lanes), so a test of all of them is a few loads and no branches, and the
/// tree is a fraction as deep as a binary one.
template <class Lanes>
class TreeOpenList {
 public:
  /// Starts a search on `grid` with an empty list and no closed cells.
  void Begin(StarGrid& grid) {
    m_cells = grid.States();
    // A cell is open in this search when its mark is m_openMark and closed
    // when it is m_openMark + 1; any other mark is left from an earlier
    // search. Raising the grid's mark therefore opens a new search without
    // touching the cells.
    grid.m_searchMark += 2;
    if (grid.m_searchMark > StarGrid::kMarkLimit - 2) {  // out of marks: forget every old one
      for (size_t i = 0; i < grid.CellCount(); ++i) m_cells[i].tag &= kWayBits;
      grid.m_searchMark = 2;
    }
    m_openMark = grid.m_searchMark;
    m_used = m_live = 0;
    m_chain.clear();
    Reshape(kMinCapacity);
  }

  bool Empty() const { return m_live == 0; }
  bool InOpen(int cell) const { return m_cells[cell].tag >> kMarkShift == m_openMark; }
  bool Closed(int cell) const { return m_cells[cell].tag >> kMarkShift == m_openMark + 1; }

  void Push(int cell) {
    if (m_used == m_capacity) MakeRoom();
    const int slot = m_used++;
    StarGrid::CellState& state = m_cells[cell];
    m_nodes[static_cast<size_t>(slot)] = cell;
    state.tag = m_openMark << kMarkShift | (state.tag & kWayBits);
    state.slot = slot;
    ++m_live;
    Lower(slot, Costs{state.gCost + state.hCost, state.hCost});
  }

  void CostsChanged(int cell) {
    const int slot = m_cells[cell].slot;
    const StarGrid::CellState& state = m_cells[cell];
    Lower(slot, Costs{state.gCost + state.hCost, state.hCost});
    const auto later = std::lower_bound(m_chain.begin(), m_chain.end(), slot,
                                        [](const Link& l, int s) { return l.slot < s; });
    if (later != m_chain.end() && later->slot == slot) {
      m_chain.erase(later, m_chain.end());
    } else if (later != m_chain.begin() && Qualifies(slot, (later - 1)->slot)) {
      m_chain.erase(later, m_chain.end());
      m_chain.back().resume = std::min(m_chain.back().resume, slot);
    }
  }

  int PopBestAndClose() {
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
    const int cell = m_nodes[static_cast<size_t>(slot)];
    Set(slot, kEmpty);
    --m_live;
    m_cells[cell].tag = (m_openMark + 1) << kMarkShift | (m_cells[cell].tag & kWayBits);
    return cell;
  }

 private:
  static constexpr uint32_t kWayBits = 15u;  // a cell's tag: the way to its parent
  static constexpr int kMarkShift = 4;       // and the mark above it
  static constexpr int kFanBits = Lanes::kFanBits;
  static constexpr int kFan = 1 << kFanBits;  // children per tree node
  static constexpr int kMinCapacity = 256;
  static constexpr int kMaxLevels = 9;  // 16^8 slots exceed any int slot number
  using Mask = typename Lanes::Mask;
  using TreeNode = typename Lanes::Node;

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
  // Node i of level 0 holds the costs of slots kFan·i … kFan·i + kFan-1;
  // node i of a level above holds the minima of nodes kFan·i … of the level
  // below. The top level is one node.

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
  // Matches(n, bound), bit k set: child k of the node may hold an entry
  // with fCost <= bound.f and hCost < bound.h (at level 0: slot kFan·i + k
  // holds one).
  static Mask Matches(const TreeNode& n, const typename Lanes::Bound& bound) { return Lanes::Matches(n, bound); }
  static Costs Minima(const TreeNode& n) { return MinimaWith(n, kFan, kEmpty); }
  // The minima of the node with child k's costs taken as `c` (no child for
  // k = kFan). The node is read before its child is written: a read of all
  // lanes just after a write of one waits for the write to retire.
  static Costs MinimaWith(const TreeNode& n, int k, Costs c) {
    return Costs{Lanes::LeastWith(n.f, k, c.f), Lanes::LeastWith(n.h, k, c.h)};
  }

  // Lowers a slot's costs and the minima above it as far as they are
  // higher; no reduction over a node is needed, as a minimum can only fall
  // to the new costs. Neither cost may rise: an append fills an empty slot,
  // and while a cell is open only its gCost changes, and only downwards
  // (its hCost is the estimate to this search's end).
  void Lower(int slot, Costs c) {
    size_t node = static_cast<size_t>(slot);
    for (int level = 0; level < Levels(); ++level) {
      const size_t k = node & (kFan - 1);
      node >>= kFanBits;
      TreeNode& n = At(level, node);
      if (n.f[k] <= c.f && n.h[k] <= c.h) return;
      n.f[k] = std::min(n.f[k], c.f);
      n.h[k] = std::min(n.h[k], c.h);
    }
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
      if (level + 1 == Levels()) {
        n.f[k] = c.f;
        n.h[k] = c.h;
        return;
      }
      // A child above both of the node's minima does not set them, so
      // changing it leaves them as they are.
      const TreeNode& up = At(level + 1, node >> kFanBits);
      const size_t upK = node & (kFan - 1);
      const bool setsMinima = n.f[k] <= up.f[upK] || n.h[k] <= up.h[upK];
      const Costs above = setsMinima ? MinimaWith(n, static_cast<int>(k), c) : Costs{};
      n.f[k] = c.f;
      n.h[k] = c.h;
      if (!setsMinima && c.f > up.f[upK] && c.h > up.h[upK]) return;
      c = setsMinima ? above : MinimaWith(n, kFan, kEmpty);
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
      const int cell = m_nodes[static_cast<size_t>(s)];
      m_nodes[static_cast<size_t>(next)] = cell;
      m_cells[cell].slot = next;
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

  // An all-empty tree of `capacity` (a power of two, at least kFan) slots.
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
    m_nodes.resize(static_cast<size_t>(capacity), -1);
  }

  // The first slot >= from whose entry has fCost <= bound.f and hCost <
  // bound.h; -1 when there is none. Starts at from's node on level 0 and
  // climbs, trying the children to the right of the way up from left to
  // right, so a match close to `from` costs little; descends only into
  // subtrees whose minima allow a match, and stops once only unused slots
  // are left. One loop with a stack of the children still to try on each
  // level: most queries end within a few nodes, and calls would cost more
  // than the tests.
  int FirstMatch(int from, Costs bound) const {
    if (from >= m_used) return -1;
    const typename Lanes::Bound b(bound.f, bound.h);
    struct Pending {
      size_t node;
      Mask children;
    };
    Pending below[kMaxLevels];  // the nodes a descent left, by level
    int climbLevel = 0;         // the level of the node on the way up
    size_t climbNode = static_cast<size_t>(from) >> kFanBits;
    int level = 0;
    size_t node = climbNode;
    Mask children = Matches(At(0, node), b) & (~Mask{0} << (from & (kFan - 1)));
    for (;;) {
      if (children != 0) {
        const size_t child = node * kFan + static_cast<size_t>(std::countr_zero(children));
        children &= children - 1;
        if (level == 0) return static_cast<int>(child);
        below[level] = Pending{node, children};
        --level;
        node = child;
        children = Matches(At(level, node), b);
      } else if (level < climbLevel) {
        ++level;
        node = below[level].node;
        children = below[level].children;
      } else {
        // Slots from (climbNode + 1) << (kFanBits * (climbLevel + 1)) on are
        // right of the subtree tried so far.
        if ((climbNode + 1) << (kFanBits * (climbLevel + 1)) >= static_cast<size_t>(m_used)) return -1;
        const int next = static_cast<int>(climbNode & (kFan - 1)) + 1;
        climbNode >>= kFanBits;
        level = ++climbLevel;
        node = climbNode;
        children = next < kFan ? Matches(At(level, node), b) & (~Mask{0} << next) : 0;
      }
    }
  }

  StarGrid::CellState* m_cells = nullptr;  // the grid of the current search
  uint32_t m_openMark = 0;                 // even
  std::vector<int> m_nodes;   // the cell in each slot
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

/// The open list that AStarUtil keeps: a TreeOpenList whose nodes are as
/// wide as the processor tests at once. RunSearch picks the one in use.
class IndexedOpenList {
 public:
#if QUILL_ASTAR_WIDE
  bool Wide() const { return m_wideLanes; }
  TreeOpenList<WideLanes>& WideList() { return m_wide; }
#else
  bool Wide() const { return false; }
#endif
  TreeOpenList<NarrowLanes>& NarrowList() { return m_narrow; }

 private:
  TreeOpenList<NarrowLanes> m_narrow;
#if QUILL_ASTAR_WIDE
  bool m_wideLanes = WideLanes::Supported();
  TreeOpenList<WideLanes> m_wide;
#endif
};

// The high 64 bits of a × b.
inline uint64_t MulHigh(uint64_t a, uint32_t b) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<uint64_t>((static_cast<Wide>(a) * b) >> 64);
}

inline void Prefetch(const uint8_t* wall, const StarGrid::CellState* state) {
  __builtin_prefetch(wall);
  __builtin_prefetch(state);
}

/// Searches from cell `start` to cell `end` with `open`, which Begin empties
/// first; true when `end` was reached. The start's own costs and parent are
/// left as an earlier search set them.
template <typename OpenList>
bool RunSearch(OpenList& open, StarGrid& grid, int start, int end) {
  const Moves moves(grid);
  const int width = grid.Width, height = grid.Height;
  const int endX = grid.XOf(end), endY = grid.YOf(end);
  const uint8_t* walls = grid.Walls();
  const int cellCount = static_cast<int>(grid.CellCount());
  // A cell's column as a multiplication: the division it replaces costs
  // more than the rest of a step's arithmetic. For any 32-bit n and d > 1,
  // n / d is the high half of n × (floor((2^64 - 1) / d) + 1).
  const uint64_t byHeight = height > 1 ? UINT64_MAX / static_cast<uint64_t>(height) + 1 : 0;
  StarGrid::CellState* cells = grid.States();
  open.Begin(grid);
  open.Push(start);
  while (!open.Empty()) {
    const int current = open.PopBestAndClose();
    if (current == end) return true;
    const int x = height == 1 ? current : static_cast<int>(MulHigh(byHeight, static_cast<uint32_t>(current)));
    const int y = current - x * height;
    const int gCost = cells[current].gCost;
    // Away from the edges every move stays inside the grid.
    const bool inner = x > 0 && x < width - 1 && y > 0 && y < height - 1;
    for (int m = 0; m < moves.Count; ++m) {
      const Moves::Move& move = moves.List[m];
      if (!inner && !grid.Contains(x + move.i, y + move.j)) continue;
      const int n = current + move.delta;
      if (walls[n] != 0 || open.Closed(n)) continue;
      const int g = gCost + move.cost;
      const bool inOpen = open.InOpen(n);
      StarGrid::CellState& state = cells[n];
      if (inOpen && g >= state.gCost) continue;
      state.gCost = g;
      state.hCost = Distance(x + move.i, y + move.j, endX, endY);
      state.tag = (state.tag & ~15u) | move.way;
      if (inOpen) {
        open.CostsChanged(n);
      } else {
        open.Push(n);
        // Almost every cell that is opened is taken later, and its
        // neighbours one column over lie a column's length away in memory.
        // Fetching them now, while the open list is worked on, saves
        // waiting for them then.
        if (n >= height) Prefetch(walls + n - height, cells + n - height);
        if (n + height < cellCount) Prefetch(walls + n + height, cells + n + height);
      }
    }
  }
  return false;
}

#if QUILL_ASTAR_WIDE
/// The search with the wide open list, compiled for the processors that
/// have its instructions: everything it calls is inlined here, where they
/// may be used.
[[gnu::flatten]] QUILL_ASTAR_WIDE_TARGET inline bool RunWideSearch(TreeOpenList<WideLanes>& open, StarGrid& grid,
                                                                 int start, int end) {
  return RunSearch(open, grid, start, end);
}
#endif

/// The search with the open list AStarUtil keeps.
inline bool RunSearch(IndexedOpenList& open, StarGrid& grid, int start, int end) {
#if QUILL_ASTAR_WIDE
  if (open.Wide()) return RunWideSearch(open.WideList(), grid, start, end);
#endif
  return RunSearch(open.NarrowList(), grid, start, end);
}

/// The same with an open list made for this search alone.
template <typename OpenList>
bool RunSearch(StarGrid& grid, int start, int end) {
  OpenList open;
  return RunSearch(open, grid, start, end);
}

/// The cells from the first step after `start` up to `end`, following the
/// parents a successful search left.
inline std::vector<int> TracePath(const StarGrid& grid, int start, int end) {
  std::vector<int> path;
  for (int n = end; n != start; n = grid.Parent(n)) path.push_back(n);
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace AStar::detail
