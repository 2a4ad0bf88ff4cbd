// Reads the goals of bench/goals.json and the JSON results of the benchmark
// programs, and prints one line per goal:
//   goal <name>: measured <figure> <unit>, target <figure> <unit>, met|short
// and, for figures that are shown without a target,
//   report <name>: measured <figure> <unit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Results by program, then by benchmark name. With repetitions the median
// aggregate stands for the benchmark; otherwise its single run does.
using Results = std::map<std::string, std::map<std::string, json>>;

Results ReadResults(const std::filesystem::path& dir) {
  Results results;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Statistics of a counter that never changes (its spread over repeated
    // runs is 0/0) come out as bare NaN, which JSON has no word for.
    static const std::regex kNotANumber(R"(:\s*-?(NaN|nan|inf|Infinity)\b)");
    text = std::regex_replace(text, kNotANumber, ": null");
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.contains("benchmarks")) {
      std::cerr << "goal_report: unreadable results " << entry.path() << "\n";
      continue;
    }
    auto& program = results[entry.path().stem().string()];
    for (const auto& run : doc["benchmarks"]) {
      std::string name = run.value("run_name", run.value("name", ""));
      std::string aggregate = run.value("aggregate_name", "");
      if (aggregate.empty() ? !program.contains(name) : aggregate == "median") {
        program[name] = run;
      }
    }
  }
  return results;
}

std::optional<double> Read(const Results& results, const json& ref) {
  auto program = results.find(ref.value("program", ""));
  if (program == results.end()) return std::nullopt;
  auto run = program->second.find(ref.value("benchmark", ""));
  if (run == program->second.end()) return std::nullopt;
  const std::string what = ref.value("read", "real_time");
  if (!run->second.contains(what) || !run->second[what].is_number()) return std::nullopt;
  return run->second[what].get<double>();
}

std::optional<double> Measure(const Results& results, const json& measured) {
  if (measured.contains("value")) return Read(results, measured["value"]);
  if (measured.contains("ratio") && measured["ratio"].size() == 2) {
    auto top = Read(results, measured["ratio"][0]);
    auto bottom = Read(results, measured["ratio"][1]);
    if (!top || !bottom || *bottom == 0) return std::nullopt;
    return *top / *bottom;
  }
  return std::nullopt;
}

std::string Figure(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3g", v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: goal_report GOALS.json RESULTS_DIR\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  json goals = json::parse(in, nullptr, false);
  if (goals.is_discarded() || !goals.contains("goals")) {
    std::cerr << "goal_report: " << argv[1] << " is not a goals file\n";
    return 2;
  }
  Results results = ReadResults(argv[2]);
  for (const auto& goal : goals["goals"]) {
    const std::string unit = goal.value("unit", "");
    const double target = goal.value("target", 0.0);
    const bool lower = goal.value("better", "lower") == "lower";
    auto measured = Measure(results, goal["measured"]);
    if (measured) *measured *= goal.value("scale", 1.0);
    if (goal.value("report", false)) {
      std::cout << "report " << goal.value("name", "?") << ": measured "
                << (measured ? Figure(*measured) : std::string("nothing")) << " " << unit << "\n";
      continue;
    }
    bool met = measured && (lower ? *measured <= target : *measured >= target);
    std::cout << "goal " << goal.value("name", "?") << ": measured "
              << (measured ? Figure(*measured) : std::string("nothing")) << " " << unit
              << ", target " << Figure(target) << " " << unit << ", "
              << (met ? "met" : "short") << "\n";
  }
  return 0;
}
