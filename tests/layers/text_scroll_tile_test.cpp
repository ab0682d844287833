/*
 * Tests scrolling strips, strip fades and tiled patterns of text layers, mostly by drawing on
 * black frames and checking ink boxes, pixel steps and equality with a crop of a larger drawing.
 * The scroll tests tie the strip's size to the line height and the scroll position to the draw
 * time, counted from the first key. They also check that extreme lengths end without reporting
 * changes outside the frame. ApplyStripFades, Tile, TileWindow and RotatedBlend are called
 * directly on work pictures from NewWorkPicture, which these tests index at three bytes per pixel,
 * to pin down fade steps and tiling geometry. Lean measures which way ink slopes, for the test of
 * rotation sense.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "core/rounding.h"
#include "layers/compositing.h"
#include "layers/text_engine.h"
#include "layers/text_layer.h"
#include "text_layer_support.h"

namespace orv {
namespace {

using test::BlackFrame;
using test::DrawLayer;
using test::Ink;
using test::NewTextLayer;

TEST(TextScrollTest, VerticalStripStartsHiddenAndRisesTwentyPixelsASecond) {
  auto layer = NewTextLayer({"HIRE"});
  layer->Settings.Scrolling = true;
  // Direction 1 scrolls up, as the rising ink below shows; the cases with direction 0 are the
  // leftward ones.
  layer->Settings.ScrollDirection = 1;
  const QImage black = BlackFrame(640, 480);

  QImage frame = black;
  DrawLayer(*layer, frame, DrawMode::Final, 0);
  EXPECT_EQ(frame, black) << "the first baseline starts one line below the strip";
  const int h0 = layer->Settings.LineHeight;
  // Strip height is 200, plus 38% of the line height rounded half to even, plus 10; with h0 = 46
  // that is 200 + 17 + 10 = 227.
  const int stripHeight = 200 + RoundHalfEvenInt(h0 * 0.38) + 10;
  const TRect32 b = layer->Settings.Bounds;
  EXPECT_EQ(b.Bottom - b.Top, stripHeight);
  // Strip width is 10% of the line height, then the block width, then 10 more pixels.
  EXPECT_EQ(b.Right - b.Left, RoundHalfEvenInt(h0 * 0.1) + layer->Settings.BlockWidth + 10);

  QImage at1 = black, at15 = black;
  DrawLayer(*layer, at1, DrawMode::Final, 1'000'000);
  DrawLayer(*layer, at15, DrawMode::Final, 1'500'000);
  const QRect ink1 = Ink(at1), ink15 = Ink(at15);
  ASSERT_FALSE(ink1.isNull());
  // The ink rises 20 pixels a second, so half a second later its top is 10 pixels higher.
  EXPECT_EQ(ink1.top() - ink15.top(), 10) << "half a second more moves 10 pixels";
  // After one second the top of the line is 20 pixels above the strip's bottom edge.
  const int stripTop = RoundHalfEvenInt(144 - h0 - 5);
  EXPECT_NEAR(ink1.top(), stripTop + stripHeight - 20, 2);
  // After one second the line is only partly inside the strip, so its lower part is cut at the
  // strip's last row.
  EXPECT_EQ(ink1.bottom(), stripTop + stripHeight - 1) << "cut at the strip's edge";

  // With a first key at 5 s the clock starts there.
  layer->Settings.KeyTime = 5'000'000;
  layer->AddKey();
  QImage before = black, start = black, later = black;
  DrawLayer(*layer, before, DrawMode::Final, 4'000'000);
  DrawLayer(*layer, start, DrawMode::Final, 5'000'000);
  DrawLayer(*layer, later, DrawMode::Final, 6'000'000);
  EXPECT_EQ(before, black);
  EXPECT_EQ(start, black);
  // At 6 s the clock reads 1 s, so the frame equals the one drawn at 1 s without a key; at 5 s it
  // reads 0 and the text is still below the strip.
  EXPECT_EQ(later, at1);
}

TEST(TextScrollTest, HorizontalRepeatsTouch) {
  auto layer = NewTextLayer({"AB"});
  layer->Settings.Scrolling = true;
  // With repeats, copies of the block follow one another with no gap, as the column comparison
  // below checks.
  layer->Settings.ScrollRepeat = true;
  layer->Settings.ScrollBoxSize = 500;
  layer->Settings.PosX = 0;
  QImage frame = BlackFrame(640, 480);
  // 20 s at 20 pixels a second moves the text 400 pixels.
  DrawLayer(*layer, frame, DrawMode::Final, 20'000'000); // 400 pixels in
  const int d = layer->Settings.BlockWidth;
  const TRect32 b = layer->Settings.Bounds;
  const int top = RoundHalfEvenInt(144 - layer->Settings.LineHeight - 5);
  const QRect ink = Ink(frame);
  ASSERT_FALSE(ink.isNull());
  // The leading copy has come about 400 pixels in from the strip's right edge, within a 10-pixel
  // margin.
  EXPECT_LT(ink.left(), b.Right - 400 + 10);
  EXPECT_GT(ink.right(), b.Right - 10) << "copies follow behind the first";
  // Every column repeats one block width further on: no gap between copies.
  int compared = 0;
  // Pairs each column with the one a block width to its right, over the strip's rows; any gap or
  // overlap between copies would break the equality.
  for (int x = b.Right - 400; x + d < b.Right; ++x)
    for (int y = top; y < top + (b.Bottom - b.Top); ++y, ++compared)
      ASSERT_EQ(frame.pixel(x, y), frame.pixel(x + d, y)) << x << "," << y;
  // Makes sure the loop compared enough pixels to prove anything.
  EXPECT_GT(compared, 1000);
}

TEST(TextScrollTest, AStripReachingPastTheFrameShowsWhatAWholeStripShows) {
  // The same strip at the same pixel place on a large frame that holds it and on a small one
  // that shows its top-left part: the small frame shows just that part of the large one.
  const struct {
    const char *name;
    int direction;
    bool repeat, fadeIn, fadeOut, shadow;
    DrawMode mode;
    double boxSize;
    int64_t timeUs;
  } cases[] = {
      {"up, repeated, fading", 1, true, true, true, true, DrawMode::Editor, 700, 9'000'000},
      {"left, repeated, fading", 0, true, true, true, false, DrawMode::Final, 900, 40'000'000},
      {"up, once", 1, false, false, true, true, DrawMode::Final, 500, 22'000'000},
      {"left, far along", 0, true, false, false, true, DrawMode::Editor, 1100, 60'000'000},
  };
  // Together the cases cover both directions, single and repeated runs, each fade, shadow and both
  // draw modes.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = NewTextLayer({"Strip", "of text"});
    TextLayerSettings &s = layer->Settings;
    s.Scrolling = true;
    s.ScrollDirection = c.direction;
    s.ScrollRepeat = c.repeat;
    s.FadeIn = c.fadeIn;
    s.FadeOut = c.fadeOut;
    s.Shadow = c.shadow;
    s.ShadowOffset = 4;
    s.ScrollBoxSize = c.boxSize;
    s.PosX = 10; // 100 of 1000 pixels
    s.PosY = 30; // 300 of 1000
    QImage whole = BlackFrame(1000, 1000);
    DrawLayer(*layer, whole, c.mode, c.timeUs);
    // 25% and 75% of 400 are the same 100 and 300 pixels as 10% and 30% of 1000, so the strip
    // starts at the same pixel on both frames.
    s.PosX = 25; // 100 of 400
    s.PosY = 75; // 300 of 400
    QImage part = BlackFrame(400, 400);
    DrawLayer(*layer, part, c.mode, c.timeUs);
    ASSERT_FALSE(Ink(part).isNull());
    // The strip reaches past the 400-pixel frame, which must show exactly the top-left part of the
    // large frame, fades and repeats included.
    EXPECT_EQ(part, whole.copy(0, 0, 400, 400));
  }
}

TEST(TextScrollTest, RepeatsEndHoweverTheStatedLengthsGo) {
  // Lines that do not move down (a gap undoing their height), and text scrolled a billion
  // pixels along a long strip: copies that cannot reach the frame cost nothing.
  const struct {
    const char *name;
    int direction, lineGap;
    // A msPerPixel of 1e-6 means 3 s = 3000 ms moves the text 3e9 pixels; a LineGap of -100 makes
    // the step between one-letter lines zero or less.
    double msPerPixel;
  } cases[] = {
      {"no step up", 1, -100, 50},
      {"up, far along", 1, 10, 1e-6},
      {"left, far along", 0, 10, 1e-6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = NewTextLayer({"a", "b"});
    TextLayerSettings &s = layer->Settings;
    s.Scrolling = s.ScrollRepeat = true;
    s.ScrollDirection = c.direction;
    s.LineGap = c.lineGap;
    s.ScrollMsPerPixel = c.msPerPixel;
    // A 100000-pixel box holds a great many copies, almost none of which can reach the 320 by 240
    // frame.
    s.ScrollBoxSize = 100000;
    s.PosX = s.PosY = 0;
    QImage frame = BlackFrame(320, 240);
    DrawLayer(*layer, frame, DrawMode::Editor, 3'000'000);
    // Passes only if the draw ends and the area it reports as changed lies inside the frame.
    EXPECT_EQ(layer->ChangedArea, frame.rect().intersected(*layer->ChangedArea));
  }
}

TEST(TextScrollTest, FadeOutSubtractsFromTheTopQuarter) {
  // A white 3 by 100 mask; the flags ask for a vertical strip fading out, and the second call
  // below asks for a horizontal strip fading in.
  QImage mask = NewWorkPicture(3, 100);
  mask.fill(Qt::white);
  ApplyStripFades(mask, true, false, true);
  // Y = 25 and k = 10.2: row 1 loses 255, row 24 loses round(20.4) = 20, row 25 nothing.
  EXPECT_EQ(mask.constScanLine(0)[0], 0);
  EXPECT_EQ(mask.constScanLine(1)[4], 255 - 245);
  EXPECT_EQ(mask.constScanLine(23)[8], 255 - 20);
  EXPECT_EQ(mask.constScanLine(24)[0], 255);
  EXPECT_EQ(mask.constScanLine(99)[0], 255);

  // Fading in on a horizontal strip grows by k per column from the entering quarter on.
  QImage wide = NewWorkPicture(100, 2);
  wide.fill(Qt::white);
  ApplyStripFades(wide, false, true, false);
  // Bytes come three per pixel, so 3 * 73 reads column index 73 (column 74 counting from 1), which
  // is still white.
  EXPECT_EQ(wide.constScanLine(1)[3 * 73], 255);
  EXPECT_EQ(wide.constScanLine(1)[3 * 74], 255 - 10); // column 75: round(10.2)
  EXPECT_EQ(wide.constScanLine(0)[3 * 75], 255 - 20);
  // The last column would lose 26 × 10.2 = 265, more than 255, and ends at 0.
  EXPECT_EQ(wide.constScanLine(0)[3 * 99], 0);
}

TEST(TextScrollTest, FadesAndOutlineShowOnTheFrame) {
  auto layer = NewTextLayer({"Faded"});
  layer->Settings.Scrolling = true;
  layer->Settings.ScrollDirection = 1;
  QImage plain = BlackFrame(640, 480), faded = BlackFrame(640, 480);
  DrawLayer(*layer, plain, DrawMode::Final, 10'000'000); // in the top quarter of the strip
  layer->Settings.FadeOut = true;
  DrawLayer(*layer, faded, DrawMode::Final, 10'000'000);
  // Sums the red channel; the text is white, so red tracks how much of it shows.
  const auto brightness = [](const QImage &image) {
    int64_t sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += qRed(image.pixel(x, y));
    return sum;
  };
  ASSERT_GT(brightness(plain), 0);
  // The fade must take away more than a fifth of the brightness.
  EXPECT_LT(brightness(faded), brightness(plain) * 4 / 5);

  // Editor previews show the strip's frame; output frames never do.
  layer->Lines = {"x"};
  QImage preview = BlackFrame(640, 480), output = BlackFrame(640, 480);
  DrawLayer(*layer, preview, DrawMode::Editor, 0);
  DrawLayer(*layer, output, DrawMode::Final, 0);
  const TRect32 b = layer->Settings.Bounds;
  const int top = RoundHalfEvenInt(144 - layer->Settings.LineHeight - 5);
  EXPECT_EQ(output, BlackFrame(640, 480));
  const QRect strip(b.Left, top, b.Right - b.Left, b.Bottom - b.Top);
  const QRect dashes = Ink(preview);
  EXPECT_TRUE(strip.contains(dashes));
  EXPECT_LE(dashes.left() - strip.left(), 5);
  EXPECT_LE(strip.right() - dashes.right(), 5);
  EXPECT_LE(dashes.top() - strip.top(), 5);
  EXPECT_LE(strip.bottom() - dashes.bottom(), 5);
}

TEST(TextScrollTest, NegativeShadowOffsetMovesTheLinesDown) {
  // The first row holding blue above 200, with shadow offsets +3 and -3.
  int tops[2];
  for (int i = 0; i < 2; ++i) {
    auto layer = NewTextLayer({"Shadowed"});
    layer->Settings.Scrolling = true;
    layer->Settings.Shadow = true;
    layer->Settings.ShadowColor = 0x0000FF; // red, apart from the white text
    layer->Settings.ShadowOffset = i == 0 ? 3 : -3;
    QImage frame = BlackFrame(640, 480);
    DrawLayer(*layer, frame, DrawMode::Final, 10'000'000);
    tops[i] = -1;
    for (int y = 0; y < frame.height() && tops[i] < 0; ++y)
      for (int x = 0; x < frame.width(); ++x)
        if (qBlue(frame.pixel(x, y)) > 200) tops[i] = y; // only the text has blue
  }
  // Going from +3 to -3 moves the text's top down by 3 pixels.
  EXPECT_EQ(tops[1] - tops[0], 3);
}

TEST(TextScrollTest, OutlandishSizesDrawNothingRatherThanFail) {
  const QImage black = BlackFrame(320, 240);
  auto huge = NewTextLayer({"Huge"});
  huge->Settings.Scrolling = true;
  huge->Settings.ScrollBoxSize = 1e12;
  auto negative = NewTextLayer({"Negative"});
  negative->Settings.Scrolling = true;
  negative->Settings.ScrollBoxSize = -5000;
  auto offFrame = NewTextLayer({"Away"});
  offFrame->Settings.Scrolling = true;
  offFrame->Settings.PosX = -400;
  auto wideTile = NewTextLayer({"Wide"});
  wideTile->Settings.Tiled = true;
  wideTile->Settings.ArcText = true;
  wideTile->Settings.ArcRadiusX = 2'000'000'000;
  // The strip is 1e12 or -5000 pixels long, starts 400% of the width left of the frame, or the
  // tile comes from an arc 2e9 pixels wide; each frame must stay black.
  for (TTextLayer *layer : {huge.get(), negative.get(), offFrame.get(), wideTile.get()}) {
    QImage frame = black;
    DrawLayer(*layer, frame, DrawMode::Final, 60'000'000);
    EXPECT_EQ(frame, black) << layer->Lines.front().toStdString();
  }
}

TEST(TextTileTest, TheWindowOfATilingMatchesTheTiledSquare) {
  // A 13 by 7 cell whose bytes vary with column, row and channel, so a misplaced pixel shows up.
  QImage cell = NewWorkPicture(13, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x)
      for (int c = 0; c < 3; ++c)
        cell.scanLine(y)[3 * x + c] = static_cast<uint8_t>(x * 17 + y * 3 + c);
  // Covers no gap, a positive gap and a negative one.
  for (const int gap : {0, 5, -3}) {
    QImage square = NewWorkPicture(200, 200);
    Tile(cell, square, gap);
    QImage window = NewWorkPicture(61, 47);
    // Fills only the 61 by 47 window starting at (37, 91) of the same tiling, which must equal
    // that crop of the full square.
    TileWindow(cell, window, gap, 37, 91);
    EXPECT_EQ(window, square.copy(37, 91, 61, 47)) << "gap " << gap;
  }
}

TEST(TextTileTest, PatternIsCentredOnTheFrameInATwiceWideSquare) {
  auto layer = NewTextLayer({"Tile"});
  layer->Settings.Tiled = true;
  layer->Settings.FontSize = 30;
  QImage frame = BlackFrame(640, 360);
  DrawLayer(*layer, frame, DrawMode::Final, 0);

  // The mask of one cell: the text in white, 3 pixels in from the top-left corner.
  GlyphOutlineCache font("Arial", false, false, 30);
  TextEngine engine(font);
  const int h0 = RoundHalfEvenInt(engine.TextHeight("Tile"));
  const int d = RoundHalfEvenInt(engine.TextWidth("Tile"));
  const int pitch = h0 + layer->Settings.LineGap;
  // The cell is the text's width and pitch plus 3 pixels of margin on each side; drawing at y =
  // pitch + 3 puts the line's bottom 3 pixels above the cell's bottom.
  QImage cell(d + 6, pitch + 6, QImage::Format_RGB32);
  cell.fill(Qt::black);
  engine.Draw(cell, 3, pitch + 3, "Tile", 0xFFFFFFFF);

  // A 1280 x 1280 square at (-320, -460): frame (x, y) shows square (x + 320, y + 460).
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) {
      // The square is centred: (640 - 1280) / 2 = -320 and (360 - 1280) / 2 = -460, hence the +320
      // and +460.
      const int m = qRed(cell.pixel((x + 320) % cell.width(), (y + 460) % cell.height()));
      // The frame's red must equal BlendStep from black to white by the cell's value at that
      // point.
      ASSERT_EQ(qRed(frame.pixel(x, y)), BlendStep(0, 255, m)) << x << "," << y;
    }
  EXPECT_EQ(layer->Settings.Bounds, TRect32{}) << "tiled text leaves Bounds alone";
}

TEST(TextTileTest, TurnedPatternMatchesTheWholeTurnedSquare) {
  // A wide frame and a tall one with odd sides, where halving truncates: 181 / 2 = 90.
  for (const QSize size : {QSize(320, 180), QSize(181, 301)}) {
    auto layer = NewTextLayer({"Turn"});
    layer->Settings.Tiled = true;
    layer->Settings.FontSize = 20;
    layer->Settings.TileGap = 7;
    layer->Settings.Rotation = 30;
    QImage frame = BlackFrame(size.width(), size.height());
    DrawLayer(*layer, frame, DrawMode::Final, 0);

    // The whole square of side 2 x width, turned about the frame centre.
    GlyphOutlineCache font("Arial", false, false, 20);
    TextEngine engine(font);
    const int pitch = RoundHalfEvenInt(engine.TextHeight("Turn")) + layer->Settings.LineGap;
    QImage cell(RoundHalfEvenInt(engine.TextWidth("Turn")) + 6, pitch + 6, QImage::Format_RGB32);
    cell.fill(Qt::black);
    engine.Draw(cell, 3, pitch + 3, "Turn", 0xFFFFFFFF);
    // The side is 2 × 320 = 640 for the wide frame and 362 for the tall one, only just over its
    // 301-pixel height.
    const int side = 2 * size.width();
    QImage mask = NewWorkPicture(side, side), colour = NewWorkPicture(side, side);
    Tile(cell.convertToFormat(QImage::Format_BGR888), mask, 7);
    colour.fill(Qt::white);
    QImage expected = NewWorkPicture(size.width(), size.height());
    // White is blended through the tiled mask, turned 30 degrees about the frame's centre.
    RotatedBlend(colour, mask, expected, BlendNormal, RotationPivot::Centred, 30, 255,
                 size.width() / 2, size.height() / 2);
    EXPECT_EQ(frame.convertToFormat(QImage::Format_BGR888), expected) << size.width();
  }
}

// The direction in which the ink leans: negative when it rises to the right on screen.
double Lean(const QImage &image) {
  // Returns the covariance of the ink's x and y; since y grows downwards, ink rising to the right
  // gives a negative value.
  double n = 0, sx = 0, sy = 0, sxy = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) & 0xFFFFFF) n += 1, sx += x, sy += y, sxy += double(x) * y;
  return n > 0 ? sxy / n - (sx / n) * (sy / n) : 0;
}

TEST(TextTileTest, TiledAndDirectTextTurnInOppositeSenses) {
  auto direct = NewTextLayer({"MMMMMMMMMMMM"});
  direct->Settings.Rotation = 45;
  direct->Settings.PosX = 20;
  direct->Settings.PosY = 60;
  QImage directFrame = BlackFrame(400, 400);
  DrawLayer(*direct, directFrame, DrawMode::Final, 0);
  EXPECT_LT(Lean(directFrame), 0) << "direct text turns counterclockwise";

  // A sparse pattern of long lines: each copy leans with the turn.
  auto tiled = NewTextLayer({"MMMMMMMMMMMM"});
  tiled->Settings.Tiled = true;
  tiled->Settings.Rotation = 45;
  // A gap of 100 keeps the copies apart, so each copy's own slope decides the sign rather than how
  // the copies are arranged.
  tiled->Settings.TileGap = 100;
  tiled->Settings.FontSize = 14;
  QImage tiledFrame = BlackFrame(400, 400);
  DrawLayer(*tiled, tiledFrame, DrawMode::Final, 0);
  ASSERT_FALSE(Ink(tiledFrame).isNull());
  // The same Rotation gives Lean the opposite sign: the tiled pattern turns the other way from
  // direct text.
  EXPECT_GT(Lean(tiledFrame), 0) << "the tiled pattern turns clockwise";
}

} // namespace
} // namespace orv
