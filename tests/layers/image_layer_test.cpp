#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <vector>

#include "layers/compositing.h"
#include "layers/layer.h"
#include "layers/layer_renderer.h"
#include "layers/picture_file.h"
#include "support/picture_fixtures.h"

namespace orv {
namespace {

constexpr int64_t kSecond = 1000000;

struct Disposer {
  void operator()(TImageLayer *layer) const { layer->Dispose(); }
};
using ImageLayerPtr = std::unique_ptr<TImageLayer, Disposer>;

// A layer showing `picture` through `mask` (no file), with a new layer's settings.
ImageLayerPtr LayerOf(const QImage &picture, const QImage &mask) {
  ImageLayerPtr layer(new TImageLayer(picture, QString(), mask));
  ImageLayerSettings &s = layer->Settings;
  s.ScaleW = s.ScaleH = 100;
  s.Opacity = 255;
  layer->LoopAnimation = true;
  return layer;
}

ImageLayerPtr LayerOfFile(const QString &path) {
  ImageLayerPtr layer(new TImageLayer(QImage(), path, QImage()));
  ImageLayerSettings &s = layer->Settings;
  s.ScaleW = s.ScaleH = 100;
  s.Opacity = 255;
  return layer;
}

QImage Solid(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32) {
  QImage image(w, h, format);
  image.fill(colour);
  return image;
}

QImage RandomPicture(int w, int h, quint32 seed, QImage::Format format = QImage::Format_BGR888) {
  QRandomGenerator random(seed);
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, random.generate());
  return image.convertToFormat(format);
}

// A grey mask of random coverage, as layers make them.
QImage RandomMask(int w, int h, quint32 seed) {
  QRandomGenerator random(seed);
  QImage mask(w, h, QImage::Format_BGR888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int m = random.bounded(256);
      mask.setPixel(x, y, qRgb(m, m, m));
    }
  return mask;
}

void Draw(TLayer &layer, QImage &frame, int64_t t = 0) {
  LayerRenderer renderer;
  layer.Draw(frame, DrawMode::Final, t, renderer);
}

// The box of pixels that differ between two frames; null when none do.
QRect ChangedBox(const QImage &a, const QImage &b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// ---- geometry ----

TEST(ImageLayerDraw, SizesAndPlaces) {
  const struct Case {
    const char *name;
    int pw, ph;
    int scaleW, scaleH;
    bool autoSize;
    double relWidth;
    QSize frame;
    QSize drawn;
  } cases[] = {
      {"width doubled by area", 100, 50, 200, 100, false, 0, {1280, 720}, {400, 50}},
      {"150 % is 2.25 times", 100, 50, 150, 150, false, 0, {1280, 720}, {225, 112}},
      {"50 % halves", 100, 50, 50, 50, false, 0, {1280, 720}, {50, 25}},
      {"zero becomes one pixel", 100, 50, 0, 0, false, 0, {1280, 720}, {1, 1}},
      {"auto size: a quarter of the frame",
       400,
       200,
       100,
       100,
       true,
       0.25,
       {1280, 720},
       {320, 160}},
      {"auto size ignores the scales", 400, 200, 10, 190, true, 0.25, {1280, 720}, {320, 160}},
      {"a one-pixel picture", 1, 1, 200, 200, false, 0, {64, 64}, {4, 4}},
  };
  for (const Case &c : cases) {
    ImageLayerPtr layer = LayerOf(Solid(c.pw, c.ph, Qt::red), Solid(c.pw, c.ph, Qt::white));
    ImageLayerSettings &s = layer->Settings;
    s.ScaleW = c.scaleW;
    s.ScaleH = c.scaleH;
    s.AutoSize = c.autoSize;
    s.RelWidth = c.relWidth;
    s.PosX = 1.5625; // 20 pixels of 1280
    s.PosY = 2.5;
    QImage frame = Solid(c.frame.width(), c.frame.height(), Qt::black);
    const QImage before = frame;
    Draw(*layer, frame);
    EXPECT_EQ(QSize(s.DrawnWidth, s.DrawnHeight), c.drawn) << c.name;
    const QPoint at(qRound(c.frame.width() * 1.5625 / 100), qRound(c.frame.height() * 2.5 / 100));
    EXPECT_EQ(ChangedBox(before, frame), QRect(at, c.drawn).intersected(frame.rect())) << c.name;
    EXPECT_EQ(s.Bounds,
              (TRect32{at.x(), at.y(), at.x() + c.drawn.width(), at.y() + c.drawn.height()}))
        << c.name;
    EXPECT_EQ(layer->ChangedArea, QRect(at, c.drawn).intersected(frame.rect())) << c.name;
  }
}

// Where the picture's top-left corner lands when it turns counterclockwise about its centre,
// worked out independently of the layer.
QPoint TurnedTopLeft(int x0, int y0, int w, int h, int64_t degrees) {
  const double cx = x0 + w / 2, cy = y0 + h / 2;
  const double pi = 3.1415926;
  double vx = cx - x0, vy = cy - y0;
  if (vx == 0) vx = 0.0001;
  if (vy == 0) vy = 0.0001;
  double phi = std::atan2(vx, vy) * 180 / pi;
  if (phi < 0) phi += 360;
  const double d = std::sqrt(vx * vx + vy * vy);
  const double a = (double(degrees) + phi) * pi / 180;
  return QPoint(int(std::nearbyint(cx - d * std::sin(a))),
                int(std::nearbyint(cy - d * std::cos(a))));
}

// The renderer names each layer's part of the changed area, so that a hook takes back only
// those; every changed pixel lies in a part. A layer that cannot say makes the whole frame
// the one part.
TEST(ImageLayerDraw, RendererNamesTheChangedPartOfEachLayer) {
  ImageLayerPtr top = LayerOf(Solid(40, 20, Qt::red), Solid(40, 20, Qt::white));
  ImageLayerPtr bottom = LayerOf(Solid(30, 10, Qt::blue), Solid(30, 10, Qt::white));
  ImageLayerPtr hidden = LayerOf(Solid(30, 10, Qt::green), Solid(30, 10, Qt::white));
  top->Settings.PosX = 10; // 32 of 320
  top->Settings.PosY = 10; // 24 of 240
  bottom->Settings.PosX = 50;
  bottom->Settings.PosY = 80;
  hidden->Visible = false;
  QImage frame = Solid(320, 240, Qt::black, QImage::Format_ARGB32);
  const QImage before = frame;
  LayerRenderer renderer;
  std::vector<QRect> parts{QRect(1, 1, 1, 1)}; // left from an earlier frame: replaced
  const QRect changed =
      renderer.Draw({top.get(), hidden.get(), bottom.get()}, frame, DrawMode::Final, 0, &parts);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], QRect(160, 192, 30, 10)); // the last index is drawn first
  EXPECT_EQ(parts[1], QRect(32, 24, 40, 20));
  EXPECT_EQ(changed, parts[0] | parts[1]);
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      if (frame.pixel(x, y) != before.pixel(x, y))
        ASSERT_TRUE(parts[0].contains(x, y) || parts[1].contains(x, y)) << x << ", " << y;

