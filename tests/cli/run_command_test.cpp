#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "media/ff_decoder.h"
#include "support/clip_maker.h"
#include "support/gif_maker.h"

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

// The mean colour of a 10 x 10 square about (x, y).
QRgb MeanAround(const QImage &picture, int x, int y) {
  int r = 0, g = 0, b = 0;
  for (int dy = -5; dy < 5; ++dy)
    for (int dx = -5; dx < 5; ++dx) {
      const QRgb p = picture.pixel(x + dx, y + dy);
      r += qRed(p), g += qGreen(p), b += qBlue(p);
    }
  return qRgb(r / 100, g / 100, b / 100);
}

bool Near(QRgb a, QRgb b) {
  constexpr int kTolerance = 40; // lossy coding of small pictures
  return std::abs(qRed(a) - qRed(b)) <= kTolerance &&
         std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

class RunPictureTest : public RunCommandTest {
protected:
  // A yellow logo at (8, 12) and a red, green, blue animation (a tenth of a second each) at
  // (96, 12), both 40 x 40 on a 160 x 120 frame.
  void WriteTemplate(const QString &logo, const QString &animation) {
    QImage yellow(40, 40, QImage::Format_ARGB32);
    yellow.fill(qRgba(255, 255, 0, 255));
    ASSERT_TRUE(yellow.save(tmp.filePath("logo.png")));
    QFile gif(tmp.filePath("anim.gif"));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(test::MakeGif(QSize(40, 40), kColours, 10));
    gif.close();
    QFile f(tmp.filePath("pictures.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString(R"({"version": 1, "layers": [
        {"kind": "image", "file": "%1", "settings": {"PosX": 5, "PosY": 10}},
        {"kind": "image", "file": "%2", "settings": {"PosX": 60, "PosY": 10}}],
        "output": {"RadioButton2": true, "Edit1": "%3"}})")
                .arg(logo, animation, out)
                .toUtf8());
  }
  const QList<QRgb> kColours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
};

TEST_F(RunPictureTest, PicturesShowInEveryFormatAndAnimationsMove) {
  WriteTemplate("logo.png", "anim.gif");
  test::ClipOptions clip;
  clip.width = 160;
  clip.height = 120;
  clip.durationSec = 0.6;
  const struct {
    const char *name;
    const char *codec;
  } sources[] = {{"h264.mp4", "libx264"}, {"mpeg4.avi", "mpeg4"}, {"asf.wmv", ""}};
  QStringList args = {tmp.filePath("pictures.json")};
  for (const auto &source : sources) {
    clip.videoCodec = test::HasEncoder(source.codec) ? source.codec : "";
    QString error;
    ASSERT_TRUE(test::MakeClip(tmp.filePath(source.name), clip, &error)) << error.toStdString();
    args << tmp.filePath(source.name);
  }
  const BatchRun run = Run(args);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  ASSERT_EQ(run.lines.size(), 3) << run.err.toStdString();
  for (const QString &file : run.lines) {
    SCOPED_TRACE(file.toStdString());
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(file));
    QList<int> shown; // the animation's colour in each frame, as an index of kColours
    QImage picture;
    while (decoder.Decode(-1) && decoder.CopyPicture(picture)) {
      ASSERT_EQ(picture.size(), QSize(160, 120));
      EXPECT_TRUE(Near(MeanAround(picture, 28, 32), qRgb(255, 255, 0)))
          << "logo at " << decoder.FrameTime() << ": " << std::hex << MeanAround(picture, 28, 32);
      const QRgb animation = MeanAround(picture, 116, 32);
      const auto colour = std::find_if(kColours.begin(), kColours.end(),
                                       [&](QRgb c) { return Near(animation, c); });
      ASSERT_NE(colour, kColours.end())
          << "animation at " << decoder.FrameTime() << ": " << std::hex << animation;
      shown << int(colour - kColours.begin());
    }
    ASSERT_GE(shown.size(), 10);
    EXPECT_EQ(shown.first(), 0) << "the animation starts on its first frame";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(shown.contains(i)) << "colour " << i << " shows";
  }
  EXPECT_FALSE(run.err.contains("warning")) << run.err.toStdString();
}

TEST_F(RunPictureTest, AMissingPictureConvertsNothing) {
  WriteTemplate("logo.png", "gone.gif");
  const BatchRun run = Run({tmp.filePath("pictures.json"), tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.lines.isEmpty());
  EXPECT_TRUE(run.err.contains("layers[1].file: cannot read 'gone.gif': no such file"))
      << run.err.toStdString();
  EXPECT_TRUE(QDir(out).isEmpty()) << "nothing is written";
}

TEST_F(RunPictureTest, ADamagedAnimationWarnsAndStillConverts) {
  WriteTemplate("logo.png", "anim.gif");
  QFile gif(tmp.filePath("anim.gif"));
  ASSERT_TRUE(gif.open(QIODevice::ReadWrite));
  QByteArray bytes = gif.readAll();
  // Garbage codes in the last frame's picture data.
  const qsizetype last = bytes.lastIndexOf(QByteArray::fromHex("21f904"));
  bytes.replace(last + 20, 40, QByteArray(40, char(0xFF)));
  gif.seek(0);
  gif.write(bytes);
  gif.close();
  const BatchRun run = Run({tmp.filePath("pictures.json"), tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.lines, QStringList{out + "b_(new).avi"});
  EXPECT_TRUE(run.err.contains("warning: layers[1].file: 'anim.gif' is damaged: only 2 of 3"))
      << run.err.toStdString();
}

} // namespace
} // namespace orv
