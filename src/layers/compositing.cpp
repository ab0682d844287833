#include "layers/compositing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace orv {

namespace {

constexpr auto kWork = QImage::Format_BGR888;

bool IsWork(const QImage &image) {
  return !image.isNull() && image.format() == kWork;
}

bool Is32Bit(QImage::Format f) {
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
         f == QImage::Format_ARGB32_Premultiplied;
}

// Nearest integer, halves to even, for |v| < 2^51: adding and removing 1.5 * 2^52 leaves
// the rounding to the FPU's round-to-nearest-even mode. Same result as std::nearbyint, but
// inline on every x86-64 (nearbyint is a library call without SSE4.1).
inline double RoundEven(double v) {
  constexpr double kMagic = 6755399441055744.0;
  return (v + kMagic) - kMagic; // not folded: no fast-math anywhere in the build
}

// floor(e * k / 256) without the table: >> on a negative int is an arithmetic shift in
// C++20, i.e. floor division by 256. BlendTable() holds exactly these values.
inline int BlendDelta(int e, int k) {
  return (e * k) >> 8;
}

// The overlap of a w x h picture placed at (x, y) with a tw x th target, in picture
// coordinates (sx0, sy0) and target coordinates (tx0, ty0), cols x rows. False when empty.
struct Overlap {
  int sx0, sy0, tx0, ty0, cols, rows;
};

bool Clip(int w, int h, int tw, int th, int x, int y, Overlap &o) {
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t(x) + w, tw);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + h, th);
  if (left >= right || top >= bottom) return false;
  o.tx0 = int(left);
  o.ty0 = int(top);
  o.sx0 = int(left - x);
  o.sy0 = int(top - y);
  o.cols = int(right - left);
  o.rows = int(bottom - top);
  return true;
}

// One row of a masked blend; Mode is a compile-time constant so that every mode's loop
// is a straight run the compiler can vectorise.
template <int Mode>
void BlendRowBytes(const uint8_t *c, const uint8_t *m, uint8_t *t, int bytes, int alpha) {
  for (int k = 0; k < bytes; ++k) {
    int e = m[k] + alpha - 255;
    e = e > 0 ? e : 0;
    const int d = t[k];
    const int s = CombineChannel(Mode, c[k], d);
    t[k] = static_cast<uint8_t>(d + BlendDelta(e, s - d));
  }
}

using RowBlender = void (*)(const uint8_t *, const uint8_t *, uint8_t *, int, int);

RowBlender BlenderFor(int mode) {
  switch (mode) {
  case BlendLinearDodge:
    return BlendRowBytes<BlendLinearDodge>;
  case BlendLinearBurn:
    return BlendRowBytes<BlendLinearBurn>;
  case BlendMultiply:
    return BlendRowBytes<BlendMultiply>;
  case BlendScreen:
    return BlendRowBytes<BlendScreen>;
  case BlendLighten:
    return BlendRowBytes<BlendLighten>;
  case BlendDarken:
    return BlendRowBytes<BlendDarken>;
  case BlendExclusion:
    return BlendRowBytes<BlendExclusion>;
  case BlendDifference:
    return BlendRowBytes<BlendDifference>;
  default:
    return BlendRowBytes<BlendNormal>;
  }
}

// The masked blend of a pair onto a target with `Bytes` bytes a pixel in all three; the
// pictures' formats are checked by the callers.
template <int Bytes>
void BlendPair(const QImage &colour, const QImage &mask, QImage &target, int mode, int alpha, int x,
               int y) {
  if (alpha <= 0) return; // every weight is max(0, m - 255 + alpha) = 0
  alpha = std::min(alpha, 255);
  const int w = std::min(colour.width(), mask.width());
  const int h = std::min(colour.height(), mask.height());
  Overlap o;
  if (!Clip(w, h, target.width(), target.height(), x, y, o)) return;
  // The same bytes a pixel everywhere: one straight run per row.
  const RowBlender blend = BlenderFor(mode);
  for (int r = 0; r < o.rows; ++r) {
    const uint8_t *c = colour.constScanLine(o.sy0 + r) + Bytes * o.sx0;
    const uint8_t *m = mask.constScanLine(o.sy0 + r) + Bytes * o.sx0;
    uint8_t *t = target.scanLine(o.ty0 + r) + Bytes * o.tx0;
    blend(c, m, t, Bytes * o.cols, alpha);
  }
}

