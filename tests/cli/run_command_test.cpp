#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "media/ff_decoder.h"
#include "support/clip_maker.h"

namespace orv {
namespace {

struct BatchRun {
  int exitCode;
  QStringList lines;
  QString err;
};

class RunCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    QDir(tmp.path()).mkpath("out");
    out = tmp.path() + "/out/";
    test::ClipOptions clip;
    clip.width = 64;
    clip.height = 48;
    clip.frames = 5;
    ASSERT_TRUE(test::MakeClip(tmp.path() + "/a.mp4", clip));
    clip.audio = false;
    ASSERT_TRUE(test::MakeClip(tmp.path() + "/b.avi", clip));
    QFile f(tmp.path() + "/t.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Full brightness turns every converted pixel white: proof the frame hook ran.
    f.write(QString(R"({"version": 1, "layers": [], "effects": {"Brightness": 255},
                       "output": {"RadioButton2": true, "Edit1": "%1"}})")
                .arg(out)
                .toUtf8());
  }
  BatchRun Run(const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANEL_DOCUMENTS_DIR", tmp.path() + "/docs");
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli", QStringList{"run"} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return {p.exitCode(), lines, QString::fromUtf8(p.readAllStandardError())};
  }
  static QRgb MiddlePixel(const QString &file) {
    TFFDecoder decoder;
    QImage picture;
    if (!decoder.LoadFile(file) || !decoder.Decode(-1) || !decoder.CopyPicture(picture)) return 0;
    return picture.pixel(picture.width() / 2, picture.height() / 2);
  }
  QTemporaryDir tmp;
  QString out;
};

TEST_F(RunCommandTest, ConvertsEveryFileThroughTheFrameHook) {
  const BatchRun run = Run({tmp.path() + "/t.json", tmp.path() + "/a.mp4", tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.lines, (QStringList{out + "a_(new).avi", out + "b_(new).avi"}));
  for (const QString &file : run.lines) {
    SCOPED_TRACE(file.toStdString());
    const QRgb pixel = MiddlePixel(file);
    EXPECT_GT(qRed(pixel), 230);
    EXPECT_GT(qGreen(pixel), 230);
    EXPECT_GT(qBlue(pixel), 230);
  }
  EXPECT_TRUE(run.err.contains("[1/2]")) << "progress goes to stderr";
}

TEST_F(RunCommandTest, AFailedFileFailsTheRunButNotTheOthers) {
  const BatchRun run =
      Run({tmp.path() + "/t.json", tmp.path() + "/gone.mp4", tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.lines, QStringList{out + "b_(new).avi"});
  EXPECT_TRUE(run.err.contains("gone.mp4")) << run.err.toStdString();

  EXPECT_EQ(Run({tmp.path() + "/t.json"}).exitCode, 2);
  QDir(out).removeRecursively();
  const BatchRun noFolder = Run({tmp.path() + "/t.json", tmp.path() + "/b.avi"});
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_TRUE(noFolder.err.contains("Can not find the output folder"))
      << noFolder.err.toStdString();
}

// A source cut short or damaged in its middle converts as far as it can: its output is kept and
// named on stderr with what was lost, and the run ends with its own status.
TEST_F(RunCommandTest, DamagedSourcesKeepTheirOutputAndEndTheRunWithStatusThree) {
  test::ClipOptions clip;
  clip.width = 160;
  clip.height = 120;
  clip.durationSec = 4;
  clip.audioCodec = "mp2";
  const QString whole = tmp.path() + "/whole.avi";
  ASSERT_TRUE(test::MakeClip(whole, clip));
  QFile in(whole);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  const auto write = [&](const QString &name, const QByteArray &data) {
    QFile f(tmp.path() + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return f.fileName();
  };
  QByteArray zeroed = bytes;
  zeroed.replace(bytes.size() / 2, 32 * 1024, QByteArray(32 * 1024, '\0'));
  const struct {
    QString source;
    const char *lost; // the stated length the text compares with
  } cases[] = {
      {write("cut.avi", bytes.left(bytes.size() / 2)), " of 4.0 s"},
      {write("zeroed.avi", zeroed), " of 4.0 s"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source.toStdString());
    QDir(out).removeRecursively(); // the outputs of the last round would take the names
    QDir().mkpath(out);
    const QString output = out + QFileInfo(c.source).completeBaseName() + "_(new).avi";
    const BatchRun run = Run({tmp.path() + "/t.json", tmp.path() + "/b.avi", c.source});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_EQ(run.lines, QStringList{out + "b_(new).avi"}) << "stdout lists whole conversions";
    EXPECT_TRUE(run.err.contains(output + ": '" + c.source + "' is damaged: "))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.lost)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("; output kept")) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(output).size() > 0) << "the output is kept";
  }
  // A failure elsewhere in the run outweighs the damage.
  const BatchRun mixed = Run({tmp.path() + "/t.json", tmp.path() + "/gone.mp4", cases[0].source});
  EXPECT_EQ(mixed.exitCode, 1);

  // A source that cannot be opened is named with the library's reason.
  const QString noIndex = write("no index.mp4", ([&] {
                                  QFile f(tmp.path() + "/a.mp4");
                                  f.open(QIODevice::ReadOnly);
                                  const QByteArray all = f.readAll();
                                  return all.left(all.size() / 2);
                                })());
  const BatchRun refused = Run({tmp.path() + "/t.json", noIndex});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains(noIndex + ": cannot open: ")) << refused.err.toStdString();
  EXPECT_TRUE(refused.err.contains("(moov atom not found)")) << refused.err.toStdString();
}

} // namespace
} // namespace orv
