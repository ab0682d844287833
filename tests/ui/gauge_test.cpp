/*
 * Tests Gauge, a progress bar whose value is clamped to its range and whose caption is set
 * separately. Fraction is the value's share of the range and is 0 when the range is empty, as with
 * 10 to 10. Painting fills a matching share of the width.
 */
#include <gtest/gtest.h>

#include "ui/gauge.h"

namespace orv {
namespace {

TEST(Gauge, ValueIsClampedAndCaptionIsSeparate) {
  Gauge g;
  EXPECT_EQ(g.Value(), 0);
  EXPECT_EQ(g.Maximum(), 100);
  g.SetValue(45);
  EXPECT_TRUE(g.Text().isEmpty());
  g.SetText(Gauge::PercentText(45));
  EXPECT_EQ(g.Text(), "45 %");
  EXPECT_DOUBLE_EQ(g.Fraction(), 0.45);
  g.SetValue(140);
  EXPECT_EQ(g.Value(), 100);
  g.SetValue(-5);
  EXPECT_EQ(g.Value(), 0);
  g.SetPercent(100);
  EXPECT_EQ(g.Text(), "100 %");
  g.SetRange(10, 10);
  EXPECT_EQ(g.Value(), 10);
  EXPECT_DOUBLE_EQ(g.Fraction(), 0.0);
}

TEST(Gauge, FillFollowsTheValue) {
  Gauge g;
  g.resize(200, 16);
  // Counts the columns whose middle pixel is saturated and treats them as filled. At width 200, a
  // value of 50 should fill about 100 of them.
  auto filledColumns = [&g] {
    const QImage shot = g.grab().toImage();
    int n = 0;
    for (int x = 0; x < shot.width(); ++x)
      n += shot.pixelColor(x, shot.height() / 2).hsvSaturationF() > 0.5;
    return n;
  };
  g.SetValue(0);
  EXPECT_EQ(filledColumns(), 0);
  g.SetValue(50);
  EXPECT_NEAR(filledColumns(), 100, 4);
  g.SetValue(100);
  EXPECT_NEAR(filledColumns(), 200, 4);
}

} // namespace
} // namespace orv