  struct Unsaid final : TLayer { // draws nothing and cannot say where
    Unsaid() : TLayer(KindShape) {}
    void Draw(QImage &, DrawMode, int64_t, LayerRenderer &) override { ChangedArea.reset(); }
    TLayer *Clone() const override { return new Unsaid; }
  };
  Unsaid unsaid;
  renderer.Draw({top.get(), &unsaid, bottom.get()}, frame, DrawMode::Final, 0, &parts);
  EXPECT_EQ(parts, std::vector<QRect>{frame.rect()});
}

TEST(ImageLayerDraw, QuarterTurnMovesTheTopLeftCornerDownLeft) {
  EXPECT_EQ(TurnedTopLeft(10, 10, 100, 50, 90), QPoint(35, 85));

  // A 100 x 50 picture, its top-left 10 x 10 corner red, the rest blue.
  QImage picture = Solid(100, 50, Qt::blue);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) picture.setPixelColor(x, y, Qt::red);
  ImageLayerPtr layer = LayerOf(picture, Solid(100, 50, Qt::white));
  layer->Settings.PosX = 5; // (10, 10) on a 200 x 200 frame
  layer->Settings.PosY = 5;
  layer->Settings.Rotation = 90;
  QImage frame = Solid(200, 200, Qt::black);
  Draw(*layer, frame);

  // Counterclockwise about (60, 35): the picture stands in x 35..85, y -15..85, and the red
  // corner sits at its bottom left, just above (35, 85). (Over black a full blend stops one
  // short of 255.)
  const QColor red(254, 0, 0), blue(0, 0, 254);
  EXPECT_EQ(frame.pixelColor(40, 80), red);
  EXPECT_EQ(frame.pixelColor(80, 80), blue);
  EXPECT_EQ(frame.pixelColor(40, 5), blue);
  EXPECT_EQ(frame.pixelColor(30, 50), QColor(Qt::black));
  EXPECT_EQ(frame.pixelColor(90, 50), QColor(Qt::black));
  EXPECT_EQ(frame.pixelColor(60, 90), QColor(Qt::black));
  const TRect32 b = layer->Settings.Bounds;
  EXPECT_NEAR(b.Left, 35, 1);
  EXPECT_NEAR(b.Right, 85, 1);
  EXPECT_NEAR(b.Top, -15, 1);
  EXPECT_NEAR(b.Bottom, 85, 1);
}

