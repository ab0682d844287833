#include "effects/effect_primitives.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orv {

namespace {

bool Usable(const QImage &image) {
  return !image.isNull() && image.format() == QImage::Format_BGR888 && image.width() > 0 &&
         image.height() > 0;
}

inline int Clamp255(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Runs a 256-entry table over every channel byte.
void ApplyTable(QImage &image, const uint8_t (&table)[256]) {
  const int bytes = 3 * image.width();
  for (int y = 0; y < image.height(); ++y) {
    uint8_t *p = image.scanLine(y);
    for (int k = 0; k < bytes; ++k) p[k] = table[p[k]];
  }
}

} // namespace

void Mirror(QImage &image) {
  if (!Usable(image)) return;
  const int w = image.width();
  for (int y = 0; y < image.height(); ++y) {
    uint8_t *row = image.scanLine(y);
    for (int x = 0; x <= (w - 1) / 2; ++x) {
      uint8_t *a = row + 3 * x, *b = row + 3 * (w - 1 - x);
      std::swap(a[0], b[0]);
      std::swap(a[1], b[1]);
      std::swap(a[2], b[2]);
    }
  }
}

void Flip(QImage &image) {
  if (!Usable(image)) return;
  const int h = image.height();
  const size_t bytes = 3 * size_t(image.width());
  std::vector<uint8_t> spare(bytes);
  for (int y = 0; y <= (h - 1) / 2; ++y) {
    uint8_t *a = image.scanLine(y), *b = image.scanLine(h - 1 - y);
    std::memcpy(spare.data(), a, bytes);
    std::memcpy(a, b, bytes);
    std::memcpy(b, spare.data(), bytes);
  }
}

void Brightness(QImage &image, int factor) {
  if (!Usable(image)) return;
  uint8_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = uint8_t(factor > 0 ? Clamp255(i + ((255 - i) * factor) / 256)
                                  : Clamp255(i - (std::abs(factor) * i) / 256));
  ApplyTable(image, table);
}

void Contrast(QImage &image, int factor) {
  if (!Usable(image)) return;
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) {
    const int change = std::abs(128 - i) * factor / 256; // C++ division truncates
    table[i] = uint8_t(i < 127 ? Clamp255(i - change) : Clamp255(i + change));
  }
  ApplyTable(image, table);
}

void Saturation(QImage &image, int factor) {
  if (!Usable(image)) return;
  factor = std::clamp(factor, -1024, 1024); // keeps the tables' range small
  if (factor >= 0 && factor <= 256) {
    // The same sums without tables: nothing to clamp below 0 or above 255 in this range,
    // and plain arithmetic over whole rows is what vector units take.
    // The grey part of each pixel goes to all three of its bytes first; the colour part is
    // then added byte by byte, which vector units take whole.
    const uint16_t f = uint16_t(factor);
    const size_t w = size_t(image.width());
    std::vector<uint8_t> base(3 * w + 1);
    for (int y = 0; y < image.height(); ++y) {
      uint8_t *p = image.scanLine(y);
      for (size_t x = 0; x < w; ++x) {
        const unsigned sum = unsigned(p[3 * x]) + p[3 * x + 1] + p[3 * x + 2];
        const unsigned grey = (sum * 43691u) >> 17; // sum div 3 for sums up to 765
        const uint32_t four = (grey - ((f * grey) >> 8)) * 0x01010101u;
        std::memcpy(base.data() + 3 * x, &four, 4);
      }
      for (size_t k = 0; k < 3 * w; ++k) p[k] = uint8_t(base[k] + uint16_t(f * p[k] >> 8));
    }
    return;
  }
  // grey part by channel sum (0..765), colour part by channel, clamping by table: with
  // |factor| <= 1024 each part lies within [-1020, 1275], their sum within [kLow, kHigh].
  const int kLow = -2048, kHigh = 2560;
  int32_t grey[766];
  int32_t colour[256];
  std::vector<uint8_t> clampTable(size_t(kHigh - kLow + 1));
  for (int v = kLow; v <= kHigh; ++v) clampTable[size_t(v - kLow)] = uint8_t(Clamp255(v));
  for (int sum = 0; sum < 766; ++sum) {
    const int g = sum / 3;
    grey[sum] = g - (factor * g) / 256 - kLow;
  }
  for (int c = 0; c < 256; ++c) colour[c] = (factor * c) / 256;
  const uint8_t *clamp = clampTable.data();
  const int w = image.width();
  for (int y = 0; y < image.height(); ++y) {
    uint8_t *p = image.scanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      const int base = grey[p[0] + p[1] + p[2]];
      const uint8_t b = clamp[base + colour[p[0]]], g = clamp[base + colour[p[1]]];
      p[2] = clamp[base + colour[p[2]]];
      p[0] = b, p[1] = g;
    }
  }
}

void Mosaic(QImage &image, int size) {
  if (!Usable(image) || size <= 0) return;
  const int w = image.width(), h = image.height();
  const int reach = size / 2 + size % 2;
  const size_t bytes = 3 * size_t(w);
  std::vector<uint8_t> blockRow(bytes);
  // The sample of a block lies inside it, except for size 1 where it is the next pixel
  // down and right: still unchanged then, since the blocks after it come later.
  for (int by = 0; by < h; by += size) {
    const int sy = std::min(by + reach, h - 1);
    const uint8_t *source = image.constScanLine(sy);
    for (int bx = 0; bx < w; bx += size) {
      const uint8_t *px = source + 3 * std::min(bx + reach, w - 1);
      const int end = std::min(bx + size, w);
      for (int x = bx; x < end; ++x) std::memcpy(&blockRow[3 * size_t(x)], px, 3);
    }
    const int rows = std::min(size, h - by);
    for (int r = 0; r < rows; ++r) std::memcpy(image.scanLine(by + r), blockRow.data(), bytes);
  }
}