void BlendAt(const QImage &colour, const QImage &mask, QImage &target, int mode, int alpha, int x,
             int y) {
  if (!IsWork(colour) || !IsWork(mask) || !IsWork(target)) return;
  BlendPair<3>(colour, mask, target, mode, alpha, x, y);
}

} // namespace

// ---- working pictures ----

namespace {
void CopyInto(const QImage &frame, const QRect &part, QImage &picture, QPoint origin);
} // namespace

QImage NewWorkPicture(int width, int height) {
  QImage picture(std::max(width, 0), std::max(height, 0), kWork);
  // QImage::fill walks 24-bit pictures pixel by pixel; zero bytes are zero pixels.
  if (!picture.isNull()) std::memset(picture.bits(), 0, size_t(picture.sizeInBytes()));
  return picture;
}

QImage ToWorkPicture(const QImage &frame) {
  return ToWorkPicture(frame, frame.rect());
}

QImage ToWorkPicture(const QImage &frame, const QRect &rect) {
  const QRect part = rect.intersected(frame.rect());
  if (part == rect && !frame.isNull()) {
    // Every pixel is overwritten below: no need to zero the new picture first.
    QImage picture(rect.width(), rect.height(), kWork);
    if (picture.isNull()) return picture;
    const size_t used = 3 * size_t(picture.width()), line = size_t(picture.bytesPerLine());
    if (line > used) // keep the row padding defined
      for (int y = 0; y < picture.height(); ++y)
        std::memset(picture.scanLine(y) + used, 0, line - used);
    CopyInto(frame, part, picture, rect.topLeft());
    return picture;
  }
  QImage picture = NewWorkPicture(rect.width(), rect.height());
  if (frame.isNull() || picture.isNull() || part.isEmpty()) return picture;
  CopyInto(frame, part, picture, rect.topLeft());
  return picture;
}

namespace {

void CopyInto(const QImage &frame, const QRect &part, QImage &picture, QPoint origin) {

  QImage source = frame;
  int sx = part.x(), sy = part.y();
  if (source.format() != kWork && !Is32Bit(source.format())) { // rare formats
    source = frame.copy(part).convertToFormat(QImage::Format_RGB32);
    sx = sy = 0;
  }
  const int dx = part.x() - origin.x(), dy = part.y() - origin.y();
  for (int r = 0; r < part.height(); ++r) {
    uint8_t *dst = picture.scanLine(dy + r) + 3 * dx;
    if (source.format() == kWork) {
      std::memcpy(dst, source.constScanLine(sy + r) + 3 * sx, 3 * size_t(part.width()));
    } else {
      const QRgb *src = reinterpret_cast<const QRgb *>(source.constScanLine(sy + r)) + sx;
      for (int c = 0; c < part.width(); ++c) {
        dst[3 * c] = uint8_t(src[c]);
        dst[3 * c + 1] = uint8_t(src[c] >> 8);
        dst[3 * c + 2] = uint8_t(src[c] >> 16);
      }
    }
  }
}

} // namespace

bool CopyBack(const QImage &picture, QImage &frame, QPoint at) {
  if (!IsWork(picture) || frame.isNull()) return false;
  const bool to24 = frame.format() == kWork;
  if (!to24 && !Is32Bit(frame.format())) return false;
  Overlap o;
  if (!Clip(picture.width(), picture.height(), frame.width(), frame.height(), at.x(), at.y(), o))
    return true;
  for (int r = 0; r < o.rows; ++r) {
    const uint8_t *src = picture.constScanLine(o.sy0 + r) + 3 * o.sx0;
    if (to24) {
      std::memcpy(frame.scanLine(o.ty0 + r) + 3 * o.tx0, src, 3 * size_t(o.cols));
    } else {
      QRgb *dst = reinterpret_cast<QRgb *>(frame.scanLine(o.ty0 + r)) + o.tx0;
      for (int c = 0; c < o.cols; ++c)
        dst[c] = 0xFF000000u | uint32_t(src[3 * c + 2]) << 16 | uint32_t(src[3 * c + 1]) << 8 |
                 src[3 * c];
    }
  }
  return true;
}

