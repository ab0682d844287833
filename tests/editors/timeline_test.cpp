/*
 * Tests the timeline in two layers: first the pure geometry and key-selection functions with
 * table-driven cases, then the timeline panel through mouse events sent to its strip. The geometry
 * keeps a 10-pixel margin on each side of the strip. The second scale gives 50 pixels per second
 * and the minute scale 50 per minute, and a tick is one second-scale pixel. The TimelineTest
 * fixture opens the editor on a 3-second clip, optionally switches to the second scale (W = 170),
 * and adds keyed text layers. The tests then press, drag and release on the strip, or call the
 * panel's slots directly, and read the shared editor state, the layer keys and the button states.
 */
#include <QLabel>
#include <QScrollArea>
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "editors/timeline.h"
#include "editors/timeline_view.h"
#include "ui/picture_button.h"

namespace orv {
namespace {

using test::EditorTest;
using test::SendMove;

// One hour in microseconds, the unit every time here uses.
constexpr int64_t kHourUs = 3600000000LL;

TEST(TimelineGeometryTest, PixelArithmetic) {
  struct Case {
    int64_t durationUs;
    bool minute;
    int width;
    int64_t timeUs;
    int keyPixel, playheadPixel;
  };
  // The width is the length plus 20. At the second scale, 3 s gives 150 + 20 = 170. At the minute
  // scale, 3 s is 2.5 px, which rounds half-to-even to 2, so the width is 22. At 1.013 s the key
  // pixel is 10 + 50.65, rounded to 61, and the playhead pixel truncates to 60.
  const Case cases[] = {
      {kHourUs, true, 3020, 1800000000LL, 1510, 1510},
      {kHourUs, false, 180020, 1800000000LL, 90010, 90010},
      {3000000, false, 170, 1013000, 61, 60}, // 50.65 rounds up, truncates down
      {3000000, true, 22, 1000000, 11, 10},   // 2.5 px of time: half to even gives L = 2
      {3000000, false, 170, 0, 10, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.durationUs << (c.minute ? " min " : " sec ") << c.timeUs);
    const TimelineGeometry g{c.durationUs, c.minute};
    EXPECT_EQ(g.Width(), c.width);
    EXPECT_EQ(g.Length(), c.width - 20);
    EXPECT_EQ(g.KeyPixel(c.timeUs), c.keyPixel);
    EXPECT_EQ(g.PlayheadPixel(c.timeUs), c.playheadPixel);
  }
  const TimelineGeometry sec{3000000, false}, min{3000000, true};
  // Ticks count from the left margin in second-scale pixels: 70 - 10 = 60. At the minute scale one
  // pixel past the margin is also 60 ticks.
  EXPECT_EQ(sec.TicksAt(70), 60.0);
  EXPECT_EQ(min.TicksAt(11), 60.0);
  // A second-scale pixel is 20 ms, so 51 px gives 1.02 s. A minute-scale pixel is 1.2 s.
  EXPECT_EQ(sec.KeyTimeAt(61), 1020000);
  EXPECT_EQ(min.KeyTimeAt(11), 1200000);
  // (85 - 10) px × 20 ms = 1.5 s.
  EXPECT_EQ(sec.SeekTimeAt(85), 1500000);
  // With W = 170, the range is 10 to 160, both ends included.
  EXPECT_FALSE(sec.InRange(9));
  EXPECT_TRUE(sec.InRange(160));
  EXPECT_FALSE(sec.InRange(161));
}

TEST(TimelineGeometryTest, RulerStartsOneSegmentBeforeTheView) {
  // The expected values fit floor(x / 50) - 1, held at 0: 120 gives 1, 1000 gives 19, and 49 gives
  // 0.
  EXPECT_EQ(RulerFirstLabel(0), 0);
  EXPECT_EQ(RulerFirstLabel(49), 0);
  EXPECT_EQ(RulerFirstLabel(120), 1);
  EXPECT_EQ(RulerFirstLabel(1000), 19);
}

TEST(TimelineGeometryTest, ScrollFollowsThePlayhead) {
  // Off the right edge: 30 pixels past the playhead, within the range.
  EXPECT_EQ(ScrollToShow(0, 896, 900, 5000), 870);
  EXPECT_EQ(ScrollToShow(0, 896, 900, 500), 500);
  // Left of the view: 30 pixels before it.
  EXPECT_EQ(ScrollToShow(400, 896, 300, 5000), 270);
  // 20 - 30 would be negative, so the result is held at 0. A playhead of 700 is already inside the
  // view from 400 to 1296, so the scroll stays.
  EXPECT_EQ(ScrollToShow(400, 896, 20, 5000), 0);
  EXPECT_EQ(ScrollToShow(400, 896, 700, 5000), 400);
}

TEST(TimelineGeometryTest, KeySelectionAndButtons) {
  struct Case {
    std::vector<int> pixels;
    int playhead;
    int current;
    bool add, del, next, prev;
  };
  // Add is enabled only when no key sits on the playhead pixel, and delete only when one does.
  // Next and previous depend on whether later or earlier keys exist. When keys share a pixel, the
  // last index wins.
  const Case cases[] = {
      {{}, 10, -1, true, false, false, false},
      {{40}, 40, 0, false, true, false, false},
      {{40}, 41, -1, true, false, false, false},
      {{40, 60, 80}, 40, 0, false, true, true, false},
      {{40, 60, 80}, 60, 1, false, true, true, true},
      {{40, 60, 80}, 80, 2, false, true, false, true},
      {{40, 60, 60}, 60, 2, false, true, false, true}, // the last of a shared pixel
  };
  for (const Case &c : cases) {
    const KeyButtonState s = SelectKeyAtPlayhead(c.pixels, c.playhead);
    EXPECT_EQ(s.currentKey, c.current);
    EXPECT_EQ(s.add, c.add);
    EXPECT_EQ(s.del, c.del);
    EXPECT_EQ(s.next, c.next);
    EXPECT_EQ(s.prev, c.prev);
  }
}

TEST(StepBackTest, SeekPastTheEndFindsTheLastFrameAndGivesUpOnNothing) {
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(test::EditorClip()));
  // Seeking to the clip's full duration still decodes a frame, which lands at or after 2.8 s.
  EXPECT_TRUE(SeekAndDecode(decoder, test::kClipDurationUs, test::kClipDurationUs, {}));
  EXPECT_GE(decoder.FrameTime(), 2800000);

