/*
 * Runs the built orvanel-cli as a child process and checks its top-level help, version text, usage
 * errors, each command's own help, and that an error message holding a NUL is printed whole. Every
 * test goes through RunCli, which starts the tool from the folder named by ORVANEL_BIN_DIR, waits
 * for it and returns its exit status with stdout and stderr decoded from UTF-8. The tests check
 * both the status (0 for help and version, 2 for usage errors, non-zero for a bad template) and
 * fragments of the printed text.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/version.h"

namespace orv {
namespace {

// Outcome of one run of the tool: its exit status and both output streams as text.
struct CliRun {
  int exitCode;
  QString out, err;
};

// A run that outlasts the ten seconds fails the current test through EXPECT_TRUE, but whatever
// output was read is still returned to the caller.
CliRun RunCli(const QStringList &args) {
  QProcess p;
  // ORVANEL_BIN_DIR must name the folder holding the built tool; if it is unset, the path becomes
  // "/orvanel-cli".
  p.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli", args);
  EXPECT_TRUE(p.waitForFinished(10000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

TEST(CliTest, HelpVersionAndUnknownCommands) {
  const CliRun help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: orvanel-cli")) << help.out.toStdString();

  const CliRun version = RunCli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // The whole of stdout must equal this one line, trailing newline included, so any extra line
  // also fails the test.
  EXPECT_EQ(version.out, QString("orvanel-cli %1\n").arg(kVersion));

  // No arguments at all is a usage error: status 2, with the usage text on stderr.
  const CliRun none = RunCli({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_TRUE(none.err.contains("Usage:"));

  const CliRun bogus = RunCli({"frobnicate"});
  EXPECT_EQ(bogus.exitCode, 2);
  EXPECT_TRUE(bogus.err.contains("unknown command 'frobnicate'")) << bogus.err.toStdString();
}

// Every command answers --help with its usage, what it does and an example, and does nothing
// else: "probe --help" is not a file named --help.
TEST(CliTest, EveryCommandExplainsItself) {
  const CliRun help = RunCli({"--help"});
  for (const char *command : {"probe", "render", "options", "run"}) {
    SCOPED_TRACE(command);
    // The top-level help must list each command indented by two spaces and followed by a space,
    // for example "  run ".
    EXPECT_TRUE(help.out.contains(QString("  %1 ").arg(command))) << help.out.toStdString();
    for (const char *flag : {"--help", "-h"}) {
      const CliRun own = RunCli({command, flag});
      EXPECT_EQ(own.exitCode, 0) << own.err.toStdString();
      EXPECT_TRUE(own.out.startsWith(QString("Usage: orvanel-cli %1").arg(command)));
      EXPECT_TRUE(own.out.contains("Example:\n  orvanel-cli " + QString(command)))
          << own.out.toStdString();
      // The command's own help must leave stderr free of the tool's name, so no error or usage
      // message is printed beside it.
      EXPECT_FALSE(own.err.contains("orvanel-cli")) << own.err.toStdString();
    }
  }
  // What scripts rely on: run's options and its exit statuses.
  const CliRun run = RunCli({"run", "--help"});
  // Each fragment is checked on its own, so a missing option or exit status is reported by name.
  for (const char *said : {"--output-dir DIR", "--format EXT", "--json", "Exit status:", "  0 ",
                           "  1 ", "  2 ", "  3 ", "  128+N "})
    EXPECT_TRUE(run.out.contains(said)) << said << " in\n" << run.out.toStdString();
  // The top-level help must carry an example of its own, as each command's help does.
  EXPECT_TRUE(help.out.contains("Example:\n  orvanel-cli ")) << help.out.toStdString();
}

// A message is printed whole, also past a NUL that a template put into it.
TEST(CliTest, MessagesAreNotCutAtANul) {
  QTemporaryDir dir;
  QFile file(dir.filePath("nul.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"version": 1, "layers": [], "bogus\u0000field": 1})");
  file.close();
  // The NUL is added with QChar(0) between two literals, so the expected text holds it in the
  // middle rather than ending there.
  const QString said = QStringLiteral("bogus") + QChar(0) + QStringLiteral("field: unknown field");
  const QStringList commands[] = {
      {"run", file.fileName(), "clip.avi"},
      {"options", file.fileName(), "clip.avi"},
      {"render", file.fileName(), "--time", "0", "--size", "8x8", "-o", dir.filePath("x.png")},
  };
  for (const QStringList &command : commands) {
    SCOPED_TRACE(command.first().toStdString());
    const CliRun run = RunCli(command);
    // Any non-zero status is accepted here; the test is about the message text.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(said)) << run.err.toStdString();
  }
}

} // namespace
} // namespace orv