// ---- blend step ----

const BlendRow *BlendTable() {
  struct Table {
    BlendRow rows[256];
    Table() {
      for (int e = 0; e < 256; ++e)
        for (int k = -255; k <= 255; ++k)
          rows[e][k + 255] = static_cast<int16_t>(std::floor(e * k / 256.0));
    }
  };
  static const Table table; // built once, thread-safe
  return table.rows;
}

const char *BlendModeName(int mode) {
  static const char *const names[kBlendModeCount] = {"Normal",   "Linear Dodge", "Linear Burn",
                                                     "Multiply", "Screen",       "Lighten",
                                                     "Darken",   "Exclusion",    "Difference"};
  return mode >= 0 && mode < kBlendModeCount ? names[mode] : "";
}

// ---- compositing ----

void MaskedBlend(const QImage &colour, const QImage &mask, QImage &target, int alpha, int x,
                 int y) {
  BlendAt(colour, mask, target, BlendNormal, alpha, x, y);
}

void MaskedBlendMode(const QImage &colour, const QImage &mask, QImage &target, int mode, int alpha,
                     int x, int y) {
  BlendAt(colour, mask, target, mode, alpha, x, y);
}

void MaskedBlendMode32(const QImage &colour32, const QImage &mask32, QImage &frame, int mode,
                       int alpha, int x, int y) {
  const auto is32 = [](const QImage &image) { return !image.isNull() && Is32Bit(image.format()); };
  if (!is32(colour32) || !is32(mask32) || !is32(frame)) return;
  BlendPair<4>(colour32, mask32, frame, mode, alpha, x, y);
}

void To32BitPair(const QImage &colour, const QImage &mask, QImage &colour32, QImage &mask32) {
  colour32 = QImage();
  mask32 = QImage();
  if (!IsWork(colour) || !IsWork(mask)) return;
  const int w = std::min(colour.width(), mask.width());
  const int h = std::min(colour.height(), mask.height());
  colour32 = QImage(w, h, QImage::Format_RGB32);
  mask32 = QImage(w, h, QImage::Format_RGB32);
  if (colour32.isNull() || mask32.isNull()) {
    colour32 = mask32 = QImage();
    return;
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t *c = colour.constScanLine(y), *m = mask.constScanLine(y);
    uint8_t *c4 = colour32.scanLine(y), *m4 = mask32.scanLine(y);
    for (int x = 0; x < w; ++x) {
      c4[4 * x] = c[3 * x];
      c4[4 * x + 1] = c[3 * x + 1];
      c4[4 * x + 2] = c[3 * x + 2];
      c4[4 * x + 3] = 0xFF;
      m4[4 * x] = m[3 * x];
      m4[4 * x + 1] = m[3 * x + 1];
      m4[4 * x + 2] = m[3 * x + 2];
      m4[4 * x + 3] = 0; // no weight on the frame's alpha
    }
  }
}