  // A decoder that can yield nothing: the walk back ends, however long the video claims.
  TFFDecoder empty;
  int pumps = 0;
  // The pump counter shows how far the walk back went: at most kStepBackLimit + 1 steps, even for
  // a claimed ten-hour video.
  EXPECT_FALSE(SeekAndDecode(empty, 10 * kHourUs, 10 * kHourUs, [&] { ++pumps; }));
  EXPECT_LE(pumps, kStepBackLimit + 1);
}

class TimelineTest : public EditorTest {
protected:
  // Second scale: W = 170 for the 3-second clip.
  void SecondScale() {
    // Open() leaves the minute scale on, so one click on the scale handler switches to seconds.
    if (editorState.MinuteScale()) Panel().onMinuteScaleClicked();
    ASSERT_FALSE(editorState.MinuteScale());
  }
  // Hover sends a move with no button held, so the strip only updates its cursor. Drag sends the
  // same move with the left button held.
  void Hover(int x, int y) { SendMove(Panel().strip, {x, y}, Qt::NoButton); }
  void Press(int x, int y, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::mousePress(Panel().strip, Qt::LeftButton, m, QPoint(x, y));
  }
  void Drag(int x, int y) { SendMove(Panel().strip, {x, y}, Qt::LeftButton); }
  void Release(int x, int y) {
    QTest::mouseRelease(Panel().strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
  }
  Qt::CursorShape Cursor() { return Panel().strip->cursor().shape(); }
  // Each time is written into Settings.KeyTime before AddKey, which records a key there. The
  // repaint afterwards places the keys on the strip.
  TTextLayer *KeyedLayer(std::initializer_list<int64_t> times) {
    TTextLayer *layer = AddText();
    for (int64_t t : times) {
      layer->Settings.KeyTime = t;
      layer->AddKey();
    }
    Panel().PaintTimeline();
    return layer;
  }
};

TEST_F(TimelineTest, RulerLabelsFollowTheScrollPosition) {
  Open();
  // 60 s × 50 px + 20 = 3020.
  editorState.VideoDuration = 60000000; // 60 s: a strip of 3020 pixels in the second scale
  SecondScale();
  Panel().PaintTimeline();
  ASSERT_EQ(Panel().strip->width(), 3020);
  const QColor bright(0, 200, 0);
  auto stripPixel = [&](int x, int y) {
    // Only the top-left 400 × 80 region is grabbed, enough for the first labels and the ruler row
    // at y = 14.
    return Panel().strip->grab(QRect(0, 0, 400, 80)).toImage().pixelColor(x, y);
  };
  // Label 0 stands at x = 10; the bright ruler line runs from there.
  EXPECT_EQ(stripPixel(30, 14), bright);
  // At scroll 120 the first label drawn is 1, at 10 + 50 = 60, so x = 30 is left blank.
  Panel().SetScrollPos(120);
  Panel().PaintTimeline();
  // The first segment drawn is label 1, at x = 60: nothing left of it.
  EXPECT_EQ(stripPixel(30, 14), QColor(Qt::black));
  EXPECT_EQ(stripPixel(70, 14), bright);
  EXPECT_EQ(stripPixel(60, 40), QColor(0, 100, 0)); // its major tick
}

TEST_F(TimelineTest, StripWidthFollowsScaleAndDuration) {
  Open();
  editorState.VideoDuration = kHourUs;
  Panel().PaintTimeline();
  // Open() starts on the minute scale, where an hour is 3000 px. Switching to seconds makes it
  // 180000 px, plus the margins.
  EXPECT_EQ(Panel().strip->width(), 3020);
  Panel().onMinuteScaleClicked();
  EXPECT_EQ(Panel().strip->width(), 180020);
}

TEST_F(TimelineTest, KeyClickSnapsTheKeyAndSelectsIt) {
  struct Case {
    bool minute;
    int64_t keyUs;
    int keyPixel;
    int64_t snappedUs;
  };
  // Each key is clicked 3 px right of its pixel, which still shows the hand cursor, and snaps to
  // the time of that pixel: 61 gives 1.02 s, and 11 at the minute scale gives 1.2 s.
  const Case cases[] = {{false, 1013000, 61, 1020000}, {true, 1000000, 11, 1200000}};
  Open();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.minute ? "minute scale" : "second scale");
    if (editorState.MinuteScale() != c.minute) editorState.SetMinuteScale(c.minute);
    // Stopping returns the playhead to the start, so each case begins with the playhead away from
    // its key and delete disabled.
    Panel().onStopClicked();
    TTextLayer *layer = KeyedLayer({c.keyUs});
    ASSERT_EQ(Panel().Geometry().KeyPixel(c.keyUs), c.keyPixel);
    EXPECT_FALSE(Panel().deleteKeyButton->isEnabled());

