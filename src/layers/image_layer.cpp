// Image layers: a picture file (every frame of an animated one) put on the frame scaled,
// tiled, turned and blended through its alpha mask.

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "core/rounding.h"
#include "layers/animation.h"
#include "layers/compositing.h"
#include "layers/layer.h"
#include "layers/layer_renderer.h"
#include "layers/picture_file.h"
#include "layers/prepared_picture.h"
#include "layers/text_layer.h"
#include "layers/turn.h"

namespace orv {

TImageLayer::TImageLayer(const QImage &previewPicture, const QString &fileName,
                         const QImage &previewMask)
    : TKeyedLayer(KindImage), FileName(fileName) {
  if (!LoadFrame(0)) {
    Picture = previewPicture.convertToFormat(QImage::Format_BGR888);
    AlphaMask = previewMask.convertToFormat(QImage::Format_BGR888);
  }
  CurrentFrame = 0;
}

TImageLayer::TImageLayer(const TImageLayer &other)
    : TKeyedLayer(other, KindImage), FileName(other.FileName), Picture(other.Picture),
      AlphaMask(other.AlphaMask), Animated(other.Animated), LoopAnimation(other.LoopAnimation),
      FrameDelay(other.FrameDelay), CurrentFrame(other.CurrentFrame), FrameCount(other.FrameCount),
      LoadError(other.LoadError), LoadDamage(other.LoadDamage), file_(other.file_),
      fileName_(other.fileName_) {
  // QImage shares pixels until written: detach so that the copy owns its own.
  Picture.detach();
  AlphaMask.detach();
}

TImageLayer::~TImageLayer() = default;

bool TImageLayer::LoadFrame(int32_t index) {
  if (FileName.isEmpty()) {
    LoadError = QStringLiteral("no picture file given");
    return false;
  }
  if (!QFileInfo(FileName).isFile()) {
    LoadError = QStringLiteral("no such file");
    return false;
  }
  QString error;
  if (!file_ || fileName_ != FileName) {
    std::shared_ptr<const PictureFile> file = PictureFile::Open(FileName, &error);
    if (!file) {
      LoadError = error;
      return false;
    }
    file_ = std::move(file);
    fileName_ = FileName;
  }
  PictureFrame frame;
  if (!file_->Frame(Animated ? index : 0, frame, &error)) {
    LoadError = error;
    return false;
  }
  FrameCount = file_->FrameCount();
  FrameDelay = file_->FrameDelay();
  Animated = FrameCount >= 2;
  Picture = std::move(frame.Picture);
  AlphaMask = std::move(frame.Mask);
  LoadError.clear();
  LoadDamage = file_->Damage();
  return true;
}

bool TImageLayer::UsePicture(std::shared_ptr<const PictureFile> file) {
  file_ = std::move(file);
  fileName_ = FileName;
  Animated = false;
  return LoadFrame(0);
}

QSize TImageLayer::OwnSize() const {
  return file_ && fileName_ == FileName ? file_->OwnSize() : Picture.size();
}

void TImageLayer::Dispose() {
  Picture = QImage();
  AlphaMask = QImage();
  file_.reset();
  ReleaseKeys();
  delete this;
}

namespace {

// Pictures are not prepared beyond this many pixels: far more than any frame shows.
constexpr int64_t kMaxPreparedPixels = 64'000'000;
// Positions far off the frame draw nothing; keeping them near keeps the sums in int.
constexpr int64_t kFarOff = int64_t(1) << 24;

int ClampedRound(double v) {
  if (!(v > -double(kFarOff))) return int(-kFarOff);
  if (!(v < double(kFarOff))) return int(kFarOff);
  return RoundHalfEvenInt(v);
}

// Percent to factor; above 100 % the factor grows with the square.
double ScaleFactor(int32_t v) {
  if (v <= 100) return v / 100.0;
  return (v * ((v - 100) / 100.0) + v) / 100.0;
}

} // namespace

std::optional<QSize> TImageLayer::ScaledSize(int32_t scaleW, int32_t scaleH, QSize own) {
  // Rounded only once known to be sane: absurd settings draw nothing rather than overflow.
  const auto rounded = [](double v) { return std::fabs(v) < 1e9 ? double(RoundHalfEven(v)) : v; };
  const double w = std::max(rounded(ScaleFactor(scaleW) * own.width()), 1.0);
  const double h = std::max(rounded(ScaleFactor(scaleH) * own.height()), 1.0);
  if (!(w * h <= double(kMaxPreparedPixels))) return std::nullopt;
  return QSize(int(w), int(h));
}

namespace {

// The four corners of the w x h box at (x0, y0) turned counterclockwise by degrees about
// (cx, cy), with distances rounded to pixels and directions to whole degrees, as the text
// layer measures its turned box.
TRect32 TurnedBox(int x0, int y0, int w, int h, int cx, int cy, int64_t degrees) {
  const int xs[4] = {x0, x0 + w, x0 + w, x0};
  const int ys[4] = {y0, y0, y0 + h, y0 + h};
  int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    const double dx = xs[i] - cx, dy = ys[i] - cy;
    const double d = double(RoundHalfEven(std::hypot(dx, dy)));
    double phi = std::atan2(dx, dy) * 180.0 / M_PI;
    if (phi < 0) phi += 360;
    const double a = (double(degrees) + double(RoundHalfEven(phi))) * M_PI / 180.0;
    const int64_t x = cx + RoundHalfEven(d * std::sin(a));
    const int64_t y = cy + RoundHalfEven(d * std::cos(a));
    minX = i == 0 ? x : std::min(minX, x);
    minY = i == 0 ? y : std::min(minY, y);
    maxX = i == 0 ? x : std::max(maxX, x);
    maxY = i == 0 ? y : std::max(maxY, y);
  }
  return {int32_t(minX), int32_t(minY), int32_t(maxX), int32_t(maxY)};
}

// Makes `p` from the layer's current frame for the size, tiling and turn asked.
void Prepare(PreparedPicture &p, const QImage &picture, const QImage &mask, int w, int h,
             bool tiled, int gap, int64_t rotation, QSize frame) {
  p.Colour = picture;
  p.Mask = mask;
  p.Colour32 = p.Mask32 = QImage();
  p.At = QPoint(0, 0);
  if (w != picture.width() || h != picture.height()) {
    p.Colour = NewWorkPicture(w, h);
    p.Mask = NewWorkPicture(w, h);
    Resize(picture, p.Colour);
    Resize(mask, p.Mask);
  }
  const int fw = frame.width(), fh = frame.height();
  if (tiled) {
    const int side = RoundHalfEvenInt(std::sqrt(double(fw) * fw + double(fh) * fh));
    if (rotation != 0) {
      QImage tileColour = NewWorkPicture(side, side), tileMask = NewWorkPicture(side, side);
      Tile(p.Colour, tileColour, gap);
      Tile(p.Mask, tileMask, gap);
      TurnedPicture turned =
          RotatedSample(tileColour, tileMask, RotationPivot::Centred, -double(rotation), fw / 2,
                        fh / 2, frame, QRect(QPoint(0, 0), frame));
      p.Colour = std::move(turned.Colour);
      p.Mask = std::move(turned.Mask);
      p.At = turned.At;
    } else {
      // Only the frame's window of the side x side tiling centred on it can show.
      const int phaseX = -(fw / 2 - side / 2), phaseY = -(fh / 2 - side / 2);
      QImage colour = NewWorkPicture(fw, fh), windowMask = NewWorkPicture(fw, fh);
      if (int64_t(w) + gap > 0 && int64_t(h) + gap > 0) {
        TileWindow(p.Colour, colour, gap, phaseX, phaseY);
        TileWindow(p.Mask, windowMask, gap, phaseX, phaseY);
      }
      p.Colour = std::move(colour);
      p.Mask = std::move(windowMask);
    }
  } else if (rotation != 0) {
    // Turned about its top-left corner, which the draw then puts on the pivot.
    const QRect unbounded(-int(kFarOff), -int(kFarOff), 2 * int(kFarOff), 2 * int(kFarOff));
    TurnedPicture turned = RotatedSample(p.Colour, p.Mask, RotationPivot::TopLeft,
                                         -double(rotation), 0, 0, frame, unbounded);
    p.Colour = std::move(turned.Colour);
    p.Mask = std::move(turned.Mask);
    p.At = turned.At;
  }
}

} // namespace