namespace {

struct RotatedRowArgs {
  const uint8_t *cbits, *mbits;
  qsizetype cline, mline;
  int w, h;
  double lastI, lastJ, ca, sa, offX, offY;
  bool centred;
  int cx, alpha;
};

// Bilinear sample of four taps, rounded and clamped; always computed in full, since on busy
// pictures a shortcut only costs mispredicted branches.
inline int Bilinear(int p00, int p01, int p10, int p11, double fx, double fy) {
  const double top = p00 + (p01 - p00) * fx;
  const double bottom = p10 + (p11 - p10) * fx;
  const double value = RoundEven(top + (bottom - top) * fy);
  return value < 0 ? 0 : value > 255 ? 255 : int(value);
}

// One target row [xa, xb] of a rotated blend; Mode is a constant so each mode gets a loop
// without a switch per channel.
template <int Mode>
void RotatedRow(const RotatedRowArgs &a, uint8_t *trow, int xa, int xb, double v) {
  const double sav = a.sa * v, cav = a.ca * v;
  for (int x = xa; x <= xb; ++x) {
    const double u = double(x - a.cx) + 0.5;
    // Same sums in the same order as the per-pixel formula: (ca*u - sa*v - 0.5) + off.
    double sx = a.ca * u - sav - 0.5;
    double sy = a.sa * u + cav - 0.5;
    if (a.centred) {
      sx = sx + a.offX;
      sy = sy + a.offY;
    }
    const double ri = RoundEven(sx), rj = RoundEven(sy);
    if (!(ri >= 0 && ri <= a.lastI && rj >= 0 && rj <= a.lastJ)) continue;
    const int i = int(ri), j = int(rj);
    const double fx = sx - ri, fy = sy - rj;
    const int i1 = std::min(i + 1, a.w - 1), j1 = std::min(j + 1, a.h - 1);
    const uint8_t *m0 = a.mbits + j * a.mline, *m1 = a.mbits + j1 * a.mline;
    const int mi = 3 * i, mi1 = 3 * i1;
    int e[3];
    const auto grey = [](const uint8_t *p) { return p[0] == p[1] && p[1] == p[2]; };
    if (grey(m0 + mi) && grey(m0 + mi1) && grey(m1 + mi) && grey(m1 + mi1)) {
      // Masks are grey pictures: one sample serves all three channels.
      e[0] = e[1] = e[2] =
          EffectiveWeight(Bilinear(m0[mi], m0[mi1], m1[mi], m1[mi1], fx, fy), a.alpha);
    } else {
      for (int ch = 0; ch < 3; ++ch)
        e[ch] = EffectiveWeight(
            Bilinear(m0[mi + ch], m0[mi1 + ch], m1[mi + ch], m1[mi1 + ch], fx, fy), a.alpha);
    }
    if ((e[0] | e[1] | e[2]) == 0) continue;
    const uint8_t *c0 = a.cbits + j * a.cline, *c1 = a.cbits + j1 * a.cline;
    uint8_t *t = trow + 3 * x;
    for (int ch = 0; ch < 3; ++ch) {
      if (e[ch] == 0) continue;
      const int d = t[ch];
      const int c = Bilinear(c0[mi + ch], c0[mi1 + ch], c1[mi + ch], c1[mi1 + ch], fx, fy);
      t[ch] = static_cast<uint8_t>(d + BlendDelta(e[ch], CombineChannel(Mode, c, d) - d));
    }
  }
}

using RotatedRowFn = void (*)(const RotatedRowArgs &, uint8_t *, int, int, double);

RotatedRowFn RotatedRowFor(int mode) {
  switch (mode) {
  case BlendLinearDodge:
    return RotatedRow<BlendLinearDodge>;
  case BlendLinearBurn:
    return RotatedRow<BlendLinearBurn>;
  case BlendMultiply:
    return RotatedRow<BlendMultiply>;
  case BlendScreen:
    return RotatedRow<BlendScreen>;
  case BlendLighten:
    return RotatedRow<BlendLighten>;
  case BlendDarken:
    return RotatedRow<BlendDarken>;
  case BlendExclusion:
    return RotatedRow<BlendExclusion>;
  case BlendDifference:
    return RotatedRow<BlendDifference>;
  default:
    return RotatedRow<BlendNormal>;
  }
}

} // namespace