    Hover(c.keyPixel + 3, 50);
    ASSERT_EQ(Cursor(), Qt::PointingHandCursor);
    Press(c.keyPixel + 3, 50);
    Release(c.keyPixel + 3, 50);
    EXPECT_EQ(layer->Keys[0]->KeyTime, c.snappedUs);
    EXPECT_EQ(editorState.PlayheadX, c.keyPixel);
    EXPECT_EQ(layer->Settings.CurrentKey, 0);
    EXPECT_FALSE(Panel().addKeyButton->isEnabled());
    EXPECT_TRUE(Panel().deleteKeyButton->isEnabled());
    EXPECT_FALSE(Panel().nextKeyButton->isEnabled());
    EXPECT_FALSE(Panel().previousKeyButton->isEnabled());
    const QImage strip = Panel().strip->grab().toImage();
    // The selected key is drawn white at its pixel on row 46.
    EXPECT_EQ(strip.pixelColor(c.keyPixel, 46), QColor(Qt::white));
  }
}

TEST_F(TimelineTest, KeyButtonsAddDeleteAndStep) {
  Open();
  SecondScale();
  TTextLayer *layer = AddText();
  // (35 - 10) × 20 ms = 0.5 s.
  Press(35, 20); // 0.5 s
  Release(35, 20);
  // The key takes the layer's current PosX, and stepping between keys later loads 11 or 22 back
  // into the position spin.
  layer->Settings.PosX = 11;
  QTest::mouseClick(Panel().addKeyButton, Qt::LeftButton);
  ASSERT_EQ(layer->Keys.size(), 1u);
  EXPECT_EQ(layer->Keys[0]->KeyTime, 500000);
  EXPECT_EQ(layer->Settings.CurrentKey, 0);
  Press(85, 20); // 1.5 s
  Release(85, 20);
  layer->Settings.PosX = 22;
  Panel().onAddKeyClicked();
  ASSERT_EQ(layer->Keys.size(), 2u);
  EXPECT_EQ(layer->Settings.CurrentKey, 1);
  EXPECT_TRUE(Panel().previousKeyButton->isEnabled());
  EXPECT_FALSE(Panel().nextKeyButton->isEnabled());

  Panel().onPreviousKeyClicked();
  EXPECT_EQ(editorState.PlayheadX, 35);
  EXPECT_EQ(layer->Settings.CurrentKey, 0);
  EXPECT_DOUBLE_EQ(editor->posXSpin->value(), 11);
  Panel().onNextKeyClicked();
  EXPECT_EQ(editorState.PlayheadX, 85);
  EXPECT_DOUBLE_EQ(editor->posXSpin->value(), 22);

  // The playhead is at 85, so key 1 (1.5 s) is removed. No key is left on the playhead, so
  // CurrentKey is -1 and add is enabled again.
  Panel().onDeleteKeyClicked();
  ASSERT_EQ(layer->Keys.size(), 1u);
  EXPECT_EQ(layer->Keys[0]->KeyTime, 500000);
  EXPECT_EQ(layer->Settings.CurrentKey, -1);
  EXPECT_TRUE(Panel().addKeyButton->isEnabled());
}

