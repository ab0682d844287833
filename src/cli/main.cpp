/*
 * Entry point of orvanel-cli. It prepares an offscreen Qt application and turns argv into names.
 * It then hands the first word either to the program's own --help or --version, or to the entry of
 * Commands() with that exact name, whose run gets the remaining words and whose return value
 * becomes the exit code. No words at all, or an unknown command, prints the usage on stderr and
 * exits 2.
 */
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

#include "cli/commands.h"
#include "core/version.h"
#include "media/library_check.h"
#include "platform/memory.h"
#include "platform/native_name.h"

namespace {

// Builds the top-level help from Commands(): one usage line and an indented summary per entry, in
// the list's order; an empty list says so rather than leaving the heading bare.
QString Usage() {
  QString text = "Usage: orvanel-cli COMMAND [ARGUMENTS...]\n"
                 "       orvanel-cli --help | --version\n"
                 "\n"
                 "Headless front end of Orvanel, the batch video watermarker.\n"
                 "\n"
                 "Commands:\n";
  for (const orv::cli::Command &c : orv::cli::Commands())
    text += QString("  %1\n      %2\n").arg(c.usage, c.summary);
  if (orv::cli::Commands().isEmpty()) text += "  (none in this build)\n";
  text += "\n"
          "Options:\n"
          "  --help     show this text and exit\n"
          "  --version  print the program version and exit\n"
          "\n"
          "COMMAND --help shows what a command does, its options and an example.\n"
          "\n"
          "Exit status: 0 success, 1 a command's own failure, 2 bad usage; run adds 3 (some\n"
          "source damaged) and 128+N (stopped by signal N).\n"
          "\n"
          "Example:\n"
          "  orvanel-cli run --output-dir out logo.json clip.mp4\n";
  return text;
}

} // namespace

int main(int argc, char **argv) {
  // Text needs the font database, hence a GUI application, but never a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  orv::QuietMediaLibraries();
  orv::ReturnLargeBlocksOnFree();
  // The words as they came: Qt's arguments() would change bytes of a name that are not UTF-8.
  // The application took its own options out of argv already.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << orv::NameFromNative(argv[i]);
  if (args.isEmpty()) {
    orv::cli::Print(stderr, Usage());
    return 2;
  }
  if (args.first() == "--help" || args.first() == "-h") {
    orv::cli::Print(stdout, Usage());
    return 0;
  }
  if (args.first() == "--version") {
    std::printf("orvanel-cli %s\n", orv::kVersion);
    return 0;
  }
  // Only the first word picks a command, by exact match. A --help or -h right after it prints that
  // command's usage and help instead of running it, so the command's own parser never sees those
  // words.
  for (const orv::cli::Command &c : orv::cli::Commands()) {
    if (args.first() != QLatin1String(c.name)) continue;
    if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
      std::printf("Usage: orvanel-cli %s\n\n%s", c.usage, c.help);
      return 0;
    }
    return c.run(args.mid(1));
  }
  orv::cli::Print(stderr, QStringLiteral("orvanel-cli: unknown command '%1'\n").arg(args.first()) +
                              Usage());
  return 2;
}
