#include "effects/old_film.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "core/rounding.h"
#include "layers/compositing.h"

namespace orv {

void ScratchLine::Draw(QImage &bitmap) {
  if (!bitmap.isNull() && bitmap.format() == QImage::Format_BGR888) {
    const int64_t column = RoundHalfEven(X);
    if (column >= 0 && column < bitmap.width()) {
      const uint8_t b = uint8_t(PenColor >> 16), g = uint8_t(PenColor >> 8), r = uint8_t(PenColor);
      for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t *px = bitmap.scanLine(y) + 3 * column;
        px[0] = b, px[1] = g, px[2] = r;
      }
    }
  }
  X += Drift;
  Life -= 1;
  if (Life <= 0) Finished = true;
}

std::unique_ptr<ScratchLine> NewScratch(int width, EffectRandom &random) {
  auto line = std::make_unique<ScratchLine>();
  line->X = random.Below(uint32_t(std::max(width, 1)));
  line->PenColor = 0;
  line->Drift = (int(random.Below(10)) - 5) / 5.0;
  line->Life = 10 + int(random.Below(90));
  line->Finished = false;
  return line;
}

void NewScratches(ScratchLines &list, int count, int width, EffectRandom &random) {
  list.clear();
  for (int i = 0; i < count; ++i) list.push_back(NewScratch(width, random));
}

bool NextClipPicture(OldFilmClip &clip, QImage &picture) {
  // Two rewinds are enough for any clip that has a picture at all; a clip that never
  // decodes must not hang the conversion thread.
  for (int round = 0; round < 3; ++round) {
    clip.Decode(); // every other clip picture is dropped
    if (clip.Decode()) return clip.CopyPicture(picture) && !picture.isNull();
    if (clip.AtEnd()) clip.Seek(0);
  }
  return false;
}

namespace {

// One byte a scratch covered, with the frame's value it hid.
struct HiddenByte {
  int64_t offset;
  uint8_t original;
};

// The speckle step copies W*H randomly chosen bytes (positions 0 .. 3*W*H - 1 of the
// buffer) from the frame into the scratched picture. Only scratch bytes differ between the
// two, so only draws that land on them matter: their number is binomial and each lands
// uniformly on one of them. Same distribution, without two million random writes.
void Speckle(QImage &work, const std::vector<HiddenByte> &hidden, EffectRandom &random) {
  if (hidden.empty()) return;
  const int64_t span = 3 * int64_t(work.width()) * work.height();
  const int64_t draws = (span - 1) / 3 + 1;
  std::binomial_distribution<int64_t> hits(draws, double(hidden.size()) / double(span));
  const int64_t n = hits(random);
  uint8_t *bytes = work.bits();
  for (int64_t i = 0; i < n; ++i) {
    const HiddenByte &b = hidden[random.Below(uint32_t(hidden.size()))];
    bytes[b.offset] = b.original;
  }
}

// O = A * B div 255 for A, B in 0..255, without a division.
inline uint8_t MulDiv255(unsigned a, unsigned b) {
  const unsigned x = a * b;
  return uint8_t((x + 1 + (x >> 8)) >> 8);
}

bool IsGrey(const QImage &work) {
  for (int y = 0; y < work.height(); ++y) {
    const uint8_t *p = work.constScanLine(y);
    for (int x = 0; x < work.width(); ++x, p += 3)
      if (p[0] != p[1] || p[0] != p[2]) return false;
  }
  return true;
}

// The clip resized to the picture and multiplied over it, for a grey clip picture: one
// channel is resampled, with the arithmetic of the three-channel resize, so the bytes are the
// same at a third of the cost. The source pixels a target row reads are gathered once per
// source row pair, which leaves the per-row work to vector units.
void MultiplyGreyClip(QImage &picture, const QImage &clip) {
  const int tw = picture.width(), th = picture.height();
  const int sw = clip.width(), sh = clip.height();
  const uint32_t xs = uint32_t(int64_t(sw - 1) * 32768 / tw);
  const uint32_t ys = uint32_t(int64_t(sh - 1) * 32768 / th);
  const size_t n = size_t(tw);
  std::vector<uint32_t> fx(n), a0(n), a1(n), b0(n), b1(n);
  std::vector<uint8_t> grey(n), grey3(3 * n + 1);
  for (int j = 0; j < tw; ++j) fx[size_t(j)] = (uint32_t(j) * xs) & 32767;
  int64_t gathered = -1;
  for (int k = 0; k < th; ++k) {
    const uint32_t Y = uint32_t(k) * ys;
    const uint32_t y0 = Y >> 15, fy = Y & 32767;
    if (int64_t(y0) != gathered) {
      gathered = y0;
      const uint8_t *r0 = clip.constScanLine(int(y0));
      const uint8_t *r1 = sh == 1 ? r0 : clip.constScanLine(int(y0) + 1);
      for (int j = 0; j < tw; ++j) {
        const uint32_t c = 3 * ((uint32_t(j) * xs) >> 15);
        a0[size_t(j)] = r0[c], a1[size_t(j)] = r0[c + 3];
        b0[size_t(j)] = r1[c], b1[size_t(j)] = r1[c + 3];
      }
    }
    for (int j = 0; j < tw; ++j) {
      const size_t i = size_t(j);
      const uint32_t w11 = (fx[i] * fy) >> 15, w10 = (fx[i] * (32768 - fy)) >> 15;
      const uint32_t w00 = 32768 - fy - w10, w01 = fy - w11;
      grey[i] = uint8_t((a0[i] * w00 + a1[i] * w10 + b0[i] * w01 + b1[i] * w11) >> 15);
    }
    // One four-byte store a pixel, the fourth byte overwritten by the next pixel.
    for (int j = 0; j < tw; ++j) {
      const uint32_t g = grey[size_t(j)] * 0x01010101u;
      std::memcpy(grey3.data() + 3 * size_t(j), &g, 4);
    }
    uint8_t *row = picture.scanLine(k);
    for (size_t b = 0; b < 3 * size_t(tw); ++b) row[b] = MulDiv255(row[b], grey3[b]);
  }
}

} // namespace