TEST_F(TimelineTest, ShiftDragCopiesTheKey) {
  Open();
  SecondScale();
  TTextLayer *layer = KeyedLayer({1000000}); // pixel 60
  layer->Keys[0]->PosX = 33;
  Hover(60, 46);
  Press(60, 46, Qt::ShiftModifier);
  // Shift at press time marks the drag as a copy.
  EXPECT_TRUE(Panel().ShiftCopy);
  Drag(70, 46);
  Drag(80, 46);
  Release(80, 46);
  ASSERT_EQ(layer->Keys.size(), 2u);
  EXPECT_EQ(layer->Keys[0]->KeyTime, 1000000); // the source stays
  // The two moves add 20 px, or 400 ms, so the copy lands at 1.4 s and keeps the source's PosX.
  EXPECT_EQ(layer->Keys[1]->KeyTime, 1400000); // the copy followed both moves
  EXPECT_EQ(layer->Keys[1]->PosX, 33);
  EXPECT_EQ(layer->Settings.CurrentKey, 1);

  // Without Shift the key itself moves.
  Hover(80, 46);
  Press(80, 46);
  Drag(90, 46);
  Release(90, 46);
  ASSERT_EQ(layer->Keys.size(), 2u);
  // 10 px more moves the copy itself from 1.4 s to 1.6 s.
  EXPECT_EQ(layer->Keys[1]->KeyTime, 1600000);
}