void SplitBlur(QImage &image, int d) {
  if (!Usable(image) || d <= 0) return;
  const int w = image.width(), h = image.height();
  auto clampX = [w](int x) { return x < 0 ? 0 : x >= w ? w - 1 : x; };
  for (int y = 0; y < h; ++y) {
    const int ya = std::max(y - d, 0), yb = std::min(y + d, h - 1);
    uint8_t *out = image.scanLine(y);
    const uint8_t *above = image.constScanLine(ya); // already blurred
    const uint8_t *below = image.constScanLine(yb); // not yet
    auto pixel = [&](int x) {
      const int l = 3 * clampX(x - d), r = 3 * clampX(x + d);
      for (int ch = 0; ch < 3; ++ch)
        out[3 * x + ch] =
            uint8_t((below[r + ch] + above[r + ch] + below[l + ch] + above[l + ch]) >> 2);
    };
    if (ya == y || yb == y) {
      // The first and last rows read themselves: pixel by pixel, in order.
      for (int x = 0; x < w; ++x) pixel(x);
      continue;
    }
    // Other rows read two other rows only, so the middle run has no order to respect.
    const int left = std::min(d, w), right = std::max(left, w - d);
    for (int x = 0; x < left; ++x) pixel(x);
    const int step = 3 * d;
    uint8_t *__restrict o = out;
    const uint8_t *__restrict a = above;
    const uint8_t *__restrict b = below;
    for (int k = 3 * left; k < 3 * right; ++k)
      o[k] = uint8_t((b[k + step] + a[k + step] + b[k - step] + a[k - step]) >> 2);
    for (int x = right; x < w; ++x) pixel(x);
  }
}

void Blur(QImage &image, int passes) {
  for (int d = passes; d >= 1; --d) SplitBlur(image, d);
}

void Sharpen(QImage &image, int d) {
  if (!Usable(image) || d <= 0) return;
  const int w = image.width(), h = image.height();
  auto cx = [w](int x) { return x < 0 ? 0 : x >= w ? w - 1 : x; };
  auto value = [](int c, int n) { return uint8_t(Clamp255((256 * c - 16 * n) / 128)); };
  for (int y = 0; y < h; ++y) {
    uint8_t *row = image.scanLine(y);
    const uint8_t *up = image.constScanLine(std::max(y - d, 0));
    const uint8_t *down = image.constScanLine(std::min(y + d, h - 1));
    // Border pixels: clamped neighbours, which may be the pixel itself (still unchanged).
    auto border = [&](int x) {
      const int l = 3 * cx(x - d), m = 3 * x, r = 3 * cx(x + d);
      for (int ch = 0; ch < 3; ++ch) {
        const int n = up[l + ch] + up[m + ch] + up[r + ch] + row[l + ch] + row[r + ch] +
                      down[l + ch] + down[m + ch] + down[r + ch];
        row[m + ch] = value(row[m + ch], n);
      }
    };
    if (y < d || y + d >= h) {
      for (int x = 0; x < w; ++x) border(x);
      continue;
    }
    const int left = std::min(d, w), right = std::max(left, w - d);
    for (int x = 0; x < left; ++x) border(x);
    // The left neighbour in this row is already sharpened: a strict left-to-right run.
    const int step = 3 * d;
    for (int k = 3 * left; k < 3 * right; ++k) {
      const int n = up[k - step] + up[k] + up[k + step] + row[k - step] + row[k + step] +
                    down[k - step] + down[k] + down[k + step];
      row[k] = value(row[k], n);
    }
    for (int x = right; x < w; ++x) border(x);
  }
}

void Emboss(QImage &image) {
  if (!Usable(image)) return;
  const int w = image.width(), h = image.height();
  // The last two rows all use one pixel of the bottom row, as it was before the pass.
  uint8_t corner[3];
  std::memcpy(corner, image.constScanLine(h - 1) + 3 * std::min(1, w - 1), 3);
  for (int y = 0; y < h; ++y) {
    uint8_t *row = image.scanLine(y);
    if (y >= h - 2) {
      for (int x = 0; x < w; ++x)
        for (int ch = 0; ch < 3; ++ch)
          row[3 * x + ch] = uint8_t((row[3 * x + ch] + 255 - corner[ch]) >> 1);
      continue;
    }
    const uint8_t *next = image.constScanLine(y + 1); // untouched yet
    const int run = 3 * (w - 1);
    for (int k = 0; k < run; ++k) row[k] = uint8_t((row[k] + 255 - next[k + 3]) >> 1);
    for (int ch = 0; ch < 3; ++ch)
      row[run + ch] = uint8_t((row[run + ch] + 255 - next[run + ch]) >> 1);
  }
}

void Noise(QImage &image, int amplitude, EffectRandom &random) {
  if (!Usable(image) || amplitude <= 0) return;
  const int half = amplitude / 2;
  const int bytes = 3 * image.width();
  for (int y = 0; y < image.height(); ++y) {
    uint8_t *p = image.scanLine(y);
    int k = 0;
    // Four 16-bit draws from each 64-bit word; (u16 * a) >> 16 is uniform to within 2^-8
    // of each value for amplitudes up to 255.
    for (; k + 4 <= bytes; k += 4) {
      uint64_t bits = random();
      for (int i = 0; i < 4; ++i, bits >>= 16) {
        const int r = int(((bits & 0xFFFF) * uint64_t(amplitude)) >> 16);
        p[k + i] = uint8_t(Clamp255(p[k + i] + r - half));
      }
    }
    for (; k < bytes; ++k) p[k] = uint8_t(Clamp255(p[k] + int(random.Below(amplitude)) - half));
  }
}

} // namespace orv
