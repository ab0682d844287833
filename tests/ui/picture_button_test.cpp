/*
 * Tests PictureButton, which shows one of four frames cut from a horizontal strip (normal, hover,
 * pressed, disabled) and fades between normal and hover on a timer. FlatStrip paints each frame in
 * its own flat colour, so a single sampled pixel tells which frame or blend is on screen. Most
 * tests step the fade by hand with FadeTick instead of waiting for the timer. They read
 * ShownFrame, which is -1 while a blend is shown, and ShownBlend. Entering, leaving, pressing,
 * disabling and hiding each change which frame shows and whether the fade timer runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "ui/picture_button.h"

namespace orv {
namespace {

// Four flat frames with distinct colours, so a pixel tells which frame (or blend) is shown.
const QColor kFrameColors[4] = {QColor(10, 20, 30), QColor(210, 120, 40), QColor(0, 200, 0),
                                QColor(128, 128, 128)};

// Each fillRect covers a whole frame, so every pixel of the ARGB32 strip gets a defined colour.
QImage FlatStrip(int frameW, int frameH) {
  QImage strip(frameW * 4, frameH, QImage::Format_ARGB32);
  QPainter p(&strip);
  for (int k = 0; k < 4; ++k) p.fillRect(k * frameW, 0, frameW, frameH, kFrameColors[k]);
  return strip;
}

// Sends the enter event straight to the widget, so hovering starts without a real mouse or a
// window on screen.
void Enter(PictureButton &b) {
  QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&b, &event);
}

void Leave(PictureButton &b) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&b, &event);
}

// Samples the middle column two pixels above the bottom edge, from a fresh grab of the widget.
QColor Shown(PictureButton &b) {
  return b.grab().toImage().pixelColor(b.width() / 2, b.height() - 2);
}

// The colour of frame 0 blended towards frame 1 at level a, byte by byte.
QColor Blend(int a) {
  // Expected channel value: the frame 0 value plus floor(a * (s - f) / 256). For red at a = 240
  // this is 10 + floor(240 * 200 / 256) = 10 + 187 = 197.
  auto step = [a](int f, int s) { return f + static_cast<int>(std::floor(a * (s - f) / 256.0)); };
  const QColor &f = kFrameColors[0], &s = kFrameColors[1];
  return QColor(step(f.red(), s.red()), step(f.green(), s.green()), step(f.blue(), s.blue()));
}

// Fixture holding a button with 30x20 frames. WA_DontShowOnScreen lets show() run without opening
// a real window.
class ZemButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    button.SetPicture(FlatStrip(30, 20));
    button.setAttribute(Qt::WA_DontShowOnScreen);
  }
  PictureButton button;
};

// A button with no picture is 105 square, has Ani off and an idle fade at level 0.
TEST(ZemButtonGeometry, NewButtonIs105Square) {
  PictureButton b;
  EXPECT_EQ(b.size(), QSize(105, 105));
  EXPECT_FALSE(b.Ani());
  EXPECT_FALSE(b.FadeTimerActive());
  EXPECT_EQ(b.Fade().Level(), 0);
}

// The button takes a quarter of the strip width, rounded down, as its width and the strip height
// as its height: 103 wide gives 25. Setting a picture turns Ani on, and FrameRect(3) starts three
// frame widths in.
TEST(ZemButtonGeometry, PictureSetsFrameSizeAndAni) {
  struct Case {
    QSize picture, button;
  } cases[] = {
      {{100, 25}, {25, 25}}, {{103, 40}, {25, 40}}, {{4, 1}, {1, 1}}, {{48, 12}, {12, 12}}};
  for (const Case &c : cases) {
    PictureButton b;
    QImage strip(c.picture, QImage::Format_ARGB32);
    strip.fill(Qt::red);
    b.SetPicture(strip);
    EXPECT_EQ(b.size(), c.button) << c.picture.width() << "x" << c.picture.height();
    EXPECT_TRUE(b.Ani());
    EXPECT_EQ(b.FrameRect(3), QRect(3 * c.button.width(), 0, c.button.width(), c.picture.height()));
  }
}

// An empty picture is ignored, so the size and Ani stay at their defaults.
TEST(ZemButtonGeometry, EmptyPictureKeepsSizeAndAni) {
  PictureButton b;
  b.SetPicture(QImage());
  EXPECT_EQ(b.size(), QSize(105, 105));
  EXPECT_FALSE(b.Ani());
}

TEST_F(ZemButtonTest, FramesAreCutFromTheStrip) {
  for (int k = 0; k < 4; ++k) {
    const QImage frame = button.FrameImage(k);
    ASSERT_EQ(frame.size(), QSize(30, 20));
    EXPECT_EQ(frame.pixelColor(0, 0), kFrameColors[k]) << k;
    EXPECT_EQ(frame.pixelColor(29, 19), kFrameColors[k]) << k;
  }
}

TEST_F(ZemButtonTest, AtRestShowsNormalFrame) {
  EXPECT_EQ(button.ShownFrame(), PictureButton::NormalFrame);
  EXPECT_EQ(Shown(button), kFrameColors[0]);
}

// Entering emits MouseEntered and starts fading in. Ticks 0 to 24 each show a blend at level tick
// * 10, ending at 240. The 26th tick shows the hover frame at level 255 and stops the timer.
TEST_F(ZemButtonTest, HoverFadesInThroughBlendedBytes) {
  QSignalSpy entered(&button, &PictureButton::MouseEntered);
  Enter(button);
  EXPECT_EQ(entered.count(), 1);
  EXPECT_TRUE(button.FadeTimerActive());
  EXPECT_TRUE(button.Fade().FadingIn());

  for (int tick = 0; tick < 25; ++tick) {
    button.FadeTick();
    ASSERT_EQ(button.ShownFrame(), -1) << tick;
    ASSERT_EQ(button.ShownBlend().pixelColor(3, 3), Blend(tick * 10)) << tick;
  }
  EXPECT_EQ(Shown(button), Blend(240));
  button.FadeTick();
  EXPECT_EQ(button.ShownFrame(), PictureButton::HoverFrame);
  EXPECT_FALSE(button.FadeTimerActive());
  EXPECT_EQ(button.Fade().Level(), 255);
  EXPECT_EQ(Shown(button), kFrameColors[1]);
}

TEST_F(ZemButtonTest, LeavingMidFadeReversesWithoutJump) {
  Enter(button);
  for (int tick = 0; tick < 8; ++tick) button.FadeTick(); // last shown: level 70
  ASSERT_EQ(button.ShownBlend().pixelColor(0, 0), Blend(70));
  QSignalSpy left(&button, &PictureButton::MouseLeft);
  Leave(button);
  EXPECT_EQ(left.count(), 1);
  EXPECT_TRUE(button.Fade().FadingOut());
  // After eight ticks in, the level stands at 80. The first tick after leaving blends at 80, one
  // step above the last blend shown, and the next blends at 70, so the look never jumps.
  button.FadeTick();
  EXPECT_EQ(button.ShownBlend().pixelColor(0, 0), Blend(80));
  button.FadeTick();
  EXPECT_EQ(button.ShownBlend().pixelColor(0, 0), Blend(70));
  int ticks = 2;
  while (button.FadeTimerActive() && ticks < 100) {
    button.FadeTick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 9); // blends 80, 70, ..., 0; the tick past zero snaps to frame 0
  EXPECT_EQ(button.ShownFrame(), PictureButton::NormalFrame);
  EXPECT_EQ(button.Fade().Level(), 0);
}

// Pressing skips the fade: the pressed frame shows at once, the timer stops and the level is set
// to full. MousePressed carries the button as argument 0 and the position as argument 2. Releasing
// inside the button emits Clicked and shows the hover frame.
TEST_F(ZemButtonTest, PressShowsPressedAtOnceAndReleaseClicksOnHover) {
  QSignalSpy clicked(&button, &PictureButton::Clicked);
  QSignalSpy pressed(&button, &PictureButton::MousePressed);
  QSignalSpy released(&button, &PictureButton::MouseReleased);
  Enter(button);
  button.FadeTick();
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(button.ShownFrame(), PictureButton::PressedFrame);
  EXPECT_FALSE(button.FadeTimerActive());
  EXPECT_FALSE(button.Fade().Active());
  EXPECT_EQ(button.Fade().Level(), 255);
  EXPECT_EQ(Shown(button), kFrameColors[2]);
  ASSERT_EQ(pressed.count(), 1);
  EXPECT_EQ(pressed.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
  EXPECT_EQ(pressed.at(0).at(2).toPoint(), QPoint(5, 5));
  EXPECT_EQ(clicked.count(), 0);

  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(button.ShownFrame(), PictureButton::HoverFrame);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(released.count(), 1);

  // Leaving now fades down from full hover.
  Leave(button);
  // The press set the level to 255, so the first fade-out tick blends at 255 and the next at 245.
  button.FadeTick();
  EXPECT_EQ(button.ShownBlend().pixelColor(0, 0), Blend(255));
  button.FadeTick();
  EXPECT_EQ(button.ShownBlend().pixelColor(0, 0), Blend(245));
}

// A release outside the button emits no Clicked, but the hover frame still shows.
TEST_F(ZemButtonTest, ReleaseOutsideDoesNotClick) {
  QSignalSpy clicked(&button, &PictureButton::Clicked);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 5));
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(button.ShownFrame(), PictureButton::HoverFrame);
}

// The right button emits MousePressed but changes neither the frame nor the click count.
TEST_F(ZemButtonTest, RightButtonReportsButKeepsTheLook) {
  QSignalSpy clicked(&button, &PictureButton::Clicked);
  QSignalSpy pressed(&button, &PictureButton::MousePressed);
  QTest::mousePress(&button, Qt::RightButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&button, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(button.ShownFrame(), PictureButton::NormalFrame);
}

// With Ani off, hovering swaps frames at once and no timer runs.
TEST_F(ZemButtonTest, WithoutAniHoverSwitchesAtOnce) {
  button.SetAni(false);
  Enter(button);
  EXPECT_FALSE(button.FadeTimerActive());
  EXPECT_EQ(button.ShownFrame(), PictureButton::HoverFrame);
  Leave(button);
  EXPECT_EQ(button.ShownFrame(), PictureButton::NormalFrame);
}

// A disabled button shows frame 3 however it is hovered, with Ani on or off. Enabling it returns
// it to the normal frame.
TEST_F(ZemButtonTest, DisabledShowsFourthFrameAndIgnoresHover) {
  button.setEnabled(false);
  EXPECT_EQ(button.ShownFrame(), PictureButton::DisabledFrame);
  EXPECT_EQ(Shown(button), kFrameColors[3]);
  Enter(button);
  EXPECT_FALSE(button.FadeTimerActive());
  EXPECT_EQ(button.ShownFrame(), PictureButton::DisabledFrame);
  Leave(button);
  EXPECT_EQ(button.ShownFrame(), PictureButton::DisabledFrame);
  button.SetAni(false);
  Enter(button);
  EXPECT_EQ(Shown(button), kFrameColors[3]);

  button.setEnabled(true);
  EXPECT_EQ(button.ShownFrame(), PictureButton::NormalFrame);
}

// Disabling during a fade stops the timer at once.
TEST_F(ZemButtonTest, DisablingMidFadeStopsTheFade) {
  Enter(button);
  button.FadeTick();
  button.FadeTick();
  button.setEnabled(false);
  EXPECT_FALSE(button.FadeTimerActive());
  EXPECT_EQ(button.ShownFrame(), PictureButton::DisabledFrame);
}

TEST_F(ZemButtonTest, HidingReturnsToRest) {
  // Play and pause swap places under the mouse; the hidden one must not come back lit.
  button.show();
  Enter(button);
  button.FadeTick();
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(button.ShownFrame(), PictureButton::HoverFrame);
  // Hiding puts the button back at rest: normal frame, timer stopped, level 0.
  button.hide();
  EXPECT_EQ(button.ShownFrame(), PictureButton::NormalFrame);
  EXPECT_FALSE(button.FadeTimerActive());
  EXPECT_EQ(button.Fade().Level(), 0);
}

// Uses the real timer. qWaitFor runs the event loop for up to 5 seconds, until the fade finishes.
TEST_F(ZemButtonTest, TimerDrivesTheFadeToTheEnd) {
  Enter(button);
  ASSERT_TRUE(button.FadeTimerActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button.FadeTimerActive(); }, 5000));
  EXPECT_EQ(button.ShownFrame(), PictureButton::HoverFrame);
}

TEST_F(ZemButtonTest, ClickHandlerMayDeleteTheButton) {
  auto *b = new PictureButton;
  b->SetPicture(FlatStrip(10, 10));
  // Because b is the context object, Qt drops this connection when b is deleted.
  QObject::connect(b, &PictureButton::Clicked, b, [b] { delete b; });
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(2, 2)); // must not touch the freed button
  SUCCEED();
}

TEST(ZemButtonCaption, DrawnInItsColourLeftOfCentre) {
  PictureButton b;
  QImage strip(4 * 200, 40, QImage::Format_ARGB32);
  strip.fill(Qt::white);
  b.SetPicture(strip);
  b.SetMYText(QStringLiteral("MMMM"));
  b.SetMYTextColor(Qt::black);
  const QImage shot = b.grab().toImage();
  QRect ink;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qGray(shot.pixel(x, y)) < 100) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isEmpty());
  // Starts at width/2 - textWidth/2 - 20 and sits below y = 9.
  const int centre = (ink.left() + ink.right()) / 2;
  // With frames 200 wide, the expected centre of the caption is 100 - 20 = 80. The 4-pixel slack
  // allows for font metrics.
  EXPECT_NEAR(centre, 100 - 20, 4);
  EXPECT_GE(ink.top(), 9);
  EXPECT_LE(ink.bottom(), 9 + 22);
}

} // namespace
} // namespace orv