TEST_F(TimelineTest, DragsStayInsideTheStrip) {
  Open();
  SecondScale();
  // 20 ms is one pixel, so the key sits at 11.
  TTextLayer *layer = KeyedLayer({20000}); // pixel 11
  Hover(11, 46);
  Press(11, 46);
  // Moving 5 px left would give a negative time, so the move is refused and neither the key nor
  // the playhead moves.
  Drag(6, 46); // would put the key before 0
  EXPECT_EQ(layer->Keys[0]->KeyTime, 20000);
  EXPECT_EQ(editorState.PlayheadX, 11);
  // The target is 182, past the strip's 170, and this move is refused too.
  Drag(171 + 11 - 160 + 160, 46); // past the end of the strip
  EXPECT_EQ(layer->Keys[0]->KeyTime, 20000);
  Release(11, 46);

  // The playhead: not left of 10, not at W - 10 = 160 or beyond.
  Hover(11, 5);
  ASSERT_EQ(Cursor(), Qt::SplitHCursor);
  Press(11, 5);
  Drag(5, 5);
  EXPECT_EQ(editorState.PlayheadX, 11);
  Drag(160, 5);
  EXPECT_EQ(editorState.PlayheadX, 11);
  // 159 is accepted, giving 159 - 10 = 149 ticks.
  Drag(159, 5);
  EXPECT_EQ(editorState.PlayheadX, 159);
  EXPECT_EQ(editorState.CurrentTicks, 149);
  Release(159, 5);
  EXPECT_FALSE(editorState.MouseIsDown);
}

TEST_F(TimelineTest, PressInTheMarginOnlyAnchors) {
  Open();
  SecondScale();
  Press(50, 20);
  Release(50, 20);
  const double ticks = editorState.CurrentTicks;
  Hover(165, 20);
  // x = 165 lies between 160 and the strip's edge at 170. The press records the anchor and the
  // Shift flag but moves neither the playhead nor the time.
  Press(165, 20, Qt::ShiftModifier);
  EXPECT_EQ(editorState.PlayheadX, 50);
  EXPECT_EQ(editorState.CurrentTicks, ticks);
  EXPECT_EQ(editorState.LastMouseX, 165);
  EXPECT_TRUE(editorState.MouseIsDown);
  EXPECT_TRUE(Panel().ShiftCopy);
  Release(165, 20);
}

TEST_F(TimelineTest, ScaleSwitchKeepsTheTimeInEveryEditor) {
  // This second editor shares the same state and dialogs, so a scale switch must reach its buttons
  // too. It is built before Open().
  TextStyleDialog otherStyle(editorState, dialogs);
  TextEditor other(app, editorState, dialogs, decoder, Ini(), otherStyle);
  Open();
  EXPECT_TRUE(editorState.MinuteScale());
  EXPECT_FALSE(Panel().minuteScaleButton->isHidden());
  EXPECT_TRUE(Panel().secondScaleButton->isHidden());
  QTest::mouseClick(Panel().minuteScaleButton, Qt::LeftButton);
  EXPECT_FALSE(editorState.MinuteScale());
  Press(70, 20);
  Release(70, 20);
  // (70 - 10) px at the second scale is 60 ticks.
  EXPECT_EQ(editorState.CurrentTicks, 60);
  QTest::mouseClick(Panel().secondScaleButton, Qt::LeftButton);
  // At the minute scale 60 ticks is one pixel past the margin, so the playhead moves to 11 and the
  // ticks are kept.
  EXPECT_EQ(editorState.PlayheadX, 11);
  EXPECT_EQ(editorState.CurrentTicks, 60);
  EXPECT_FALSE(other.timeline->minuteScaleButton->isHidden());
  EXPECT_TRUE(other.timeline->secondScaleButton->isHidden());
  QTest::mouseClick(Panel().minuteScaleButton, Qt::LeftButton);
  // Switching back puts the same 60 ticks at 70.
  EXPECT_EQ(editorState.PlayheadX, 70);
  EXPECT_TRUE(other.timeline->minuteScaleButton->isHidden());
}