namespace {

// Where a turned picture lands: the sampling rotation, and for a centred pivot the shift
// that puts the picture's centre on the target's.
struct TurnGeometry {
  int w, h, cx, cy;
  double ca, sa, offX, offY;
  bool centred;
};

TurnGeometry MakeTurn(int w, int h, RotationPivot pivot, double angleDeg, int cx, int cy, int tw,
                      int th) {
  const double a = -angleDeg * M_PI / 180.0;
  const bool centred = pivot == RotationPivot::Centred;
  return {w,
          h,
          cx,
          cy,
          std::cos(a),
          std::sin(a),
          centred ? double(cx - (tw - w) / 2) : 0.0,
          centred ? double(cy - (th - h) / 2) : 0.0,
          centred};
}

// Calls row(y, xa, xb, v) for every target row within limits that may sample the picture,
// with the columns [xa, xb] that may; each pixel there is still tested exactly.
template <typename Row> void ForEachTurnedRow(const TurnGeometry &g, const QRect &limits, Row row) {
  // Map the picture's corners forward (the inverse of the sampling rotation) and keep a
  // safety margin of 2 pixels.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (const double p : {-g.offX, g.w - g.offX}) {
    for (const double q : {-g.offY, g.h - g.offY}) {
      const double u = g.ca * p + g.sa * q, v = -g.sa * p + g.ca * q;
      minX = std::min(minX, u), maxX = std::max(maxX, u);
      minY = std::min(minY, v), maxY = std::max(maxY, v);
    }
  }
  const double x0 = std::max(double(limits.left()), std::floor(minX + g.cx - 0.5) - 2);
  const double x1 = std::min(double(limits.right()), std::ceil(maxX + g.cx - 0.5) + 2);
  const double y0 = std::max(double(limits.top()), std::floor(minY + g.cy - 0.5) - 2);
  const double y1 = std::min(double(limits.bottom()), std::ceil(maxY + g.cy - 0.5) + 2);
  if (x0 > x1 || y0 > y1) return;
  for (int y = int(y0); y <= int(y1); ++y) {
    const double v = double(y - g.cy) + 0.5;
    // sx and sy are linear in u along the row: keep the u where both lie within one pixel
    // of the picture (a margin far above any rounding).
    double uLo = x0 - g.cx + 0.5, uHi = x1 - g.cx + 0.5;
    auto narrow = [&](double slope, double base, double lo, double hi) {
      if (std::fabs(slope) < 1e-9) {
        if (base < lo - 1 || base > hi + 1) uHi = uLo - 1; // the whole row misses
        return;
      }
      double a = (lo - 1 - base) / slope, b = (hi + 1 - base) / slope;
      if (a > b) std::swap(a, b);
      uLo = std::max(uLo, std::floor(a) - 1);
      uHi = std::min(uHi, std::ceil(b) + 1);
    };
    narrow(g.ca, -g.sa * v - 0.5 + g.offX, -0.5, g.w - 0.5);
    narrow(g.sa, g.ca * v - 0.5 + g.offY, -0.5, g.h - 0.5);
    if (uLo > uHi) continue;
    row(y, int(uLo + g.cx - 0.5), int(uHi + g.cx - 0.5), v);
  }
}

} // namespace

void RotatedBlend(const QImage &colour, const QImage &mask, QImage &target, int mode,
                  RotationPivot pivot, double angleDeg, int alpha, int cx, int cy) {
  if (!IsWork(colour) || !IsWork(mask) || !IsWork(target)) return;
  if (alpha <= 0) return;
  alpha = std::min(alpha, 255);
  const int w = std::min(colour.width(), mask.width());
  const int h = std::min(colour.height(), mask.height());
  if (w <= 0 || h <= 0) return;
  const TurnGeometry g = MakeTurn(w, h, pivot, angleDeg, cx, cy, target.width(), target.height());
  const RotatedRowArgs args{colour.constBits(),
                            mask.constBits(),
                            colour.bytesPerLine(),
                            mask.bytesPerLine(),
                            w,
                            h,
                            double(w - 1),
                            double(h - 1),
                            g.ca,
                            g.sa,
                            g.offX,
                            g.offY,
                            g.centred,
                            cx,
                            alpha};
  const RotatedRowFn rotatedRow = RotatedRowFor(mode);
  ForEachTurnedRow(g, target.rect(), [&](int y, int xa, int xb, double v) {
    rotatedRow(args, target.scanLine(y), xa, xb, v);
  });
}

