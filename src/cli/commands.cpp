#include "cli/commands.h"

namespace orv::cli {

// Subcommands register here as they are built.
const QList<Command> &Commands() {
  static const QList<Command> commands = {};
  return commands;
}

} // namespace orv::cli
