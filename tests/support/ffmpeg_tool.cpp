/*
 * Starts the ffmpeg tool as a child process and waits for it, turning a failure to start, a
 * timeout or a nonzero exit into false with a message.
 */
#include "support/ffmpeg_tool.h"

#include <QProcess>

namespace orv::test {

bool RunFfmpegTool(const QStringList &args, QString *error) {
  QProcess tool;
  // Merged channels let readAll below return the tool's own error lines.
  tool.setProcessChannelMode(QProcess::MergedChannels);
  tool.start(QStringLiteral("ffmpeg"),
             QStringList{"-hide_banner", "-nostdin", "-v", "error", "-n"} + args);
  const auto fail = [error](const QString &why) {
    if (error) *error = why;
    return false;
  };
  if (!tool.waitForStarted(10000))
    return fail(QStringLiteral("the ffmpeg tool cannot be started (scripts/install-deps "
                               "installs it): ") +
                tool.errorString());
  if (!tool.waitForFinished(60000)) {
    tool.kill();
    // Waits again after kill so the process has ended before returning.
    tool.waitForFinished();
    return fail(QStringLiteral("the ffmpeg tool took longer than a minute"));
  }
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
    return fail(QStringLiteral("ffmpeg %1: %2")
                    .arg(args.join(u' '), QString::fromLocal8Bit(tool.readAll()).trimmed()));
  return true;
}

} // namespace orv::test