TurnedPicture RotatedSample(const QImage &colour, const QImage &mask, RotationPivot pivot,
                            double angleDeg, int cx, int cy, const QSize &target,
                            const QRect &limits) {
  TurnedPicture turned;
  if (!IsWork(colour) || !IsWork(mask)) return turned;
  const int w = std::min(colour.width(), mask.width());
  const int h = std::min(colour.height(), mask.height());
  if (w <= 0 || h <= 0) return turned;
  const TurnGeometry g = MakeTurn(w, h, pivot, angleDeg, cx, cy, target.width(), target.height());
  // First the box the rows reach, then the samples into pictures of that size.
  QRect box;
  ForEachTurnedRow(g, limits,
                   [&](int y, int xa, int xb, double) { box |= QRect(xa, y, xb - xa + 1, 1); });
  if (box.isEmpty()) return turned;
  turned.Colour = NewWorkPicture(box.width(), box.height());
  turned.Mask = NewWorkPicture(box.width(), box.height());
  turned.At = box.topLeft();
  if (turned.Colour.isNull() || turned.Mask.isNull()) return TurnedPicture{};
  const uint8_t *cbits = colour.constBits(), *mbits = mask.constBits();
  const qsizetype cline = colour.bytesPerLine(), mline = mask.bytesPerLine();
  const double lastI = w - 1, lastJ = h - 1;
  ForEachTurnedRow(g, limits, [&](int y, int xa, int xb, double v) {
    uint8_t *crow = turned.Colour.scanLine(y - box.y());
    uint8_t *mrow = turned.Mask.scanLine(y - box.y());
    const double sav = g.sa * v, cav = g.ca * v;
    for (int x = xa; x <= xb; ++x) {
      // The same sums in the same order as RotatedRow, so that the samples agree bit for bit.
      const double u = double(x - cx) + 0.5;
      double sx = g.ca * u - sav - 0.5;
      double sy = g.sa * u + cav - 0.5;
      if (g.centred) {
        sx = sx + g.offX;
        sy = sy + g.offY;
      }
      const double ri = RoundEven(sx), rj = RoundEven(sy);
      if (!(ri >= 0 && ri <= lastI && rj >= 0 && rj <= lastJ)) continue;
      const int i = int(ri), j = int(rj);
      const double fx = sx - ri, fy = sy - rj;
      const int i1 = std::min(i + 1, w - 1), j1 = std::min(j + 1, h - 1);
      const int mi = 3 * i, mi1 = 3 * i1;
      const uint8_t *m0 = mbits + j * mline, *m1 = mbits + j1 * mline;
      const uint8_t *c0 = cbits + j * cline, *c1 = cbits + j1 * cline;
      uint8_t *cp = crow + 3 * (x - box.x()), *mp = mrow + 3 * (x - box.x());
      for (int ch = 0; ch < 3; ++ch) {
        mp[ch] = uint8_t(Bilinear(m0[mi + ch], m0[mi1 + ch], m1[mi + ch], m1[mi1 + ch], fx, fy));
        cp[ch] = uint8_t(Bilinear(c0[mi + ch], c0[mi1 + ch], c1[mi + ch], c1[mi1 + ch], fx, fy));
      }
    }
  });
  return turned;
}

void Tile(const QImage &picture, QImage &target, int gapPx) {
  if (!IsWork(target)) return;
  std::memset(target.bits(), 0, size_t(target.sizeInBytes()));
  if (!IsWork(picture)) return;
  const int w = picture.width(), h = picture.height();
  const int64_t periodX = int64_t(w) + gapPx, periodY = int64_t(h) + gapPx;
  if (periodX <= 0 || periodY <= 0) return;
  const int tw = target.width(), th = target.height();

  // The first cell, then double the filled run along the first rows, then down.
  const int cellCols = int(std::min<int64_t>({w, periodX, tw}));
  const int cellRows = int(std::min<int64_t>(periodY, th));
  const int rowFill = int(std::min<int64_t>(periodX, tw));
  for (int y = 0; y < cellRows; ++y) {
    uint8_t *row = target.scanLine(y);
    if (y < h) std::memcpy(row, picture.constScanLine(y), 3 * size_t(cellCols));
    for (int filled = rowFill; filled < tw;) {
      const int n = std::min(filled, tw - filled);
      std::memcpy(row + 3 * size_t(filled), row, 3 * size_t(n));
      filled += n;
    }
  }
  const size_t rowBytes = 3 * size_t(tw);
  for (int filled = cellRows; filled < th;) {
    const int n = std::min(filled, th - filled);
    for (int r = 0; r < n; ++r)
      std::memcpy(target.scanLine(filled + r), target.constScanLine(r), rowBytes);
    filled += n;
  }
}