TEST_F(TimelineTest, PlaybackThenStopReturnsToTheStart) {
  Open();
  SecondScale();
  QTest::mouseClick(Panel().playButton, Qt::LeftButton);
  EXPECT_TRUE(Panel().playTimer.isActive());
  EXPECT_TRUE(Panel().playButton->isHidden());
  for (int i = 0; i < 5; ++i) Panel().onPlayTimerTimeout();
  EXPECT_GT(editorState.PlayheadX, 10);
  EXPECT_GT(Panel().seekKnob->x(), 27);
  // The interval starts at 30 ms and becomes 125 ms at speed 4.
  EXPECT_EQ(Panel().playTimer.interval(), 30);
  Panel().onSpeedChanged(4);
  EXPECT_EQ(Panel().playTimer.interval(), 125);

  QTest::mouseClick(Panel().stopButton, Qt::LeftButton);
  EXPECT_FALSE(Panel().playTimer.isActive());
  // Stop resets every view of the time together: the knob, the fill, the playhead, the ticks, the
  // scroll, the decoder and the label.
  EXPECT_EQ(Panel().seekKnob->x(), 26);
  EXPECT_EQ(Panel().seekFill->width(), 0);
  EXPECT_EQ(editorState.PlayheadX, 10);
  EXPECT_EQ(editorState.CurrentTicks, 0);
  EXPECT_EQ(Panel().ScrollPos(), 0);
  EXPECT_EQ(decoder.FrameTime(), 0);
  EXPECT_EQ(Panel().frameTimeLabel->text(), "00:00:00");
  EXPECT_FALSE(Panel().playButton->isHidden());
}

TEST_F(TimelineTest, PlaybackLoopsAtTheEnd) {
  Open();
  SeekAndDecode(decoder, test::kClipDurationUs, test::kClipDurationUs, {});
  Panel().onPlayTimerTimeout();
  // A timer tick at the clip's end wraps decoding back to under 1 s.
  EXPECT_LT(decoder.FrameTime(), 1000000);
}

TEST_F(TimelineTest, SeekSliderDragMovesThePlayhead) {
  Open();
  SecondScale();
  PictureButton *knob = Panel().seekKnob;
  QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
  const QPoint start = knob->mapToGlobal(QPoint(6, 6));
  QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), QPointF(start + QPoint(216, 0)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(knob, &move);
  // The knob moves by the full 216 px, from 26 to 242.
  EXPECT_EQ(knob->x(), 242);
  // (242 - 27) * round(3 s / 433) = 1.4896 s; the frame at or after it is at 1.5 s.
  EXPECT_EQ(editorState.SeekTarget, 215 * 6928);
  EXPECT_EQ(decoder.FrameTime(), 1500000);
  // 1.5 s is 75 px, so the playhead sits at 85. The label drops the fraction and shows 1 s.
  EXPECT_EQ(editorState.PlayheadX, 85);
  EXPECT_EQ(Panel().frameTimeLabel->text(), "00:00:01");
  QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
  EXPECT_FALSE(editorState.MouseIsDown);
}

TEST_F(TimelineTest, UnreadableSourceReportsAndCloses) {
  app.SourceList[0]->FileName = folder.path() + "/missing.avi";
  editor->show();
  // show() itself reports nothing. The test then waits up to 3 s for the editor to close and
  // checks the single message.
  EXPECT_TRUE(dialogs.Calls().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->isVisible(); }, 3000));
  EXPECT_EQ(dialogs.Texts(), QStringList{"Open File Error!"});
  EXPECT_EQ(dialogs.Titles(), QStringList{"Tips"});
}

} // namespace
} // namespace orv
