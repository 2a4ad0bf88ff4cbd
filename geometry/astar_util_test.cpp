#include "geometry/astar_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "geometry/detail/astar_search.h"

namespace {

using AStar::AStarUtil;
using AStar::Exclude;
using Cell = std::pair<int, int>;

std::vector<Cell> Cells(const AStar::StarPath& path) {
  std::vector<Cell> cells;
  for (const auto& node : path) cells.emplace_back(node->x(), node->y());
  return cells;
}

AStarUtil& FreshGrid(int width, int height, Exclude exclude = Exclude::None,
                     const std::vector<Cell>& walls = {}) {
  AStarUtil& util = Singleton<AStarUtil>::Instance();
  util.InitAStarGrid(engine::Vector3(0, 0, 0), 1.0f, width, height);
  util.Exclude(exclude);
  for (auto [x, y] : walls) util.ISWall(x, y, true);
  return util;
}

struct PathCase {
  const char* name;
  int width, height;
  Exclude exclude;
  std::vector<Cell> walls;
  Cell from, to;
  std::vector<Cell> path;
};

TEST(AStarUtil, FindsThePathsTheChoiceRuleDefines) {
  const PathCase kCases[] = {
      {"two diagonals", 3, 3, Exclude::None, {}, {0, 0}, {2, 2}, {{1, 1}, {2, 2}}},
      {"straight only", 3, 3, Exclude::Oblique, {}, {0, 0}, {2, 2},
       {{0, 1}, {1, 1}, {1, 2}, {2, 2}}},
      {"diagonal then straight", 5, 5, Exclude::None, {}, {0, 0}, {4, 2},
       {{1, 1}, {2, 2}, {3, 2}, {4, 2}}},
      {"diagonals keep parity", 3, 3, Exclude::Straight, {}, {0, 0}, {1, 0}, {}},
      {"diagonals only", 3, 3, Exclude::Straight, {}, {0, 0}, {2, 2}, {{1, 1}, {2, 2}}},
      {"to itself", 3, 3, Exclude::None, {}, {1, 1}, {1, 1}, {}},
      {"end is a wall", 3, 3, Exclude::None, {{2, 2}}, {0, 0}, {2, 2}, {}},
      {"walled off", 3, 3, Exclude::None, {{1, 0}, {1, 1}, {1, 2}}, {0, 0}, {2, 2}, {}},
      {"past a wall corner", 3, 3, Exclude::None, {{1, 0}, {0, 1}}, {0, 0}, {1, 1}, {{1, 1}}},
      {"unknown move set", 3, 3, static_cast<Exclude>(3), {}, {0, 0}, {0, 1}, {}},
      // Around a wall, both ways cost 40. The open list holds (0,2) f34 h24
      // and then (2,0) f40 h10 ahead of (1,2) f34 h14: the lower fCost does
      // not win without a lower hCost, so the search goes on along the
      // bottom.
      {"tie around one wall", 4, 3, Exclude::Oblique, {{1, 1}}, {0, 1}, {2, 1},
       {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
      // Equal ways over the top and along the bottom (cost 60); a choice by
      // least fCost alone would go over the top.
      {"tie past two walls", 5, 3, Exclude::Oblique, {{1, 1}, {3, 0}}, {0, 1}, {4, 1},
       {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 1}, {4, 1}}},
  };
  for (const PathCase& c : kCases) {
    AStarUtil& util = FreshGrid(c.width, c.height, c.exclude, c.walls);
    EXPECT_EQ(Cells(util.FindPath(c.from.first, c.from.second, c.to.first, c.to.second)), c.path)
        << c.name;
  }
}

TEST(AStarUtil, PathCellsCarryTheirCostsAndParents) {
  AStarUtil& util = FreshGrid(3, 3);
  auto path = util.FindPath(0, 0, 2, 2);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[1]->gCost(), 28);
  EXPECT_EQ(path[1]->hCost(), 0);
  // The grid's one handle per cell: a parent is the path's own entry.
  EXPECT_EQ(path[1]->parent(), path[0]);
  EXPECT_EQ(path[0]->parent(), util.grid->Node(util.grid->Index(0, 0)));
  EXPECT_EQ(util.grid->Parent(util.grid->Index(0, 0)), -1);
  EXPECT_FLOAT_EQ(path[1]->pos().x, 2.5f);

  // A search does not reset its start: (2,2) keeps gCost 28, so every cost
  // of the next search from there is offset by it.
  auto next = util.FindPath(2, 2, 2, 0);
  EXPECT_EQ(Cells(next), (std::vector<Cell>{{2, 1}, {2, 0}}));
  EXPECT_EQ(next.back()->gCost(), 48);
  // The handles of the first path read the grid, so they show the second
  // search's costs where it reached their cells.
  EXPECT_EQ(path[0]->gCost(), 42);
}

TEST(AStarUtil, CellHandlesWriteThroughToTheirGrid) {
  AStarUtil& util = FreshGrid(3, 1);
  auto path = util.FindPath(0, 0, 2, 0);
  ASSERT_EQ(Cells(path), (std::vector<Cell>{{1, 0}, {2, 0}}));
  path[0]->SetWall(true);
  EXPECT_TRUE(util.ISWall(1, 0));
  EXPECT_TRUE(util.FindPath(0, 0, 2, 0).empty());
  path[0]->SetWall(false);
  path[1]->SetGCost(5);
  path[1]->SetHCost(7);
  EXPECT_EQ(path[1]->fCost(), 12);
  EXPECT_EQ(util.grid->State(util.grid->Index(2, 0)).gCost, 5);
}

// The kept path is filled again by each search and emptied by a new grid,
// so it holds no old grid alive.
TEST(AStarUtil, ReusedPathIsTheLastSearchsPath) {
  AStarUtil& util = FreshGrid(3, 3, Exclude::Oblique, {{1, 1}});
  const AStar::StarPath& kept = util.FindPathReusing(0, 0, 2, 2);
  EXPECT_EQ(kept, util.FindPath(0, 0, 2, 2));
  util.FindPathReusing(engine::Vector3(2.5f, 0.5f, 0), engine::Vector3(0.5f, 0.5f, 0));
  EXPECT_EQ(Cells(kept), (std::vector<Cell>{{1, 0}, {0, 0}}));
  EXPECT_TRUE(util.FindPathReusing(1, 0, 1, 1).empty());
  util.FindPathReusing(0, 0, 2, 0);
  const std::weak_ptr<AStar::StarGrid> old = util.grid;
  util.InitAStarGrid(engine::Vector3(), 1.0f, 2, 2);
  EXPECT_TRUE(kept.empty());
  EXPECT_TRUE(old.expired());
  EXPECT_THROW(util.FindPathReusing(0, 0, 2, 0), std::out_of_range);
}

TEST(AStarUtil, WorldPositionsMapToCellsClampedToTheGrid) {
  AStarUtil& util = Singleton<AStarUtil>::Instance();
  util.InitAStarGrid(engine::Vector3(-2, 10, 3), 0.5f, 4, 3);
  const engine::Vector3 corner = util.grid->CellPos(util.grid->Index(3, 2));
  EXPECT_FLOAT_EQ(corner.x, -0.25f);
  EXPECT_FLOAT_EQ(corner.y, 11.25f);
  EXPECT_FLOAT_EQ(corner.z, 3.0f);

  struct Case { engine::Vector3 from, to; std::vector<Cell> path; };
  const Case kCases[] = {
      // Left of and below the grid: cell (0,0).
      {{-50, -50, 0}, {-1.5f, 10.5f, 0}, {{1, 1}}},
      // Right of and above it: the far corner; z plays no part.
      {{-2.1f, 9.9f, 99}, {40, 40, -7}, {{1, 1}, {2, 2}, {3, 2}}},
      // A cell's lower edges belong to it.
      {{-2, 10, 0}, {-1.0f, 10.0f, 0}, {{1, 0}, {2, 0}}},
      {{-1.99f, 10.01f, 0}, {-1.01f, 10.49f, 0}, {{1, 0}}},
  };
  for (const Case& c : kCases) EXPECT_EQ(Cells(util.FindPath(c.from, c.to)), c.path);
}

TEST(AStarUtil, WallsAndCoordinatesOutsideTheGrid) {
  AStarUtil& util = FreshGrid(3, 2);
  EXPECT_TRUE(util.ISWall(-1, 0));
  EXPECT_TRUE(util.ISWall(3, 0));
  EXPECT_TRUE(util.ISWall(0, 2));
  EXPECT_FALSE(util.ISWall(2, 1));

  util.ISWall(-1, 0, true);  // ignored
  util.ISWall(7, 7, false);  // ignored
  util.ISWall(2, 1, true);
  EXPECT_TRUE(util.ISWall(2, 1));
  util.ClearAllWall();
  EXPECT_FALSE(util.ISWall(2, 1));

  const Cell kOutside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}};
  for (auto [x, y] : kOutside) {
    EXPECT_THROW(util.FindPath(x, y, 0, 0), std::out_of_range);
    EXPECT_THROW(util.FindPath(0, 0, x, y), std::out_of_range);
  }
}

