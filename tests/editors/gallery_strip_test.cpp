#include <QImage>
#include <gtest/gtest.h>

#include "editors/gallery_strip.h"

namespace orv {
namespace {

TEST(GalleryStripTest, ThumbnailsFitTheirBoxKeepingTheAspectWithRoundedMargins) {
  struct Case {
    QSize picture;
    int index;
    QRect expected;
  } cases[] = {
      {{200, 100}, 0, {9, 20, 66, 33}},       // top margin round(33) div 2 = 16
      {{200, 100}, 2, {9 + 146, 20, 66, 33}}, //
      {{100, 200}, 0, {9 + 16, 4, 33, 66}},   //
      {{66, 66}, 1, {82, 4, 66, 66}},         // exactly the box
      {{10, 10}, 0, {9, 4, 66, 66}},          // small pictures grow
      {{300, 90}, 0, {9, 27, 66, 20}},        // h = 19.8: margin round(46.2) div 2 = 23
      {{90, 301}, 0, {9 + 23, 4, 20, 66}},    // w = 19.73: margin round(46.27) div 2
      {{67, 66}, 0, {9, 4, 66, 65}},          // h = 65.01: margin round(0.99) div 2 = 0
      {{0, 10}, 0, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GalleryStrip::ThumbnailRect(c.index, c.picture), c.expected)
        << c.picture.width() << "x" << c.picture.height();
}

TEST(GalleryStripTest, ItemsUnderThePointer) {
  struct Case {
    int x, count, item;
  } cases[] = {{0, 3, 0},   {8, 3, 0},    {72, 3, 0}, {73, 3, 1},
               {218, 3, 2}, {219, 3, -1}, {5, 0, -1}, {-1, 3, -1}};
  for (const Case &c : cases) EXPECT_EQ(GalleryStrip::ItemAt(c.x, c.count), c.item) << c.x;
  EXPECT_EQ(GalleryStrip::Width(2), 164);
  EXPECT_EQ(GalleryStrip::Width(0), 18);
}

TEST(GalleryStripTest, BilinearResizeInterpolatesBetweenPixelCentres) {
  QImage two(2, 1, QImage::Format_RGB32);
  two.setPixel(0, 0, qRgb(0, 0, 0));
  two.setPixel(1, 0, qRgb(255, 100, 40));
  const QImage wide = ResizeBilinear(two, QSize(4, 1));
  ASSERT_EQ(wide.size(), QSize(4, 1));
  const int expected[] = {0, 64, 191, 255}; // sampled at 0 (clamped), 0.25, 0.75, 1 (clamped)
  for (int x = 0; x < 4; ++x) EXPECT_EQ(qRed(wide.pixel(x, 0)), expected[x]) << x;
  EXPECT_EQ(qGreen(wide.pixel(3, 0)), 100);

  // Halving samples between each pair, and alpha is dropped.
  QImage checker(4, 4, QImage::Format_ARGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      checker.setPixel(x, y, (x + y) % 2 ? qRgba(200, 200, 200, 10) : qRgba(0, 0, 0, 10));
  const QImage half = ResizeBilinear(checker, QSize(2, 2));
  EXPECT_EQ(half.format(), QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(half.pixel(x, y), qRgb(100, 100, 100));
  EXPECT_TRUE(ResizeBilinear(checker, QSize(0, 5)).isNull());
}

TEST(GalleryStripTest, MaskedBlendFollowsTheGreyLevelAndLeavesBlackAlone) {
  struct Case {
    int mask;   // grey level of the mask pixel
    int target; // grey of the strip below
    int expected;
  } cases[] = {
      {0, 100, 100},   // black: untouched
      {255, 100, 200}, // white: the picture (200)
      {128, 100, 150}, // round(200 * 128/255) + round(100 * 127/255) = 100 + 50
      {1, 255, 255},   // round(0.78) + round(254) = 255
      {64, 255, 241},  // round(50.2) + round(191) = 241
  };
  for (const Case &c : cases) {
    QImage target(3, 1, QImage::Format_RGB32);
    target.fill(qRgb(c.target, c.target, c.target));
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(qRgb(200, 200, 200));
    QImage mask(1, 1, QImage::Format_RGB32);
    mask.fill(qRgb(c.mask, c.mask, c.mask));
    BlendMasked(target, QPoint(1, 0), picture, mask);
    EXPECT_EQ(target.pixel(1, 0), qRgb(c.expected, c.expected, c.expected)) << c.mask;
    EXPECT_EQ(target.pixel(0, 0), qRgb(c.target, c.target, c.target));
    EXPECT_EQ(target.pixel(2, 0), qRgb(c.target, c.target, c.target));
  }
  // A mask of unequal channels counts by their mean; a frame partly outside the target
  // touches only what lies inside.
  QImage target(2, 2, QImage::Format_RGB32);
  target.fill(qRgb(0, 0, 0));
  QImage picture(2, 2, QImage::Format_RGB32);
  picture.fill(qRgb(255, 255, 255));
  QImage mask(2, 2, QImage::Format_RGB32);
  mask.fill(qRgb(0, 0, 255)); // mean 85
  BlendMasked(target, QPoint(1, 1), picture, mask);
  EXPECT_EQ(target.pixel(1, 1), qRgb(85, 85, 85));
  EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(GalleryStripTest, SelectionFrameIsARoundedRingOverOrange) {
  const QImage &picture = SelectionFramePicture();
  const QImage &mask = SelectionFrameMask();
  ASSERT_EQ(picture.size(), QSize(66, 66));
  ASSERT_EQ(mask.size(), QSize(66, 66));
  EXPECT_GT(qRed(mask.pixel(2, 33)), 200);      // the ring
  EXPECT_EQ(mask.pixel(33, 33), qRgb(0, 0, 0)); // the middle shows the thumbnail
  EXPECT_EQ(mask.pixel(0, 0), qRgb(0, 0, 0));   // rounded corners
  const QRgb orange = picture.pixel(2, 33);
  EXPECT_GT(qRed(orange), 200);
  EXPECT_GT(qRed(orange), qGreen(orange) + 60);
  EXPECT_LT(qBlue(orange), 80);
}

} // namespace
} // namespace orv