// The layer prepares its turned and tiled pictures once and re-blends them; the result must be
// the very bytes of turning and tiling the picture on every frame.
TEST(ImageLayerDraw, PreparedPicturesGiveTheBytesOfDirectBlending) {
  const QImage picture = RandomPicture(37, 23, 1);
  const QImage mask = RandomMask(37, 23, 2);
  const QImage background = RandomPicture(160, 90, 3, QImage::Format_RGB32);
  const struct Case {
    const char *name;
    bool tiled;
    int64_t rotation;
    int scale;
    int gap;
    int mode;
  } cases[] = {
      {"turned", false, 30, 100, 0, BlendNormal},
      {"turned more than a turn", false, 400, 100, 0, BlendScreen},
      {"turned backwards and scaled", false, -75, 150, 0, BlendDifference},
      {"tiled", true, 0, 100, 7, BlendMultiply},
      {"tiled and turned", true, 20, 50, 3, BlendNormal},
  };
  for (const Case &c : cases) {
    ImageLayerPtr layer = LayerOf(picture, mask);
    ImageLayerSettings &s = layer->Settings;
    s.Tiled = c.tiled;
    s.Rotation = c.rotation;
    s.ScaleW = s.ScaleH = c.scale;
    s.TileGap = c.gap;
    s.BlendMode = c.mode;
    s.Opacity = 230;
    LayerRenderer renderer;
    for (const double posX : {12.0, 40.0, 95.0}) { // moved: the prepared picture is reused
      s.PosX = posX;
      s.PosY = 30;
      QImage frame = background;
      layer->Draw(frame, DrawMode::Final, 0, renderer);

      // The same draw done the long way.
      const int fw = background.width(), fh = background.height();
      const double f = c.scale <= 100 ? c.scale / 100.0
                                      : (c.scale * ((c.scale - 100) / 100.0) + c.scale) / 100.0;
      const int w = int(std::nearbyint(f * 37)), h = int(std::nearbyint(f * 23));
      QImage pc = NewWorkPicture(w, h), pm = NewWorkPicture(w, h);
      Resize(picture, pc);
      Resize(mask, pm);
      QImage expected = ToWorkPicture(background);
      if (c.tiled) {
        const int side = int(std::nearbyint(std::sqrt(double(fw * fw + fh * fh))));
        QImage tc = NewWorkPicture(side, side), tm = NewWorkPicture(side, side);
        Tile(pc, tc, c.gap);
        Tile(pm, tm, c.gap);
        if (c.rotation != 0)
          RotatedBlend(tc, tm, expected, c.mode, RotationPivot::Centred, -double(c.rotation), 230,
                       fw / 2, fh / 2);
        else
          MaskedBlendMode(tc, tm, expected, c.mode, 230, fw / 2 - side / 2, fh / 2 - side / 2);
      } else {
        const int x0 = int(std::nearbyint(fw * posX / 100)), y0 = int(std::nearbyint(fh * 0.3));
        const QPoint p = TurnedTopLeft(x0, y0, w, h, c.rotation);
        RotatedBlend(pc, pm, expected, c.mode, RotationPivot::TopLeft, -double(c.rotation), 230,
                     p.x(), p.y());
      }
      EXPECT_EQ(ToWorkPicture(frame), expected) << c.name << " at " << posX;
    }
    EXPECT_EQ(renderer.PicturesPrepared(), 1u) << c.name;
  }
}

