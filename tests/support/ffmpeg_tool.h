#pragma once

#include <QString>
#include <QStringList>

namespace orv::test {

// Runs the ffmpeg command-line tool with args, for inputs the media libraries' own writers
// cannot arrange (streams in a chosen order, a timecode track). Quiet, never overwrites, never
// reads the terminal. False with the tool's words in error when it cannot run or refuses.
bool RunFfmpegTool(const QStringList &args, QString *error = nullptr);

} // namespace orv::test
