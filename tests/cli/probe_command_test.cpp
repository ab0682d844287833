/*
 * Tests `orvanel-cli probe`, which prints a JSON array with one entry, holding a "record" object
 * and a "probeText" string, per file it accepts, and names each rejected file with its reason on
 * stderr, ending with status 1. ProbeCommandTest builds files with the MediaFixture helpers (Clip,
 * Bytes, PathOf, RandomBytes, ReadAll) and runs the tool through Probe, optionally in a given
 * working folder. Accepted files are still reported when others in the same run fail.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "media/media_fixture.h"

namespace orv::test {
namespace {

// Outcome of one probe: exit status, the parsed array (empty when stdout is not an array) and
// stderr.
struct ProbeRun {
  int exitCode;
  QJsonArray results;
  QString err;
};

class ProbeCommandTest : public MediaFixture {
protected:
  ProbeRun Probe(const QStringList &files, const QString &workingDir = {}) {
    QProcess p;
    // A working folder lets a relative file name be resolved against it.
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli", QStringList{"probe"} + files);
    EXPECT_TRUE(p.waitForFinished(30000));
    const QByteArray out = p.readAllStandardOutput();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    // With any file named, stdout must be a JSON array even when the run fails; with none, nothing
    // is asked of stdout.
    EXPECT_TRUE(files.isEmpty() || doc.isArray()) << error.errorString().toStdString();
    return {p.exitCode(), doc.array(), QString::fromUtf8(p.readAllStandardError())};
  }
};

TEST_F(ProbeCommandTest, RecordsOfAcceptedFiles) {
  ClipOptions sound;
  sound.durationSec = 1.0;
  const QString a = Clip("with sound.mp4", sound);
  ClipOptions silent;
  silent.audio = false;
  silent.width = 176;
  silent.height = 144;
  silent.fpsNum = 24000;
  silent.fpsDen = 1001;
  silent.durationSec = 2.0;
  Clip("quiet.avi", silent);

  // A relative path is recorded as the full path the list would hold.
  const ProbeRun run = Probe({a, "quiet.avi"}, PathOf(""));
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  ASSERT_EQ(run.results.size(), 2);

  const QJsonObject first = run.results[0].toObject()["record"].toObject();
  EXPECT_EQ(first["FileName"].toString(), a);
  // The name shown is at most 45 characters long.
  EXPECT_LE(first["DisplayName"].toString().size(), 45);
  EXPECT_EQ(first["Selected"].toInt(), 0);
  EXPECT_EQ(first["Width"].toInt(), 320);
  EXPECT_EQ(first["Height"].toInt(), 240);
  EXPECT_EQ(first["FrameRateText"].toString(), "25");
  EXPECT_EQ(first["DurationText"].toString(), "00:00:01");
  // Duration is one second counted in microseconds, within 10 %.
  EXPECT_NEAR(first["Duration"].toDouble(), 1e6, 1e5);
  EXPECT_EQ(first["AudioChannels"].toInt(), 2);
  EXPECT_EQ(first["AudioCodec"].toString(), "aac");
  EXPECT_NEAR(first["AspectRatio"].toDouble(), 4.0 / 3.0, 1e-3);
  EXPECT_EQ(first["VideoStreamIndex"].toInt(), 0);
  EXPECT_FALSE(first.contains("Thumbnail"));
  // Exactly 16 keys, with no thumbnail among them.
  EXPECT_EQ(first.keys().size(), 16);
  const QString text = run.results[0].toObject()["probeText"].toString();
  EXPECT_TRUE(text.contains("File Name: ")) << text.toStdString();
  EXPECT_TRUE(text.contains("Duration: 00:00:01"));
  EXPECT_TRUE(text.contains("Audio: aac"));

  const QJsonObject second = run.results[1].toObject()["record"].toObject();
  EXPECT_EQ(second["FileName"].toString(), PathOf("quiet.avi"));
  // 24000/1001 is shown to three decimals.
  EXPECT_EQ(second["FrameRateText"].toString(), "23.976");
  EXPECT_EQ(second["DurationText"].toString(), "00:00:02");
  // With no audio stream the channels are -1 and the codec is empty, while the bit rate still
  // reads "128".
  EXPECT_EQ(second["AudioChannels"].toInt(), -1);
  EXPECT_EQ(second["AudioBitRate"].toString(), "128");
  EXPECT_EQ(second["AudioCodec"].toString(), "");
  EXPECT_FALSE(run.results[1].toObject()["probeText"].toString().contains("Audio: "));
}

// Any file the list would not take makes the run fail, named with its reason; the files it
// would take are still reported.
TEST_F(ProbeCommandTest, FilesTheListWouldRejectFailTheRun) {
  ClipOptions opts;
  opts.durationSec = 0.5;
  const QString good = Clip("good.avi", opts);
  ClipOptions still;
  still.frames = 1;
  still.audio = false;
  struct Case {
    QString file;
    const char *reason;
  } cases[] = {
      {Bytes("noise.avi", RandomBytes(5000)), "cannot open"},
      {Bytes("empty.mp4", QByteArray()), "cannot open"},
      {PathOf("missing.avi"), "cannot open"},
      {Clip("one picture.avi", still), "single picture"},
      {good, "already listed"}, // the second time it is named
  };
  for (const Case &c : cases) {
    // The good clip comes first each time, so it is reported while the second file fails the run.
    const ProbeRun run = Probe({good, c.file});
    EXPECT_EQ(run.exitCode, 1) << c.file.toStdString();
    EXPECT_TRUE(run.err.contains(c.file + ": " + c.reason)) << run.err.toStdString();
    ASSERT_EQ(run.results.size(), 1) << c.file.toStdString();
    EXPECT_EQ(run.results[0].toObject()["record"].toObject()["FileName"].toString(), good);
  }
  // No files at all is a usage error.
  EXPECT_EQ(Probe({}).exitCode, 2);
}

// A file the libraries refuse is named with their reason, not only "cannot open".
TEST_F(ProbeCommandTest, AFileThatCannotBeOpenedIsNamedWithTheLibrarysReason) {
  ClipOptions opts;
  opts.durationSec = 1.0;
  opts.videoCodec = "mpeg4";
  // An MPEG-4 clip of one second, read whole into memory.
  const QByteArray whole = ReadAll(Clip("whole.mp4", opts));
  struct Case {
    QString file;
    const char *reason;
  } cases[] = {
      // The index of a plain MP4 comes last: half of the file has none.
      {Bytes("no index.mp4", whole.left(whole.size() / 2)),
       "cannot open: Invalid data found when processing input (moov atom not found)"},
      {Bytes("empty.mp4", QByteArray()), "cannot open: Empty file"},
      {PathOf("missing.avi"), "cannot open: "},
  };
  for (const Case &c : cases) {
    const ProbeRun run = Probe({c.file});
    EXPECT_EQ(run.exitCode, 1) << c.file.toStdString();
    EXPECT_TRUE(run.err.contains(c.file + ": " + c.reason)) << run.err.toStdString();
  }
}

} // namespace
} // namespace orv::test
