#pragma once

#include <QStringList>

namespace orv::cli {

// One subcommand of orvanel-cli. args are the words after the subcommand's name.
// Returns the process exit code: 0 success, 1 a failure the command reports, 2 bad usage.
struct Command {
  const char *name;
  const char *usage; // one line: "probe FILE..."
  int (*run)(const QStringList &args);
};

// Every subcommand this build offers, in the order --help lists them.
const QList<Command> &Commands();

// Writes each warning to stderr on a line of its own, after "warning: ".
void PrintWarnings(const QStringList &warnings);

} // namespace orv::cli