TEST(AStarUtil, NewGridDropsWallsAndMoveSet) {
  AStarUtil& util = FreshGrid(3, 3, Exclude::Oblique, {{1, 1}});
  auto old = util.FindPath(0, 0, 2, 2);
  ASSERT_FALSE(old.empty());
  util.InitAStarGrid(engine::Vector3(), 1.0f, 3, 3);
  EXPECT_EQ(util.grid->m_Exclude, Exclude::None);
  EXPECT_FALSE(util.ISWall(1, 1));
  EXPECT_EQ(Cells(util.FindPath(0, 0, 2, 2)), (std::vector<Cell>{{1, 1}, {2, 2}}));
  // The old path still holds its own grid's cells.
  EXPECT_EQ(old.back()->x(), 2);
  EXPECT_EQ(old.back()->parent()->y(), old[old.size() - 2]->y());
  EXPECT_TRUE(old.front()->Grid() != util.grid);
}

TEST(AStarUtil, RefusesBadGridsAndUseWithoutAGrid) {
  AStarUtil& util = Singleton<AStarUtil>::Instance();
  EXPECT_THROW(util.InitAStarGrid(engine::Vector3(), 1.0f, -1, 3), std::invalid_argument);
  EXPECT_THROW(util.InitAStarGrid(engine::Vector3(), 0.0f, 3, 3), std::invalid_argument);
  EXPECT_THROW(util.InitAStarGrid(engine::Vector3(), -1.0f, 3, 3), std::invalid_argument);

  util.InitAStarGrid(engine::Vector3(), 1.0f, 0, 0);
  EXPECT_THROW(util.FindPath(engine::Vector3(), engine::Vector3()), std::out_of_range);
  EXPECT_THROW(util.FindPath(0, 0, 0, 0), std::out_of_range);

  util.grid.reset();
  EXPECT_THROW(util.FindPath(0, 0, 1, 1), std::logic_error);
  EXPECT_THROW(util.ISWall(0, 0, true), std::logic_error);
  EXPECT_THROW(util.Exclude(Exclude::Oblique), std::logic_error);
  EXPECT_THROW(util.ClearAllWall(), std::logic_error);
  util.UpdateDraw();
}

