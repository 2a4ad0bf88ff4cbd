/*
 * The list is a function-local static, so targets registering from static initialisers find it
 * built, whatever the order of files.
 */
#include "fuzz/fuzz_target.h"

#include <vector>

namespace quillfuzz {
namespace {

std::vector<Target>& All() {
  static std::vector<Target> targets;
  return targets;
}

}  // namespace

bool Register(std::string_view name, Entry run) {
  All().push_back({name, run});
  return true;
}

std::span<const Target> Targets() { return All(); }

}  // namespace quillfuzz
