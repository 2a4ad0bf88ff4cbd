// Two ways of doing the same work, timed side by side within one benchmark.
//
// A ratio of two benchmarks that run one after the other measures the
// machine as much as the code wherever the machine is shared: a neighbour's
// build starts or ends between the two runs and one of them pays for it
// alone. Here every iteration runs a block of calls of one way and a block of
// the other, each block timed on its own, and the order swaps from one
// iteration to the next; so both ways see the same load, the same caches and
// the same state, and their ratio holds still where the machine does not.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace bench {

/// Calls per timed block: a block lasts some microseconds, long enough that
/// reading the clock around it costs well under 1 %, short enough that a
/// change of load reaches both ways alike.
inline constexpr int kSideBySideBlock = 512;

/// Runs `first` and `second` in alternating timed blocks and reports each
/// one's nanoseconds per call in the counters named `firstName` and
/// `secondName`.
template <class First, class Second>
void SideBySide(benchmark::State& state, const std::string& firstName, First&& first,
                const std::string& secondName, Second&& second) {
  using Clock = std::chrono::steady_clock;
  // One block of each before the clock runs: the first calls warm the
  // interpreter's stack and caches for the rest.
  for (int i = 0; i < kSideBySideBlock; ++i) first();
  for (int i = 0; i < kSideBySideBlock; ++i) second();
  Clock::duration firstTime{}, secondTime{};
  bool firstLeads = true;
  for (auto _ : state) {
    const auto runFirst = [&] {
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < kSideBySideBlock; ++i) first();
      firstTime += Clock::now() - start;
    };
    const auto runSecond = [&] {
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < kSideBySideBlock; ++i) second();
      secondTime += Clock::now() - start;
    };
    if (firstLeads) {
      runFirst();
      runSecond();
    } else {
      runSecond();
      runFirst();
    }
    firstLeads = !firstLeads;
  }
  const double calls = static_cast<double>(state.iterations()) * kSideBySideBlock;
  state.counters[firstName] = std::chrono::duration<double, std::nano>(firstTime).count() / calls;
  state.counters[secondName] = std::chrono::duration<double, std::nano>(secondTime).count() / calls;
}

}  // namespace bench
