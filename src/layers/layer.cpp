#include "layers/layer.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cmath>

#include "core/rounding.h"

namespace orv {

// ---- text ----

TTextLayer::TTextLayer(const QStringList &lines) : TKeyedLayer(KindText), Lines(lines) {}

void TTextLayer::Dispose() {
  Lines.clear();
  ReleaseKeys();
  delete this;
}

// ---- image ----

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
      FrameDelay(other.FrameDelay), CurrentFrame(other.CurrentFrame), FrameCount(other.FrameCount) {
  // QImage shares pixels until written: detach so that the copy owns its own.
  Picture.detach();
  AlphaMask.detach();
}

bool TImageLayer::LoadFrame(int32_t index) {
  if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) return false;
  QImageReader reader(FileName);
  if (Animated && index > 0 && !reader.jumpToImage(index)) {
    // Formats without random access: step through the frames before it.
    for (int i = 0; i < index; ++i)
      if (reader.read().isNull()) return false;
  }
  const QImage image = reader.read();
  if (image.isNull()) return false;

  FrameCount = std::max(1, reader.imageCount());
  FrameDelay = std::max(3, reader.nextImageDelay() / 10);
  Animated = FrameCount >= 2;

  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  QImage onWhite(argb.size(), QImage::Format_RGB32);
  onWhite.fill(Qt::white);
  {
    QPainter p(&onWhite);
    p.drawImage(0, 0, argb);
  }
  Picture = onWhite.convertToFormat(QImage::Format_BGR888);

  AlphaMask = QImage(argb.size(), QImage::Format_BGR888);
  for (int y = 0; y < argb.height(); ++y) {
    const QRgb *src = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
    uchar *dst = AlphaMask.scanLine(y);
    for (int x = 0; x < argb.width(); ++x) {
      const uchar a = static_cast<uchar>(qAlpha(src[x]));
      dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = a;
    }
  }
  return true;
}

void TImageLayer::Draw(QImage &, DrawMode, int64_t timeUs, LayerRenderer &) {
  ChangedArea = QRect();
  DrawTime = timeUs;
}

void TImageLayer::Dispose() {
  Picture = QImage();
  AlphaMask = QImage();
  ReleaseKeys();
  delete this;
}

// ---- shape ----

TSignLayer::TSignLayer(int32_t shapeType) : TKeyedLayer(KindShape), ShapeType(shapeType) {
  Settings.Points.push_back(TFixedPoint{0, 0});
  Settings.LineColor = -1;
}

TSignLayer::TSignLayer(const TSignLayer &other)
    : TKeyedLayer(other, KindShape), ShapeType(other.ShapeType), Creating(other.Creating),
      ShowHandles(other.ShowHandles), ActivePoint(other.ActivePoint) {}

void TSignLayer::AddKey() {
  TKeyedLayer::AddKey(); // the vector copies the points element by element
  const bool pointsCarryRotation = ShapeType == 0 || ShapeType == 1;
  if (pointsCarryRotation && LastKey->Rotation != 0 && !LastKey->Points.empty())
    TurnPoints(LastKey->Points, LastKey->Points.front(), -static_cast<double>(LastKey->Rotation));
}

void TSignLayer::Draw(QImage &, DrawMode, int64_t timeUs, LayerRenderer &) {
  ChangedArea = QRect();
  DrawTime = timeUs;
}

void TSignLayer::Dispose() {
  ReleaseKeys();
  delete this;
}

TRect32 TSignLayer::Bounds() const {
  const std::vector<TFixedPoint> &points = Settings.Points;
  if (points.empty()) return {};
  TRect32 box{points[0].X >> 16, points[0].Y >> 16, points[0].X >> 16, points[0].Y >> 16};
  for (const TFixedPoint &p : points) {
    box.Left = std::min(box.Left, p.X >> 16);
    box.Top = std::min(box.Top, p.Y >> 16);
    box.Right = std::max(box.Right, p.X >> 16);
    box.Bottom = std::max(box.Bottom, p.Y >> 16);
  }
  return box;
}

QString TSignLayer::ListLabel() const {
  static const char *const kNames[] = {"Line segment", "Curve", "Rectangle", "Circle"};
  return ShapeType >= 0 && ShapeType <= 3 ? QString::fromLatin1(kNames[ShapeType]) : QString();
}

void TurnPoints(std::vector<TFixedPoint> &points, TFixedPoint pivot, double degrees) {
  const double a = degrees * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  for (TFixedPoint &p : points) {
    const double dx = static_cast<double>(p.X) - pivot.X;
    const double dy = static_cast<double>(p.Y) - pivot.Y;
    p.X = static_cast<int32_t>(RoundHalfEven(pivot.X + dx * c + dy * s));
    p.Y = static_cast<int32_t>(RoundHalfEven(pivot.Y - dx * s + dy * c));
  }
}

} // namespace orv
