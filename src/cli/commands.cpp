#include "cli/commands.h"

#include <cstdio>

namespace orv::cli {

extern const Command kProbeCommand;
extern const Command kRenderCommand;
extern const Command kRunCommand;
extern const Command kOptionsCommand;

// Subcommands register here as they are built.
const QList<Command> &Commands() {
  static const QList<Command> commands = {kProbeCommand, kRenderCommand, kOptionsCommand,
                                          kRunCommand};
  return commands;
}

void PrintWarnings(const QStringList &warnings) {
  for (const QString &warning : warnings)
    std::fprintf(stderr, "warning: %s\n", qPrintable(warning));
}

} // namespace orv::cli
