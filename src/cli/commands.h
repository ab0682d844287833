#pragma once

#include <QStringList>

namespace orv::cli {

// Exit code of run when every file has its output but some came from a damaged source and
// converted with losses (docs/template-format.md).
constexpr int kExitDamaged = 3;

// One subcommand of orvanel-cli. args are the words after the subcommand's name.
// Returns the process exit code: 0 success, 1 a failure the command reports, 2 bad usage,
// kExitDamaged (run only).
struct Command {
  const char *name;
  const char *usage; // one line: "probe FILE..."
  int (*run)(const QStringList &args);
};

// Every subcommand this build offers, in the order --help lists them.
const QList<Command> &Commands();

} // namespace orv::cli