void TImageLayer::Draw(QImage &frame, DrawMode, int64_t timeUs, LayerRenderer &renderer) {
  ChangedArea = QRect(); // nothing yet
  if (frame.isNull() || Picture.isNull() || AlphaMask.isNull()) return;
  if (Keys.empty() && timeUs < 0) return;
  if (!EvaluateKeys(timeUs)) return;
  DrawTime = timeUs;
  ImageLayerSettings &s = Settings;
  if (s.Opacity <= 0) return;
  const int fw = frame.width(), fh = frame.height();
  const int x0 = ClampedRound(fw * s.PosX / 100.0), y0 = ClampedRound(fh * s.PosY / 100.0);
  if (Animated) AdvanceAnimation(*this, timeUs);

  // Sizes follow the picture's own size, also when the frames held were reduced.
  const QSize own = OwnSize();
  const int pw = own.width(), ph = own.height();
  s.DrawnWidth = pw;
  s.DrawnHeight = ph;
  if (s.AutoSize) {
    // Rounded only once known to be sane: absurd settings draw nothing rather than overflow.
    const auto rounded = [](double v) { return std::fabs(v) < 1e9 ? double(RoundHalfEven(v)) : v; };
    const double rw = rounded(fw * s.RelWidth);
    const double w = std::max(rw, 1.0), h = std::max(rounded(rw / (double(pw) / ph)), 1.0);
    if (!(w * h <= double(kMaxPreparedPixels))) return;
    s.DrawnWidth = int(w);
    s.DrawnHeight = int(h);
  } else if (s.ScaleW != 100 || s.ScaleH != 100) {
    const std::optional<QSize> scaled = ScaledSize(s.ScaleW, s.ScaleH, own);
    if (!scaled) return;
    s.DrawnWidth = scaled->width();
    s.DrawnHeight = scaled->height();
  }
  const int width = s.DrawnWidth, height = s.DrawnHeight;
  const int gap = s.TileGap;
  const int64_t angle = DrawnAngle(s.Rotation);

  PreparedPicture &p = renderer.Picture(*this);
  const QSize frameSize = s.Tiled ? frame.size() : QSize();
  if (!p.Made || p.PictureKey != Picture.cacheKey() || p.MaskKey != AlphaMask.cacheKey() ||
      p.Width != width || p.Height != height || p.Tiled != s.Tiled ||
      (s.Tiled && p.TileGap != gap) || p.Rotation != angle || p.Frame != frameSize) {
    Prepare(p, Picture, AlphaMask, width, height, s.Tiled, gap, angle, frame.size());
    p.PictureKey = Picture.cacheKey();
    p.MaskKey = AlphaMask.cacheKey();
    p.Width = width;
    p.Height = height;
    p.Tiled = s.Tiled;
    p.TileGap = gap;
    p.Rotation = angle;
    p.Frame = frameSize;
    p.Made = true;
    renderer.CountPreparedPicture();
  }

  QPoint at = p.At;
  if (s.Tiled) {
    s.Bounds = {-100, -100, -10, -10}; // off the frame: the editors never pick a tiled picture
  } else if (angle != 0) {
    const int cx = x0 + width / 2, cy = y0 + height / 2;
    const QPointF turned = TurnAboutCentre(x0, y0, cx, cy, angle);
    const QPoint pivot(ClampedRound(turned.x()), ClampedRound(turned.y()));
    at += pivot;
    s.Bounds = TurnedBox(x0, y0, width, height, cx, cy, angle);
  } else {
    at = QPoint(x0, y0);
    s.Bounds = {x0, y0, x0 + width, y0 + height};
  }

  const QRect area = QRect(at, p.Colour.size()).intersected(frame.rect());
  if (area.isEmpty()) return;
  const QImage::Format format = frame.format();
  if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) {
    // The hooks' frames: blended in place, alpha untouched.
    if (p.Colour32.isNull()) To32BitPair(p.Colour, p.Mask, p.Colour32, p.Mask32);
    MaskedBlendMode32(p.Colour32, p.Mask32, frame, s.BlendMode, std::min(s.Opacity, 255), at.x(),
                      at.y());
    ChangedArea = area;
    return;
  }
  QImage work = ToWorkPicture(frame, area);
  MaskedBlendMode(p.Colour, p.Mask, work, s.BlendMode, std::min(s.Opacity, 255), at.x() - area.x(),
                  at.y() - area.y());
  CopyBack(work, frame, area.topLeft());
  ChangedArea = area;
}

} // namespace orv
