// A* searches on large grids with 20% walls: the indexed open list that the
// host uses against the plain insertion-ordered scan that defines which cell
// is chosen. One iteration is 100 searches between fixed cell pairs.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/detail/astar_search.h"
#include "geometry/star_grid.h"

namespace {

constexpr int kSearches = 100;
constexpr unsigned kSeed = 20240611;

struct Setup {
  AStar::StarGrid Grid;
  std::vector<std::pair<int, int>> Pairs;  // cell indices: start, end
};

// The same walls and pairs for every run of a size; start and end cells are
// open, so most pairs have a path.
void Build(Setup& s, int size, AStar::Exclude exclude) {
  std::mt19937 rng(kSeed + static_cast<unsigned>(size));
  AStar::StarGrid& g = s.Grid;
  g.Width = g.Height = size;
  g.GridWidth = 1.0f;
  g.m_Exclude = exclude;
  g.grid.assign(static_cast<size_t>(size) * static_cast<size_t>(size), AStar::StarNode{});
  for (int x = 0; x < size; ++x) {
    for (int y = 0; y < size; ++y) {
      AStar::StarNode& n = g.At(x, y);
      n.x = x;
      n.y = y;
      n.isWall = rng() % 100 < 20;
    }
  }
  auto openCell = [&] {
    for (;;) {
      const int i = static_cast<int>(rng() % g.grid.size());
      if (!g.grid[static_cast<size_t>(i)].isWall) return i;
    }
  };
  for (int i = 0; i < kSearches; ++i) s.Pairs.emplace_back(openCell(), openCell());
}

// The scan builds fresh collections for every search, as the reference
// does; the indexed list is kept from search to search, as AStarUtil keeps
// it.
struct ScanSearch {
  bool operator()(AStar::StarGrid& g, AStar::StarNode& from, AStar::StarNode& to) {
    return AStar::detail::RunSearch<AStar::detail::ScanOpenList>(g, from, to);
  }
};
struct IndexedSearch {
  AStar::detail::IndexedOpenList Open;
  bool operator()(AStar::StarGrid& g, AStar::StarNode& from, AStar::StarNode& to) {
    return AStar::detail::RunSearch(Open, g, from, to);
  }
};

template <class Search>
void BM_Search(benchmark::State& state, int size, AStar::Exclude exclude) {
  Setup s;
  Build(s, size, exclude);
  Search search;
  int found = 0;
  for (auto _ : state) {
    for (const auto& [from, to] : s.Pairs) {
      found += search(s.Grid, s.Grid.grid[static_cast<size_t>(from)],
                      s.Grid.grid[static_cast<size_t>(to)]);
    }
  }
  // The count is reported, which keeps every search's result in use. (No
  // DoNotOptimize on it: GCC 12 at -O3 miscompiles its read-write form here
  // and reports a stale stack slot.)
  state.counters["searches_per_second"] =
      benchmark::Counter(static_cast<double>(kSearches) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["paths_found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

const bool kRegistered = [] {
  for (int size : {256, 1024}) {
    for (auto [exclude, name] : {std::pair{AStar::Exclude::None, "None"}, std::pair{AStar::Exclude::Oblique, "Oblique"}}) {
      const std::string suffix = "/" + std::to_string(size) + "/" + name;
      benchmark::RegisterBenchmark(("BM_AStarIndexed" + suffix).c_str(),
                                   [size, exclude](benchmark::State& st) {
                                     BM_Search<IndexedSearch>(st, size, exclude);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("BM_AStarScan" + suffix).c_str(),
                                   [size, exclude](benchmark::State& st) {
                                     BM_Search<ScanSearch>(st, size, exclude);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
