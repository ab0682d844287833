/*
 * Checks the per-pixel effect primitives in two ways: fixed numbers from the rules, and comparison
 * with plain per-pixel reference versions on random pictures, sizes and parameters. The reference
 * versions work in place exactly where the rule does (SplitBlur and Sharpen read pixels already
 * written), and copy the picture first where the rule reads the original. RandomPicture makes 0
 * and 255 common so that clamping and edge cases are hit. A last test shows that pictures in other
 * formats are left alone.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <random>

#include "effects/effect_primitives.h"
#include "layers/compositing.h"

namespace orv {
namespace {

// Byte ch of pixel x in row y, for three-byte-per-pixel work pictures.
uint8_t At(const QImage &p, int x, int y, int ch) {
  return p.constScanLine(y)[3 * x + ch];
}
void Put(QImage &p, int x, int y, int ch, int v) {
  p.scanLine(y)[3 * x + ch] = static_cast<uint8_t>(v);
}

// Each channel is 0 with chance 1/8, 255 with chance 1/8, and otherwise uniform in 0..255.
QImage RandomPicture(std::mt19937 &rng, int w, int h) {
  QImage p = NewWorkPicture(w, h);
  std::uniform_int_distribution<int> any(0, 255), pick(0, 7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const int k = pick(rng);
        Put(p, x, y, ch, k == 0 ? 0 : k == 1 ? 255 : any(rng));
      }
  return p;
}

QImage Solid(int w, int h, int b, int g, int r) {
  QImage p = NewWorkPicture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Put(p, x, y, 0, b), Put(p, x, y, 1, g), Put(p, x, y, 2, r);
  return p;
}

// Compares only the 3 * width pixel bytes of each row, so padding at the end of QImage scanlines
// (rows are aligned to 4 bytes) never counts.
bool SamePixels(const QImage &a, const QImage &b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (!std::equal(a.constScanLine(y), a.constScanLine(y) + 3 * a.width(), b.constScanLine(y)))
      return false;
  return true;
}

int Clamp(int v) {
  return std::clamp(v, 0, 255);
}

// ---- plain per-pixel versions of the rules, in place where the rules say so ----

void RefMirror(QImage &p) {
  // Reads from a copy; reading p while writing it would pick up pixels already swapped.
  const QImage old = p.copy();
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      for (int ch = 0; ch < 3; ++ch) Put(p, x, y, ch, At(old, p.width() - 1 - x, y, ch));
}

void RefFlip(QImage &p) {
  const QImage old = p.copy();
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      for (int ch = 0; ch < 3; ++ch) Put(p, x, y, ch, At(old, x, p.height() - 1 - y, ch));
}

// Safe to do in place, because each new byte depends only on the old value of the same byte.
void RefPerChannel(QImage &p, const std::function<int(int)> &f) {
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      for (int ch = 0; ch < 3; ++ch) Put(p, x, y, ch, f(At(p, x, y, ch)));
}

// Positive a moves a byte toward 255 by (255 - i) * a / 256; negative a moves it toward 0. For
// example i = 100 and a = -128 gives 100 - 12800 / 256 = 50.
void RefBrightness(QImage &p, int a) {
  RefPerChannel(p, [a](int i) {
    return a > 0 ? Clamp(i + ((255 - i) * a) / 256) : Clamp(i - (std::abs(a) * i) / 256);
  });
}

// The change is |128 - i| * a / 256, truncated, added above 126 and subtracted below 127. With a =
// -255: i = 0 gives 0 - trunc(-127.5) = 127, and i = 255 gives 255 + trunc(-126.5) = 129.
void RefContrast(QImage &p, int a) {
  RefPerChannel(p, [a](int i) {
    const double change = std::trunc(std::abs(128 - i) * a / 256.0);
    return i < 127 ? Clamp(i - int(change)) : Clamp(i + int(change));
  });
}

// g is the truncated mean of the three channels. Factor a = 256 returns each channel, and a = 0
// returns g for all three.
void RefSaturation(QImage &p, int a) {
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      const int g = (At(p, x, y, 0) + At(p, x, y, 1) + At(p, x, y, 2)) / 3;
      for (int ch = 0; ch < 3; ++ch)
        Put(p, x, y, ch, Clamp(g - (a * g) / 256 + (a * At(p, x, y, ch)) / 256));
    }
}

// The sample lies ceil(s / 2) into the block, clamped to the last column and row. In place works
// because the sample is in its own block or, for s = 1, in a block to the right or below that has
// not been written yet.
void RefMosaic(QImage &p, int s) {
  const int w = p.width(), h = p.height();
  for (int by = 0; by < h; by += s)
    for (int bx = 0; bx < w; bx += s) {
      const int sx = std::min(bx + s / 2 + s % 2, w - 1), sy = std::min(by + s / 2 + s % 2, h - 1);
      const int c[3] = {At(p, sx, sy, 0), At(p, sx, sy, 1), At(p, sx, sy, 2)};
      for (int y = by; y < std::min(by + s, h); ++y)
        for (int x = bx; x < std::min(bx + s, w); ++x)
          for (int ch = 0; ch < 3; ++ch) Put(p, x, y, ch, c[ch]);
    }
}

// Each byte becomes the truncated mean of its four diagonal neighbours at distance d, clamped to
// the edges. Being in place, the neighbours up and to the left already hold new values.
void RefSplitBlur(QImage &p, int d) {
  const int w = p.width(), h = p.height();
  auto cx = [w](int x) { return std::clamp(x, 0, w - 1); };
  auto cy = [h](int y) { return std::clamp(y, 0, h - 1); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch)
        Put(p, x, y, ch,
            (At(p, cx(x + d), cy(y + d), ch) + At(p, cx(x + d), cy(y - d), ch) +
             At(p, cx(x - d), cy(y + d), ch) + At(p, cx(x - d), cy(y - d), ch)) /
                4);
}

// Sums the eight neighbours at distance d, clamped to the picture, then takes (256c - 16n) / 128
// truncated, that is 2c - n/8. A flat 100 stays 100: (25600 - 12800) / 128.
void RefSharpen(QImage &p, int d) {
  const int w = p.width(), h = p.height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0)
              n += At(p, std::clamp(x + dx * d, 0, w - 1), std::clamp(y + dy * d, 0, h - 1), ch);
        Put(p, x, y, ch, Clamp(int(std::trunc((256.0 * At(p, x, y, ch) - 16.0 * n) / 128.0))));
      }
}

// Uses the old down-right neighbour, clamped to the last column. On the last two rows it always
// uses pixel (1, h - 1), or column 0 when w is 1. A flat area gives (c + 255 - c) / 2 = 127.
void RefEmboss(QImage &p) {
  const QImage old = p.copy();
  const int w = p.width(), h = p.height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const int n = y >= h - 2 ? At(old, std::min(1, w - 1), h - 1, ch)
                                 : At(old, std::min(x + 1, w - 1), y + 1, ch);
        Put(p, x, y, ch, (At(p, x, y, ch) + 255 - n) / 2);
      }
}

// ---- the documented numbers ----

TEST(EffectPrimitives, DocumentedValues) {
  // One black and one white pixel, to test both ends of each rule.
  QImage bw = NewWorkPicture(2, 1);
  for (int ch = 0; ch < 3; ++ch) Put(bw, 1, 0, ch, 255);

  QImage bright = bw.copy();
  Brightness(bright, 255);
  EXPECT_EQ(At(bright, 0, 0, 0), 254); // 0 + 255 * 255 div 256
  EXPECT_EQ(At(bright, 1, 0, 0), 255);

  QImage dull = bw.copy();
  Contrast(dull, -255);
  EXPECT_EQ(At(dull, 0, 0, 1), 127);
  EXPECT_EQ(At(dull, 1, 0, 1), 129);

  QImage colour = Solid(3, 2, 10, 100, 250);
  QImage grey = colour.copy();
  Saturation(grey, 0);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(At(grey, 2, 1, ch), (10 + 100 + 250) / 3);
  QImage same = colour.copy();
  Saturation(same, 256);
  EXPECT_TRUE(SamePixels(same, colour));
}

// s = 1 puts the sample at (x + 1, y + 1), clamped on the last column and row.
TEST(EffectPrimitives, MosaicOneTakesThePixelDownAndRight) {
  std::mt19937 rng(1);
  const QImage p = RandomPicture(rng, 5, 4);
  QImage m = p.copy();
  Mosaic(m, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(At(m, x, y, ch), At(p, std::min(x + 1, 4), std::min(y + 1, 3), ch)) << x << y;
}

TEST(EffectPrimitives, MosaicSevenFillsTheEdgeBlocks) {
  std::mt19937 rng(2);
  const QImage p = RandomPicture(rng, 640, 480);
  QImage m = p.copy();
  Mosaic(m, 7);
  // 640 = 91 * 7 + 3 and 480 = 68 * 7 + 4: the last block is 3 wide and 4 high, and its
  // sample (637 + 4, 476 + 4) is limited to the corner pixel.
  for (int y = 476; y < 480; ++y)
    for (int x = 637; x < 640; ++x)
      for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(At(m, x, y, ch), At(p, 639, 479, ch));
  // A middle block takes pixel (bx + 4, by + 4).
  for (int y = 7; y < 14; ++y)
    for (int x = 14; x < 21; ++x) ASSERT_EQ(At(m, x, y, 2), At(p, 18, 11, 2));
}

// The bounds allow exactly amplitude distinct offsets from -half to amplitude - 1 - half.
// Amplitude 1 therefore changes nothing, and 255 allows 1..255 around 128. Equal seeds must give
// equal pictures.
TEST(EffectPrimitives, NoiseStaysWithinItsAmplitudeAndFollowsTheSeed) {
  const QImage grey = Solid(64, 32, 128, 128, 128);
  for (int amplitude : {1, 2, 51, 255}) {
    QImage a = grey.copy(), b = grey.copy();
    EffectRandom ra(99), rb(99);
    Noise(a, amplitude, ra);
    Noise(b, amplitude, rb);
    EXPECT_TRUE(SamePixels(a, b)) << amplitude;
    int low = 255, high = 0;
    for (int y = 0; y < 32; ++y)
      for (int k = 0; k < 3 * 64; ++k)
        low = std::min<int>(low, a.constScanLine(y)[k]),
        high = std::max<int>(high, a.constScanLine(y)[k]);
    const int half = amplitude / 2;
    EXPECT_GE(low, std::max(0, 128 - half)) << amplitude;
    EXPECT_LE(high, std::min(255, 128 + amplitude - 1 - half)) << amplitude;
    if (amplitude >= 51) {
      EXPECT_GT(high - low, amplitude / 2) << amplitude; // spread
    }
  }
}

// ---- the second, independent check ----

struct EffectCase {
  const char *name;
  std::function<void(QImage &, int)> fast, plain;
  int minParam, maxParam;
};

TEST(EffectPrimitivesAgainstRules, RandomPicturesAndParameters) {
  const EffectCase runs[] = {
      {"mirror", [](QImage &p, int) { Mirror(p); }, [](QImage &p, int) { RefMirror(p); }, 0, 0},
      {"flip", [](QImage &p, int) { Flip(p); }, [](QImage &p, int) { RefFlip(p); }, 0, 0},
      {"brightness", Brightness, RefBrightness, -255, 255},
      {"contrast", Contrast, RefContrast, -255, 255},
      {"saturation", Saturation, RefSaturation, 0, 510},
      {"mosaic", Mosaic, RefMosaic, 1, 12},
      {"split blur", SplitBlur, RefSplitBlur, 1, 10},
      {"blur", Blur,
       [](QImage &p, int n) {
         // Blur n equals split blurs at distances n, n - 1, ..., 1, in that order.
         for (int d = n; d >= 1; --d) RefSplitBlur(p, d);
       },
       1, 10},
      {"sharpen", Sharpen, RefSharpen, 1, 10},
      {"emboss", [](QImage &p, int) { Emboss(p); }, [](QImage &p, int) { RefEmboss(p); }, 0, 0},
  };
  std::mt19937 rng(424242);
  std::uniform_int_distribution<int> size(1, 37);
  for (const EffectCase &run : runs) {
    std::uniform_int_distribution<int> param(run.minParam, run.maxParam);
    for (int i = 0; i < 120; ++i) {
      // Every tenth run forces width 1 and the next forces height 1, so one-pixel edges are always
      // covered.
      const int w = i % 10 == 0 ? 1 : size(rng), h = i % 10 == 1 ? 1 : size(rng);
      const int a = param(rng);
      const QImage p = RandomPicture(rng, w, h);
      QImage fast = p.copy(), plain = p.copy();
      run.fast(fast, a);
      run.plain(plain, a);
      ASSERT_TRUE(SamePixels(fast, plain))
          << run.name << " " << w << "x" << h << " parameter " << a;
    }
  }
}

// Every primitive, given an ARGB32 picture instead of a work picture, must leave it byte for byte
// unchanged.
TEST(EffectPrimitivesAgainstRules, OtherFormatsAreLeftAlone) {
  QImage argb(8, 8, QImage::Format_ARGB32);
  argb.fill(0xFF336699);
  const QImage before = argb.copy();
  EffectRandom random;
  Mirror(argb), Flip(argb), Brightness(argb, 90), Contrast(argb, 90), Saturation(argb, 0);
  Mosaic(argb, 3), Blur(argb, 3), Sharpen(argb, 2), Emboss(argb), Noise(argb, 50, random);
  EXPECT_EQ(argb, before);
}

} // namespace
} // namespace orv
