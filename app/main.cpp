// quillhost: the host executable and its content tools.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <iostream>

#include "app/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"quillhost: the native host of a hot-updatable script game, and its content tools"};
  app.require_subcommand(1);
  quillhost::AddCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help requests arrive here too: exit prints the help and returns 0, or prints the error and
    // returns its nonzero code.
    return app.exit(e);
  }
  // An exception thrown by a command ends as exit code 1.
  try {
    return quillhost::RunSelected(app);
  } catch (const std::exception& e) {
    std::cerr << "quillhost: " << e.what() << "\n";
    return 1;
  }
}
