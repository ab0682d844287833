#include "layers/layer.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cmath>

#include "core/rounding.h"

namespace orv {

namespace {

// A bare KeyList append: a full value copy owned by the list.
template <typename Record> Record *AppendKey(KeyList<Record> &keys, const Record &settings) {
  keys.push_back(std::make_unique<Record>(settings));
  return keys.back().get();
}

} // namespace

// ---- text ----

TTextLayer::TTextLayer(const QStringList &lines) : TLayer(KindText), Lines(lines) {}

void TTextLayer::AddKey() {
  LastKey = AppendKey(Keys, Settings);
}

void TTextLayer::Dispose() {
  Lines.clear();
  WorkBitmap = QImage();
  GlyphCache.reset();
  LastKey = nullptr;
  Keys.clear();
  delete this;
}

// ---- image ----

TImageLayer::TImageLayer(const QImage &previewPicture, const QString &fileName,
                         const QImage &previewMask)
    : TLayer(KindImage), FileName(fileName) {
  if (!LoadFrame(0)) {
    Picture = previewPicture.convertToFormat(QImage::Format_BGR888);
    AlphaMask = previewMask.convertToFormat(QImage::Format_BGR888);
  }
  CurrentFrame = 0;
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

void TImageLayer::AddKey() {
  LastKey = AppendKey(Keys, Settings);
}

void TImageLayer::Dispose() {
  Picture = QImage();
  AlphaMask = QImage();
  LastKey = nullptr;
  Keys.clear();
  delete this;
}

// ---- shape ----

TSignLayer::TSignLayer(int32_t shapeType) : TLayer(KindShape), ShapeType(shapeType) {
  Settings.Points.push_back(TFixedPoint{0, 0});
  Settings.LineColor = -1;
}

void TSignLayer::AddKey() {
  LastKey = AppendKey(Keys, Settings); // the vector copies the points element by element
  const bool pointsCarryRotation = ShapeType == 0 || ShapeType == 1;
  if (pointsCarryRotation && LastKey->Rotation != 0 && !LastKey->Points.empty())
    TurnPoints(LastKey->Points, LastKey->Points.front(), -static_cast<double>(LastKey->Rotation));
}

void TSignLayer::Dispose() {
  LastKey = nullptr;
  Keys.clear();
  delete this;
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
