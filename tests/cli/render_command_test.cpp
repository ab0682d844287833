/*
 * Tests `orvanel-cli render`, which draws a template's layers at a given time over a blank canvas
 * (--size) or a background picture (--background) and writes one PNG. RenderCli runs the command
 * and keeps its status and stderr; RenderCommandTest gives each test a temporary folder, with
 * Write creating files in it and Path naming them. Changed finds the box of pixels that differ
 * from a colour, and Pure tells whether a pixel is one full channel; the tests use them to check
 * layer order, effects, shape keys, timing, picture transparency and sizes. Other tests check
 * argument errors, a full disk, links planted at the output, damaged and outside pictures, and the
 * background size limit.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

#include "support/ffmpeg_tool.h"
#include "support/full_folder.h"
#include "support/gif_maker.h"

namespace orv {
namespace {

// Render writes a file, so only its status and stderr are kept.
struct CliResult {
  int exitCode;
  QString err;
};

// Puts "render" before the given arguments and allows thirty seconds.
CliResult RenderCli(const QStringList &args) {
  QProcess p;
  p.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli", QStringList{"render"} + args);
  EXPECT_TRUE(p.waitForFinished(30000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

class RenderCommandTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  // Writes the bytes under the test's folder and returns the full path.
  QString Write(const QString &name, const QByteArray &text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
  }
  QString Path(const QString &name) const { return dir.filePath(name); }
};

// The box of the pixels that differ from the given colour.
QRect Changed(const QImage &image, QRgb background) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(RenderCommandTest, DrawsLayersFromTheLastToTheFirstThenEffects) {
  // Two layers at one place: index 0 (red) lies on top of index 1 (green).
  const QString tmpl = Write("t.json", R"({"version": 1, "layers": [
      {"kind": "text", "lines": ["I"], "settings": {"PosX": 10, "PosY": 50, "FontSize": 80, "Bold": true, "Color": "#FF0000"}},
      {"kind": "text", "lines": ["I"], "settings": {"PosX": 10, "PosY": 50, "FontSize": 80, "Bold": true, "Color": "#00FF00"}},
      {"kind": "text", "visible": false, "lines": ["hidden"], "settings": {"PosX": 60, "PosY": 50}}
    ]})");
  // No background given, so the canvas is black, as the check against qRgb(0, 0, 0) shows.
  const CliResult run =
      RenderCli({tmpl, "--time", "0", "--size", "320x200", "-o", Path("out.png")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QImage out(Path("out.png"));
  ASSERT_EQ(out.size(), QSize(320, 200));
  const QRect ink = Changed(out, qRgb(0, 0, 0));
  ASSERT_FALSE(ink.isNull());
  // PosX 60 on a 320-wide canvas would put the hidden layer at x = 192; ink ending before 160
  // shows it was not drawn.
  EXPECT_LT(ink.right(), 160) << "the invisible layer is not drawn";
  // The middle of the ink is red, so layer 0 lies over layer 1.
  EXPECT_EQ(out.pixel(ink.center()) & 0xFFFFFF, 0xFF0000u);

  // Effects come after the layers: a mirror moves the text to the right half.
  const QString mirrored = Write("m.json", R"({"version": 1, "effects": {"MirrorHorizontal": 1},
      "layers": [{"kind": "text", "lines": ["I"], "settings": {"PosX": 10, "PosY": 50, "FontSize": 80, "Bold": true}}]})");
  ASSERT_EQ(RenderCli({mirrored, "--time", "0", "--size", "320x200", "-o", Path("m.png")}).exitCode,
            0);
  // Text near x = 32 (10 % of 320) mirrors into the right half.
  EXPECT_GT(Changed(QImage(Path("m.png")), qRgb(0, 0, 0)).left(), 160);
}

TEST_F(RenderCommandTest, DrawsShapesMovedByTheirKeys) {
  // A filled green shape from (20, 20) to (60, 60); its second key moves both points 100 to the
  // right.
  const QString tmpl = Write("s.json", R"({"version": 1, "layers": [{"kind": "shape",
      "settings": {"ShapeType": 2, "Points": [[20, 20], [60, 60]], "Filled": true,
                   "FillColor": "#00FF00", "LineColor": "#00FF00", "LineWidth": 2},
      "keys": [{"KeyTime": 0}, {"KeyTime": 1000000, "Points": [[120, 20], [160, 60]]}]}]})");
  // At each time one point must be inside the shape and the other on the black canvas.
  for (const auto &[time, inside, outside] :
       {std::tuple{"0", QPoint(40, 40), QPoint(140, 40)},
        std::tuple{"1000000", QPoint(140, 40), QPoint(40, 40)}}) {
    SCOPED_TRACE(time);
    const QString out = Path(QString("shape-%1.png").arg(time));
    ASSERT_EQ(RenderCli({tmpl, "--time", time, "--size", "200x100", "-o", out}).exitCode, 0);
    const QImage image(out);
    EXPECT_EQ(image.pixel(inside), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(outside), qRgb(0, 0, 0));
  }
}

TEST_F(RenderCommandTest, DrawsOverABackgroundAtTheGivenTime) {
  // The background is 200x100, and no --size is given with it.
  QImage grey(200, 100, QImage::Format_RGB32);
  grey.fill(qRgb(90, 90, 90));
  ASSERT_TRUE(grey.save(Path("bg.png")));
  const QString tmpl = Write("t.json", R"({"version": 1, "layers": [{"kind": "text",
      "lines": ["later"], "keys": [{"KeyTime": 1000000}]}]})");
  // Time 500000 lies before the layer's only key at 1000000.
  ASSERT_EQ(
      RenderCli({tmpl, "--time", "500000", "--background", Path("bg.png"), "-o", Path("early.png")})
          .exitCode,
      0);
  // Converted to grey's format so the comparison is of pixels alone: the output must equal the
  // background exactly.
  EXPECT_EQ(QImage(Path("early.png")).convertToFormat(QImage::Format_RGB32), grey)
      << "before its first key the layer is absent";
  ASSERT_EQ(RenderCli({tmpl, "--time", "1000000", "--background", Path("bg.png"), "--mode", "0",
                       "-o", Path("late.png")})
                .exitCode,
            0);
  EXPECT_FALSE(Changed(QImage(Path("late.png")), qRgb(90, 90, 90)).isNull());
  // The background file itself is not changed.
  EXPECT_EQ(QImage(Path("bg.png")), grey) << "the background is left as it was";
}

TEST_F(RenderCommandTest, ReportsUsageAndFailures) {
  const QString tmpl = Write("t.json", R"({"version": 1})");
  const QString bad = Write("bad.json", R"({"version": 1, "layers": [{"kind": "shape"}]})");
  const QString noPicture =
      Write("nopic.json", R"({"version": 1, "layers": [{"kind": "image", "file": "nope.png"}]})");
  QImage bg(10, 10, QImage::Format_RGB32);
  bg.fill(Qt::white);
  ASSERT_TRUE(bg.save(Path("bg.png")));
  const QString out = Path("o.png");
  // Each case gives arguments, the expected status and a fragment stderr must hold; status 2 is a
  // usage error, 1 a failure while reading or writing.
  const struct {
    QStringList args;
    int exitCode;
    const char *message;
  } cases[] = {
      {{}, 2, "no template given"},
      {{tmpl, "--size", "10x10", "-o", out}, 2, "--time is required"},
      {{tmpl, "--time", "0", "--size", "10x10"}, 2, "-o OUT.png is required"},
      {{tmpl, "--time", "0", "-o", out}, 2, "exactly one of --size and --background"},
      {{tmpl, "--time", "0", "--size", "1x1", "--background", Path("bg.png"), "-o", out},
       2,
       "exactly one of --size and --background"},
      {{tmpl, "--time", "soon", "--size", "10x10", "-o", out}, 2, "--time expects"},
      {{tmpl, "--time", "0", "--size", "10by10", "-o", out}, 2, "--size expects WxH"},
      {{tmpl, "--time", "0", "--size", "0x10", "-o", out}, 2, "--size expects WxH"},
      {{tmpl, "--time", "0", "--size", "10x10", "--mode", "2", "-o", out}, 2, "--mode expects"},
      {{tmpl, "--time", "0", "--size", "10x10", "--fast", "-o", out}, 2, "unknown option"},
      {{tmpl, "--time", "0", "--size", "10x10", "-o"}, 2, "-o needs a value"},
      {{tmpl, "--time", "0", "--background", Path("bg.png"), "-o", Path("bg.png")},
       2,
       "would overwrite the background"},
      {{tmpl, "--time", "0", "--size", "10x10", "-o", tmpl}, 2, "would overwrite the template"},
      {{Path("none.json"), "--time", "0", "--size", "10x10", "-o", out}, 1, "cannot read"},
      {{bad, "--time", "0", "--size", "10x10", "-o", out},
       1,
       "layers[0].settings.Points: this shape needs at least 2 points"},
      {{noPicture, "--time", "0", "--size", "10x10", "-o", out},
       1,
       "layers[0].file: cannot read 'nope.png': no such file"},
      {{tmpl, "--time", "0", "--background", Path("none.png"), "-o", out},
       1,
       "cannot read picture"},
      {{tmpl, "--time", "0", "--size", "10x10", "-o", Path("no/such/dir/o.png")},
       1,
       "cannot write"},
  };
  for (const auto &c : cases) {
    const CliResult run = RenderCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains(c.message))
        << c.args.join(' ').toStdString() << "\n  stderr: " << run.err.toStdString();
  }
  // No case left o.png behind.
  EXPECT_FALSE(QFile::exists(out)) << "nothing is written on a fault";
  // The background is still white, so the case naming it as output wrote nothing there.
  EXPECT_EQ(QImage(Path("bg.png")).pixel(0, 0), qRgb(255, 255, 255));
}

// A disk that takes no more is a failure in the system's words, and leaves no empty picture.
TEST_F(RenderCommandTest, AFullDiskIsAFailureWithItsReason) {
  // A folder whose disk holds room only for empty files.
  const test::FullFolder full(test::FullFolder::Room::ForEmptyFiles);
  FULL_FOLDER_OR_SKIP(full);
  const QString tmpl = Write("t.json", R"({"version": 1})");
  const QString out = full.Path() + "/o.png";
  const CliResult run = RenderCli({tmpl, "--time", "0", "--size", "64x64", "-o", out});
  EXPECT_EQ(run.exitCode, 1);
  // The message carries the system's reason text after the file name.
  EXPECT_TRUE(run.err.contains("cannot write " + out + ": No space left on device"))
      << run.err.toStdString();
  // No empty picture is left where the write failed.
  EXPECT_FALSE(QFile::exists(out));
}

// Full strength in one channel (0 red, 1 green, 2 blue) (blending at opacity 255 may give 254),
// nothing in the others.
bool Pure(QRgb p, int channel) {
  const int v[3] = {qRed(p), qGreen(p), qBlue(p)};
  for (int c = 0; c < 3; ++c)
    if (c == channel ? v[c] < 253 : v[c] > 2) return false;
  return true;
}

// A link planted at the output's name is replaced by the picture, never followed: the file it
// points to keeps its bytes, and a dangling one creates nothing where it points. A file there
// is replaced whole.
TEST_F(RenderCommandTest, ALinkAtTheOutputIsReplacedNeverFollowed) {
  const QString tmpl = Write("t.json", R"({"version": 1})");
  const QString victim = Write("victim.txt", "keep me");
  // A link to a text file that must keep its bytes.
  ASSERT_TRUE(QFile::link(victim, Path("to-victim.png")));
  // A link to planted.png, which does not exist; rendering must not create it.
  ASSERT_TRUE(QFile::link(Path("planted.png"), Path("dangling.png")));
  // An ordinary file holding bytes that are no picture; it must be replaced whole.
  Write("old.png", "an older picture");
  for (const char *name : {"to-victim.png", "dangling.png", "old.png"}) {
    SCOPED_TRACE(name);
    const CliResult run = RenderCli({tmpl, "--time", "0", "--size", "16x8", "-o", Path(name)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The name now holds a regular file, not a link.
    EXPECT_FALSE(QFileInfo(Path(name)).isSymLink());
    EXPECT_EQ(QImage(Path(name)).size(), QSize(16, 8));
  }
  QFile kept(victim);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "keep me");
  EXPECT_FALSE(QFileInfo::exists(Path("planted.png")));
  // Five files: t.json, victim.txt and the three outputs; anything more would be a leftover
  // temporary.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 5)
      << "no temporary is left";
}

TEST_F(RenderCommandTest, DrawsPicturesThroughTheirAlpha) {
  // A logo beside the template: opaque red on the left, see-through on the right.
  QImage logo(30, 10, QImage::Format_ARGB32);
  logo.fill(qRgba(0, 0, 0, 0));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 15; ++x) logo.setPixel(x, y, qRgba(255, 0, 0, 255));
  ASSERT_TRUE(logo.save(Path("logo.png")));
  // At 10 % and 20 % of 200 x 100 the logo's corner lands on (20, 20).
  const QString tmpl = Write("t.json", R"({"version": 1, "layers": [{"kind": "image",
      "file": "logo.png", "settings": {"PosX": 10, "PosY": 20}}]})");
  const CliResult run =
      RenderCli({tmpl, "--time", "0", "--size", "200x100", "-o", Path("out.png")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains("warning")) << run.err.toStdString();
  const QImage out = QImage(Path("out.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(out.size(), QSize(200, 100));
  // Exactly the 15x10 opaque half at (20, 20) is drawn.
  EXPECT_EQ(Changed(out, qRgb(0, 0, 0)), QRect(20, 20, 15, 10)) << "only the opaque half shows";
  // Top-left corner, bottom-right corner and middle of the opaque half must all be pure red.
  for (const QPoint p : {QPoint(20, 20), QPoint(34, 29), QPoint(27, 25)})
    EXPECT_TRUE(Pure(out.pixel(p), 0)) << p.x() << "," << p.y() << std::hex << out.pixel(p);
}

TEST_F(RenderCommandTest, ADamagedPictureIsAWarningNotAFailure) {
  // Three 8x8 frames, blue, green and blue.
  QByteArray gif =
      test::MakeGif(QSize(8, 8), {qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(0, 0, 255)}, 10);
  // Garbage codes in the last frame's picture data: two frames of three remain.
  const qsizetype last = gif.lastIndexOf(QByteArray::fromHex("21f904"));
  // Ten bytes, starting 20 past the last occurrence of that marker, are overwritten with 0xFF.
  gif.replace(last + 20, 10, QByteArray(10, char(0xFF)));
  Write("anim.gif", gif);
  const QString tmpl = Write("t.json", R"({"version": 1, "layers": [{"kind": "text"},
      {"kind": "image", "file": "anim.gif", "settings": {"PosX": 0, "PosY": 0}}]})");
  const CliResult run = RenderCli({tmpl, "--time", "0", "--size", "40x40", "-o", Path("out.png")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // Only lines starting with "warning: " count, and exactly one must appear.
  const QStringList warnings = run.err.split('\n').filter(QRegularExpression("^warning: "));
  ASSERT_EQ(warnings.size(), 1) << run.err.toStdString();
  EXPECT_TRUE(warnings[0].startsWith(
      "warning: layers[1].file: 'anim.gif' is damaged: only 2 of 3 frames could be read"))
      << run.err.toStdString();
  // Layer 0 is a text layer with no lines, so the picture is layers[1]; pixel (4, 4) is blue, from
  // the first frame.
  EXPECT_TRUE(Pure(QImage(Path("out.png")).pixel(4, 4), 2)) << "the first frame shows";
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// A picture outside the template's folder draws only when the command is told it may; a
// picture in another format never does.
TEST_F(RenderCommandTest, PicturesOutsideTheFolderNeedTheFlag) {
  // Templates go in tpl, so logo.png in the test folder lies outside a template's folder.
  ASSERT_TRUE(QDir(dir.path()).mkpath("tpl"));
  QString error;
  ASSERT_TRUE(test::RunFfmpegTool(
      {"-f", "lavfi", "-i", "color=red:size=8x8", "-frames:v", "1", Path("logo.png")}, &error))
      << error.toStdString();
  // The same red picture inside tpl.
  ASSERT_TRUE(QFile::copy(Path("logo.png"), Path("tpl/inside.png")));
  // SVG text under a .png name, which the reader must refuse.
  Write("tpl/drawing.png", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)");
  const QString allow = "--allow-outside-pictures";
  const struct {
    const char *file;
    bool allowed;
    int exitCode;
    QString message;
  } cases[] = {
      {"inside.png", false, 0, {}},
      {"../logo.png", false, 1,
       "layers[0].file: '../logo.png' lies outside the template's folder (it goes up with "
       "\"..\"); a template reads pictures from its own folder (orvanel-cli render " +
           allow + " reads it)"},
      {"../logo.png", true, 0, {}},
      {"drawing.png", true, 1,
       "layers[0].file: cannot read 'drawing.png': not a PNG, JPEG, GIF, WebP or BMP picture"},
  };
  // Each case writes its own template over tpl/t.json.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const QString tmpl = Write("tpl/t.json", QString(R"({"version": 2, "layers": [{"kind": "image",
        "file": "%1", "settings": {"PosX": 0, "PosY": 0}}]})")
                                                 .arg(c.file)
                                                 .toUtf8());
    QStringList args = {tmpl, "--time", "0", "--size", "16x16", "-o", Path("out.png")};
    if (c.allowed) args << allow;
    // Removed first, so a previous case's picture cannot pass this case's checks.
    QFile::remove(Path("out.png"));
    const CliResult run = RenderCli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    if (c.exitCode == 0) {
      // Pixel (2, 2) lies inside the 8x8 logo drawn at (0, 0).
      const QRgb shown = QImage(Path("out.png")).pixel(2, 2);
      EXPECT_TRUE(qRed(shown) > 200 && qGreen(shown) < 50)
          << "the red logo shows " << std::hex << shown;
    } else {
      EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
      // A refused picture leaves no output file.
      EXPECT_FALSE(QFile::exists(Path("out.png")));
    }
  }
}

// A background too large is refused with the size rule's message, not the image reader's;
// one within the rule is read whole, however many bytes its pixels take.
TEST_F(RenderCommandTest, BackgroundsKeepToThePictureSizeRule) {
  // A template with no layers: only the background matters.
  const QString tmpl = Write("t.json", R"({"version": 2})");
  const struct {
    const char *size;
    int exitCode;
    const char *message;
  } cases[] = {
      {"17000x16", 1,
       "the picture is 17000 x 16 pixels; at most 16384 pixels a side and 40 million pixels are "
       "drawn"},
      {"6300x6300", 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    const QString background = Path(QString("bg%1.png").arg(c.size));
    QString error;
    ASSERT_TRUE(test::RunFfmpegTool(
        {"-f", "lavfi", "-i", QString("color=white:size=") + c.size, "-frames:v", "1", background},
        &error))
        << error.toStdString();
    const CliResult run =
        RenderCli({tmpl, "--time", "0", "--background", background, "-o", Path("out.png")});
    // The smaller background must render with status 0; the larger one fails with status 1 and the
    // size rule's message.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
  }
}

} // namespace
} // namespace orv