TEST(ImageLayerDraw, TiledPicturesCoverTheFrameAndAreNeverPicked) {
  for (const QSize size : {QSize(5, 3), QSize(400, 50), QSize(900, 900)}) {
    ImageLayerPtr layer = LayerOf(Solid(size.width(), size.height(), Qt::green),
                                  Solid(size.width(), size.height(), Qt::white));
    layer->Settings.Tiled = true;
    layer->Settings.Rotation = 33;
    QImage frame = Solid(320, 240, Qt::black);
    Draw(*layer, frame);
    EXPECT_EQ(layer->Settings.Bounds, (TRect32{-100, -100, -10, -10}));
    EXPECT_EQ(frame.pixelColor(160, 120), QColor(0, 254, 0)) << size.width();
  }
}

// ---- blending ----

// Each mode's s' written out from its definition, and the blend step with it.
int Expected(int mode, int s, int d, int m, int alpha) {
  int c = s;
  switch (mode) {
  case 1:
    c = std::min(255, s + d);
    break;
  case 2:
    c = s + d >= 255 ? s + d - 255 : 0;
    break;
  case 3:
    c = s * d / 255;
    break;
  case 4:
    c = s + d - s * d / 255;
    break;
  case 5:
    c = std::max(s, d);
    break;
  case 6:
    c = std::min(s, d);
    break;
  case 7:
    c = (s + d - s * d / 128) & 255;
    break;
  case 8:
    c = std::abs(s - d);
    break;
  }
  const int e = std::max(0, m + alpha - 255);
  return d + int(std::floor(e * (c - d) / 256.0));
}

TEST(ImageLayerDraw, EveryBlendModeFollowsItsFormula) {
  const QImage picture = RandomPicture(37, 23, 11);
  const QImage mask = RandomMask(37, 23, 12);
  const QImage background = RandomPicture(64, 48, 13, QImage::Format_RGB32);
  // The hooks' 32-bit frames are blended in place, other frames through a working copy.
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_BGR888})
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
      for (const int alpha : {255, 180}) {
        ImageLayerPtr layer = LayerOf(picture, mask);
        layer->Settings.BlendMode = mode;
        layer->Settings.Opacity = alpha;
        layer->Settings.PosX = 50; // (32, 24): the picture runs off the frame's corner
        layer->Settings.PosY = 50;
        QImage frame = background.convertToFormat(format);
        Draw(*layer, frame);
        int wrong = 0;
        for (int y = 0; y < 48; ++y)
          for (int x = 0; x < 64; ++x) {
            const QRgb d = background.pixel(x, y), got = frame.pixel(x, y);
            QRgb want = d;
            if (x >= 32 && y >= 24) {
              const QRgb s = picture.pixel(x - 32, y - 24);
              const int m = qRed(mask.pixel(x - 32, y - 24));
              want = qRgb(Expected(mode, qRed(s), qRed(d), m, alpha),
                          Expected(mode, qGreen(s), qGreen(d), m, alpha),
                          Expected(mode, qBlue(s), qBlue(d), m, alpha));
            }
            wrong += got != want;
          }
        EXPECT_EQ(wrong, 0) << BlendModeName(mode) << " at opacity " << alpha << " on format "
                            << format;
      }
    }
}

