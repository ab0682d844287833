/*
 * Drives the effect window through its slots and widgets, using a generated clip as the current
 * source, recording dialogs and a real decoder. It checks settings, knob and position geometry,
 * previews, playback and the error paths. The fixture owns the state the window borrows: Make
 * builds the window, and Shown shows it and processes events so the show-time backup and previews
 * happen. Two plain tests pin the knob table and the letterboxed nearest-pixel fit.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/app_state.h"
#include "editors/timeline.h"
#include "effects/effect_knob.h"
#include "effects/effect_window.h"
#include "effects/old_film.h"
#include "media/ff_decoder.h"
#include "support/clip_maker.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv {
namespace {

// A 2-second 320 x 240 clip at 10 frames a second, made once for the window's tests.
const QString &WindowClip() {
  // Static, so the clip is made once per process and its folder lives until exit. On failure path
  // stays empty, and each SetUp stops on its assert.
  static QTemporaryDir dir;
  static QString path;
  if (path.isEmpty()) {
    test::ClipOptions opts;
    opts.fpsNum = 10;
    opts.durationSec = 2.0;
    opts.audio = false;
    opts.gopSize = 5;
    QString error;
    if (test::MakeClip(dir.path() + "/clip.avi", opts, &error))
      path = dir.path() + "/clip.avi";
    else
      ADD_FAILURE() << error.toStdString();
  }
  return path;
}

QString ProgramFolder() {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

class EffectWindowTest : public ::testing::Test {
protected:
  // Any report passed to the failure handler fails the test. 2000000 microseconds matches the
  // clip's 2 seconds, and programFolder is where the window looks for the old-film data.
  void SetUp() override {
    ASSERT_FALSE(WindowClip().isEmpty());
    dialogs.SetFailureHandler([](const QString &p) { ADD_FAILURE() << p.toStdString(); });
    state.folders.programFolder = ProgramFolder();
    AddSource(WindowClip(), 2000000);
  }
  void TearDown() override {
    // Hidden before destruction.
    if (window) window->hide();
    window.reset();
  }
  // The record is allocated with new and handed to state.SourceList; CurrentSource points at the
  // last entry.
  void AddSource(const QString &file, int64_t durationUs) {
    auto *item = new SourceRecord;
    item->FileName = file;
    item->Duration = durationUs;
    state.SourceList << item;
    state.CurrentSource = int(state.SourceList.size()) - 1;
  }
  // The window is given references to the fixture's state, context, dialogs and decoder, so tests
  // read those objects directly.
  EffectWindow &Make() {
    window = std::make_unique<EffectWindow>(state, editorState, context, dialogs, decoder);
    return *window;
  }
  // Shows the window as the main window does, without blocking in a modal loop.
  EffectWindow &Shown() {
    EffectWindow &w = window ? *window : Make();
    w.show();
    QCoreApplication::processEvents();
    return w;
  }
  // Moves the value knob to a left edge by a press, one move and a release.
  void DragValueKnobTo(int left) {
    const QPoint start(1000, 500);
    window->onValueKnobMousePressed(start);
    window->onValueKnobMouseMoved(start + QPoint(left - window->valueKnob->x(), 0));
    window->onValueKnobMouseReleased();
  }

  AppState state;
  EditorState editorState;
  EffectContext context;
  RecordingDialogs dialogs;
  TFFDecoder decoder;
  std::unique_ptr<EffectWindow> window;
};

// Construction zeroes every setting and drops old scratches, then puts the opened clip in
// context.Clip; destruction sets it back to null.
TEST_F(EffectWindowTest, CreationZeroesTheSettingsAndLendsTheClip) {
  state.Effects.Blur = 3;
  context.ScratchList.push_back(std::make_unique<ScratchLine>());
  EffectWindow &w = Make();
  EXPECT_EQ(state.Effects, EffectSettings{});
  EXPECT_TRUE(context.ScratchList.empty());
  ASSERT_TRUE(w.ClipOpen()) << "the build puts data/oldfilm.dat beside the tests";
  EXPECT_NE(context.Clip, nullptr);
  EXPECT_TRUE(dialogs.Calls().isEmpty());
  window.reset();
  EXPECT_EQ(context.Clip, nullptr); // never left pointing at a closed clip
}

// With no data file the message appears at once, and a 500 ms timer is started whose timeout
// reports the open error. The old film still applies with a null clip.
TEST_F(EffectWindowTest, MissingClipSaysSoAndTheWindowStillWorks) {
  QTemporaryDir empty;
  state.folders.programFolder = empty.path() + "/";
  EffectWindow &w = Make();
  EXPECT_FALSE(w.ClipOpen());
  EXPECT_EQ(context.Clip, nullptr);
  ASSERT_EQ(dialogs.Texts(), QStringList{"Can not find required files, please reinstall!"});
  EXPECT_EQ(dialogs.Titles(), QStringList{"Tips"});
  EXPECT_TRUE(w.openErrorTimer->isActive());
  EXPECT_EQ(w.openErrorTimer->interval(), 500);
  w.onOpenErrorTimerTimeout();
  EXPECT_EQ(dialogs.Texts().last(), "Open File Error!");

  // Old Film without its clip: scratches and desaturation, no crash.
  dialogs.Clear();
  Shown();
  w.onEffectClicked(kOldFilmTag);
  DragValueKnobTo(524);
  EXPECT_EQ(state.Effects.OldFilm, 10);
  EXPECT_FALSE(w.effectPreview->Picture().isNull());
  EXPECT_TRUE(dialogs.Calls().isEmpty());
}

// The setting is made after construction, which would zero it, and before showing, which takes the
// backup.
TEST_F(EffectWindowTest, ShowingTakesTheBackupAndShowsBothPreviews) {
  EffectWindow &w = Make();
  state.Effects.Brightness = 255; // set elsewhere before the window opens
  Shown();
  EXPECT_EQ(w.EffectBackup().Brightness, 255);
  EXPECT_EQ(w.SelectedEffect(), 0);
  EXPECT_FALSE(w.effectButtons[0]->isEnabled());
  EXPECT_TRUE(w.effectButtons[1]->isEnabled());
  // The knob table puts 255 on this row at left 524, and the position knob starts at 38 with an
  // empty fill.
  EXPECT_EQ(w.valueKnob->x(), 524);
  EXPECT_EQ(w.valueLabel->text(), "255");
  EXPECT_EQ(w.positionKnob->x(), 38);
  EXPECT_EQ(w.positionFill->width(), 0);
  EXPECT_TRUE(w.playButton->isVisible());
  EXPECT_FALSE(w.pauseButton->isVisible());
  EXPECT_EQ(editorState.VideoDuration, 2000000);
  ASSERT_EQ(w.PreviewFrame().size(), QSize(320, 240));
  EXPECT_EQ(w.sourcePreview->Picture().size(), QSize(320, 240));
  // Full brightness on the right only: every channel c becomes c + (255 - c) * 255 div 256.
  const QImage before = w.sourcePreview->Picture().convertToFormat(QImage::Format_RGB32);
  const QImage after = w.effectPreview->Picture().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(after.size(), before.size());
  int dark = 0;
  for (int y = 0; y < 240; y += 8)
    for (int x = 0; x < 320; x += 8) {
      // Any c gives at least 254, since c = 0 gives 255 * 255 / 256 = 254. The dark count shows
      // the source was not already bright, so the check means something.
      EXPECT_GE(qRed(after.pixel(x, y)), 254);
      dark += qGray(before.pixel(x, y)) < 200;
    }
  EXPECT_GT(dark, 0);
  EXPECT_TRUE(dialogs.Calls().isEmpty());
}

TEST_F(EffectWindowTest, CancelAfterMirrorOnPutsTheSettingAndItsToggleBack) {
  EffectWindow &w = Shown();
  ASSERT_TRUE(w.mirrorOffButton->isVisible());
  const QImage plain = w.effectPreview->Picture();
  QTest::mouseClick(w.mirrorOffButton, Qt::LeftButton);
  EXPECT_EQ(state.Effects.MirrorHorizontal, 1);
  EXPECT_TRUE(w.mirrorOnButton->isVisible());
  EXPECT_FALSE(w.mirrorOffButton->isVisible());
  // mirrored(true, false) flips left to right only, matching MirrorHorizontal.
  EXPECT_EQ(w.effectPreview->Picture(), plain.mirrored(true, false));
  // Cancel restores the backup taken at show and hides the window. isVisibleTo is used because a
  // hidden window reports its children hidden.
  QTest::mouseClick(w.cancelButton, Qt::LeftButton);
  EXPECT_EQ(state.Effects.MirrorHorizontal, 0);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.mirrorOffButton->isVisibleTo(&w));
  EXPECT_FALSE(w.mirrorOnButton->isVisibleTo(&w));

  // OK keeps what was set.
  Shown();
  QTest::mouseClick(w.flipOffButton, Qt::LeftButton);
  QTest::mouseClick(w.okButton, Qt::LeftButton);
  EXPECT_EQ(state.Effects.FlipVertical, 1);
  EXPECT_TRUE(w.flipOnButton->isVisibleTo(&w));
}

// Brightness is tag 0 and Blur tag 4.
TEST_F(EffectWindowTest, ResetClearsTheSelectedSettingResetAllClearsEverything) {
  EffectWindow &w = Shown();
  w.onMirrorClicked();
  w.onFlipClicked();
  DragValueKnobTo(400); // Brightness
  w.onEffectClicked(4); // Blur
  DragValueKnobTo(300);
  ASSERT_NE(state.Effects.Brightness, 0);
  ASSERT_NE(state.Effects.Blur, 0);

  // Reset clears only the selected effect and moves the knob to that row's zero, 316. Reset all
  // clears everything and moves the knob to the zero of the selected Blur row, 108.
  w.onEffectClicked(0);
  QTest::mouseClick(w.resetButton, Qt::LeftButton);
  EXPECT_EQ(state.Effects.Brightness, 0);
  EXPECT_EQ(w.valueKnob->x(), 316);
  EXPECT_EQ(w.valueLabel->text(), "0");
  EXPECT_NE(state.Effects.Blur, 0);
  EXPECT_EQ(state.Effects.MirrorHorizontal, 1);

  w.onEffectClicked(4);
  QTest::mouseClick(w.resetAllButton, Qt::LeftButton);
  EXPECT_EQ(state.Effects, EffectSettings{});
  EXPECT_EQ(w.valueKnob->x(), 108);
  EXPECT_EQ(w.valueLabel->text(), "0");
  EXPECT_TRUE(w.mirrorOffButton->isVisible());
  EXPECT_TRUE(w.flipOffButton->isVisible());
  EXPECT_FALSE(w.mirrorOnButton->isVisible());
  EXPECT_FALSE(w.flipOnButton->isVisible());
  EXPECT_EQ(w.effectPreview->Picture(),
            w.sourcePreview->Picture().convertToFormat(w.effectPreview->Picture().format()));
}

// The track runs from 108 to 524, so 530 is rejected and the knob stays at the old-film zero of
// 108.
TEST_F(EffectWindowTest, OldFilmAtTheRightEndGivesTenAndTenFreshScratches) {
  EffectWindow &w = Shown();
  w.onEffectClicked(kOldFilmTag);
  context.ScratchList.push_back(std::make_unique<ScratchLine>()); // an old one, to be dropped
  DragValueKnobTo(530); // past the end of the track: the knob stays
  EXPECT_EQ(w.valueKnob->x(), 108);
  DragValueKnobTo(524);
  EXPECT_EQ(w.valueKnob->x(), 524);
  EXPECT_EQ(state.Effects.OldFilm, 10);
  EXPECT_EQ(w.valueLabel->text(), "10");
  // Ten new scratches, each drawn once by the preview that followed the move.
  ASSERT_EQ(context.ScratchList.size(), 10u);
  for (const auto &line : context.ScratchList) {
    EXPECT_GE(line->Life, 10 - 1);
    EXPECT_LE(line->Life, 99 - 1);
    EXPECT_FALSE(line->Finished);
  }
  // Nearly grey, darker columns where the scratches are.
  const QImage after = w.effectPreview->Picture();
  ASSERT_EQ(after.format(), QImage::Format_BGR888);
  int coloured = 0;
  for (int y = 0; y < after.height(); y += 4)
    for (int x = 0; x < after.width(); x += 4) {
      const uint8_t *px = after.constScanLine(y) + 3 * x;
      // A pixel counts as coloured when its channels differ by more than 6. Saturation factor 5
      // leaves almost none.
      coloured += std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}) > 6;
    }
  EXPECT_EQ(coloured, 0);
}

// The knob table at both ends and at zero, row by row.
TEST(EffectKnobTable, EndsAndZeroOfEveryRow) {
  struct Row {
    int tag;
    int zero;
    int rightValue; // at left 524
    int leftValue;  // at left 108
  } rows[] = {
      {0, 316, 255, -255}, {1, 316, 255, -255}, {2, 316, 255, -255},
      {3, 108, 100, 0},    {4, 108, 10, 0},     {5, 108, 10, 0},
      {6, 108, 10, 0},     {7, 108, 255, 0},    {8, 108, 10, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.tag);
    EXPECT_EQ(KnobZero(r.tag), r.zero);
    EXPECT_EQ(KnobValue(r.tag, r.zero), 0);
    EXPECT_EQ(KnobLeft(r.tag, 0), r.zero);
    EXPECT_EQ(KnobValue(r.tag, 524), r.rightValue);
    EXPECT_EQ(KnobValue(r.tag, 108), r.leftValue);
  }
  // Half-way values go to the even neighbour, in both directions.
  struct Tie {
    // For example tag 0 at 420 gives 104 * 255 / 208 = 127.5, and tag 3 at 160 gives 52 * 100 /
    // 416 = 12.5; halves go to the even neighbour.
    int tag, left, value;
  } ties[] = {
      {0, 420, 128}, {0, 212, -128}, // +-127.5
      {3, 160, 12},                  // 12.5
      {4, 212, 2},   {8, 420, 8},    // 2.5, 7.5
      {7, 316, 128},                 // 127.5
  };
  for (const Tie &t : ties) EXPECT_EQ(KnobValue(t.tag, t.left), t.value) << t.tag << " " << t.left;
  EXPECT_EQ(KnobLeft(0, 255), 524);
  EXPECT_EQ(KnobLeft(0, -255), 108);
  EXPECT_EQ(KnobLeft(3, 100), 523); // 415 + 108
  EXPECT_EQ(KnobLeft(3, 10), 150);  // 41.5 -> 42
  EXPECT_EQ(KnobLeft(3, 30), 232);  // 124.5 -> 124
  EXPECT_EQ(KnobLeft(8, 10), 523);
  EXPECT_EQ(KnobLeft(8, 1), 150); // 41.5 -> 42
  EXPECT_EQ(KnobLeft(8, 3), 232); // 124.5 -> 124
  EXPECT_EQ(KnobLeft(7, 255), 523);
  // On the colour rows a value put back on the knob lands where it was read.
  for (int left = 108; left <= 524; ++left) EXPECT_EQ(KnobLeft(1, KnobValue(1, left)), left);
}

TEST_F(EffectWindowTest, TheKnobFollowsTheTableForEveryEffectButton) {
  EffectWindow &w = Shown();
  for (int tag = 0; tag < kEffectButtons; ++tag) {
    SCOPED_TRACE(tag);
    w.onEffectClicked(tag);
    EXPECT_EQ(w.valueKnob->x(), KnobZero(tag));
    for (int left : {524, 108}) {
      DragValueKnobTo(left);
      EXPECT_EQ(w.valueKnob->x(), left);
      // EffectValue reads the setting belonging to a tag, so the stored value and the label both
      // follow the table.
      EXPECT_EQ(EffectValue(state.Effects, tag), KnobValue(tag, left));
      EXPECT_EQ(w.valueLabel->text(), QString::number(KnobValue(tag, left)));
    }
    DragValueKnobTo(KnobZero(tag));
    EXPECT_EQ(EffectValue(state.Effects, tag), 0);
  }
  // Moving one effect touched no other: all back at 0.
  EXPECT_EQ(state.Effects, EffectSettings{});
}

// 4096 bytes of 'x' cannot be decoded. Showing starts the 500 ms timer, and the error appears only
// when it fires, after which the window hides and the decoder is closed.
TEST_F(EffectWindowTest, ASourceThatCannotBeDecodedClosesTheWindowAfterHalfASecond) {
  QTemporaryDir dir;
  const QString broken = dir.path() + "/broken.avi";
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4096, 'x'));
  f.close();
  AddSource(broken, 1000000);
  EffectWindow &w = Make();
  w.show();
  ASSERT_TRUE(w.openErrorTimer->isActive());
  EXPECT_EQ(w.openErrorTimer->interval(), 500);
  EXPECT_TRUE(dialogs.Calls().isEmpty()); // nothing said before the delay
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
  EXPECT_EQ(dialogs.Texts(), QStringList{"Open File Error!"});
  EXPECT_FALSE(decoder.IsOpen());
}

TEST_F(EffectWindowTest, PlaybackMovesThePositionKnobAndStopRewinds) {
  EffectWindow &w = Shown();
  QTest::mouseClick(w.playButton, Qt::LeftButton);
  EXPECT_TRUE(w.playTimer->isActive());
  EXPECT_TRUE(w.pauseButton->isVisible());
  for (int i = 0; i < 8; ++i) w.onPlayTimerTimeout();
  EXPECT_GT(decoder.FrameTime(), 0);
  // The position knob x and the fill width are both read from the decoder's frame time over the
  // 2-second clip.
  EXPECT_EQ(w.positionKnob->x(), int(571 * decoder.FrameTime() / 2000000) + 37);
  EXPECT_EQ(w.positionFill->width(), w.positionKnob->x() - 38);

  // A tick while another run of the effects holds the lock does nothing.
  const int64_t at = decoder.FrameTime();
  {
    // Holding EffectBusy makes the tick skip its run, so the frame time stays put.
    std::lock_guard lock(state.EffectBusy);
    w.onPlayTimerTimeout();
  }
  EXPECT_EQ(decoder.FrameTime(), at);

  // Dragging the value knob pauses playback and resumes it on release.
  w.onValueKnobMousePressed({0, 0});
  w.onValueKnobMouseMoved({5, 0});
  EXPECT_FALSE(w.playTimer->isActive());
  w.onValueKnobMouseReleased();
  EXPECT_TRUE(w.playTimer->isActive());

  // Stop rewinds both the decoder and the position knob to the start.
  QTest::mouseClick(w.stopButton, Qt::LeftButton);
  EXPECT_FALSE(w.playTimer->isActive());
  EXPECT_TRUE(w.playButton->isVisible());
  EXPECT_EQ(w.positionKnob->x(), 38);
  EXPECT_EQ(w.positionFill->width(), 0);
  EXPECT_EQ(decoder.FrameTime(), 0);

  // Playing past the end goes round to the start.
  w.onPlayClicked();
  // 25 ticks are more than the clip's 20 frames, so the time must have wrapped back into the first
  // second.
  for (int i = 0; i < 25; ++i) w.onPlayTimerTimeout();
  EXPECT_LT(decoder.FrameTime(), 1000000);
  w.onPauseClicked();
  EXPECT_FALSE(w.playTimer->isActive());
}

TEST_F(EffectWindowTest, DraggingThePositionKnobSeeksAndShowsThatFrame) {
  EffectWindow &w = Shown();
  w.onPositionKnobMousePressed({100, 0});
  // 2000000 / 570 = 3508.77 rounds to 3509 microseconds per pixel, so the target is 285 * 3509 =
  // 1000065. The frame shown is at or after it and within one 100000-microsecond frame.
  w.onPositionKnobMouseMoved({100 + 285, 0}); // half-way: 285 * round(2000000 / 570)
  w.onPositionKnobMouseReleased();
  EXPECT_EQ(w.positionKnob->x(), 38 + 285);
  EXPECT_EQ(w.positionFill->width(), 285);
  EXPECT_EQ(editorState.SeekTarget, 285 * 3509);
  EXPECT_GE(decoder.FrameTime(), 285 * 3509);
  EXPECT_LT(decoder.FrameTime(), 285 * 3509 + 100001);
  // Outside its track the knob stays.
  w.onPositionKnobMousePressed({0, 0});
  w.onPositionKnobMouseMoved({-400, 0});
  w.onPositionKnobMouseReleased();
  EXPECT_EQ(w.positionKnob->x(), 38 + 285);
}

// Scale is min(8 / 4, 8 / 2) = 2, giving 8 x 4 content centred with two black rows above and
// below.
TEST(FitNearestTest, CentresScalesAndSamplesNearest) {
  QImage p(4, 2, QImage::Format_RGB32);
  for (int x = 0; x < 4; ++x) {
    p.setPixel(x, 0, qRgb(10 * x, 0, 0));
    p.setPixel(x, 1, qRgb(0, 10 * x, 0));
  }
  // 4 x 2 into 8 x 8: doubled to 8 x 4, two black rows above and below.
  const QImage out = FitNearest(p, QSize(8, 8));
  ASSERT_EQ(out.size(), QSize(8, 8));
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(out.pixel(x, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(x, 1), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(x, 2), qRgb(10 * (x / 2), 0, 0));
    EXPECT_EQ(out.pixel(x, 5), qRgb(0, 10 * (x / 2), 0));
    EXPECT_EQ(out.pixel(x, 6), qRgb(0, 0, 0));
  }
  // Shrinking picks whole source pixels, never blends them: 4 x 2 into 2 x 2 shows one row
  // of two, from the pixel centres (1, 1) and (3, 1).
  const QImage small = FitNearest(p, QSize(2, 2));
  EXPECT_EQ(small.pixel(0, 0), qRgb(0, 10, 0));
  EXPECT_EQ(small.pixel(1, 0), qRgb(0, 30, 0));
  EXPECT_EQ(small.pixel(0, 1), qRgb(0, 0, 0));
  // A null source gives an all-black picture of the requested size.
  EXPECT_TRUE(FitNearest(QImage(), QSize(3, 3)).pixel(1, 1) == qRgb(0, 0, 0));
}

} // namespace
} // namespace orv
