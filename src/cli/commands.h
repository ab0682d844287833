#pragma once

#include <QStringList>
#include <cstdio>

namespace orv {
struct TemplateLoad;
}

namespace orv::cli {

// Exit code of run when every file has its output but some came from a damaged source and
// converted with losses (docs/template-format.md). Run also exits 2 on a template fault.
constexpr int kExitDamaged = 3;

// One subcommand of orvanel-cli. args are the words after the subcommand's name.
// Returns the process exit code: 0 success, 1 a failure the command reports, 2 bad usage,
// kExitDamaged (run only).
struct Command {
  const char *name;
  const char *usage; // one line: "probe FILE..."
  int (*run)(const QStringList &args);
  const char *summary; // what it does, in a line of --help
  const char *help;    // what `COMMAND --help` adds to the usage line: options and an example
};

// The operands of a command that takes no options. "--" ends the options, so that a file
// whose name starts with a dash can follow it (or be written "./-name"). A word before "--"
// that starts with a dash, other than "-" alone, is an unknown option: the first one is put
// in unknownOption (the caller then exits 2).
QStringList Operands(const QStringList &args, QString &unknownOption);

// Every subcommand this build offers, in the order --help lists them.
const QList<Command> &Commands();

// Writes text to stream whole, names in the bytes they came in (NativeName): printf's "%s"
// would stop at a NUL that a template or a library's text may hold.
void Print(std::FILE *stream, const QString &text);

// Writes each warning to stderr on a line of its own, after "warning: ".
void PrintWarnings(const QStringList &warnings);

// For a template refused for a picture outside its folder, how `command` reads it anyway;
// empty otherwise.
QString OutsidePictureHint(const TemplateLoad &load, const QString &command);

} // namespace orv::cli
