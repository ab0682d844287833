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

} // namespace
} // namespace orv
