/*
 * Tests the fade arithmetic behind the button. ZemBlendTable holds floor(level * diff / 256) for
 * levels 0 to 255 and differences -255 to 255. ZemBlendBytes and ZemBlendImages move each byte of
 * the first buffer towards the second by the table amount. ZemFade is the level state machine:
 * each Advance reports either a blend at a level or a final frame. A tick blends at the current
 * level and then steps it by 10, so a reversal picks up from the level already reached.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/zem_fade.h"

namespace orv {
namespace {

// Floor rounds towards minus infinity, so negative products round away from zero: 128 * -1 / 256 =
// -0.5 gives -1, while 128 * 1 / 256 gives 0.
TEST(ZemBlendTable, FloorOfProductOver256) {
  struct Case {
    int level, diff, expected;
  } cases[] = {
      {0, 255, 0},   {0, -255, 0},   {255, 255, 254},  {255, -255, -255}, {1, -1, -1},
      {1, 1, 0},     {128, 1, 0},    {128, 2, 1},      {128, -1, -1},     {128, -2, -1},
      {100, -3, -2}, {200, 100, 78}, {200, -100, -79}, {10, -200, -8},    {255, -1, -1},
      {255, 1, 0},   {17, 0, 0},
  };
  const ZemBlendTable &table = ZemBlendTable::Instance();
  for (const Case &c : cases)
    EXPECT_EQ(table.At(c.level, c.diff), c.expected) << c.level << " x " << c.diff;
}

// Checks all 256 x 511 entries against floating-point floor.
TEST(ZemBlendTable, EveryEntryIsTheFloor) {
  const ZemBlendTable &table = ZemBlendTable::Instance();
  for (int i = 0; i < 256; ++i)
    for (int j = -255; j <= 255; ++j)
      ASSERT_EQ(table.At(i, j), static_cast<int>(std::floor(i * j / 256.0))) << i << "," << j;
}

TEST(ZemBlend, BytesMoveTowardsTheSecondAndNeverPast) {
  uint8_t first[] = {0, 255, 10, 200, 77};
  const uint8_t second[] = {255, 0, 10, 199, 78};
  // At level 128: 0 + floor(128 * 255 / 256) = 127, 255 + floor(-127.5) = 127, 200 + floor(-0.5) =
  // 199, and 77 + floor(0.5) = 77.
  ZemBlendBytes(first, second, sizeof first, 128);
  const uint8_t expected[] = {127, 127, 10, 199, 77}; // floor, so both directions round down
  for (size_t k = 0; k < sizeof first; ++k) EXPECT_EQ(first[k], expected[k]) << k;
}

TEST(ZemBlend, ImagesLeaveRowPaddingAlone) {
  // Width 3 at 3 bytes a pixel: 9 bytes of pixels and 3 of padding in each row.
  QImage first(3, 2, QImage::Format_BGR888), second(3, 2, QImage::Format_BGR888);
  ASSERT_EQ(first.bytesPerLine(), 12);
  memset(first.bits(), 0, first.sizeInBytes());
  memset(second.bits(), 200, second.sizeInBytes());
  // This padding byte must survive the blend unchanged.
  first.bits()[9] = 7; // padding of row 0
  ZemBlendImages(first, second, 255);
  EXPECT_EQ(first.constBits()[0], 199); // floor(255 * 200 / 256)
  EXPECT_EQ(first.constBits()[8], 199);
  EXPECT_EQ(first.constBits()[9], 7);
  EXPECT_EQ(first.constScanLine(1)[8], 199);
}

// Runs ticks until the fade ends, returning the levels blended on the way.
std::vector<int> RunToEnd(ZemFade &fade, ZemFade::Tick *last) {
  std::vector<int> levels;
  for (int guard = 0; guard < 100; ++guard) {
    const ZemFade::Tick t = fade.Advance();
    if (t.blend) levels.push_back(t.blendLevel);
    if (t.frame >= 0) {
      *last = t;
      return levels;
    }
  }
  ADD_FAILURE() << "fade never ended";
  return levels;
}

// Ticks 1 to 25 blend at 0 to 240, and tick 26 ends on frame 1 at level 255 with the fade
// inactive.
TEST(ZemFade, FadeInTakes26TicksAndEndsOnHover) {
  ZemFade fade;
  fade.StartIn();
  ZemFade::Tick last;
  int ticks = 0;
  std::vector<int> levels;
  while (true) {
    ++ticks;
    last = fade.Advance();
    if (last.frame >= 0) break;
    ASSERT_TRUE(last.blend);
    levels.push_back(last.blendLevel);
    ASSERT_LT(ticks, 100);
  }
  EXPECT_EQ(ticks, 26);
  EXPECT_EQ(levels.front(), 0);
  EXPECT_EQ(levels.back(), 240);
  EXPECT_EQ(last.frame, 1);
  EXPECT_EQ(fade.Level(), 255);
  EXPECT_FALSE(fade.Active());
}

TEST(ZemFade, FadeOutFromFullHoverEndsOnNormal) {
  ZemFade fade;
  fade.SetLevel(ZemFade::Full);
  fade.StartOut();
  ZemFade::Tick last;
  const std::vector<int> levels = RunToEnd(fade, &last);
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.front(), 255);
  EXPECT_EQ(levels.back(), 15);
  EXPECT_EQ(levels.size(), 25u); // 255..15; the tick that blends 5 crosses zero and snaps
  EXPECT_EQ(last.frame, 0);
  EXPECT_EQ(fade.Level(), 0);
}

TEST(ZemFade, ReversalContinuesFromTheLevelReached) {
  ZemFade fade;
  fade.StartIn();
  for (int k = 0; k < 7; ++k) fade.Advance(); // blended 0..60, level now 70
  ASSERT_EQ(fade.Level(), 70);
  fade.StartOut();
  EXPECT_TRUE(fade.FadingOut());
  EXPECT_FALSE(fade.FadingIn());
  // The first tick after reversing blends the level reached, 70, and then drops it to 60. Starting
  // in again blends at 60 and climbs back to 70.
  const ZemFade::Tick first = fade.Advance();
  EXPECT_TRUE(first.blend);
  EXPECT_EQ(first.blendLevel, 70);
  EXPECT_EQ(fade.Level(), 60);
  fade.StartIn();
  EXPECT_EQ(fade.Advance().blendLevel, 60);
  EXPECT_EQ(fade.Level(), 70);
}

// Advance without a started fade blends nothing, reports frame -1 and leaves the level as it was.
TEST(ZemFade, IdleTickChangesNothing) {
  ZemFade fade;
  fade.SetLevel(120);
  const ZemFade::Tick t = fade.Advance();
  EXPECT_FALSE(t.blend);
  EXPECT_EQ(t.frame, -1);
  EXPECT_EQ(fade.Level(), 120);
}

} // namespace
} // namespace orv
