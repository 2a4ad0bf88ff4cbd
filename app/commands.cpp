/*
 * Collects setup functions during static initialisation, lets each one add its subcommand to the
 * parser, and maps that subcommand to the runner RunSelected calls.
 */
#include "app/commands.h"

#include <CLI/CLI.hpp>

#include <map>
#include <vector>

namespace quillhost {
namespace {

// Built on first use, so registrations from other files' static initialisers find it ready.
std::vector<CommandSetup>& Setups() {
  static std::vector<CommandSetup> setups;
  return setups;
}

std::map<const CLI::App*, std::function<int()>>& Runners() {
  static std::map<const CLI::App*, std::function<int()>> runners;
  return runners;
}

}  // namespace

bool RegisterCommand(CommandSetup setup) {
  Setups().push_back(std::move(setup));
  return true;
}

void AddCommands(CLI::App& app) {
  for (auto& setup : Setups()) {
    size_t before = app.get_subcommands({}).size();
    auto run = setup(app);
    auto all = app.get_subcommands({});
    // Only a setup that lengthened the top-level list gets a runner.
    if (all.size() > before) Runners()[all.back()] = std::move(run);
  }
}

int RunSelected(CLI::App& app) {
  for (auto* sub : app.get_subcommands()) {
    auto it = Runners().find(sub);
    if (it != Runners().end()) return it->second();
  }
  return 2;
}

}  // namespace quillhost
