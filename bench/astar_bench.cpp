// A* searches on large grids with 20% walls. The host's indexed open list
// is measured against two others on the same grids and cell pairs: the plain
// insertion-ordered scan that defines which cell is chosen, and a textbook
// binary-heap A* (bench/astar_textbook.h). One iteration is 100 searches.
//
// Speed alone proves nothing if the searches differ, so each benchmark also
// checks its results once, outside the timed loop: the indexed list must
// return exactly the scan's paths, and the textbook search must find a path
// for the same pairs, of no higher cost (it returns a cheapest path; the
// host's choice rule may take a dearer one, and on ties another one). A
// failed check ends the benchmark with an error instead of a figure.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "astar_textbook.h"
#include "geometry/detail/astar_search.h"
#include "geometry/star_grid.h"

namespace {

constexpr int kSearches = 100;
constexpr unsigned kSeed = 20240611;

struct Setup {
  std::unique_ptr<AStar::StarGrid> Grid;
  std::vector<std::pair<int, int>> Pairs;  // cell indices: start, end
};

// The same walls and pairs for every run of a size; start and end cells are
// open, so most pairs have a path.
Setup Build(int size, AStar::Exclude exclude) {
  std::mt19937 rng(kSeed + static_cast<unsigned>(size));
  Setup s;
  s.Grid = std::make_unique<AStar::StarGrid>(engine::Vector3(), 1.0f, size, size);
  AStar::StarGrid& g = *s.Grid;
  g.m_Exclude = exclude;
  for (int x = 0; x < size; ++x)
    for (int y = 0; y < size; ++y) g.SetWall(g.Index(x, y), rng() % 100 < 20);
  auto openCell = [&] {
    for (;;) {
      const int i = static_cast<int>(rng() % g.CellCount());
      if (!g.IsWall(i)) return i;
    }
  };
  for (int i = 0; i < kSearches; ++i) s.Pairs.emplace_back(openCell(), openCell());
  return s;
}

// What a search returned for one pair: its path (empty when none) and the
// path's cost.
struct Result {
  bool Found = false;
  std::vector<int> Path;
  int Cost = 0;
  bool operator==(const Result&) const = default;
};

// The scan builds fresh collections for every search, as the reference
// does; the indexed list is kept from search to search, as AStarUtil keeps
// it. Both leave their costs and parents in the grid's cells.
struct ScanSearch {
  explicit ScanSearch(const AStar::StarGrid&) {}
  bool operator()(AStar::StarGrid& g, int from, int to) {
    return AStar::detail::RunSearch<AStar::detail::ScanOpenList>(g, from, to);
  }
  Result Last(const AStar::StarGrid& g, int from, int to, bool found) const {
    if (!found) return {};
    return {true, AStar::detail::TracePath(g, from, to), g.State(to).gCost - g.State(from).gCost};
  }
};
// The indexed search also lists its path's cells, as the textbook search
// does, so both timed loops end with the path in hand.
struct IndexedSearch : ScanSearch {
  using ScanSearch::ScanSearch;
  AStar::detail::IndexedOpenList Open;
  std::vector<int> Path;
  bool operator()(AStar::StarGrid& g, int from, int to) {
    const bool found = AStar::detail::RunSearch(Open, g, from, to);
    Path = found ? AStar::detail::TracePath(g, from, to) : std::vector<int>{};
    return found;
  }
};
// The textbook search keeps its own copy of the walls, one byte a cell.
struct TextbookSearch {
  explicit TextbookSearch(const AStar::StarGrid& g)
      : Search(std::vector<uint8_t>(g.Walls(), g.Walls() + g.CellCount()), g.Width, g.Height,
               g.m_Exclude != AStar::Exclude::Oblique, g.m_Exclude != AStar::Exclude::Straight) {}
  TextbookAStar Search;
  std::vector<int> Path;
  bool operator()(AStar::StarGrid&, int from, int to) { return Search.Find(from, to, Path); }
  Result Last(const AStar::StarGrid&, int, int to, bool found) const {
    if (!found) return {};
    return {true, Path, Search.Cost(to)};
  }
};

template <class Search>
std::vector<Result> Results(Setup& s, Search& search) {
  std::vector<Result> results;
  for (const auto& [from, to] : s.Pairs) results.push_back(search.Last(*s.Grid, from, to, search(*s.Grid, from, to)));
  return results;
}

// The scan's results for a size and move set, found once per program run.
const std::vector<Result>& Reference(int size, AStar::Exclude exclude) {
  static std::map<std::pair<int, AStar::Exclude>, std::vector<Result>> cache;
  auto [it, added] = cache.try_emplace({size, exclude});
  if (added) {
    Setup s = Build(size, exclude);
    ScanSearch scan(*s.Grid);
    it->second = Results(s, scan);
  }
  return it->second;
}

// Empty when `results` are what the searches of this benchmark must return.
template <class Search>
std::string Check(const std::vector<Result>& results, int size, AStar::Exclude exclude) {
  const std::vector<Result>& reference = Reference(size, exclude);
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& got = results[i];
    const Result& want = reference[i];
    const std::string pair = "search " + std::to_string(i);
    if constexpr (std::is_same_v<Search, TextbookSearch>) {
      if (got.Found != want.Found) return pair + ": a path found by one search only";
      if (got.Cost > want.Cost) return pair + ": the textbook path costs more than the host's";
    } else if (!(got == want)) {
      return pair + ": not the scan's path";
    }
  }
  return {};
}

template <class Search>
void BM_Search(benchmark::State& state, int size, AStar::Exclude exclude) {
  Setup s = Build(size, exclude);
  Search search(*s.Grid);
  int found = 0;
  for (auto _ : state) {
    for (const auto& [from, to] : s.Pairs) found += search(*s.Grid, from, to);
  }
  // The count is reported, which keeps every search's result in use. (No
  // DoNotOptimize on it: GCC 12 at -O3 miscompiles its read-write form here
  // and reports a stale stack slot.)
  state.counters["searches_per_second"] =
      benchmark::Counter(static_cast<double>(kSearches) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["paths_found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  // The costs of earlier searches stay in the cells and shift the next
  // search's costs, never its choices, so these results are comparable.
  if (const std::string fault = Check<Search>(Results(s, search), size, exclude); !fault.empty())
    state.SkipWithError(fault.c_str());
}

const bool kRegistered = [] {
  for (int size : {256, 1024}) {
    for (auto [exclude, name] :
         {std::pair{AStar::Exclude::None, "None"}, std::pair{AStar::Exclude::Oblique, "Oblique"}}) {
      const std::string suffix = "/" + std::to_string(size) + "/" + name;
      const auto add = [&](const std::string& label, void (*run)(benchmark::State&, int, AStar::Exclude)) {
        benchmark::RegisterBenchmark((label + suffix).c_str(),
                                     [run, size, exclude](benchmark::State& st) { run(st, size, exclude); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      };
      add("BM_AStarIndexed", &BM_Search<IndexedSearch>);
      add("BM_AStarTextbook", &BM_Search<TextbookSearch>);
      add("BM_AStarScan", &BM_Search<ScanSearch>);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
