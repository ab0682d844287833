/*
 * Tests how template parsing treats image layers. Pictures must resolve inside the template's
 * folder after links are followed, and must be in a common raster format; options can allow
 * outside pictures either wholesale or one canonical path at a time. One file named by many layers
 * is opened once and its frame is shared. The distinct files' pixels are capped before decoding.
 * Reduced pictures render the same as whole ones. The fixture makes a temporary folder holding
 * tpl/sub, generates pictures with ffmpeg lavfi sources, and wraps layer JSON in a version 2
 * template parsed against tpl.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

#include "effects/old_film.h"
#include "layers/layer.h"
#include "layers/layer_renderer.h"
#include "layers/picture_file.h"
#include "support/ffmpeg_tool.h"
#include "watermark/compose_frame.h"
#include "watermark/template_file.h"

namespace orv {
namespace {

// A template folder "tpl" inside a temporary folder that also holds files outside it.
class TemplatePictureTest : public ::testing::Test {
protected:
  // ASSERT in SetUp stops the test when the folder cannot be made, so no case runs against a
  // missing tpl/sub.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("tpl/sub"));
    folder = dir.filePath("tpl");
  }
  // ffmpeg picks the output format from the path's extension, so "pic.tga" yields a real TGA file;
  // the default 64x48 source is the size the first test expects after loading.
  void Picture(const QString &path, const QString &source = "testsrc2=size=64x48") {
    QString error;
    ASSERT_TRUE(test::RunFfmpegTool({"-f", "lavfi", "-i", source, "-frames:v", "1", path}, &error))
        << error.toStdString();
  }
  // Writes any bytes under any name, so content can disagree with the extension, as the SVG saved
  // as drawing.png does.
  void Write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  // Layers are comma-separated JSON objects spliced into the array; relative file names resolve
  // against folder.
  TemplateLoad Parse(const QString &layers, const TemplateReadOptions &options = {}) {
    return ParseTemplate(QString(R"({"version": 2, "layers": [%1]})").arg(layers).toUtf8(), folder,
                         options);
  }
  // rest is appended right after the file value, so it must begin with a comma.
  static QString ImageLayer(const QString &file, const QString &rest = {}) {
    return QString(R"({"kind": "image", "file": "%1"%2})").arg(file, rest);
  }
  QTemporaryDir dir;
  QString folder;
};

TEST_F(TemplatePictureTest, PicturesStayInTheTemplatesFolderAndInCommonFormats) {
  Picture(folder + "/sub/x.png");
  Picture(dir.filePath("outside.png"));
  Picture(folder + "/pic.tga");
  // in.png links inside the folder, sub/out.png links to a file beside tpl, and sub/up links to
  // the temporary folder itself, so sub/up/outside.png escapes through a directory link.
  ASSERT_TRUE(QFile::link(folder + "/sub/x.png", folder + "/in.png"));
  ASSERT_TRUE(QFile::link(dir.filePath("outside.png"), folder + "/sub/out.png"));
  ASSERT_TRUE(QFile::link(dir.path(), folder + "/sub/up"));
  // A vector picture may pull in any file the user can read: it is refused by its content.
  Write(folder + "/sub/drawing.png",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">)"
        R"(<image href="../../outside.png" width="8" height="8"/></svg>)");
  // Expected errors and OutsidePicture carry the resolved canonical path, so the expectation is
  // built the same way.
  const QString outside = QFileInfo(dir.filePath("outside.png")).canonicalFilePath();

  const QString inFolder = "lies outside the template's folder";
  const QString format = "not a PNG, JPEG, GIF, WebP or BMP picture";
  const struct {
    QString file;
    QString error;   // empty: it loads
    QString outside; // the picture refused for lying outside, when one is
  } cases[] = {
      {"sub/x.png", {}, {}},
      {"in.png", {}, {}}, // a link that stays inside
      {dir.filePath("outside.png"), inFolder + " (it is an absolute path)", outside},
      {folder + "/sub/x.png", inFolder + " (it is an absolute path)",
       QFileInfo(folder + "/sub/x.png").canonicalFilePath()},
      {"../outside.png", inFolder + " (it goes up with \"..\")", outside},
      {"sub/../sub/x.png", inFolder + " (it goes up with \"..\")",
       QFileInfo(folder + "/sub/x.png").canonicalFilePath()},
      {"sub/out.png", inFolder + " (a link leads to '" + outside + "')", outside},
      {"sub/up/outside.png", inFolder + " (a link leads to '" + outside + "')", outside},
      {"sub/drawing.png", "cannot read 'sub/drawing.png': " + format, {}},
      {"pic.tga", "cannot read 'pic.tga': " + format, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    // A text layer comes first, which puts the image at index 1, so every error is expected to
    // name layers[1].
    const TemplateLoad load = Parse(R"({"kind": "text"}, )" + ImageLayer(c.file));
    if (c.error.isEmpty()) {
      ASSERT_TRUE(load.Template) << load.Error.toStdString();
      EXPECT_EQ(static_cast<const TImageLayer *>(load.Template->LayerList[1])->Picture.size(),
                QSize(64, 48));
      continue;
    }
    EXPECT_FALSE(load.Template);
    // A picture refused for lying outside is quoted in the prefix; a format refusal quotes the
    // file in the message itself.
    const QString at =
        c.outside.isEmpty() ? "layers[1].file: " : "layers[1].file: '" + c.file + "' ";
    EXPECT_TRUE(load.Error.startsWith(at + c.error)) << load.Error.toStdString();
    EXPECT_EQ(load.OutsidePicture, c.outside);

    // Allowed, an outside picture loads; a format never does.
    TemplateReadOptions anywhere;
    anywhere.allowOutsidePictures = true;
    // Parsed without the text layer: it loads exactly in the cases refused for lying outside,
    // while format refusals still fail.
    const TemplateLoad allowed = Parse(ImageLayer(c.file), anywhere);
    EXPECT_EQ(bool(allowed.Template), !c.outside.isEmpty()) << allowed.Error.toStdString();
    // Agreeing to one file allows that file only.
    TemplateReadOptions agreed;
    // allowedPictures matches canonical paths, so only cases refused for lying outside are checked
    // to load with their own path agreed.
    agreed.allowedPictures = {c.outside};
    if (!c.outside.isEmpty()) {
      EXPECT_TRUE(Parse(ImageLayer(c.file), agreed).Template) << c.file.toStdString();
    }
  }
  // Agreeing to the inside file x.png does not make ../outside.png acceptable.
  TemplateReadOptions other;
  other.allowedPictures = {QFileInfo(folder + "/sub/x.png").canonicalFilePath()};
  EXPECT_FALSE(Parse(ImageLayer("../outside.png"), other).Template);
}

TEST_F(TemplatePictureTest, AFileManyLayersNameOpensOnce) {
  Picture(folder + "/logo.png");
  Picture(folder + "/other.png", "testsrc2=size=32x32");
  // A relative link target resolves from the link's folder, so same.png is a third spelling of
  // logo.png.
  ASSERT_TRUE(QFile::link("logo.png", folder + "/same.png"));
  QStringList layers;
  const QStringList names = {"logo.png", "./logo.png", "same.png"};
  // i % 3 cycles logo.png, ./logo.png and same.png over the 50 layers, which all name one file.
  for (int i = 0; i < 50; ++i) layers << ImageLayer(names[i % 3], R"(, "settings": {"PosX": 3})");
  layers << ImageLayer("other.png");
  const int64_t before = PictureFile::OpenCount();
  const TemplateLoad load = Parse(layers.join(','));
  ASSERT_TRUE(load.Template) << load.Error.toStdString();
  // OpenCount is a running total, so the difference from before isolates this parse.
  EXPECT_EQ(PictureFile::OpenCount() - before, 2) << "one open for 50 layers, one for the other";
  const QList<TLayer *> &list = load.Template->LayerList;
  ASSERT_EQ(list.size(), 51);
  const QImage &first = static_cast<const TImageLayer *>(list[0])->Picture;
  for (int i = 1; i < 50; ++i)
    EXPECT_EQ(static_cast<const TImageLayer *>(list[i])->Picture.constBits(), first.constBits())
        << "layer " << i << " shares the decoded frame";
}

TEST_F(TemplatePictureTest, TheWholeTemplatesPicturesHaveABudget) {
  // 6000x6000 is 36 million pixels; b.png is a copy, so it has the same size but counts as a
  // separate file.
  Picture(folder + "/a.png", "color=white:size=6000x6000");
  ASSERT_TRUE(QFile::copy(folder + "/a.png", folder + "/b.png"));
  Write(folder + "/t.json", R"({"version": 2, "layers": [{"kind": "image", "file": "a.png"},
      {"kind": "image", "file": "b.png"}, {"kind": "image", "file": "a.png"}]})");
  const int64_t before = PictureFile::OpenCount();
  // Loading from a file prefixes the error with the file's path, which the expected message
  // includes.
  const TemplateLoad load = LoadTemplateFile(folder + "/t.json");
  EXPECT_FALSE(load.Template);
  // Each file counts once: 2 x 36 million, not 3 x.
  EXPECT_EQ(load.Error, folder + "/t.json: the pictures of this template decode to 72.0 million "
                                 "pixels; at most 64 million pixels a template");
  EXPECT_EQ(PictureFile::OpenCount(), before) << "refused before any picture is decoded";
}

// Pictures larger than the one size they are drawn at are held at that size: the frames drawn
// are the same as from the whole picture.
TEST_F(TemplatePictureTest, ReducedPicturesDrawAsTheWholeFileDoes) {
  Picture(folder + "/big.png", "testsrc2=size=1200x900");
  // The file's own size; each case's held size is compared against it.
  const QSize own(1200, 900);
  const struct {
    const char *name;
    QString layers;
    QSize held; // the picture's size after loading
  } cases[] = {
      {"one size, moved and turned by keys",
       ImageLayer("big.png", R"(, "settings": {"ScaleW": 30, "ScaleH": 45, "Opacity": 200},
          "keys": [{"KeyTime": 0, "PosX": 5}, {"KeyTime": 1000000, "PosX": 40, "Rotation": 30}])"),
       *TImageLayer::ScaledSize(30, 45, own)},
      {"tiled at one size", ImageLayer("big.png", R"(, "settings": {"ScaleW": 10, "ScaleH": 10,
          "Tiled": true, "TileGap": 5})"),
       QSize(120, 90)},
      {"a key enlarges it", ImageLayer("big.png", R"(, "settings": {"ScaleW": 30, "ScaleH": 30},
          "keys": [{"KeyTime": 0}, {"KeyTime": 1000000, "ScaleW": 60, "ScaleH": 60}])"),
       own},
      {"wider than the file",
       ImageLayer("big.png", R"(, "settings": {"ScaleW": 150, "ScaleH": 50})"), own},
      {"sized by the frame", ImageLayer("big.png", R"(, "settings": {"AutoSize": true,
          "RelWidth": 0.3})"),
       own},
      {"two layers at two sizes",
       ImageLayer("big.png", R"(, "settings": {"ScaleW": 20, "ScaleH": 20})") + "," +
           ImageLayer("big.png", R"(, "settings": {"ScaleW": 40, "ScaleH": 40, "PosX": 50})"),
       own},
      {"two layers at one size",
       ImageLayer("big.png", R"(, "settings": {"ScaleW": 20, "ScaleH": 20})") + "," +
           ImageLayer("big.png", R"(, "settings": {"ScaleW": 20, "ScaleH": 20, "PosX": 50})"),
       QSize(240, 180)},
  };
  // Each call builds a fresh 640x360 background with its own renderer, mutex and effect context,
  // so the whole and reduced templates are drawn from identical starting states.
  const auto render = [](WatermarkTemplate &watermark, int64_t timeUs) {
    QImage frame(640, 360, QImage::Format_RGB32);
    frame.fill(qRgb(20, 40, 60));
    LayerRenderer renderer;
    std::mutex busy;
    EffectContext context;
    ComposeFrame(watermark.LayerList, watermark.Effects, {busy, context}, renderer, frame, timeUs,
                 FrameHook::Encoder, DrawMode::Final);
    return frame;
  };
  TemplateReadOptions reducing;
  // With reducePictures set, a picture drawn at a single size smaller than the file is held at
  // that size: 10% of 1200x900 is 120x90, and 20% is 240x180. Sizes that change over time, exceed
  // the file, depend on the frame, or differ between layers keep 1200x900.
  reducing.reducePictures = true;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TemplateLoad whole = Parse(c.layers);
    TemplateLoad reduced = Parse(c.layers, reducing);
    ASSERT_TRUE(whole.Template && reduced.Template)
        << whole.Error.toStdString() << reduced.Error.toStdString();
    const auto *layer = static_cast<const TImageLayer *>(reduced.Template->LayerList[0]);
    EXPECT_EQ(layer->Picture.size(), c.held);
    // OwnSize still reports the file's 1200x900 even when Picture is held smaller.
    EXPECT_EQ(layer->OwnSize(), own);
    // 0, 500000 and 1000000 µs cover the start, middle and end of the keys, so interpolated
    // position and rotation are compared as well.
    for (const int64_t t : {0, 500000, 1000000})
      EXPECT_TRUE(render(*whole.Template, t) == render(*reduced.Template, t)) << "at " << t;
  }
}

} // namespace
} // namespace orv