TEST(ImageLayerDraw, MultiplyWithWhiteLeavesTheFrameAlone) {
  ImageLayerPtr layer = LayerOf(Solid(50, 40, Qt::white), Solid(50, 40, Qt::white));
  layer->Settings.BlendMode = BlendMultiply;
  const QImage background = RandomPicture(64, 48, 21, QImage::Format_RGB32);
  QImage frame = background;
  Draw(*layer, frame);
  EXPECT_EQ(frame, background);
}

TEST(ImageLayerDraw, NothingDrawnWhenTransparentAbsentOrBeforeTheStart) {
  const QImage background = RandomPicture(64, 48, 31, QImage::Format_RGB32);
  const auto drawn = [&](auto setUp, int64_t t) {
    ImageLayerPtr layer = LayerOf(Solid(8, 8, Qt::red), Solid(8, 8, Qt::white));
    setUp(*layer);
    QImage frame = background;
    Draw(*layer, frame, t);
    return frame != background;
  };
  EXPECT_TRUE(drawn([](TImageLayer &) {}, 0));
  EXPECT_FALSE(drawn([](TImageLayer &l) { l.Settings.Opacity = 0; }, 0));
  EXPECT_FALSE(drawn([](TImageLayer &) {}, -1)) << "no keys: nothing before the start";
  EXPECT_FALSE(drawn([](TImageLayer &l) { l.AddKeyAt(kSecond); }, kSecond - 1));
  EXPECT_TRUE(drawn([](TImageLayer &l) { l.AddKeyAt(kSecond); }, kSecond));
  EXPECT_FALSE(drawn([](TImageLayer &l) { l.Settings.PosX = 1e300; }, 0)) << "far off the frame";
  EXPECT_FALSE(drawn([](TImageLayer &l) { l.Settings.ScaleW = l.Settings.ScaleH = 2000000000; }, 0))
      << "too large to prepare";
}

// ---- picture files ----

class PictureFiles : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString Write(const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
};

// Which frame an animation shows at each time, with and without looping, whatever was drawn
// before: ten frames of ten colours, one every 10 hundredths, from the first key at 1 s.
TEST_F(PictureFiles, AnimatedFramesFollowTheTimeAlone) {
  const QString gif = Write("ten.gif", test::GifOfColours(10, 10));
  const QString webp = Write("ten.webp", test::AnimatedWebp());
  for (const QString &path : {gif, webp}) {
    // The colour of each frame, read straight from the file.
    std::shared_ptr<const PictureFile> file = PictureFile::Open(path, nullptr);
    ASSERT_TRUE(file) << path.toStdString();
    ASSERT_EQ(file->FrameCount(), 10);
    EXPECT_EQ(file->FrameDelay(), 10);
    std::vector<QRgb> colours;
    for (int i = 0; i < 10; ++i) {
      PictureFrame frame;
      ASSERT_TRUE(file->Frame(i, frame, nullptr));
      colours.push_back(frame.Picture.pixel(0, 0));
    }
    for (int i = 1; i < 10; ++i) ASSERT_NE(colours[i], colours[i - 1]) << i;

    const struct {
      int64_t t;
      bool loop;
      int frame;
    } cases[] = {
        {kSecond + 320000, false, 3},  // round(3.2)
        {kSecond + 1230000, true, 2},  // round(12.3) = 12, mod 10
        {kSecond + 1230000, false, 9}, // past the end: the last frame
        {kSecond + 950000, false, 9},  // round(9.5) = 10: already past the end
        {kSecond + 40000, true, 0},    {kSecond + 5000000, false, 9},
    };
    // Drawn in this order and in reverse, one layer throughout: the frame shown must not depend
    // on what came before.
    for (const bool reverse : {false, true}) {
      ImageLayerPtr layer = LayerOfFile(path);
      ASSERT_TRUE(layer->Animated);
      layer->AddKeyAt(kSecond);
      LayerRenderer renderer;
      for (size_t n = 0; n < std::size(cases); ++n) {
        const auto &c = cases[reverse ? std::size(cases) - 1 - n : n];
        layer->LoopAnimation = c.loop;
        QImage frame = Solid(16, 16, Qt::white); // over white an opaque blend is exact
        layer->Draw(frame, DrawMode::Final, c.t, renderer);
        EXPECT_EQ(layer->CurrentFrame, c.frame) << path.toStdString() << " at " << c.t;
        // 0 % of 16 pixels: the picture's top-left pixel lands on the frame's.
        EXPECT_EQ(frame.pixel(0, 0), colours[size_t(c.frame)])
            << path.toStdString() << " at " << c.t;
      }
    }
  }
}