namespace {

// The bilinear resampling of Resize, handing out each target row as it is finished:
// dest(k) gives where row k goes, done(k) is called once it is there.
template <typename Dest, typename Done>
void ResizeImpl(const QImage &picture, int tw, int th, Dest dest, Done done) {
  const int sw = picture.width(), sh = picture.height();
  if (sw == tw && sh == th) {
    for (int y = 0; y < th; ++y) {
      std::memcpy(dest(y), picture.constScanLine(y), 3 * size_t(tw));
      done(y);
    }
    return;
  }
  if (sw == 1) {
    // A one-pixel column: each target row repeats its nearest source pixel.
    for (int k = 0; k < th; ++k) {
      const uint8_t *p = picture.constScanLine(int(int64_t(k) * sh / th));
      uint8_t *t = dest(k);
      for (int j = 0; j < tw; ++j) std::memcpy(t + 3 * j, p, 3);
      done(k);
    }
    return;
  }

  // All terms are non-negative, so div 32768 is a shift.
  const uint32_t xs = uint32_t(int64_t(sw - 1) * 32768 / tw);
  const uint32_t ys = uint32_t(int64_t(sh - 1) * 32768 / th);
  std::vector<uint32_t> col0(tw), colF(tw), w00(tw), w10(tw), w01(tw), w11(tw);
  for (int j = 0; j < tw; ++j) {
    const uint32_t X = uint32_t(j) * xs;
    col0[j] = 3 * (X >> 15);
    colF[j] = X & 32767;
  }
  for (int k = 0; k < th; ++k) {
    const uint32_t Y = uint32_t(k) * ys;
    const uint32_t y0 = Y >> 15, fy = Y & 32767;
    for (int j = 0; j < tw; ++j) {
      const uint32_t fx = colF[j];
      w11[j] = (fx * fy) >> 15;
      w10[j] = (fx * (32768 - fy)) >> 15;
      w00[j] = 32768 - fy - w10[j];
      w01[j] = fy - w11[j];
    }
    const uint8_t *r0 = picture.constScanLine(int(y0));
    const uint8_t *r1 = sh == 1 ? r0 : picture.constScanLine(int(y0) + 1);
    uint8_t *t = dest(k);
    for (int j = 0; j < tw; ++j) {
      const uint8_t *a = r0 + col0[j], *b = r1 + col0[j];
      const uint32_t q00 = w00[j], q10 = w10[j], q01 = w01[j], q11 = w11[j];
      t[3 * j] = uint8_t((a[0] * q00 + a[3] * q10 + b[0] * q01 + b[3] * q11) >> 15);
      t[3 * j + 1] = uint8_t((a[1] * q00 + a[4] * q10 + b[1] * q01 + b[4] * q11) >> 15);
      t[3 * j + 2] = uint8_t((a[2] * q00 + a[5] * q10 + b[2] * q01 + b[5] * q11) >> 15);
    }
    done(k);
  }
}

} // namespace

void Resize(const QImage &picture, QImage &target) {
  if (!IsWork(picture) || !IsWork(target)) return;
  if (picture.width() <= 0 || picture.height() <= 0 || target.width() <= 0 || target.height() <= 0)
    return;
  ResizeImpl(
      picture, target.width(), target.height(), [&](int k) { return target.scanLine(k); },
      [](int) {});
}

void ResizeRows(const QImage &picture, int targetWidth, int targetHeight,
                const std::function<void(int, const uint8_t *)> &row) {
  if (!IsWork(picture) || picture.width() <= 0 || picture.height() <= 0 || targetWidth <= 0 ||
      targetHeight <= 0)
    return;
  std::vector<uint8_t> buffer(3 * size_t(targetWidth));
  ResizeImpl(
      picture, targetWidth, targetHeight, [&](int) { return buffer.data(); },
      [&](int k) { row(k, buffer.data()); });
}

} // namespace orv
