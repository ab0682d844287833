/*
 * Tests ComposeFrame, which draws the state's layers and then its effect settings into a caller's
 * frame in place, and PictureChanged, which tells whether there is anything to draw at all. A
 * counting square layer stands in for real layers, so each test can read exact pixels and see how
 * often, and with which mode, a layer was drawn. Each test starts from a 32 x 16 frame filled with
 * one background colour.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "app/compose_frame.h"
#include "core/app_state.h"
#include "core/layer_base.h"
#include "effects/old_film.h"
#include "output/option_builder.h"

namespace orv {
namespace {

// A layer that paints a square of one colour from a given time on, and counts its draws.
class SquareLayer : public TLayer {
public:
  // fromUs is in microseconds; before it the layer still counts the draw but paints nothing.
  SquareLayer(QRgb colour, QRect square, int64_t fromUs = 0)
      : TLayer(KindImage), colour_(colour), square_(square), fromUs_(fromUs) {}
  void Draw(QImage &frame, uint8_t mode, int64_t timeUs) override {
    ++draws;
    lastMode = mode;
    // Counting comes before this check, so a draw before fromUs_ still shows in draws.
    if (timeUs < fromUs_) return;
    for (int y = square_.top(); y <= square_.bottom(); ++y)
      for (int x = square_.left(); x <= square_.right(); ++x) frame.setPixel(x, y, colour_);
  }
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
  SquareLayer *Add(QRgb colour, QRect square, int64_t fromUs = 0) {
    auto *layer = new SquareLayer(colour, square, fromUs);
    // Since index 0 holds the newest layer, the test expects ComposeFrame to draw from the end of
    // the list back to index 0, so the newest covers the rest.
    state.LayerList.insert(0, layer); // editors put new layers on top
    return layer;
  }
  AppState state;
  EffectContext effects;
  QImage frame;
};

TEST_F(ComposeFrameTest, NothingToDoLeavesTheFrameAsItIs) {
  const QImage before = frame.copy();
  const uchar *buffer = frame.constBits();
  ComposeFrame(state, effects, frame, 0, FrameHook::Encoder);
  EXPECT_EQ(frame, before);
  EXPECT_EQ(frame.constBits(), buffer) << "the frame is drawn in place";
  EXPECT_FALSE(PictureChanged(state.LayerList, state.Effects));
}

TEST_F(ComposeFrameTest, LaterLayersCoverEarlierOnesAndHiddenOnesAreSkipped) {
  SquareLayer *older = Add(qRgb(255, 0, 0), QRect(0, 0, 10, 10));
  SquareLayer *newer = Add(qRgb(0, 255, 0), QRect(5, 5, 10, 10));
  SquareLayer *hidden = Add(qRgb(0, 0, 255), QRect(0, 0, 32, 16));
  hidden->Visible = false;
  EXPECT_TRUE(PictureChanged(state.LayerList, state.Effects));
  ComposeFrame(state, effects, frame, 0, FrameHook::Player);
  EXPECT_EQ(frame.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(frame.pixel(7, 7), qRgb(0, 255, 0)) << "the newer layer lies on top";
  EXPECT_EQ(frame.pixel(20, 2), qRgb(10, 20, 30));
  EXPECT_EQ(hidden->draws, 0);
  // The player hook reaches each drawn layer as mode 1.
  EXPECT_EQ(older->lastMode, 1);
  EXPECT_EQ(newer->draws, 1);
  hidden->Visible = true;
  older->Visible = newer->Visible = false;
  hidden->Visible = false;
  // With every layer hidden and no effect set, PictureChanged reports nothing to draw, the same as
  // for an empty list.
  EXPECT_FALSE(PictureChanged(state.LayerList, state.Effects));
}

TEST_F(ComposeFrameTest, LayerTimesFollowTheFrameTime) {
  Add(qRgb(255, 255, 255), QRect(0, 0, 4, 4), 5000000);
  // 4999999 is one microsecond before the layer's 5000000 start, so timeUs < fromUs_ skips the
  // paint; at exactly 5000000 it paints.
  ComposeFrame(state, effects, frame, 4999999, FrameHook::Encoder);
  EXPECT_EQ(frame.pixel(1, 1), qRgb(10, 20, 30));
  ComposeFrame(state, effects, frame, 5000000, FrameHook::Encoder);
  EXPECT_EQ(frame.pixel(1, 1), qRgb(255, 255, 255));
}

TEST_F(ComposeFrameTest, EffectsComeAfterTheLayersAndThePlayerSkipsThemWhileBusy) {
  Add(qRgb(200, 100, 50), QRect(0, 0, 4, 4));
  state.Effects.MirrorHorizontal = 1;
  EXPECT_TRUE(PictureChanged(state.LayerList, state.Effects));
  ComposeFrame(state, effects, frame, 0, FrameHook::Encoder);
  // The square covers x 0 to 3; mirrored across the 32-pixel width it lands on x 28 to 31, so x 30
  // holds its colour and x 1 is background again.
  EXPECT_EQ(frame.pixel(30, 1), qRgb(200, 100, 50)) << "the watermark is mirrored too";
  EXPECT_EQ(frame.pixel(1, 1), qRgb(10, 20, 30));

  frame.fill(qRgb(10, 20, 30));
  // test_and_set returns the old value, so false proves the flag was clear, and it stays set for
  // the compose call below until the clear at the end.
  ASSERT_FALSE(state.EffectBusy.test_and_set()); // another run is in progress
  ComposeFrame(state, effects, frame, 0, FrameHook::Player);
  EXPECT_EQ(frame.pixel(1, 1), qRgb(200, 100, 50)) << "watermarks without effects";
  EXPECT_EQ(frame.pixel(30, 1), qRgb(10, 20, 30));
  state.EffectBusy.clear();
}

} // namespace
} // namespace orv