// Builds the same walled grid for each search and runs the plain scan on
// one and each width of the indexed open list on the others; all must leave
// identical paths and costs. Many small grids give many ties and stale costs
// from earlier searches; the larger ones give long searches, where the
// indexed list compacts its slots while it holds a chain, where costs
// improve for entries that are links of the chain or lie before a link's
// resume slot, and where open lists of thousands of entries make trees of
// several levels.
TEST(AStarSearch, IndexedOpenListChoosesWhatTheScanChooses) {
  using AStar::detail::TreeOpenList;
  struct Indexed {
    const char* name;
    std::function<bool(AStar::StarGrid&, int, int)> run;
  };
  // Kept across searches and grids, as AStarUtil keeps its list.
  TreeOpenList<AStar::detail::NarrowLanes> narrow;
  std::vector<Indexed> lists{{"narrow", [&](AStar::StarGrid& g, int from, int to) {
                                return AStar::detail::RunSearch(narrow, g, from, to);
                              }}};
#if QUILL_ASTAR_WIDE
  TreeOpenList<AStar::detail::WideLanes> wide;
  if (AStar::detail::WideLanes::Supported())
    lists.push_back({"wide", [&](AStar::StarGrid& g, int from, int to) {
                       return AStar::detail::RunWideSearch(wide, g, from, to);
                     }});
#endif
  struct Sizes { int rounds, minSide, maxSide; };
  const Sizes kSizes[] = {{300, 2, 24}, {60, 2, 60}, {8, 200, 240}};
  std::mt19937 rng(20240611);
  for (const Sizes& sizes : kSizes)
  for (int round = 0; round < sizes.rounds; ++round) {
    const auto side = [&] {
      return sizes.minSide + static_cast<int>(rng() % static_cast<unsigned>(sizes.maxSide - sizes.minSide + 1));
    };
    const int width = side();
    const int height = side();
    const auto exclude = static_cast<Exclude>(rng() % 3);
    const unsigned wallPercent = 10 + rng() % 30;
    AStar::StarGrid a(engine::Vector3(), 1.0f, width, height);
    std::vector<std::unique_ptr<AStar::StarGrid>> others;
    for (size_t i = 0; i < lists.size(); ++i) others.push_back(std::make_unique<AStar::StarGrid>(engine::Vector3(), 1.0f, width, height));
    a.m_Exclude = exclude;
    for (auto& b : others) b->m_Exclude = exclude;
    for (int i = 0; i < width * height; ++i) {
      const bool wall = rng() % 100 < wallPercent;
      a.SetWall(i, wall);
      for (auto& b : others) b->SetWall(i, wall);
    }

    // Several searches in a row, so stale costs from earlier ones take part.
    for (int search = 0; search < 4; ++search) {
      const int sx = static_cast<int>(rng() % width), sy = static_cast<int>(rng() % height);
      const int ex = static_cast<int>(rng() % width), ey = static_cast<int>(rng() % height);
      const bool foundA = AStar::detail::RunSearch<AStar::detail::ScanOpenList>(
          a, a.Index(sx, sy), a.Index(ex, ey));
      for (size_t l = 0; l < lists.size(); ++l) {
        AStar::StarGrid& b = *others[l];
        const bool foundB = lists[l].run(b, b.Index(sx, sy), b.Index(ex, ey));
        ASSERT_EQ(foundA, foundB) << lists[l].name << " round " << round;
        for (int i = 0; i < width * height; ++i) {
          ASSERT_EQ(a.State(i).gCost, b.State(i).gCost) << lists[l].name << " round " << round << " cell " << i;
          ASSERT_EQ(a.State(i).hCost, b.State(i).hCost) << lists[l].name << " round " << round << " cell " << i;
          ASSERT_EQ(a.Parent(i), b.Parent(i)) << lists[l].name << " round " << round << " cell " << i;
        }
      }
    }
  }
}

