/*
 * Runs `orvanel-cli run --json` through GNU parallel, six jobs at a time, over twelve generated
 * AVI sources that all write into one output folder, and checks the JSON reports, the decoded
 * outputs and what is left in the folder. Each source gets its own picture count, so
 * DecodedPictures on an output tells which source it came from. The test is skipped when parallel
 * is not on the PATH.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "media/ff_decoder.h"
#include "support/clip_maker.h"

namespace orv {
namespace {

// Returns -1 when the file does not load, which never equals a source's count of at least 3.
int DecodedPictures(const QString &file) {
  TFFDecoder decoder;
  if (!decoder.LoadFile(file)) return -1;
  int pictures = 0;
  while (decoder.Decode(-1)) ++pictures;
  return pictures;
}

// A batch spread by GNU parallel, six runs at a time, all writing one folder, as
// docs/scale-out.md tells: twelve sources, eight of them of one file name in folders of their
// own, come out as twelve outputs of their own, each its own source's whole.
TEST(ParallelRunTest, TwelveSourcesThroughGnuParallelIntoOneFolder) {
  const QString parallel = QStandardPaths::findExecutable("parallel");
  if (parallel.isEmpty()) GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString out = tmp.path() + "/out";
  ASSERT_TRUE(QDir().mkpath(out));
  QFile t(tmp.path() + "/t.json");
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write(R"({"version": 1, "layers": [], "effects": {"Brightness": 255}})");
  t.close();

  // Twelve sources give two batches of six jobs.
  constexpr int kSources = 12;
  std::map<QString, int> frames; // each source's picture count tells its output apart
  QByteArray list;
  for (int i = 0; i < kSources; ++i) {
    test::ClipOptions clip;
    clip.width = 64;
    clip.height = 48;
    // Picture counts 3 to 14, one per source, so each output can be matched to its source.
    clip.frames = 3 + i;
    // Sources 0, 3, 6 and 9 are silent; the other eight have audio.
    clip.audio = i % 3 != 0;
    // Sources 0 to 7 are all take.avi, each in its own camN folder; sources 8 to 11 have names of
    // their own.
    const QString name = i < 8 ? QStringLiteral("take.avi") : QStringLiteral("other%1.avi").arg(i);
    const QString source = tmp.path() + QStringLiteral("/cam%1/").arg(i) + name;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(source).path()));
    ASSERT_TRUE(test::MakeClip(source, clip));
    frames[source] = clip.frames;
    list += source.toUtf8() + '\n';
  }

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANEL_DOCUMENTS_DIR", tmp.path() + "/docs");
  env.insert("HOME", tmp.path()); // parallel keeps its own files under $HOME
  p.setProcessEnvironment(env);
  // --will-cite stops parallel's citation notice, -q quotes the command it runs, and "{}" is
  // replaced by each line read from stdin.
  p.start(parallel,
          {"--will-cite", "-q", "-j", "6", qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli",
           "run", "--json", "--output-dir", out, tmp.path() + "/t.json", "{}"});
  ASSERT_TRUE(p.waitForStarted());
  // One source path per line; closing the write channel ends the input so parallel can finish.
  p.write(list);
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(240000));
  const QString err = QString::fromUtf8(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), 0) << "parallel counts the runs that failed: " << err.toStdString();

  std::set<QString> outputs;
  std::set<QString> sources;
  // --json makes each run print one JSON object per line.
  for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject report = QJsonDocument::fromJson(line).object();
    SCOPED_TRACE(line.toStdString());
    EXPECT_EQ(report["status"].toString(), "converted");
    const QString source = report["source"].toString();
    const QString output = report["output"].toString();
    // Each source reported once, and no two runs report the same output name.
    EXPECT_TRUE(sources.insert(source).second);
    EXPECT_TRUE(outputs.insert(output).second) << "two runs printed one name";
    EXPECT_EQ(QFileInfo(output).path(), out);
    // The source must be one of the twelve before its count is looked up.
    ASSERT_TRUE(frames.count(source));
    EXPECT_EQ(DecodedPictures(output), frames[source]) << "whole, and its own source's";
  }
  // Twelve distinct outputs in all.
  EXPECT_EQ(outputs.size(), size_t(kSources)) << err.toStdString();
  const QStringList left =
      QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  EXPECT_EQ(left.size(), kSources) << "no temporary left: " << left.join(' ').toStdString();
  // The eight take.avi sources give take_(new).avi or take_(new_N).avi, eight names in all.
  EXPECT_EQ(left.filter(QRegularExpression(R"(^take_\(new(_\d+)?\)\.avi$)")).size(), 8)
      << left.join(' ').toStdString();
}

} // namespace
} // namespace orv
