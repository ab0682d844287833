/*
 * Tests ComposeFrame, which draws the visible layers of a list and then the picture effects onto a
 * frame in place at a given time, and returns the rectangle it may have changed. It also tests
 * PictureChanged, which tells whether composing would alter anything. SquareLayer is a minimal
 * layer that fills a fixed square from a start time on and records how it was called. The fixture
 * keeps one AppState, EffectContext, LayerRenderer and a 32 x 16 frame filled with qRgb(10, 20,
 * 30), so any pixel still of that colour was left untouched.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/layer_base.h"
#include "effects/old_film.h"
#include "layers/layer.h"
#include "layers/text_layer_support.h"
#include "output/option_builder.h"
#include "watermark/compose_frame.h"

namespace orv {
namespace {

// A layer that paints a square of one colour from a given time on, and counts its draws.
class SquareLayer : public TLayer {
public:
  SquareLayer(QRgb colour, QRect square, int64_t fromUs = 0)
      : TLayer(KindImage), colour_(colour), square_(square), fromUs_(fromUs) {}
  void Draw(QImage &frame, DrawMode mode, int64_t timeUs, LayerRenderer &) override {
    ++draws;
    lastMode = int(mode);
    // The comparison is strict, so at timeUs equal to fromUs_ the square is drawn;
    // LayerTimesFollowTheFrameTime checks exactly this boundary at 5000000.
    if (timeUs < fromUs_) return;
    // QRect's bottom() and right() are inclusive, so QRect(0, 0, 10, 10) fills x and y from 0 to
    // 9, hence the <= in both loops.
    for (int y = square_.top(); y <= square_.bottom(); ++y)
      for (int x = square_.left(); x <= square_.right(); ++x) frame.setPixel(x, y, colour_);
  }
  TLayer *Clone() const override { return new SquareLayer(colour_, square_, fromUs_); }
  // The counter is bumped before the time check, so it counts calls even when nothing was painted.
  int draws = 0;
  int lastMode = -1;

private:
  QRgb colour_;
  QRect square_;
  int64_t fromUs_;
};

class ComposeFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    frame = QImage(32, 16, QImage::Format_ARGB32);
    frame.fill(qRgb(10, 20, 30));
  }
  // The layer is returned so a test can still read its counters or toggle Visible after the list
  // has taken it.
  SquareLayer *Add(QRgb colour, QRect square, int64_t fromUs = 0) {
    auto *layer = new SquareLayer(colour, square, fromUs);
    state.LayerList.insert(0, layer); // editors put new layers on top
    return layer;
  }
  // Every call draws into the fixture's one frame, so consecutive calls in a test paint over what
  // earlier calls left unless the test refills it.
  QRect Compose(int64_t timeUs, FrameHook hook) {
    return ComposeFrame(state.LayerList, state.Effects, {state.EffectBusy, effects}, renderer,
                        frame, timeUs, hook);
  }
  AppState state;
  EffectContext effects;
  LayerRenderer renderer;
  QImage frame;
};

TEST_F(ComposeFrameTest, NothingToDoLeavesTheFrameAsItIs) {
  // copy() makes a deep copy, so the frame's buffer is not shared and writing to it need not
  // detach; a changed constBits() pointer below would then mean the frame was replaced.
  const QImage before = frame.copy();
  const uchar *buffer = frame.constBits();
  Compose(0, FrameHook::Encoder);
  EXPECT_EQ(frame, before);
  EXPECT_EQ(frame.constBits(), buffer) << "the frame is drawn in place";
  EXPECT_FALSE(PictureChanged(state.LayerList, state.Effects));
}

TEST_F(ComposeFrameTest, LaterLayersCoverEarlierOnesAndHiddenOnesAreSkipped) {
  // Because Add inserts at index 0, the list ends up as hidden, newer, older, and the checks below
  // show that the first entry is drawn on top. On both axes older covers 0..9, newer covers 5..14,
  // and hidden covers the whole frame.
  SquareLayer *older = Add(qRgb(255, 0, 0), QRect(0, 0, 10, 10));
  SquareLayer *newer = Add(qRgb(0, 255, 0), QRect(5, 5, 10, 10));
  SquareLayer *hidden = Add(qRgb(0, 0, 255), QRect(0, 0, 32, 16));
  hidden->Visible = false;
  EXPECT_TRUE(PictureChanged(state.LayerList, state.Effects));
  Compose(0, FrameHook::Player);
  // (2, 2) lies only in older, (7, 7) lies in both squares, and (20, 2) lies in neither, so it
  // keeps the background.
  EXPECT_EQ(frame.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(frame.pixel(7, 7), qRgb(0, 255, 0)) << "the newer layer lies on top";
  EXPECT_EQ(frame.pixel(20, 2), qRgb(10, 20, 30));
  // A hidden layer gets no Draw call at all, rather than a call that paints nothing.
  EXPECT_EQ(hidden->draws, 0);
  EXPECT_EQ(older->lastMode, 1);
  EXPECT_EQ(newer->draws, 1);
  hidden->Visible = true;
  older->Visible = newer->Visible = false;
  hidden->Visible = false;
  // With every layer hidden and no effects set, composing would change nothing.
  EXPECT_FALSE(PictureChanged(state.LayerList, state.Effects));
}

TEST_F(ComposeFrameTest, LayerTimesFollowTheFrameTime) {
  Add(qRgb(255, 255, 255), QRect(0, 0, 4, 4), 5000000);
  // One microsecond before the start the background stays; at the start itself the white square
  // appears.
  Compose(4999999, FrameHook::Encoder);
  EXPECT_EQ(frame.pixel(1, 1), qRgb(10, 20, 30));
  Compose(5000000, FrameHook::Encoder);
  EXPECT_EQ(frame.pixel(1, 1), qRgb(255, 255, 255));
}

TEST_F(ComposeFrameTest, EffectsComeAfterTheLayersAndThePlayerSkipsThemWhileBusy) {
  Add(qRgb(200, 100, 50), QRect(0, 0, 4, 4));
  // Mirroring the 32-pixel-wide frame maps x to 31 - x, so the square's column 1 lands on column
  // 30 and column 1 shows the background.
  state.Effects.MirrorHorizontal = 1;
  EXPECT_TRUE(PictureChanged(state.LayerList, state.Effects));
  Compose(0, FrameHook::Encoder);
  EXPECT_EQ(frame.pixel(30, 1), qRgb(200, 100, 50)) << "the watermark is mirrored too";
  EXPECT_EQ(frame.pixel(1, 1), qRgb(10, 20, 30));

  frame.fill(qRgb(10, 20, 30));
  // Holding EffectBusy stands for another run using the effects. The Player hook is expected to
  // skip them rather than wait, so the square appears unmirrored.
  ASSERT_TRUE(state.EffectBusy.try_lock()); // another run is in progress
  Compose(0, FrameHook::Player);
  EXPECT_EQ(frame.pixel(1, 1), qRgb(200, 100, 50)) << "watermarks without effects";
  EXPECT_EQ(frame.pixel(30, 1), qRgb(10, 20, 30));
  // The mutex is released before state, which owns it, is destroyed.
  state.EffectBusy.unlock();
}

// The encoder takes back only the area ComposeFrame reports, so every pixel a layer changes
// must lie inside it, in every way a text layer draws; yet a small text must not claim the
// whole frame.
TEST(ComposeFrameArea, HoldsEveryPixelTheLayersChanged) {
  struct Case {
    const char *name;
    void (*set)(TTextLayer &);
    bool whole;
  };
  // whole marks the tiled texts, which are expected to report the entire frame; every other case
  // must stay under half of it.
  const Case cases[] = {
      {"plain", [](TTextLayer &) {}, false},
      {"shadow down right",
       [](TTextLayer &l) { l.Settings.Shadow = true, l.Settings.ShadowOffset = 7; }, false},
      {"shadow up left",
       [](TTextLayer &l) { l.Settings.Shadow = true, l.Settings.ShadowOffset = -7; }, false},
      {"outline with fill",
       [](TTextLayer &l) {
         l.Settings.Stroke = l.Settings.StrokeFill = l.Settings.Shadow = true;
         l.Settings.StrokeWidth = 6;
       },
       false},
      {"arc", [](TTextLayer &l) { l.Settings.ArcText = l.Settings.Shadow = true; }, false},
      {"rotated", [](TTextLayer &l) { l.Settings.Rotation = 390; }, false},
      {"at the edge", [](TTextLayer &l) { l.Settings.PosX = 90, l.Settings.PosY = 99; }, false},
      {"scrolling", [](TTextLayer &l) { l.Settings.Scrolling = true; }, false},
      {"tiled", [](TTextLayer &l) { l.Settings.Tiled = true; }, true},
      {"tiled and turned", [](TTextLayer &l) { l.Settings.Tiled = true, l.Settings.Rotation = 20; },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    EffectContext effects;
    LayerRenderer renderer;
    test::TextLayerPtr owned = test::NewTextLayer({"Area", "of a text"});
    c.set(*owned);
    state.LayerList.append(owned.release());
    QImage frame(320, 240, QImage::Format_ARGB32);
    // The background depends on position, so the text's pixels can be told apart from what lay
    // beneath.
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, qRgb(x / 2, y, 90));
    const QImage before = frame.copy();
    const QRect area = ComposeFrame(state.LayerList, state.Effects, {state.EffectBusy, effects},
                                    renderer, frame, 2000000, FrameHook::Encoder);
    int changed = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
        if (frame.pixel(x, y) != before.pixel(x, y)) {
          ++changed;
          if (!area.contains(x, y)) {
            ADD_FAILURE() << "changed outside the area at " << x << ", " << y;
            // Setting y past the last row and then breaking leaves both loops after the first
            // stray pixel, so a failing case reports one line, not thousands.
            y = frame.height();
            break;
          }
        }
    EXPECT_GT(changed, 0);
    // For a 320 x 240 frame, a non-tiled area must stay under 38400 pixels.
    if (c.whole)
      EXPECT_EQ(area, frame.rect());
    else
      EXPECT_LT(area.width() * area.height(), frame.width() * frame.height() / 2);
  }
}

TEST(ComposeFrameArea, EffectsAndLayersThatCannotSayTakeTheWholeFrame) {
  AppState state;
  EffectContext effects;
  LayerRenderer renderer;
  QImage frame(32, 16, QImage::Format_ARGB32);
  frame.fill(qRgb(10, 20, 30));
  // An empty list with no effects reports an empty area.
  EXPECT_TRUE(ComposeFrame(state.LayerList, state.Effects, {state.EffectBusy, effects}, renderer,
                           frame, 0, FrameHook::Encoder)
                  .isEmpty());
  test::TextLayerPtr text = test::NewTextLayer({"x"});
  text->Visible = false;
  state.LayerList.append(text.release());
  // A list holding only a hidden layer still counts as nothing to do.
  EXPECT_TRUE(ComposeFrame(state.LayerList, state.Effects, {state.EffectBusy, effects}, renderer,
                           frame, 0, FrameHook::Encoder)
                  .isEmpty());
  // SquareLayer overrides only Draw and Clone, and the test expects such a layer to claim the
  // whole frame.
  state.LayerList.append(new SquareLayer(qRgb(200, 100, 50), QRect(0, 0, 4, 4)));
  EXPECT_EQ(ComposeFrame(state.LayerList, state.Effects, {state.EffectBusy, effects}, renderer,
                         frame, 0, FrameHook::Encoder),
            frame.rect());
  state.LayerList.takeLast()->Dispose();
  // With the square removed, an effect on its own is expected to claim the whole frame too.
  state.Effects.Brightness = 20;
  EXPECT_EQ(ComposeFrame(state.LayerList, state.Effects, {state.EffectBusy, effects}, renderer,
                         frame, 0, FrameHook::Encoder),
            frame.rect());
}

// Wide pixels (DVD 16:9) and tall ones (NTSC 4:3 DV) are shown stretched: a square drawn on
// the picture as shown is narrower (or shorter) in the stored pixels, lands where it was
// placed on the screen, and leaves every pixel it does not cover exactly as it was.
TEST(ComposeFrameShape, LayersKeepTheirShapeOnStretchedPixels) {
  struct Case {
    const char *name;
    QSize frame;
    double aspect;
    QRect drawn;   // on the picture as shown
    QRectF stored; // where it must land in the frame
  };
  // Worked numbers: at 32/27, x = 100 × 27 / 32 = 84.375 and width = 120 × 27 / 32 = 101.25, while
  // y stays the same. At 8/9, y = 90 × 8 / 9 = 80 and height = 80, while x stays the same. An
  // aspect of 1.001 is expected to leave the square as drawn.
  const Case cases[] = {
      {"wide",
       {720, 480},
       32.0 / 27,
       {100, 100, 120, 120},
       {100 * 27.0 / 32, 100, 120 * 27.0 / 32, 120}},
      {"tall", {720, 480}, 8.0 / 9, {100, 90, 90, 90}, {100, 90 * 8.0 / 9, 90, 90 * 8.0 / 9}},
      {"square enough", {64, 48}, 1.001, {10, 10, 8, 8}, {10, 10, 8, 8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    EffectContext effects;
    LayerRenderer renderer;
    state.LayerList.append(new SquareLayer(qRgb(255, 255, 0), c.drawn));
    QImage frame(c.frame, QImage::Format_ARGB32);
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, qRgb(x % 97, y % 89, 40));
    const QImage before = frame.copy();
    std::vector<QRect> parts;
    const QRect area =
        ComposeFrame(state.LayerList, state.Effects, {state.EffectBusy, effects}, renderer, frame,
                     0, FrameHook::Encoder, DrawMode::Final, &parts, c.aspect);
    QRect yellow, changed;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const QRgb p = frame.pixel(x, y);
        if (p != before.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        // Thresholds stand in for exact yellow, so only nearly pure square pixels are counted,
        // allowing for small rounding from rescaling.
        if (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) < 15) yellow |= QRect(x, y, 1, 1);
      }
    EXPECT_NEAR(yellow.left(), c.stored.left(), 1.0);
    EXPECT_NEAR(yellow.top(), c.stored.top(), 1.0);
    EXPECT_NEAR(yellow.width(), c.stored.width(), 1.5);
    EXPECT_NEAR(yellow.height(), c.stored.height(), 1.5);
    EXPECT_TRUE(area.contains(changed)) << "every changed pixel lies in the reported area";
    // Changed pixels may reach at most four pixels in total beyond the yellow box on each axis, so
    // the background around the square must stay as it was.
    EXPECT_LE(changed.width(), yellow.width() + 4) << "the background around stays as it was";
    EXPECT_LE(changed.height(), yellow.height() + 4);
    // The caller-supplied parts vector must hold one rectangle for the one layer, and that
    // rectangle must cover every changed pixel.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].contains(changed));
  }
}

} // namespace
} // namespace orv