// Open lists far longer than the test grids' searches make, so that the
// trees of both widths grow three and more levels: entries are appended,
// taken and given lower costs in turn, and each list must take what the scan
// takes. The lists read the costs from the cells of one grid.
template <class List>
void ExpectTheScansChoices(List& list) {
  constexpr int kCells = 12000;
  AStar::StarGrid grid(engine::Vector3(), 1.0f, 1, kCells);
  std::mt19937 rng(99);
  AStar::detail::ScanOpenList scan;
  scan.Begin(grid);
  list.Begin(grid);
  int next = 0;
  const auto push = [&] {
    AStar::StarGrid::CellState& state = grid.State(next);
    state.hCost = static_cast<int>(rng() % 400);
    state.gCost = 1000 + static_cast<int>(rng() % 400);
    scan.Push(next);
    list.Push(next);
    ++next;
  };
  for (int i = 0; i < 6000; ++i) push();
  while (!scan.Empty()) {
    if (next < kCells && rng() % 3 != 0) push();
    if (next < kCells && rng() % 3 == 0) push();
    // A lower cost for an open cell now and then.
    const int cell = static_cast<int>(rng() % static_cast<unsigned>(next));
    if (rng() % 4 == 0 && list.InOpen(cell) && grid.State(cell).gCost > 0) {
      grid.State(cell).gCost -= 1 + static_cast<int>(rng() % 20);
      list.CostsChanged(cell);
    }
    const int want = scan.PopBestAndClose();
    ASSERT_FALSE(list.Empty());
    ASSERT_EQ(list.PopBestAndClose(), want) << "after " << next << " cells";
  }
  EXPECT_TRUE(list.Empty());
}

TEST(AStarSearch, LongOpenListsChooseWhatTheScanChooses) {
  AStar::detail::TreeOpenList<AStar::detail::NarrowLanes> narrow;
  ExpectTheScansChoices(narrow);
#if QUILL_ASTAR_WIDE
  if (AStar::detail::WideLanes::Supported()) {
    AStar::detail::TreeOpenList<AStar::detail::WideLanes> wide;
    ExpectTheScansChoices(wide);
  }
#endif
}

// A search opens by raising the grid's mark; when the marks run out, the
// marks earlier searches left must not read as open or closed.
TEST(AStarSearch, MarksLeftBeforeTheMarksRunOutAreForgotten) {
  AStar::StarGrid a(engine::Vector3(), 1.0f, 6, 6), b(engine::Vector3(), 1.0f, 6, 6);
  for (AStar::StarGrid* g : {&a, &b}) g->SetWall(g->Index(2, 2), true);
  AStar::detail::IndexedOpenList indexed;
  ASSERT_TRUE(AStar::detail::RunSearch(indexed, b, b.Index(0, 0), b.Index(5, 5)));
  // The next search runs out of marks and starts again from 2, which the
  // cells that the first search opened and closed still carry.
  b.m_searchMark = AStar::StarGrid::kMarkLimit - 2;
  ASSERT_TRUE(AStar::detail::RunSearch<AStar::detail::ScanOpenList>(a, a.Index(0, 0), a.Index(5, 5)));
  ASSERT_TRUE(AStar::detail::RunSearch<AStar::detail::ScanOpenList>(a, a.Index(5, 0), a.Index(0, 5)));
  ASSERT_TRUE(AStar::detail::RunSearch(indexed, b, b.Index(5, 0), b.Index(0, 5)));
  EXPECT_EQ(AStar::detail::TracePath(a, a.Index(5, 0), a.Index(0, 5)),
            AStar::detail::TracePath(b, b.Index(5, 0), b.Index(0, 5)));
  for (int i = 0; i < 36; ++i) EXPECT_EQ(a.State(i).gCost, b.State(i).gCost) << "cell " << i;
}

}  // namespace
