/*
 * Gives the strip's geometry: which item lies under an x position and where a fitted thumbnail
 * goes. Also resizes pictures bilinearly with 8-bit fixed-point weights. The orange selection
 * frame and its grey mask are drawn once, on first use. BlendMasked mixes the frame into a strip
 * bitmap in proportion to the mask's grey level, so the mask alone decides the frame's shape.
 */
#include "editors/gallery_strip.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/rounding.h"

namespace orv {

int GalleryStrip::ItemAt(int x, int count) {
  if (x < 0) return -1;
  // Each item owns kPitch pixels counted from x 0, its margin and the gap after it included. So x
  // 150 with kPitch 73 is item 2.
  const int i = x / kPitch;
  return i < count ? i : -1;
}

QRect GalleryStrip::ThumbnailRect(int index, QSize picture) {
  if (picture.isEmpty()) return {};
  const double ratio = double(picture.width()) / picture.height();
  // Example: a 200 x 100 picture has ratio 2, so w is 132. That is wider than the box, so it
  // becomes 66 x 33 and is placed 16 pixels down.
  double w = kBoxSide * ratio;
  double h = kBoxSide;
  if (w > kBoxSide) {
    w = kBoxSide;
    h = kBoxSide / ratio;
  }
  // The margin is rounded first and then halved by integer division, so a gap of 33 leaves 16 on
  // the near side.
  const int left = w < kBoxSide ? RoundHalfEvenInt(kBoxSide - w) / 2 : 0;
  const int top = h < kBoxSide ? RoundHalfEvenInt(kBoxSide - h) / 2 : 0;
  const QPoint origin = BoxOrigin(index);
  return QRect(origin.x() + left, origin.y() + top, RoundHalfEvenInt(w), RoundHalfEvenInt(h));
}

QImage ResizeBilinear(const QImage &image, QSize size) {
  if (size.isEmpty() || image.isNull()) return {};
  const QImage src = image.convertToFormat(QImage::Format_RGB32);
  QImage out(size, QImage::Format_RGB32);
  const int sw = src.width(), sh = src.height();
  // Source position and weight (of the right or lower neighbour, in 1/256) per target pixel.
  const auto axis = [](int from, int to) {
    std::vector<std::pair<int, int>> taps(to);
    for (int i = 0; i < to; ++i) {
      const double s = std::clamp((i + 0.5) * from / to - 0.5, 0.0, double(from - 1));
      // At the last column s is from - 1 and the weight is 0, so the neighbour beyond it
      // contributes nothing.
      const int base = std::min(int(s), from - 1);
      taps[i] = {base, int(std::lround((s - base) * 256))};
    }
    return taps;
  };
  const auto xs = axis(sw, size.width());
  const auto ys = axis(sh, size.height());
  for (int y = 0; y < size.height(); ++y) {
    const auto [y0, fy] = ys[y];
    // Clamping makes the last row blend with itself instead of reading past the image.
    const int y1 = std::min(y0 + 1, sh - 1);
    const auto *row0 = reinterpret_cast<const QRgb *>(src.constScanLine(y0));
    const auto *row1 = reinterpret_cast<const QRgb *>(src.constScanLine(y1));
    auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const auto [x0, fx] = xs[x];
      const int x1 = std::min(x0 + 1, sw - 1);
      const auto mix = [&](int shift) {
        const auto c = [shift](QRgb p) { return int((p >> shift) & 0xFF); };
        const int top = c(row0[x0]) * (256 - fx) + c(row0[x1]) * fx;
        const int bottom = c(row1[x0]) * (256 - fx) + c(row1[x1]) * fx;
        // Two 8-bit weights scale the sum by 65536; adding 32768 before the shift rounds to the
        // nearest value.
        return (top * (256 - fy) + bottom * fy + (1 << 15)) >> 16;
      };
      // Only red, green and blue are mixed; the result is opaque.
      dst[x] = qRgb(mix(16), mix(8), mix(0));
    }
  }
  return out;
}

namespace {

QImage DrawFrame(bool mask) {
  const int side = GalleryStrip::kBoxSide;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(mask ? Qt::black : QColor(0xff, 0x8c, 0x1a));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (mask) {
    // The mask's 3-pixel white border is where the frame shows fully. The grey ring inside it
    // (0x50) lets only about 31% of the orange through.
    p.setPen(QPen(Qt::white, 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 1.5, side - 3, side - 3), 9, 9);
    // A faint inner glow so the frame reads on white and on busy pictures alike.
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 2.0));
    p.drawRoundedRect(QRectF(4, 4, side - 8, side - 8), 7, 7);
  } else {
    // Lighter at the top, deeper at the bottom.
    QLinearGradient g(0, 0, 0, side);
    g.setColorAt(0, QColor(0xff, 0xb0, 0x40));
    g.setColorAt(1, QColor(0xf0, 0x70, 0x00));
    // The gradient covers the whole square; the mask alone decides which part of it shows.
    p.fillRect(image.rect(), g);
  }
  return image;
}

} // namespace

const QImage &SelectionFramePicture() {
  // Drawn on first call and kept for the life of the program.
  static const QImage picture = DrawFrame(false);
  return picture;
}

const QImage &SelectionFrameMask() {
  static const QImage mask = DrawFrame(true);
  return mask;
}

void BlendMasked(QImage &target, QPoint at, const QImage &picture, const QImage &mask) {
  Q_ASSERT(target.format() == QImage::Format_RGB32);
  const QImage pic = picture.convertToFormat(QImage::Format_RGB32);
  const QImage msk = mask.convertToFormat(QImage::Format_RGB32);
  // Only pixels present in the picture, in the mask and in the target are touched, so `at` may lie
  // partly outside the target.
  const QRect area =
      QRect(at, pic.size()).intersected(QRect(at, msk.size())).intersected(target.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto *p = reinterpret_cast<const QRgb *>(pic.constScanLine(y - at.y()));
    const auto *m = reinterpret_cast<const QRgb *>(msk.constScanLine(y - at.y()));
    auto *t = reinterpret_cast<QRgb *>(target.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb mp = m[x - at.x()];
      // A black mask pixel leaves the target as it was.
      if ((mp & 0xFFFFFF) == 0) continue;
      // The level runs from 0 to 1; for the grey ring 0x50 it is about 0.31.
      const double level = (qRed(mp) + qGreen(mp) + qBlue(mp)) / 3.0 / 255.0;
      const QRgb fp = p[x - at.x()];
      const auto mix = [level](int f, int c) {
        // The two parts are rounded separately, half to even, so they can sum past 255. For
        // example, 255 at level 0.5 gives 128 + 128 = 256, which is capped at 255.
        return std::min(255, RoundHalfEvenInt(f * level) + RoundHalfEvenInt(c * (1 - level)));
      };
      t[x] = qRgb(mix(qRed(fp), qRed(t[x])), mix(qGreen(fp), qGreen(t[x])),
                  mix(qBlue(fp), qBlue(t[x])));
    }
  }
}

} // namespace orv
