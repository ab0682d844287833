/*
 * Converts one generated clip with the OldFilm 10 effect through `orvanel-cli run`, twice with the
 * tool as built and once from a lone copy of it, and compares the decoded pictures. SetUp writes a
 * 160x120, one-second silent AVI and a version-1 template sending output to tmp/out; Run starts
 * the given program there, with the documents folder moved into tmp, and keeps the non-empty
 * stdout lines, each expected to be one output path. Pictures decodes a file into images, Luma
 * averages one pixel's three bytes, and DarkColumns counts the scratch-like columns. The runs must
 * match each other picture for picture, and the lone copy must differ in a measured way.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "media/ff_decoder.h"
#include "support/clip_maker.h"

namespace orv {
namespace {

// exitCode starts at -1, and lines holds one entry per non-empty line the tool printed.
struct Outcome {
  int exitCode = -1;
  QStringList lines;
  QString err;
};

// A batch with Old Film 10 through the command line tool, as a server would run it.
class OldFilmRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    test::ClipOptions clip;
    clip.width = 160;
    clip.height = 120;
    clip.durationSec = 1.0;
    clip.audio = false;
    ASSERT_TRUE(test::MakeClip(tmp.filePath("source.avi"), clip));
    QFile f(tmp.filePath("old.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The template's output object sets RadioButton2 and gives Edit1 the out folder with a
    // trailing slash.
    f.write(QString(R"({"version": 1, "layers": [], "effects": {"OldFilm": 10},
                       "output": {"RadioButton2": true, "Edit1": "%1"}})")
                .arg(tmp.path() + "/out/")
                .toUtf8());
    // The out folder must exist before any Run.
    QDir(tmp.path()).mkpath("out");
  }
  Outcome Run(const QString &program) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANEL_DOCUMENTS_DIR", tmp.path() + "/docs");
    p.setProcessEnvironment(env);
    // The working folder is tmp, the same for every program run.
    p.setWorkingDirectory(tmp.path());
    p.start(program, {"run", tmp.filePath("old.json"), tmp.filePath("source.avi")});
    EXPECT_TRUE(p.waitForFinished(120000));
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    // Dropping empty strings removes the blank after the final newline, so the line count equals
    // the number of reported outputs.
    lines.removeAll(QString());
    return {p.exitCode(), lines, QString::fromUtf8(p.readAllStandardError())};
  }
  static QString Cli() { return qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli"; }
  static QList<QImage> Pictures(const QString &file) {
    TFFDecoder decoder;
    // Luma reads three bytes per pixel, which matches the 24 set here.
    decoder.SetHookBitsPixel(24);
    QList<QImage> pictures;
    QImage picture;
    if (!decoder.LoadFile(file)) return pictures;
    while (decoder.Decode(-1) && decoder.CopyPicture(picture)) pictures << picture.copy();
    return pictures;
  }
  static double Luma(const QImage &p, int x, int y) {
    // Byte offset 3 * x on row y: pixel 10 starts 30 bytes into its row.
    const uint8_t *px = p.constScanLine(y) + 3 * x;
    return (px[0] + px[1] + px[2]) / 3.0;
  }
  // Columns much darker than the columns three to the left and right: the scratches.
  static int DarkColumns(const QImage &p) {
    // First each column's mean brightness over all rows.
    std::vector<double> mean(size_t(p.width()), 0.0);
    for (int x = 0; x < p.width(); ++x) {
      for (int y = 0; y < p.height(); ++y) mean[size_t(x)] += Luma(p, x, y);
      mean[size_t(x)] /= p.height();
    }
    int dark = 0;
    // x runs from 3 to width - 4 so both neighbours exist; for width 160 that is x = 3 to 156.
    for (int x = 3; x + 3 < p.width(); ++x)
      dark += mean[size_t(x)] < (mean[size_t(x - 3)] + mean[size_t(x + 3)]) / 2 - 25;
    return dark;
  }
  QTemporaryDir tmp;
};

TEST_F(OldFilmRunTest, ScratchesAndGrainReachTheOutputTheSameOnEveryRun) {
  const Outcome first = Run(Cli());
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  ASSERT_EQ(first.lines.size(), 1);
  EXPECT_FALSE(first.err.contains("Can not find required files"));
  const Outcome second = Run(Cli());
  ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
  ASSERT_EQ(second.lines.size(), 1);
  // Two runs must print two different paths.
  ASSERT_NE(first.lines[0], second.lines[0]); // a second file, never the first overwritten

  const QList<QImage> a = Pictures(first.lines[0]), b = Pictures(second.lines[0]);
  // One second of clip must decode to at least 20 pictures.
  ASSERT_GE(a.size(), 20);
  ASSERT_EQ(a.size(), b.size());
  int scratched = 0;
  for (int i = 0; i < a.size(); ++i) {
    // Exact equality: the grain and scratches must come out the same on every run.
    EXPECT_EQ(a[i], b[i]) << "picture " << i << " differs between two runs";
    scratched += DarkColumns(a[i]) > 0;
  }
  // More than three quarters: with 25 pictures, 25 * 3 / 4 is 18 by integer division, so at least
  // 19 must show scratches.
  EXPECT_GT(scratched, a.size() * 3 / 4) << "scratches show on most pictures";

  // The same batch without the clip (the tool alone in a folder): scratches and
  // desaturation only. The clip's difference is darker on the whole and uneven: grain.
  QDir(tmp.path()).mkpath("bare");
  // The tool is copied alone into a folder of its own, without anything that sits beside it in the
  // build folder.
  const QString bare = tmp.filePath("bare/orvanel-cli");
  ASSERT_TRUE(QFile::copy(Cli(), bare));
  // The copy gets the original's permissions, so it can still be run.
  QFile::setPermissions(bare, QFile::permissions(Cli()));
  const Outcome without = Run(bare);
  ASSERT_EQ(without.exitCode, 0) << without.err.toStdString();
  // Without its companion files the run still succeeds with status 0, but warns on stderr.
  EXPECT_TRUE(without.err.contains("Can not find required files, please reinstall!"))
      << without.err.toStdString();
  ASSERT_EQ(without.lines.size(), 1);
  const QList<QImage> c = Pictures(without.lines[0]);
  // The lone copy must give as many pictures as the full run.
  ASSERT_EQ(c.size(), a.size());
  double darker = 0, spread = 0;
  int samples = 0;
  for (int i = 0; i < a.size(); ++i) {
    std::vector<double> diff;
    // Every second row and column: 80 x 60 = 4800 samples for a 160x120 picture.
    for (int y = 0; y < a[i].height(); y += 2)
      for (int x = 0; x < a[i].width(); x += 2) diff.push_back(Luma(c[i], x, y) - Luma(a[i], x, y));
    double mean = 0;
    for (double d : diff) mean += d;
    mean /= double(diff.size());
    double var = 0;
    for (double d : diff) var += (d - mean) * (d - mean);
    darker += mean;
    // Adds this picture's standard deviation of the differences; the checks below use its mean
    // over all pictures.
    spread += std::sqrt(var / double(diff.size()));
    ++samples;
  }
  EXPECT_GT(darker / samples, 3.0) << "the clip's light ground darkens a little";
  EXPECT_GT(spread / samples, 1.5) << "the clip's grain and specks make it uneven";
}

} // namespace
} // namespace orv
