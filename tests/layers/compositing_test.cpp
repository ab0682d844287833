/*
 * Tests the compositing functions on work pictures of three bytes per pixel in two ways: fixed
 * cases whose results are traced by hand, and random pictures compared byte for byte against plain
 * reference formulas written here. The reference code recomputes blending with floor on doubles
 * rather than with the blend table, so a wrong table entry or a clipping slip shows up as a
 * mismatch. The random runs use fixed seeds, so each failure repeats, and the failure message
 * names the run, mode, size and placement needed to reproduce it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <random>

#include "layers/compositing.h"

namespace orv {
namespace {

// ---- helpers: plain pictures and plain formulas, no tables and no clipping tricks ----

QImage Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  // Writes the three given bytes into channels 0, 1 and 2 of every pixel.
  QImage p = NewWorkPicture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *px = p.scanLine(y) + 3 * x;
      px[0] = b, px[1] = g, px[2] = r;
    }
  return p;
}

// Pixel x of row y starts at byte 3 * x, so these helpers rely on the three-byte layout
// NewWorkPicture gives.
uint8_t At(const QImage &p, int x, int y, int ch) {
  return p.constScanLine(y)[3 * x + ch];
}
void Put(QImage &p, int x, int y, int ch, int v) {
  p.scanLine(y)[3 * x + ch] = static_cast<uint8_t>(v);
}

// Random bytes, with the extremes and the mask thresholds made common.
QImage RandomPicture(std::mt19937 &rng, int w, int h, bool grey = false) {
  // value() yields 0, 255 and 127 to 129 each one time in six and any byte the rest of the time;
  // 127 to 129 sit where mask + alpha - 255 crosses 0 when alpha is near 128.
  QImage p = NewWorkPicture(w, h);
  std::uniform_int_distribution<int> any(0, 255), pick(0, 5);
  auto value = [&] {
    switch (pick(rng)) {
    case 0:
      return 0;
    case 1:
      return 255;
    case 2:
      return 127 + pick(rng) % 3;
    default:
      return any(rng);
    }
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With grey, all three channels take the one value g, so a mask gives the same weight in
      // every channel.
      const int g = value();
      for (int ch = 0; ch < 3; ++ch) Put(p, x, y, ch, grey ? g : value());
    }
  return p;
}

// Compares only the 3 * width bytes of each row, so padding after a row never counts.
bool SamePixels(const QImage &a, const QImage &b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < 3 * a.width(); ++x)
      if (a.constScanLine(y)[x] != b.constScanLine(y)[x]) return false;
  return true;
}

// Computed in double so that negative products floor downward: d = 11, s = 10, e = 255 gives 11 +
// floor(-0.996) = 10.
int RefBlend(int d, int s, int e) {
  return d + int(std::floor(double(e) * double(s - d) / 256.0));
}

// Modes by number, any number other than 1 to 8 falling to the default, which returns s. Case 7
// wraps through uint8_t: s = d = 255 gives 510 - 65025 / 128 = 510 - 508 = 2.
int RefCombine(int mode, int s, int d) {
  switch (mode) {
  case 1:
    return std::min(255, s + d);
  case 2:
    return s + d >= 255 ? s + d - 255 : 0;
  case 3:
    return s * d / 255;
  case 4:
    return s + d - s * d / 255;
  case 5:
    return std::max(s, d);
  case 6:
    return std::min(s, d);
  case 7:
    return static_cast<uint8_t>(s + d - s * d / 128);
  case 8:
    return std::abs(s - d);
  default:
    return s;
  }
}

// Walks each colour pixel, skips those landing outside the target, and weights each channel by
// max(0, mask + alpha - 255), so mask 128 at alpha 128 gives weight 1.
void RefMaskedBlendMode(const QImage &c, const QImage &m, QImage &t, int mode, int alpha, int x,
                        int y) {
  for (int py = 0; py < c.height(); ++py)
    for (int px = 0; px < c.width(); ++px) {
      const int tx = x + px, ty = y + py;
      if (tx < 0 || ty < 0 || tx >= t.width() || ty >= t.height()) continue;
      for (int ch = 0; ch < 3; ++ch) {
        const int e = std::max(0, At(m, px, py, ch) + alpha - 255);
        const int d = At(t, tx, ty, ch);
        Put(t, tx, ty, ch, RefBlend(d, RefCombine(mode, At(c, px, py, ch), d), e));
      }
    }
}

void RefRotatedBlend(const QImage &c, const QImage &m, QImage &t, int mode, bool centred,
                     double angle, int alpha, int cx, int cy) {
  // Each target pixel's centre is turned by -angle about the pivot (cx, cy) to find where it comes
  // from in the colour picture, then shifted back half a pixel.
  const double a = -angle * M_PI / 180.0;
  const int w = c.width(), h = c.height();
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      const double u = x - cx + 0.5, v = y - cy + 0.5;
      double sx = std::cos(a) * u - std::sin(a) * v - 0.5;
      double sy = std::sin(a) * u + std::cos(a) * v - 0.5;
      // With the centred pivot the picture sits centred in the target; the integer division
      // truncates toward zero, so for a picture 3 wider than the target the offset is -1.
      if (centred) {
        sx += cx - (t.width() - w) / 2;
        sy += cy - (t.height() - h) / 2;
      }
      // The nearest source pixel must lie inside the picture or the target pixel is skipped; fx
      // and fy are the offsets from it, and the neighbours i1, j1 are clamped to the last column
      // and row.
      const double i = std::nearbyint(sx), j = std::nearbyint(sy);
      if (i < 0 || j < 0 || i > w - 1 || j > h - 1) continue;
      const double fx = sx - i, fy = sy - j;
      const int i0 = int(i), j0 = int(j);
      const int i1 = std::min(i0 + 1, w - 1), j1 = std::min(j0 + 1, h - 1);
      auto sample = [&](const QImage &p, int ch) {
        const double top = At(p, i0, j0, ch) + (At(p, i1, j0, ch) - At(p, i0, j0, ch)) * fx;
        const double bottom = At(p, i0, j1, ch) + (At(p, i1, j1, ch) - At(p, i0, j1, ch)) * fx;
        // Bilinear in x and then y, rounded by nearbyint, which gives ties to even in the default
        // rounding mode, then clamped to 0..255.
        return std::clamp(int(std::nearbyint(top + (bottom - top) * fy)), 0, 255);
      };
      for (int ch = 0; ch < 3; ++ch) {
        // The weight comes from the mask sampled at the same source point, with the same formula
        // as RefMaskedBlendMode.
        const int e = std::max(0, sample(m, ch) + alpha - 255);
        const int d = At(t, x, y, ch);
        Put(t, x, y, ch, RefBlend(d, RefCombine(mode, sample(c, ch), d), e));
      }
    }
}

// Copies repeat every picture width plus gap across and picture height plus gap down; gap pixels
// keep what NewWorkPicture wrote, which the Tile test expects to be 0.
QImage RefTile(const QImage &p, int tw, int th, int gap) {
  QImage t = NewWorkPicture(tw, th);
  const int pw = p.width() + gap, ph = p.height() + gap;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x)
      if (x % pw < p.width() && y % ph < p.height())
        for (int ch = 0; ch < 3; ++ch) Put(t, x, y, ch, At(p, x % pw, y % ph, ch));
  return t;
}

// Three cases: equal size copies, a one-column source takes column 0 of row floor(k * sh / th),
// and anything else is bilinear in 15-bit fixed point.
QImage RefResize(const QImage &p, int tw, int th) {
  QImage t = NewWorkPicture(tw, th);
  const int sw = p.width(), sh = p.height();
  for (int k = 0; k < th; ++k)
    for (int j = 0; j < tw; ++j)
      for (int ch = 0; ch < 3; ++ch) {
        int v;
        if (sw == tw && sh == th) {
          v = At(p, j, k, ch);
        } else if (sw == 1) {
          v = At(p, 0, k * sh / th, ch);
        } else {
          // The step is (sw - 1) / tw source pixels per target pixel, so X stays below (sw - 1) *
          // 32768 and x0 + 1 is a valid column; sw = 3 and tw = 4 give a step of 16384, half a
          // pixel.
          const int xs = (sw - 1) * 32768 / tw, ys = (sh - 1) * 32768 / th;
          const int X = j * xs, Y = k * ys;
          const int x0 = X / 32768, y0 = Y / 32768, fx = X % 32768, fy = Y % 32768;
          // A one-row source has no row below, so the same row serves as both.
          const int y1 = sh == 1 ? y0 : y0 + 1;
          // The four weights sum to exactly 32768: (32768 - fy - w10) + w10 + (fy - w11) + w11.
          const int w11 = fx * fy / 32768, w10 = fx * (32768 - fy) / 32768;
          const int w00 = 32768 - fy - w10, w01 = fy - w11;
          v = (At(p, x0, y0, ch) * w00 + At(p, x0 + 1, y0, ch) * w10 + At(p, x0, y1, ch) * w01 +
               At(p, x0 + 1, y1, ch) * w11) /
              32768;
        }
        Put(t, j, k, ch, v);
      }
  return t;
}

// ---- the documented numbers ----

TEST(BlendStep, TableHoldsFloorOfEveryProduct) {
  // The row for weight e holds one entry per difference k from -255 to 255 at index k + 255; it
  // must be floor, not truncation, so e = 1, k = -1 gives -1.
  const BlendRow *table = BlendTable();
  for (int e = 0; e < 256; ++e)
    for (int k = -255; k <= 255; ++k)
      ASSERT_EQ(table[e][k + 255], int(std::floor(e * k / 256.0))) << e << " " << k;
}

TEST(BlendStep, DocumentedValues) {
  // The first case works out as 0 + floor(255 * 255 / 256) = floor(254.004) = 254.
  struct Case {
    int d, s, e, want;
  } cases[] = {
      {0, 255, 255, 254}, // dark toward light stops one short
      {255, 0, 255, 0},   // light toward dark arrives
      {100, 200, 0, 100}, // no weight, no change
      {10, 11, 255, 10},  // floor(255/256) = 0
      {11, 10, 255, 10},  // floor(-255/256) = -1
  };
  for (const Case &c : cases) EXPECT_EQ(BlendStep(c.d, c.s, c.e), c.want) << c.d << "," << c.s;
}

// The cases fit max(0, mask + alpha - 255): 128 + 128 - 255 = 1 and 128 + 127 - 255 = 0.
TEST(BlendStep, EffectiveWeight) {
  EXPECT_EQ(EffectiveWeight(255, 255), 255);
  EXPECT_EQ(EffectiveWeight(255, 77), 77);
  EXPECT_EQ(EffectiveWeight(128, 128), 1);
  EXPECT_EQ(EffectiveWeight(128, 127), 0);
  EXPECT_EQ(EffectiveWeight(0, 255), 0);
}

TEST(BlendModes, DocumentedValues) {
  // Worked: Multiply 128 * 128 / 255 = 64 by integer division, Screen 128 + 128 - 64 = 192, Linear
  // Burn 200 + 200 - 255 = 145, Exclusion 255 + 255 - 508 = 2.
  struct Case {
    int mode, s, d, want;
  } cases[] = {
      {BlendNormal, 30, 200, 30},      {BlendLinearDodge, 200, 100, 255},
      {BlendLinearBurn, 100, 100, 0},  {BlendLinearBurn, 200, 200, 145},
      {BlendMultiply, 255, 77, 77},    {BlendMultiply, 128, 128, 64},
      {BlendScreen, 128, 128, 192},    {BlendLighten, 30, 200, 200},
      {BlendDarken, 30, 200, 30},      {BlendExclusion, 255, 255, 2},
      {BlendExclusion, 128, 128, 128}, {BlendDifference, 30, 200, 170},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CombineChannel(c.mode, c.s, c.d), c.want) << BlendModeName(c.mode);
  EXPECT_STREQ(BlendModeName(2), "Linear Burn");
  // Mode 9 lies past the named modes and gets the empty name.
  EXPECT_STREQ(BlendModeName(9), "");
}

TEST(MaskedBlend, OpaqueMaskAtFullOpacity) {
  // Each channel moves toward the colour at weight 255: 0 toward 255 gives 254, and 255 toward 0
  // gives 255 + floor(-254.004) = 0.
  QImage target = Solid(4, 1, 0, 255, 0);
  MaskedBlend(Solid(4, 1, 255, 0, 255), Solid(4, 1, 255, 255, 255), target, 255, 0, 0);
  EXPECT_EQ(At(target, 2, 0, 0), 254);
  EXPECT_EQ(At(target, 2, 0, 1), 0);
  EXPECT_EQ(At(target, 2, 0, 2), 254);
}

TEST(MaskedBlend, HalfMaskAtHalfOpacityBarelyChanges) {
  QImage target = Solid(2, 2, 0, 100, 255);
  // Mask 128 and opacity 128 give weight 128 + 128 - 255 = 1, so a channel moves at most one step,
  // and only the downward ones move at all.
  MaskedBlend(Solid(2, 2, 255, 0, 0), Solid(2, 2, 128, 128, 128), target, 128, 0, 0);
  EXPECT_EQ(At(target, 1, 1, 0), 0);   // floor(1 * 255 / 256) = 0
  EXPECT_EQ(At(target, 1, 1, 1), 99);  // floor(1 * -100 / 256) = -1
  EXPECT_EQ(At(target, 1, 1, 2), 254); // floor(1 * -255 / 256) = -1
}

TEST(MaskedBlend, NegativePositionClipsLeadingColumns) {
  QImage target = Solid(30, 3, 0, 0, 0);
  // The colour starts at x = -10, so its columns 10 to 19 land on target columns 0 to 9; 200 at
  // weight 255 gives floor(255 * 200 / 256) = 199, and the rest stay 0.
  MaskedBlend(Solid(20, 3, 200, 200, 200), Solid(20, 3, 255, 255, 255), target, 255, -10, 0);
  for (int x = 0; x < 30; ++x) EXPECT_EQ(At(target, x, 1, 0), x < 10 ? 199 : 0) << x;
}

TEST(MaskedBlendMode, MultiplyWithWhiteLeavesTheFrame) {
  std::mt19937 rng(7);
  const QImage frame = RandomPicture(rng, 9, 5);
  QImage target = frame;
  MaskedBlendMode(Solid(9, 5, 255, 255, 255), Solid(9, 5, 255, 255, 255), target, BlendMultiply,
                  255, 0, 0);
  // s' = d, so blend(d, d, e) = d.
  EXPECT_TRUE(SamePixels(target, frame));
}

TEST(RotatedBlend, ZeroDegreesCentredCopiesWithoutInterpolation) {
  std::mt19937 rng(11);
  const QImage colour = RandomPicture(rng, 7, 5);
  const QImage opaque = Solid(7, 5, 255, 255, 255);
  // At 0 degrees the centred turn maps target x to source x - (20 - 7) / 2 = x - 6 exactly, so fx
  // and fy are 0, no interpolation occurs and the pivot has no effect; the result must equal a
  // plain MaskedBlend at (6, 5).
  for (const QPoint pivot : {QPoint(0, 0), QPoint(10, 10), QPoint(-40, 90)}) {
    QImage target = NewWorkPicture(20, 16);
    RotatedBlend(colour, opaque, target, BlendNormal, RotationPivot::Centred, 0, 255, pivot.x(),
                 pivot.y());
    QImage want = NewWorkPicture(20, 16);
    MaskedBlend(colour, opaque, want, 255, (20 - 7) / 2, (16 - 5) / 2);
    EXPECT_TRUE(SamePixels(target, want)) << pivot.x() << "," << pivot.y();
  }
}

TEST(RotatedBlend, NinetyDegreesTurnsRightEdgeToBottom) {
  // A 5 x 3 picture, white in its rightmost column, turned clockwise about the centre.
  QImage colour = Solid(5, 3, 0, 0, 0);
  for (int y = 0; y < 3; ++y)
    for (int ch = 0; ch < 3; ++ch) Put(colour, 4, y, ch, 255);
  // White over the background 50 at weight 255 gives 50 + floor(204.2) = 254 and black gives 50 +
  // floor(-49.8) = 0, the two values checked on the turned picture.
  QImage target = Solid(11, 11, 50, 50, 50);
  RotatedBlend(colour, Solid(5, 3, 255, 255, 255), target, BlendNormal, RotationPivot::Centred, 90,
               255, 5, 5);
  // Turned, the picture covers columns 3..5 and rows 3..7; its right edge is row 7.
  for (int x = 3; x <= 5; ++x) {
    EXPECT_EQ(At(target, x, 7, 0), 254) << x;
    EXPECT_EQ(At(target, x, 3, 0), 0) << x;
  }
  EXPECT_EQ(At(target, 2, 5, 0), 50); // outside the turned picture
  EXPECT_EQ(At(target, 6, 5, 0), 50);
  EXPECT_EQ(At(target, 4, 8, 0), 50);
}

TEST(Tile, CopiesStartEveryPeriodAndAreCutAtTheEdge) {
  std::mt19937 rng(3);
  const QImage picture = RandomPicture(rng, 100, 20);
  QImage target = Solid(400, 400, 9, 9, 9); // not zero before: Tile starts from zero
  Tile(picture, target, 10);
  // The period is 100 + 10 = 110 across and 20 + 10 = 30 down, so copies start at x = 0, 110, 220,
  // 330 and y = 0, 30, ..., 390; at y0 = 390 the row y0 + 9 is 399, the last one.
  for (int x0 : {0, 110, 220, 330})
    for (int y0 : {0, 30, 60, 390}) {
      EXPECT_EQ(At(target, x0, y0, 1), At(picture, 0, 0, 1)) << x0 << "," << y0;
      EXPECT_EQ(At(target, x0 + 69, y0 + 9, 2), At(picture, 69, 9, 2));
    }
  EXPECT_EQ(At(target, 105, 5, 0), 0);                     // the gap column strip
  EXPECT_EQ(At(target, 5, 25, 0), 0);                      // the gap row strip
  EXPECT_EQ(At(target, 399, 0, 0), At(picture, 69, 0, 0)); // last copy cut at x = 400
  EXPECT_TRUE(SamePixels(target, RefTile(picture, 400, 400, 10)));
}

TEST(Resize, EqualSizeCopiesAndOneColumnReplicates) {
  std::mt19937 rng(5);
  const QImage p = RandomPicture(rng, 6, 4);
  QImage same = NewWorkPicture(6, 4);
  Resize(p, same);
  EXPECT_TRUE(SamePixels(same, p));

  const QImage column = RandomPicture(rng, 1, 3);
  QImage wide = NewWorkPicture(5, 6);
  // A one-column source uses the nearest-row rule: target row k reads source row k * 3 / 6 = k / 2
  // in every column.
  Resize(column, wide);
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(At(wide, j, k, 1), At(column, 0, k / 2, 1));
}

TEST(Resize, OneRowReusesItsRow) {
  QImage row = NewWorkPicture(3, 1);
  for (int x = 0; x < 3; ++x)
    for (int ch = 0; ch < 3; ++ch) Put(row, x, 0, ch, 100 * x);
  QImage target = NewWorkPicture(4, 3);
  // Every target row reads the same single source row; column 1 lies half-way between 0 and 100
  // and gives 50, column 3 half-way between 100 and 200 and gives 150.
  Resize(row, target);
  // xs = 2 * 32768 / 4 = 16384: source positions 0, 0.5, 1, 1.5.
  const int want[4] = {0, 50, 100, 150};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(At(target, j, k, 0), want[j]) << j << "," << k;
}

TEST(WorkPicture, RoundTripThroughA32BitFrame) {
  std::mt19937 rng(9);
  const QImage picture = RandomPicture(rng, 13, 7);
  QImage frame(13, 7, QImage::Format_ARGB32);
  frame.fill(0x12345678);
  const uchar *buffer = frame.constBits();
  // CopyBack must succeed on an ARGB32 frame, write into its existing buffer and leave alpha at
  // 255, checked here at one pixel.
  ASSERT_TRUE(CopyBack(picture, frame));
  EXPECT_EQ(frame.constBits(), buffer); // written in place
  EXPECT_EQ(qAlpha(frame.pixel(3, 3)), 255);
  EXPECT_TRUE(SamePixels(ToWorkPicture(frame), picture));

  // A part: pixels beyond the frame come back zero.
  const QImage part = ToWorkPicture(frame, QRect(10, 5, 5, 4));
  // The part starts at (10, 5), so its pixel (2, 1) is frame pixel (12, 6), while (3, 1) and (0,
  // 2) fall at x = 13 and y = 7, outside the 13 x 7 frame.
  EXPECT_EQ(At(part, 2, 1, 2), At(picture, 12, 6, 2));
  EXPECT_EQ(At(part, 3, 1, 2), 0);
  EXPECT_EQ(At(part, 0, 2, 0), 0);

  QImage mono(4, 4, QImage::Format_Mono);
  // A 1-bit frame is refused, and CopyBack reports false.
  EXPECT_FALSE(CopyBack(picture, mono));
}

// ---- the second, independent check: random pictures against the plain formulas ----

struct Placement {
  // w and h size the colour and mask pictures, tw and th the target.
  int w, h, tw, th;
};

Placement RandomPlacement(std::mt19937 &rng) {
  // Kind 0 makes one-pixel pictures, kind 1 pictures 5 wider than the target and up to 6 taller,
  // kind 2 all odd sizes, and kinds 3 and 4 keep the sizes as drawn.
  std::uniform_int_distribution<int> size(1, 40), kind(0, 4);
  Placement p{size(rng), size(rng), size(rng), size(rng)};
  switch (kind(rng)) {
  case 0:
    p.w = p.h = 1;
    break; // one pixel
  case 1:
    p.w = p.tw + 5, p.h = p.th + size(rng) % 7;
    break; // larger than the target
  case 2:
    p.w |= 1, p.h |= 1, p.tw |= 1, p.th |= 1;
    break; // odd sizes
  default:
    break;
  }
  return p;
}

TEST(CompositingAgainstFormula, MaskedBlendEveryModeAndPlace) {
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> alphaDist(0, 255), mode(0, 8);
  for (int run = 0; run < 600; ++run) {
    const Placement p = RandomPlacement(rng);
    const bool grey = run % 2 == 0;
    const QImage colour = RandomPicture(rng, p.w, p.h);
    const QImage mask = RandomPicture(rng, p.w, p.h, grey);
    const QImage frame = RandomPicture(rng, p.tw, p.th);
    // Positions run from -w - 3, wholly off the left or top, to tw + 2, wholly off the right or
    // bottom, so full, partial and empty overlaps all occur.
    std::uniform_int_distribution<int> xd(-p.w - 3, p.tw + 2), yd(-p.h - 3, p.th + 2);
    // Every fifth run uses full opacity; the rest may draw alpha 0, where every weight is max(0,
    // mask - 255) = 0 and nothing changes.
    const int alpha = run % 5 == 0 ? 255 : alphaDist(rng), m = mode(rng);
    const int x = xd(rng), y = yd(rng);

    QImage got = frame, want = frame;
    // A third of the Normal-mode runs go through MaskedBlend, which the same reference must match,
    // since RefCombine returns s for mode 0.
    if (m == 0 && run % 3 == 0)
      MaskedBlend(colour, mask, got, alpha, x, y);
    else
      MaskedBlendMode(colour, mask, got, m, alpha, x, y);
    RefMaskedBlendMode(colour, mask, want, m, alpha, x, y);
    ASSERT_TRUE(SamePixels(got, want)) << "run " << run << " mode " << m << " at " << x << "," << y
                                       << " size " << p.w << "x" << p.h;
  }
}

TEST(CompositingAgainstFormula, RotatedBlendBothPivots) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> alphaDist(1, 255), mode(0, 8), angleDist(-800, 800);
  // Every fourth run cycles through these angles in order; other runs take whole degrees from -800
  // to 800 plus 0, 0.25 or 0.5.
  const double special[] = {0, 90, -90, 180, 270, 45, 30, 720, 1e-9};
  for (int run = 0; run < 400; ++run) {
    const Placement p = RandomPlacement(rng);
    const QImage colour = RandomPicture(rng, p.w, p.h);
    const QImage mask = RandomPicture(rng, p.w, p.h, run % 2 == 0);
    const QImage frame = RandomPicture(rng, p.tw, p.th);
    std::uniform_int_distribution<int> cxd(-p.w, p.tw + p.w), cyd(-p.h, p.th + p.h);
    const bool centred = run % 2 == 1;
    const double angle = run % 4 == 0 ? special[run / 4 % 9] : angleDist(rng) + run % 3 * 0.25;
    const int alpha = alphaDist(rng), m = run % 3 == 0 ? 0 : mode(rng);
    // Centred runs with run divisible by 3 put the pivot at the target centre; all the others draw
    // pivots up to one picture size beyond each side of the target.
    const int cx = centred && run % 3 == 0 ? p.tw / 2 : cxd(rng);
    const int cy = centred && run % 3 == 0 ? p.th / 2 : cyd(rng);

    QImage got = frame, want = frame;
    RotatedBlend(colour, mask, got, m, centred ? RotationPivot::Centred : RotationPivot::TopLeft,
                 angle, alpha, cx, cy);
    RefRotatedBlend(colour, mask, want, m, centred, angle, alpha, cx, cy);
    ASSERT_TRUE(SamePixels(got, want)) << "run " << run << " angle " << angle << " pivot " << cx
                                       << "," << cy << " centred " << centred;
  }
}

TEST(CompositingAgainstFormula, TileAndResize) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> gap(0, 12);
  for (int run = 0; run < 300; ++run) {
    const Placement p = RandomPlacement(rng);
    const QImage picture = RandomPicture(rng, p.w, p.h);

    // Targets start random, so any pixel Tile or Resize failed to write would differ from the
    // reference, which builds its pictures from NewWorkPicture.
    QImage tiled = RandomPicture(rng, p.tw, p.th);
    const int g = gap(rng);
    Tile(picture, tiled, g);
    ASSERT_TRUE(SamePixels(tiled, RefTile(picture, p.tw, p.th, g)))
        << "tile run " << run << " " << p.w << "x" << p.h << " gap " << g;

    QImage resized = RandomPicture(rng, p.tw, p.th);
    Resize(picture, resized);
    ASSERT_TRUE(SamePixels(resized, RefResize(picture, p.tw, p.th)))
        << "resize run " << run << " " << p.w << "x" << p.h << " to " << p.tw << "x" << p.th;
  }
}

TEST(CompositingAgainstFormula, WrongFormatsAreLeftAlone) {
  // An ARGB32 target is not a work picture, and both blends must return without touching it.
  QImage argb(4, 4, QImage::Format_ARGB32);
  argb.fill(0xFF102030);
  const QImage before = argb;
  MaskedBlend(Solid(4, 4, 1, 2, 3), Solid(4, 4, 255, 255, 255), argb, 255, 0, 0);
  RotatedBlend(Solid(4, 4, 1, 2, 3), Solid(4, 4, 255, 255, 255), argb, 0, RotationPivot::Centred,
               10, 255, 2, 2);
  EXPECT_EQ(argb, before);
  QImage target = Solid(4, 4, 5, 5, 5);
  // With a null mask the target is left as it was.
  MaskedBlend(Solid(4, 4, 1, 2, 3), QImage(), target, 255, 0, 0); // no mask
  EXPECT_EQ(At(target, 0, 0, 0), 5);
}

} // namespace
} // namespace orv
