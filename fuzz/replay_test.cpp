// Replays every input kept under fuzz/regress/<target>/ through the target's
// entry point. Each one crashed, leaked or hung a reader once; the
// sanitizers of the test build fail the run if one does again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRegress = fs::path(QUILL_SOURCE_DIR) / "fuzz" / "regress";

std::vector<uint8_t> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, EveryKeptInputRunsClean) {
  std::set<std::string, std::less<>> names;
  for (const quillfuzz::Target& target : quillfuzz::Targets()) {
    names.emplace(target.Name);
    const fs::path folder = kRegress / target.Name;
    if (!fs::is_directory(folder)) continue;
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
      SCOPED_TRACE(input.string());
      const std::vector<uint8_t> bytes = ReadAll(input);
      target.Run(bytes);
    }
  }
  // A folder that names no target would be silently skipped.
  if (fs::is_directory(kRegress)) {
    for (const auto& entry : fs::directory_iterator(kRegress)) {
      EXPECT_TRUE(names.contains(entry.path().filename().string())) << entry.path() << " names no fuzz target";
    }
  }
}

}  // namespace
