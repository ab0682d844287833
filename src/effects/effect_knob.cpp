#include "effects/effect_knob.h"

#include <algorithm>
#include <array>
#include <vector>

namespace orv {

namespace {

// Rows of the knob table: value = round((left - zero) * span / valueTrack) and
// left = round(value * leftTrack / span) + zero, in whole numbers so that halves stay exact.
// The right-hand rows read the track as 416 pixels one way and 415 the other.
struct KnobRow {
  int zero;
  int span; // the value at the right end
  int valueTrack;
  int leftTrack;
};

constexpr KnobRow kColour{316, 255, 208, 208};
constexpr KnobRow kMosaic{108, 100, 416, 415};
constexpr KnobRow kTenths{108, 10, 416, 415};
constexpr KnobRow kNoise{108, 255, 416, 415};

const KnobRow &Row(int tag) {
  static const std::array<const KnobRow *, kEffectButtons> rows{
      &kColour, &kColour, &kColour, &kMosaic, &kTenths, &kTenths, &kTenths, &kNoise, &kTenths};
  return *rows[size_t(std::clamp(tag, 0, kEffectButtons - 1))];
}

// num / den to the nearest integer, halves to even; den > 0.
int64_t DivideHalfEven(int64_t num, int64_t den) {
  int64_t q = num / den, r = num % den;
  if (r < 0) r += den, q -= 1; // floor division
  const int64_t twice = 2 * r;
  if (twice > den || (twice == den && (q & 1) != 0)) q += 1;
  return q;
}

} // namespace

int32_t &EffectValue(EffectSettings &s, int tag) {
  int32_t *const fields[kEffectButtons] = {&s.Brightness, &s.Contrast, &s.Saturation,
                                           &s.Mosaic,     &s.Blur,     &s.Sharpen,
                                           &s.Emboss,     &s.Noise,    &s.OldFilm};
  return *fields[std::clamp(tag, 0, kEffectButtons - 1)];
}

int32_t EffectValue(const EffectSettings &settings, int tag) {
  return EffectValue(const_cast<EffectSettings &>(settings), tag);
}

int KnobValue(int tag, int left) {
  const KnobRow &row = Row(tag);
  return int(DivideHalfEven(int64_t(left - row.zero) * row.span, row.valueTrack));
}

int KnobLeft(int tag, int value) {
  const KnobRow &row = Row(tag);
  return int(DivideHalfEven(int64_t(value) * row.leftTrack, row.span)) + row.zero;
}

int KnobZero(int tag) {
  return Row(tag).zero;
}

QImage FitNearest(const QImage &picture, QSize box) {
  QImage out(box, QImage::Format_RGB32);
  out.fill(Qt::black);
  if (picture.isNull() || box.isEmpty()) return out;
  const QImage source =
      picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
          ? picture
          : picture.convertToFormat(QImage::Format_RGB32);
  const int w = source.width(), h = source.height();
  // The whole picture fits: the side that limits fills the box.
  int shownW, shownH;
  if (int64_t(box.width()) * h <= int64_t(box.height()) * w) {
    shownW = box.width();
    shownH = std::max(1, int((int64_t(h) * box.width() + w / 2) / w));
  } else {
    shownH = box.height();
    shownW = std::max(1, int((int64_t(w) * box.height() + h / 2) / h));
  }
  const int left = (box.width() - shownW) / 2, top = (box.height() - shownH) / 2;
  std::vector<int> columns(static_cast<size_t>(shownW));
  for (int x = 0; x < shownW; ++x)
    columns[size_t(x)] = int((int64_t(2 * x + 1) * w) / (2 * int64_t(shownW)));
  for (int y = 0; y < shownH; ++y) {
    const int sy = int((int64_t(2 * y + 1) * h) / (2 * int64_t(shownH)));
    const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(sy));
    auto *row = reinterpret_cast<QRgb *>(out.scanLine(top + y)) + left;
    for (int x = 0; x < shownW; ++x) row[x] = in[columns[size_t(x)]] | 0xFF000000u;
  }
  return out;
}

} // namespace orv
