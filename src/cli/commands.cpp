#include "cli/commands.h"

#include <cstdio>

namespace orv::cli {

extern const Command kProbeCommand;
extern const Command kRenderCommand;
extern const Command kRunCommand;
extern const Command kOptionsCommand;

QStringList Operands(const QStringList &args, QString &unknownOption) {
  QStringList operands;
  bool optionsEnded = false;
  for (const QString &arg : args) {
    if (!optionsEnded && arg == u"--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.startsWith(u'-') && arg != u"-") {
      if (unknownOption.isEmpty()) unknownOption = arg;
    } else {
      operands << arg;
    }
  }
  return operands;
}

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
