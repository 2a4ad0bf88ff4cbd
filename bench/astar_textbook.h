// A textbook A* on a grid of its own: a binary heap (std::priority_queue) of
// (f, h, cell) whose stale entries are skipped when popped, flat arrays of g
// costs, parents and closed flags set up afresh for each search, and the
// octile estimate. Moves and costs are the host's: 10 straight, 14 diagonal,
// diagonals past wall corners allowed.
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <queue>
#include <tuple>
#include <vector>

class TextbookAStar {
 public:
  TextbookAStar(std::vector<uint8_t> walls, int width, int height, bool diagonal, bool straight)
      : m_walls(std::move(walls)), m_width(width), m_height(height) {
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j) {
        if (i == 0 && j == 0) continue;
        const bool isDiagonal = i != 0 && j != 0;
        if (isDiagonal ? diagonal : straight) m_moves.push_back({i, j, isDiagonal ? 14 : 10});
      }
    m_g.resize(m_walls.size());
    m_parent.resize(m_walls.size());
    m_closed.resize(m_walls.size());
  }

  /// The path's cells after `from` up to `to` (cell index x * height + y);
  /// false when there is none.
  bool Find(int from, int to, std::vector<int>& path) {
    path.clear();
    std::fill(m_g.begin(), m_g.end(), INT_MAX);
    std::fill(m_closed.begin(), m_closed.end(), 0);
    using Entry = std::tuple<int, int, int>;  // f, h, cell
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int tx = to / m_height, ty = to % m_height;
    const auto estimate = [&](int x, int y) {
      const int dx = std::abs(x - tx), dy = std::abs(y - ty);
      return 10 * (dx + dy) - 6 * std::min(dx, dy);
    };
    m_g[from] = 0;
    m_parent[from] = -1;
    open.emplace(estimate(from / m_height, from % m_height), 0, from);
    while (!open.empty()) {
      const int cell = std::get<2>(open.top());
      open.pop();
      if (m_closed[cell]) continue;
      m_closed[cell] = 1;
      if (cell == to) {
        for (int c = to; c != from; c = m_parent[c]) path.push_back(c);
        std::reverse(path.begin(), path.end());
        return true;
      }
      const int x = cell / m_height, y = cell % m_height;
      for (const Move& m : m_moves) {
        const int nx = x + m.i, ny = y + m.j;
        if (nx < 0 || nx >= m_width || ny < 0 || ny >= m_height) continue;
        const int next = nx * m_height + ny;
        if (m_walls[next] || m_closed[next]) continue;
        const int g = m_g[cell] + m.cost;
        if (g >= m_g[next]) continue;
        m_g[next] = g;
        m_parent[next] = cell;
        const int h = estimate(nx, ny);
        open.emplace(g + h, h, next);
      }
    }
    return false;
  }

  int Cost(int cell) const { return m_g[cell]; }

 private:
  struct Move {
    int i, j, cost;
  };
  std::vector<uint8_t> m_walls;
  int m_width, m_height;
  std::vector<Move> m_moves;
  std::vector<int> m_g;
  std::vector<int> m_parent;
  std::vector<uint8_t> m_closed;
};
