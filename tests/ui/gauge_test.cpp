#include <gtest/gtest.h>

#include "ui/gauge.h"

namespace orv {
namespace {

TEST(Gauge, ValueIsClampedAndCaptionIsSeparate) {
  Gauge g;
  EXPECT_EQ(g.value(), 0);
  EXPECT_EQ(g.maximum(), 100);
  g.setValue(45);
  EXPECT_TRUE(g.text().isEmpty());
  g.setText(Gauge::PercentText(45));
  EXPECT_EQ(g.text(), "45 %");
  EXPECT_DOUBLE_EQ(g.fraction(), 0.45);
  g.setValue(140);
  EXPECT_EQ(g.value(), 100);
  g.setValue(-5);
  EXPECT_EQ(g.value(), 0);
  g.setPercent(100);
  EXPECT_EQ(g.text(), "100 %");
  g.setRange(10, 10);
  EXPECT_EQ(g.value(), 10);
  EXPECT_DOUBLE_EQ(g.fraction(), 0.0);
}

TEST(Gauge, FillFollowsTheValue) {
  Gauge g;
  g.resize(200, 16);
  auto filledColumns = [&g] {
    const QImage shot = g.grab().toImage();
    int n = 0;
    for (int x = 0; x < shot.width(); ++x)
      n += shot.pixelColor(x, shot.height() / 2).hsvSaturationF() > 0.5;
    return n;
  };
  g.setValue(0);
  EXPECT_EQ(filledColumns(), 0);
  g.setValue(50);
  EXPECT_NEAR(filledColumns(), 100, 4);
  g.setValue(100);
  EXPECT_NEAR(filledColumns(), 200, 4);
}

} // namespace
} // namespace orv