// A small PNG whose header claims width x height pixels: its size is read, nothing decoded.
QByteArray PngClaiming(quint32 width, quint32 height) {
  QByteArray png;
  QImage small(2, 2, QImage::Format_RGB32);
  small.fill(Qt::red);
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "PNG");
  // IHDR's width and height sit at bytes 16..23; its CRC follows the chunk data.
  const auto be32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) png[at + i] = char(v >> (24 - 8 * i));
  };
  be32(16, width);
  be32(20, height);
  quint32 crc = 0xFFFFFFFF;
  for (int i = 12; i < 29; ++i) {
    crc ^= quint8(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  be32(29, ~crc);
  return png;
}

TEST_F(PictureFiles, BadPicturesFailWithAMessageOrDrawCorrectly) {
  // A PNG header claiming 20000 x 20000 pixels, refused before anything is decoded.
  const QByteArray huge = PngClaiming(20000, 20000);
  const QByteArray gif = test::GifOfColours(10, 10);
  const struct {
    const char *name, *file;
    QByteArray bytes;
    const char *error; // part of the message; null when the picture must load
  } cases[] = {
      {"empty file", "empty.png", QByteArray(), "not a picture"},
      {"text named .png", "text.png", "hello, I am no picture\n", "not a picture"},
      {"huge picture", "huge.png", huge, "20000 x 20000"},
      {"truncated animation", "cut.gif", gif.left(gif.size() / 2), nullptr},
  };
  for (const auto &c : cases) {
    const QString path = Write(c.file, c.bytes);
    QString error;
    std::shared_ptr<const PictureFile> file = PictureFile::Open(path, &error);
    ImageLayerPtr layer = LayerOfFile(path);
    if (c.error) {
      EXPECT_FALSE(file) << c.name;
      EXPECT_TRUE(error.contains(c.error)) << c.name << ": " << error.toStdString();
      EXPECT_TRUE(layer->Picture.isNull()) << c.name;
      EXPECT_EQ(layer->LoadError, error) << c.name;
      QImage frame = Solid(8, 8, Qt::black);
      Draw(*layer, frame); // draws nothing, and does not crash
      EXPECT_EQ(frame, Solid(8, 8, Qt::black)) << c.name;
    } else {
      ASSERT_TRUE(file) << c.name << ": " << error.toStdString();
      EXPECT_GE(file->FrameCount(), 1) << c.name;
      EXPECT_LT(file->FrameCount(), 10) << c.name;
      EXPECT_TRUE(file->Damage().contains("cut short")) << c.name;
      EXPECT_EQ(layer->LoadDamage, file->Damage()) << c.name;
      for (int64_t t = 0; t < 3 * kSecond; t += 70000) {
        QImage frame = Solid(8, 8, Qt::black);
        Draw(*layer, frame, t);
        EXPECT_NE(frame.pixel(0, 0), qRgb(0, 0, 0)) << c.name << " at " << t;
      }
    }
  }
  EXPECT_FALSE(PictureFile::Open(dir.filePath("missing.png"), nullptr));
}

// Every picture up to the documented size is drawn, whatever its pixels take in Qt's readers;
// a larger one gets the message that gives its size, not the readers' "Unable to read".
TEST_F(PictureFiles, PicturesUpToTheDocumentedSizeLoad) {
  // 34.8 million pixels: beyond what Qt reads by default (128 MiB at four bytes a pixel).
  const QString large = dir.filePath("large.png");
  {
    QImage picture(6000, 5800, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    QImageWriter writer(large);
    ASSERT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
  }
  QString error;
  std::shared_ptr<const PictureFile> file = PictureFile::Open(large, &error);
  ASSERT_TRUE(file) << error.toStdString();
  PictureFrame frame;
  ASSERT_TRUE(file->Frame(0, frame, &error)) << error.toStdString();
  EXPECT_EQ(frame.Picture.size(), QSize(6000, 5800));
  EXPECT_EQ(frame.Picture.pixelColor(5999, 5799), QColor(10, 200, 30));
  file.reset();

  const QString over = Write("over.png", PngClaiming(7000, 6000)); // each side within its own
  EXPECT_FALSE(PictureFile::Open(over, &error));
  EXPECT_TRUE(error.contains("7000 x 6000 pixels; at most 16384 pixels a side and 40 million"))
      << error.toStdString();
}

TEST_F(PictureFiles, FormatsAndDepthsLoadAsTheyLook) {
  // 16 bits per channel with alpha.
  QImage deep(3, 2, QImage::Format_RGBA64);
  deep.fill(QColor(255, 0, 0, 255));
  deep.setPixelColor(1, 0, QColor(0, 0, 255, 0));
  const QString deepPath = dir.filePath("deep.png");
  ASSERT_TRUE(deep.save(deepPath));
  // No alpha at all.
  const QString flatPath = dir.filePath("flat.bmp");
  ASSERT_TRUE(Solid(4, 4, QColor(0, 128, 0)).save(flatPath));
  // A CMYK JPEG of pure red.
  const QString cmykPath =
      Write("cmyk.jpg", QByteArray::fromBase64(
                            "/9j/7gAOQWRvYmUAZAAAAAAC/"
                            "9sAQwADAgICAgIDAgICAwMDAwQGBAQEBAQIBgYFBgkICgoJCAkJCgwPDAoLDgsJCQ0R"
                            "DQ4PEBAREAoMEhMSEBMPEBAQ/"
                            "9sAQwEDAwMEAwQIBAQIEAsJCxAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ"
                            "EBAQEBAQEBAQEBAQEBAQEBAQ/8AAFAgABAAEBAERAAIRAQMRAQQRAP/"
                            "EABUAAQEAAAAAAAAAAAAAAAAAAAgJ/8QAFBAB"
                            "AAAAAAAAAAAAAAAAAAAAAP/EABUBAQEAAAAAAAAAAAAAAAAAAAcJ/"
                            "8QAFBEBAAAAAAAAAAAAAAAAAAAAAP/aAA4EAQAC"
                            "EQMRBAAAPwBEHNKpVN//2Q=="));
  // A GIF that declares no delay runs at 3 hundredths.
  const QString fastPath = Write("fast.gif", test::GifOfColours(4, 0));

  ImageLayerPtr deepLayer = LayerOfFile(deepPath);
  ASSERT_EQ(deepLayer->Picture.size(), QSize(3, 2));
  EXPECT_EQ(deepLayer->Picture.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(deepLayer->Picture.pixelColor(1, 0), QColor(255, 255, 255)) << "transparent: white";
  EXPECT_EQ(deepLayer->AlphaMask.pixelColor(0, 0), QColor(255, 255, 255));
  EXPECT_EQ(deepLayer->AlphaMask.pixelColor(1, 0), QColor(0, 0, 0));

  ImageLayerPtr flatLayer = LayerOfFile(flatPath);
  EXPECT_EQ(flatLayer->Picture.pixelColor(2, 2), QColor(0, 128, 0));
  EXPECT_EQ(flatLayer->AlphaMask.pixelColor(2, 2), QColor(255, 255, 255)) << "no alpha: opaque";

  ImageLayerPtr cmykLayer = LayerOfFile(cmykPath);
  ASSERT_FALSE(cmykLayer->Picture.isNull()) << cmykLayer->LoadError.toStdString();
  const QColor red = cmykLayer->Picture.pixelColor(1, 1);
  EXPECT_GT(red.red(), 200);
  EXPECT_LT(red.green(), 60);
  EXPECT_LT(red.blue(), 60);

  ImageLayerPtr fastLayer = LayerOfFile(fastPath);
  EXPECT_TRUE(fastLayer->Animated);
  EXPECT_EQ(fastLayer->FrameDelay, 3);
}

} // namespace
} // namespace orv
