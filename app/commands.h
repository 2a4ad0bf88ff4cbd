// The subcommands of quillhost. Each command file adds its options to the
// parser and runs when selected.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace quillhost {

/// Adds every subcommand to `app`.
void AddCommands(CLI::App& app);
/// Runs the subcommand the parser selected; returns the exit code.
int RunSelected(CLI::App& app);

/// Each command registers itself with a setup function that adds its
/// subcommand and returns what runs it.
using CommandSetup = std::function<std::function<int()>(CLI::App& app)>;
bool RegisterCommand(CommandSetup setup);

}  // namespace quillhost