QImage OldFilmComposite(QImage picture, EffectContext &context) {
  if (picture.isNull() || picture.format() != QImage::Format_BGR888) return picture;
  const int w = picture.width(), h = picture.height();
  const int64_t span = 3 * int64_t(w) * h, stride = picture.bytesPerLine();

  // Scratches in list order; a finished one is replaced by a new one at the end of the
  // list, and the scratch moving into its place waits for the next frame. What a column
  // showed before its first scratch is kept for the speckle.
  std::vector<HiddenByte> hidden;
  std::vector<bool> covered(size_t(w), false);
  auto &list = context.ScratchList;
  for (size_t i = 0; i < list.size(); ++i) {
    const int64_t column = RoundHalfEven(list[i]->X);
    if (column >= 0 && column < w && !covered[size_t(column)]) {
      covered[size_t(column)] = true;
      for (int y = 0; y < h; ++y)
        for (int ch = 0; ch < 3; ++ch) {
          const int64_t k = y * stride + 3 * column + ch;
          if (k < span) hidden.push_back({k, picture.constBits()[k]});
        }
    }
    list[i]->Draw(picture);
    if (list[i]->Finished) {
      list.erase(list.begin() + ptrdiff_t(i));
      list.push_back(NewScratch(w, context.Random));
    }
  }
  Speckle(picture, hidden, context.Random);

  QImage clipPicture;
  if (!context.Clip || !NextClipPicture(*context.Clip, clipPicture)) return picture;
  const QImage clip = ToWorkPicture(clipPicture);
  if (clip.width() > 1 && clip.size() != picture.size() && IsGrey(clip)) {
    MultiplyGreyClip(picture, clip);
    return picture;
  }
  const int bytes = 3 * w;
  ResizeRows(clip, w, h, [&](int y, const uint8_t *b) {
    uint8_t *a = picture.scanLine(y);
    for (int k = 0; k < bytes; ++k) a[k] = MulDiv255(a[k], b[k]);
  });
  return picture;
}

} // namespace orv
