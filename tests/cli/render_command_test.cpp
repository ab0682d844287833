#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv {
namespace {

struct CliResult {
  int exitCode;
  QString err;
};

CliResult RenderCli(const QStringList &args) {
  QProcess p;
  p.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli", QStringList{"render"} + args);
  EXPECT_TRUE(p.waitForFinished(30000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

class RenderCommandTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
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
  const CliResult run =
      RenderCli({tmpl, "--time", "0", "--size", "320x200", "-o", Path("out.png")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QImage out(Path("out.png"));
  ASSERT_EQ(out.size(), QSize(320, 200));
  const QRect ink = Changed(out, qRgb(0, 0, 0));
  ASSERT_FALSE(ink.isNull());
  EXPECT_LT(ink.right(), 160) << "the invisible layer is not drawn";
  EXPECT_EQ(out.pixel(ink.center()) & 0xFFFFFF, 0xFF0000u);

  // Effects come after the layers: a mirror moves the text to the right half.
  const QString mirrored = Write("m.json", R"({"version": 1, "effects": {"MirrorHorizontal": 1},
      "layers": [{"kind": "text", "lines": ["I"], "settings": {"PosX": 10, "PosY": 50, "FontSize": 80, "Bold": true}}]})");
  ASSERT_EQ(RenderCli({mirrored, "--time", "0", "--size", "320x200", "-o", Path("m.png")}).exitCode,
            0);
  EXPECT_GT(Changed(QImage(Path("m.png")), qRgb(0, 0, 0)).left(), 160);
}

TEST_F(RenderCommandTest, DrawsOverABackgroundAtTheGivenTime) {
  QImage grey(200, 100, QImage::Format_RGB32);
  grey.fill(qRgb(90, 90, 90));
  ASSERT_TRUE(grey.save(Path("bg.png")));
  const QString tmpl = Write("t.json", R"({"version": 1, "layers": [{"kind": "text",
      "lines": ["later"], "keys": [{"KeyTime": 1000000}]}]})");
  ASSERT_EQ(
      RenderCli({tmpl, "--time", "500000", "--background", Path("bg.png"), "-o", Path("early.png")})
          .exitCode,
      0);
  EXPECT_EQ(QImage(Path("early.png")).convertToFormat(QImage::Format_RGB32), grey)
      << "before its first key the layer is absent";
  ASSERT_EQ(RenderCli({tmpl, "--time", "1000000", "--background", Path("bg.png"), "--mode", "0",
                       "-o", Path("late.png")})
                .exitCode,
            0);
  EXPECT_FALSE(Changed(QImage(Path("late.png")), qRgb(90, 90, 90)).isNull());
  EXPECT_EQ(QImage(Path("bg.png")), grey) << "the background is left as it was";
}

TEST_F(RenderCommandTest, ReportsUsageAndFailures) {
  const QString tmpl = Write("t.json", R"({"version": 1})");
  const QString bad = Write("bad.json", R"({"version": 1, "layers": [{"kind": "image"}]})");
  QImage bg(10, 10, QImage::Format_RGB32);
  bg.fill(Qt::white);
  ASSERT_TRUE(bg.save(Path("bg.png")));
  const QString out = Path("o.png");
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
       "layers[0].kind: image layers are not supported yet"},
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
  EXPECT_FALSE(QFile::exists(out)) << "nothing is written on a fault";
  EXPECT_EQ(QImage(Path("bg.png")).pixel(0, 0), qRgb(255, 255, 255));
}

} // namespace
} // namespace orv
