#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "app/add_wait.h"
#include "app/app_windows.h"
#include "app/main_window.h"
#include "app/snap_tips_window.h"
#include "app/video_view.h"
#include "core/rounding.h"
#include "layers/layer.h"
#include "layers/layer_kinds.h"
#include "layers/layer_renderer.h"
#include "media/media_fixture.h"
#include "platform/desktop.h"
#include "sources/source_list_view.h"
#include "ui/gauge.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv::test {
namespace {

// Player events come from its own threads; sanitizer builds are slow.
constexpr int kWaitMs = 60000;

// Records each folder the window asks to open and reports success, so no file manager starts.
class RecordingDesktop : public Desktop {
public:
  QStringList folders;
  bool OpenFolder(const QString &folder) override {
    folders << folder;
    return true;
  }
};

// A mouse drag on a knob as the window system delivers it: press, moves with the button
// held (each to the cursor's new screen x), release.
class KnobDrag {
public:
  // The press is at local (4, 4); the cursor's global place is kept because each move is sent with
  // a global x while the local point stays (4, 4) as the knob moves under it.
  explicit KnobDrag(PictureButton *knob) : knob_(knob) {
    QTest::mousePress(knob_, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    cursor_ = knob_->mapToGlobal(QPoint(4, 4));
  }
  void MoveBy(int dx) {
    cursor_ += QPoint(dx, 0);
    // A move event has no triggering button, so it gets Qt::NoButton, while Qt::LeftButton is
    // given as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), QPointF(cursor_), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(knob_, &move);
  }
  void Release() { QTest::mouseRelease(knob_, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4)); }

private:
  PictureButton *knob_;
  QPoint cursor_;
};

// Closes whatever modal window opens, and remembers its title, until stopped.
class ModalCloser {
public:
  ModalCloser() {
    timer_.setInterval(10);
    // The timer fires inside the nested event loop of a dialog's exec(), so it can close the
    // dialog that is blocking the test.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        titles << dialog->windowTitle();
        if (onOpen) onOpen(dialog);
        dialog->hide(); // ends exec() whatever the window does on reject
      }
    });
    timer_.start();
  }
  QStringList titles;
  std::function<void(QDialog *)> onOpen;

private:
  QTimer timer_;
};

class PreviewTest : public MediaFixture {
protected:
  // The documents folder is pointed at the temporary folder so default pictures land under
  // PictureFolder(); the dummy SDL audio driver lets clips with sound play without an audio
  // device.
  void SetUp() override {
    ASSERT_TRUE(documents.isValid());
    qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
    qputenv("SDL_AUDIODRIVER", "dummy");
  }
  void TearDown() override {
    // The window is destroyed before the variable is unset, so its teardown still sees the
    // temporary documents folder.
    form.reset();
    qunsetenv("ORVANEL_DOCUMENTS_DIR");
  }

  void MakeWindow() {
    form = std::make_unique<MainWindow>(
        state, MainWindowServices{dialogs, desktop, power, [] { return QString(); }});
    ASSERT_TRUE(form->LibrariesLoaded());
    // A fixed clock gives every snapshot the same time in its name, so file names can be checked
    // exactly.
    form->SetClock([] { return QDateTime(QDate(2024, 5, 2), QTime(14, 3, 7)); });
    form->show();
  }
  // Form() follows window when the test that builds every window has set it, and form otherwise.
  MainWindow &Form() { return window ? *window : *form; }

  QString MakeClip(const QString &name, bool audio = true, double seconds = 3.0, int fps = 25) {
    ClipOptions opts;
    opts.durationSec = seconds;
    opts.fpsNum = fps;
    opts.audio = audio;
    return Clip(name, opts);
  }
  // The file picker's answer is queued before the add action runs; AddEnded must report true
  // before the list is checked.
  void AddSources(const QStringList &files) {
    dialogs.Answer(DialogAnswer::Files(files));
    Form().addFilesAction->trigger();
    ASSERT_TRUE(AddEnded(Form()));
    ASSERT_FALSE(state.SourceList.isEmpty());
  }

  // Playing means the pause button is shown and the play button hidden.
  bool Playing() { return !Form().pauseButton->isHidden() && Form().playButton->isHidden(); }
  // Stopped requires both the player's Stop state and the stopped look of the controls.
  bool Stopped() {
    return Form().Player().State() == PlayState::Stop && Form().videoPanel->isHidden() &&
           !Form().playButton->isHidden() && Form().pauseButton->isHidden();
  }
  // Plays until a picture is on screen.
  void Play() {
    emit Form().playButton->Clicked();
    // Waiting for a non-null screen frame ensures a picture has been decoded, not just that the
    // buttons swapped.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Playing() && !Form().Player().ScreenFrame().isNull(); }, kWaitMs))
        << "never played";
  }
  void Pause() {
    emit Form().pauseButton->Clicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form().playButton->isHidden(); }, kWaitMs));
  }
  // The whole stopped look: the player's state as the controls show it.
  void ExpectStoppedControls(bool playOffered = true) {
    MainWindow &w = Form();
    EXPECT_TRUE(w.videoPanel->isHidden());
    EXPECT_FALSE(w.playButton->isHidden());
    EXPECT_EQ(w.playButton->isEnabled(), playOffered);
    EXPECT_TRUE(w.pauseButton->isHidden());
    EXPECT_FALSE(w.stopButton->isEnabled());
    EXPECT_FALSE(w.snapshotButton->isEnabled());
    EXPECT_EQ(w.seekKnob->x(), MainWindow::kSeekLeft);
    EXPECT_EQ(w.seekFill->width(), 0);
  }
  // The default picture folder under the documents folder set in SetUp, ending in a slash.
  QString PictureFolder() const { return documents.path() + "/Quillmere/Orvanel/OutputPicture/"; }

  QTemporaryDir documents;
  AppState state;
  RecordingDialogs dialogs;
  RecordingDesktop desktop;
  FakePower power;
  std::unique_ptr<MainWindow> form;
  MainWindow *window = nullptr; // set when the test runs every window
};

TEST_F(PreviewTest, PlayShowsThePlayerAndPlayingAgainResumesTheSameFile) {
  MakeWindow();
  AddSources({MakeClip("clip.avi")});
  EXPECT_TRUE(form->playButton->isEnabled());
  ExpectStoppedControls();
  // Counting FileOpened tells a resume, which opens nothing, from a fresh start.
  QSignalSpy opened(&form->Player(), &TFFPlayer::FileOpened);

  Play();
  EXPECT_FALSE(form->videoPanel->isHidden());
  EXPECT_TRUE(form->stopButton->isEnabled());
  EXPECT_TRUE(form->snapshotButton->isEnabled());
  ASSERT_EQ(opened.count(), 1);
  // VideoDuration comes from the first argument of FileOpened; a three-second clip gives more than
  // 2500000 in these units.
  EXPECT_EQ(form->Preview().VideoDuration, opened[0][0].toLongLong());
  EXPECT_GT(form->Preview().VideoDuration, 2500000);
  // 240 is the volume of the knob at rest at 812: (812 - 772) x 6.
  EXPECT_EQ(form->Player().AudioVolume(), 240) << "the knob's first place";
  // The position events carry the knob along, the fill behind it.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return form->seekKnob->x() > MainWindow::kSeekLeft; }, kWaitMs));
  // The fill starts at 446, one past kSeekLeft (445), and reaches the knob's left edge.
  EXPECT_EQ(form->seekFill->x(), 446);
  EXPECT_EQ(form->seekFill->width(), form->seekKnob->x() - 446);

  Pause();
  EXPECT_TRUE(form->pauseButton->isHidden());
  EXPECT_FALSE(form->videoPanel->isHidden()) << "a paused picture stays on screen";
  EXPECT_TRUE(form->Player().IsPausedOrIdle());
  Play();
  EXPECT_EQ(opened.count(), 1) << "the paused file resumes, it is not opened again";

  emit form->stopButton->Clicked();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Stopped(); }, kWaitMs));
  ExpectStoppedControls();

  // Space plays and pauses; after a stop the file opens afresh.
  QTest::keyClick(form.get(), Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Playing(); }, kWaitMs));
  EXPECT_EQ(opened.count(), 2);
  QTest::keyClick(form.get(), Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->playButton->isHidden(); }, kWaitMs));
  EXPECT_TRUE(form->Player().IsPausedOrIdle());
}

// Every command that changes the sources or the layers stops the preview; the next play
// opens the selected file from its start.
TEST_F(PreviewTest, EveryStopLeavesTheControlsStoppedAndTheNextPlayOpensAfresh) {
  MakeWindow();
  const QStringList clips = {MakeClip("a.avi"), MakeClip("b.avi")};
  QDialog editor;
  editor.setWindowTitle("editor");
  form->SetTextEditor(&editor);
  form->SetImageEditor(&editor);
  // Each case runs a command while b.avi is playing and names the file the next play should open.
  struct Case {
    const char *name;
    std::function<void()> command;
    const char *playsNext; // nullptr: nothing left to play
  } cases[] = {
      {"a click on another row",
       [&] { QTest::mouseClick(form->sourceListView, Qt::LeftButton, {}, QPoint(200, 20)); },
       "a.avi"},
      {"Remove", [&] { form->removeAction->trigger(); }, "a.avi"},
      {"Clear", [&] { emit form->clearButton->Clicked(); }, nullptr},
      {"the text editor", [&] { emit form->textButton->Clicked(); }, "b.avi"},
      {"the image editor", [&] { form->addImageAction->trigger(); }, "b.avi"},
      {"adding a file", [&] { AddSources({MakeClip("c.avi")}); }, "c.avi"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing first means each case starts from an empty list, with only the two clips added
    // back.
    form->onClearClicked();
    AddSources(clips); // b.avi is selected
    Play();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->seekKnob->x() > MainWindow::kSeekLeft; }, kWaitMs));
    // A fresh closer per case dismisses the editor dialog that the editor commands open with
    // exec().
    ModalCloser closer;
    c.command();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Stopped(); }, kWaitMs));
    ExpectStoppedControls(c.playsNext != nullptr);
    // An empty FileName shows the stop let the file go, so the next play must open it again.
    EXPECT_TRUE(form->Player().FileName().isEmpty());
    if (c.playsNext == nullptr) {
      emit form->playButton->Clicked(); // also when offered, nothing to play
      // Both the signal and the slot are tried; the 50 ms wait gives any late start time to show.
      form->onPlayClicked();
      QTest::qWait(50);
      EXPECT_TRUE(Stopped());
      continue;
    }
    QSignalSpy opened(&form->Player(), &TFFPlayer::FileOpened);
    QSignalSpy positions(&form->Player(), &TFFPlayer::PositionChanged);
    Play();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(QFileInfo(form->Player().FileName()).fileName(), c.playsNext);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !positions.isEmpty(); }, kWaitMs));
    // The first position after the reopen is under 1000000, so playback began at the start.
    EXPECT_LT(positions[0][0].toLongLong(), 1000000) << "from the start";
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(PreviewTest, SeekKnobDraggedToTheFarRightSeeksThereAndPlaybackGoesOn) {
  MakeWindow();
  // Pictures 10 ms apart, so that one lies at 369/370 of the file.
  AddSources({MakeClip("long.mkv", false, 4.0, 100)});
  Play();
  const int64_t duration = form->Preview().VideoDuration;
  ASSERT_GT(duration, 0);
  QSignalSpy positions(&form->Player(), &TFFPlayer::PositionChanged);

  KnobDrag drag(form->seekKnob);
  EXPECT_TRUE(form->Preview().MouseIsDown);
  // The move brings the knob to kSeekLeft + 369 = 814, and the fill is 814 - 446 = 368 wide.
  drag.MoveBy(MainWindow::kSeekLeft + 369 - form->seekKnob->x());
  EXPECT_EQ(form->seekKnob->x(), 814);
  EXPECT_EQ(form->seekFill->width(), 368);
  // The target is position 369 times the length of one of 370 steps, rounded half to even, as the
  // window computes it.
  const int64_t target = 369 * RoundHalfEven(static_cast<double>(duration) / 370.0);
  EXPECT_EQ(form->Preview().SeekTarget, target);
  // Pressing the knob paused playback and recorded that it must resume on release; release clears
  // that flag.
  EXPECT_TRUE(form->Preview().ResumeAfterDrag) << "the drag paused playback";
  EXPECT_TRUE(form->Player().IsPausedOrIdle());
  // One pixel further is off the track: the knob stays, the seek goes to the same place.
  drag.MoveBy(1);
  EXPECT_EQ(form->seekKnob->x(), 814);
  EXPECT_EQ(form->Preview().SeekTarget, target);
  drag.Release();
  EXPECT_FALSE(form->Preview().MouseIsDown);
  EXPECT_FALSE(form->Preview().ResumeAfterDrag);

  // Any reported position at or past the target proves the seek landed and playback went on.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QList<QVariant> &p : positions)
          if (p[0].toLongLong() >= target) return true;
        return false;
      },
      kWaitMs))
      << "no picture from the seek target on was shown";
  EXPECT_GE(form->seekKnob->x(), 800);
}

TEST_F(PreviewTest, KnobsFollowTheDragArithmeticAndTheVolumeKnobReturnsOnAnEmptyList) {
  MakeWindow();
  // At rest the volume knob is at 812 and its fill spans 772 to 817, 45 pixels wide.
  EXPECT_EQ(form->volumeKnob->pos(), QPoint(812, 383));
  EXPECT_EQ(form->volumeFill->geometry(), QRect(772, 384, 45, 10));
  EXPECT_EQ(form->seekKnob->pos(), QPoint(445, 357));

  // Nothing has been opened: the seek knob has no length to stand for and does not move.
  {
    KnobDrag drag(form->seekKnob);
    // With nothing opened the press is not taken as a drag: MouseIsDown stays false and the move
    // is ignored.
    EXPECT_FALSE(form->Preview().MouseIsDown);
    drag.MoveBy(100);
    drag.Release();
    EXPECT_EQ(form->seekKnob->x(), MainWindow::kSeekLeft);
    EXPECT_EQ(form->Preview().SeekTarget, 0);
  }

  // Each move goes from the cursor's last place, whether the knob followed it or not.
  struct Step {
    int dx;
    int left; // where the knob is afterwards
    // The volume follows the knob as (left - 772) x 6, so 802 gives 180 and 811 gives 234.
    int volume;
  } steps[] = {
      {-10, 802, 180}, // (802 - 772) x 6
      {+20, 802, 180}, // 822 is off the track
      {-31, 802, 180}, // and so is 771
      {-30, 772, 0},   //
      {+39, 811, 234}, // the highest a drag reaches
      {+1, 811, 234},  // 812 is only the resting place
  };
  KnobDrag drag(form->volumeKnob);
  EXPECT_TRUE(form->Preview().MouseIsDown);
  // cursor sums the moves only for the failure message.
  int cursor = 0;
  for (const Step &s : steps) {
    cursor += s.dx;
    drag.MoveBy(s.dx);
    EXPECT_EQ(form->volumeKnob->x(), s.left) << "cursor moved " << cursor;
    EXPECT_EQ(form->volumeFill->width(), s.left - 772);
    EXPECT_EQ(form->Player().AudioVolume(), s.volume);
  }
  drag.Release();
  EXPECT_FALSE(form->Preview().MouseIsDown);
  // With no sources, letting go puts the knob back at rest, with the fill at 45 and the volume at
  // 240.
  EXPECT_EQ(form->volumeKnob->x(), 812) << "an empty list puts the knob back";
  EXPECT_EQ(form->volumeFill->width(), 45);
  EXPECT_EQ(form->Player().AudioVolume(), 240);

  // With a source listed the knob stays where it was let go, and the next play takes it.
  AddSources({MakeClip("clip.avi")});
  KnobDrag again(form->volumeKnob);
  again.MoveBy(-20);
  again.Release();
  // 812 - 20 = 792 leaves a fill of 20; the next play applies 20 x 6 = 120.
  EXPECT_EQ(form->volumeKnob->x(), 792);
  EXPECT_EQ(form->volumeFill->width(), 20);
  Play();
  EXPECT_EQ(form->Player().AudioVolume(), 120);
}

TEST_F(PreviewTest, SoundAndMuteButtonsSwapAndDoNothingWhileTheListIsEmpty) {
  MakeWindow();
  emit form->soundButton->Clicked();
  // With no sources the sound button ignores the click and mute stays off.
  EXPECT_FALSE(form->soundButton->isHidden()) << "an empty list";
  EXPECT_TRUE(form->muteButton->isHidden());
  EXPECT_FALSE(form->Player().Mute());

  AddSources({MakeClip("clip.avi")});
  emit form->soundButton->Clicked();
  EXPECT_TRUE(form->soundButton->isHidden());
  EXPECT_FALSE(form->muteButton->isHidden());
  EXPECT_TRUE(form->Player().Mute());
  // Muting hides the volume knob and its fill; unmuting shows them again.
  EXPECT_TRUE(form->volumeKnob->isHidden());
  EXPECT_TRUE(form->volumeFill->isHidden());
  emit form->muteButton->Clicked();
  EXPECT_FALSE(form->soundButton->isHidden());
  EXPECT_TRUE(form->muteButton->isHidden());
  EXPECT_FALSE(form->Player().Mute());
  EXPECT_FALSE(form->volumeKnob->isHidden());
  EXPECT_FALSE(form->volumeFill->isHidden());
}

TEST_F(PreviewTest, AFileWithoutSoundPlaysOnTheSystemClock) {
  MakeWindow();
  AddSources({MakeClip("silent.mkv", false)});
  QSignalSpy positions(&form->Player(), &TFFPlayer::PositionChanged);
  Play();
  // An audio stream index of -1 means the player found no sound; the video stream is still found.
  EXPECT_EQ(form->Player().AudioStreamIndex(), -1);
  EXPECT_NE(form->Player().VideoStreamIndex(), -1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !positions.isEmpty() && positions.last()[0].toLongLong() > 200000; }, kWaitMs))
      << "the position never moved";
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return form->seekKnob->x() > MainWindow::kSeekLeft; }, kWaitMs));
}

TEST_F(PreviewTest, AFileThatCannotBeOpenedLeavesTheControlsStopped) {
  MakeWindow();
  const QString clip = MakeClip("gone.avi");
  AddSources({clip});
  // Spoilt after it was listed.
  QFile file(clip);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The clip is overwritten with random bytes after it was listed, so opening it fails when play
  // is pressed.
  file.write(RandomBytes(5000));
  file.close();

  QSignalSpy failed(&form->Player(), &TFFPlayer::OpenFailed);
  QSignalSpy states(&form->Player(), &TFFPlayer::StateChanged);
  emit form->playButton->Clicked();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, kWaitMs));
  QTest::qWait(100); // anything late would arrive here
  // No StateChanged arrives at all, so the controls never leave the stopped look.
  EXPECT_TRUE(states.isEmpty());
  ExpectStoppedControls();
  EXPECT_EQ(dialogs.Calls().size(), 1) << "the picker only: no message";
}

// Snapshots are named after the source and the time, in the chosen format, and never replace
// a picture already there.
TEST_F(PreviewTest, SnapshotsAreNamedAfterTheSourceAndTheTimeAndNeverOverwrite) {
  MakeWindow();
  AddSources({MakeClip("clip.mp4")});
  const QString folder = PathOf("pictures");
  ASSERT_TRUE(QDir().mkpath(folder));
  SetupIni ini(state.folders);
  // Without a trailing separator, the save path must still join folder and file name.
  ini.WriteString("SnapDIR", folder); // no trailing separator: one is added
  Play();
  Pause();
  const QImage screen = form->Player().ScreenFrame();
  ASSERT_FALSE(screen.isNull());

  struct Case {
    QAction *format;
    const char *file;
    const char *readAs;
  } cases[] = {
      {form->snapshotJpegAction, "clip(2024-05-02 14.03.07).JPG", "jpeg"},
      {form->snapshotJpegAction, "clip(2024-05-02 14.03.07) (2).JPG", "jpeg"},
      {form->snapshotBmpAction, "clip(2024-05-02 14.03.07).BMP", "bmp"},
      {form->snapshotJpegAction, "clip(2024-05-02 14.03.07) (3).JPG", "jpeg"},
  };
  QByteArray first;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    c.format->trigger();
    emit form->snapshotButton->Clicked();
    const QString path = folder + "/" + c.file;
    ASSERT_TRUE(QFileInfo::exists(path));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), c.readAs);
    const QImage saved = reader.read();
    EXPECT_EQ(saved.size(), screen.size());
    // The first JPEG's bytes are kept so the check after the loop can prove it was not rewritten.
    if (first.isEmpty()) first = ReadAll(path);
  }
  EXPECT_EQ(ReadAll(folder + "/clip(2024-05-02 14.03.07).JPG"), first) << "never rewritten";
  // Four snapshots give four distinct files in the folder.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
  EXPECT_EQ(dialogs.Calls().size(), 1) << "the picker only: no message";

  // A "SnapDIR" that is no folder falls back to the default picture folder.
  ini.WriteString("SnapDIR", PathOf("missing"));
  emit form->snapshotButton->Clicked();
  EXPECT_TRUE(QFileInfo::exists(PictureFolder() + "clip(2024-05-02 14.03.07).JPG"));

  // A folder that takes no files: the picture is not saved, and the user is told.
  if (QFileInfo("/proc/").isDir()) {
    ini.WriteString("SnapDIR", "/proc/");
    emit form->snapshotButton->Clicked();
    // The second recorded call is the error message; the first was the file picker.
    ASSERT_EQ(dialogs.Calls().size(), 2);
    EXPECT_EQ(dialogs.Calls()[1].title, "Tips");
    EXPECT_EQ(dialogs.Calls()[1].text, "Error, picture has not been saved.");
    EXPECT_EQ(dialogs.Calls()[1].buttons, DialogButtons::Ok);
  }
}

// Links planted at a snapshot's names are passed over like files, never written through, even
// when they lead nowhere.
TEST_F(PreviewTest, ASnapshotNeverWritesThroughALink) {
  MakeWindow();
  AddSources({MakeClip("clip.mp4")});
  const QString folder = PathOf("pictures");
  ASSERT_TRUE(QDir().mkpath(folder));
  SetupIni ini(state.folders);
  ini.WriteString("SnapDIR", folder);
  const QString victim = PathOf("victim.txt");
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
  }
  // The first name is a link to an existing file and the second a link to a missing one; both
  // count as taken, so the snapshot goes to the third name.
  ASSERT_TRUE(QFile::link(victim, folder + "/clip(2024-05-02 14.03.07).JPG"));
  ASSERT_TRUE(QFile::link(PathOf("planted.jpg"), folder + "/clip(2024-05-02 14.03.07) (2).JPG"));
  Play();
  Pause();
  form->snapshotJpegAction->trigger();
  emit form->snapshotButton->Clicked();
  const QString written = folder + "/clip(2024-05-02 14.03.07) (3).JPG";
  EXPECT_TRUE(QFileInfo(written).isFile() && !QFileInfo(written).isSymLink());
  EXPECT_EQ(ReadAll(victim), "keep me");
  // The missing link target was not created, so nothing was written through that link.
  EXPECT_FALSE(QFileInfo::exists(PathOf("planted.jpg")));
  EXPECT_EQ(dialogs.Calls().size(), 1) << "the picker only: no message";
}

TEST_F(PreviewTest, SnapshotTipsShowUntilTheirCheckBoxIsClearedAlsoAfterARestart) {
  MakeWindow();
  // The tips window is given the form's settings and the form, and is handed to the window to show
  // after a snapshot.
  auto tips = std::make_unique<SnapTipsWindow>(form->Ini(), form.get());
  form->SetSnapTipsWindow(tips.get());
  AddSources({MakeClip("clip.avi")});
  Play();
  Pause();

  // The first snapshot tells; a click on the check box is written at once.
  ModalCloser closer;
  bool checked = false;
  // onOpen runs while the tips window is modal: it checks the always-on-top flag and least size,
  // clears the check box, and reads SnapTips at once to prove the click was written.
  closer.onOpen = [&](QDialog *dialog) {
    EXPECT_EQ(dialog, tips.get());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_GE(dialog->width(), 278);
    EXPECT_GE(dialog->height(), 128);
    EXPECT_TRUE(tips->tipsCheckBox->isChecked());
    QTest::mouseClick(tips->tipsCheckBox, Qt::LeftButton);
    checked = form->Ini().SnapTips();
  };
  emit form->snapshotButton->Clicked();
  // Only the tips window opened, so the snapshot showed no other message.
  EXPECT_EQ(closer.titles, QStringList{"Tips"});
  EXPECT_FALSE(checked);
  EXPECT_EQ(form->Ini().ReadString("SnapTips", "absent"), "0");
  // Every click writes: back on, and off again.
  tips->tipsCheckBox->click();
  EXPECT_TRUE(form->Ini().SnapTips());
  tips->tipsCheckBox->click();
  EXPECT_FALSE(form->Ini().SnapTips());

  closer.onOpen = nullptr;
  emit form->snapshotButton->Clicked();
  EXPECT_EQ(closer.titles.size(), 1) << "no tips once cleared";

  // A new run of the program reads the setting again.
  tips.reset();
  form.reset();
  state.ReleaseSources();
  MakeWindow();
  SnapTipsWindow fresh(form->Ini(), form.get());
  EXPECT_TRUE(fresh.tipsCheckBox->isChecked());
  form->SetSnapTipsWindow(&fresh);
  // The clip made before the restart is still on disk, so it is listed again by path.
  AddSources({PathOf("clip.avi")});
  Play();
  Pause();
  emit form->snapshotButton->Clicked();
  EXPECT_EQ(closer.titles.size(), 1);
  // Three pictures in the default folder: the two taken before the restart and the one after,
  // since SnapDIR was never set in this test.
  EXPECT_EQ(QDir(PictureFolder()).entryList(QDir::Files).size(), 3);
}

TEST_F(PreviewTest, TheTipsWindowShowsItsTextsAndOkClosesIt) {
  MakeWindow();
  SnapTipsWindow tips(form->Ini());
  EXPECT_EQ(tips.windowTitle(), "Tips");
  EXPECT_EQ(tips.successLabel->text(), "Successful!");
  EXPECT_EQ(tips.hintLabel->text(), "Please click the inverted triangle icon and choos ");
  EXPECT_EQ(tips.folderHintLabel->text(), "\"Open output folder\" to find your saved picture.");
  EXPECT_EQ(tips.tipsCheckBox->text(), "Show this message everytime.");
  EXPECT_EQ(tips.okButton->text(), "Ok");
  tips.show();
  ASSERT_TRUE(tips.isVisible());
  QTest::mouseClick(tips.okButton, Qt::LeftButton);
  EXPECT_FALSE(tips.isVisible());
  // Ok closes the window with an accepted result.
  EXPECT_EQ(tips.result(), QDialog::Accepted);
}

TEST_F(PreviewTest, TheSnapshotMenuChoosesAndOpensThePictureFolder) {
  MakeWindow();
  EXPECT_TRUE(form->snapshotSelectFolderAction->isEnabled());
  EXPECT_TRUE(form->snapshotOpenFolderAction->isEnabled());
  const QString chosen = PathOf("chosen");
  ASSERT_TRUE(QDir().mkpath(chosen));

  // The cases run in order, each starting from the folder stored by the one before.
  struct Case {
    const char *what;
    std::optional<QString> answer; // nothing: cancelled
    QString startsAt;
    QString stored;
  } cases[] = {
      {"a cancel writes the default back", std::nullopt, PictureFolder(), PictureFolder()},
      {"a choice is stored", chosen, PictureFolder(), chosen},
      {"the next browse starts there", std::nullopt, chosen, chosen},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.Clear();
    dialogs.Answer(c.answer ? DialogAnswer::Folder(*c.answer)
                            : DialogAnswer::Cancelled(DialogKind::Folder));
    form->snapshotSelectFolderAction->trigger();
    ASSERT_EQ(dialogs.Calls().size(), 1);
    EXPECT_EQ(dialogs.Calls()[0].kind, DialogKind::Folder);
    EXPECT_EQ(dialogs.Calls()[0].title, "Output Folder");
    // The browse starts at the stored folder, or at the default picture folder when none is
    // stored.
    EXPECT_EQ(dialogs.Calls()[0].text, c.startsAt);
    EXPECT_EQ(form->Ini().ReadString("SnapDIR", "absent"), c.stored);
  }

  form->snapshotOpenFolderAction->trigger();
  form->Ini().WriteString("SnapDIR", PathOf("missing"));
  form->snapshotOpenFolderAction->trigger();
  // The first open uses the chosen folder with a slash added; a SnapDIR that does not exist falls
  // back to the default picture folder.
  EXPECT_EQ(desktop.folders, (QStringList{chosen + "/", PictureFolder()}));
}

// The program's own hook: the preview shows the watermark as it was when the file opened,
// and the run command stops the preview.
TEST_F(PreviewTest, ThePreviewShowsTheWatermarkAndTheRunCommandStopsIt) {
  // AppWindows builds every window; setting window makes Form() and the helpers use its main
  // window.
  AppWindows windows(state, dialogs, desktop, power);
  ASSERT_TRUE(windows.mainWindow->LibrariesLoaded());
  window = windows.mainWindow;
  window->show();
  // The text layer is inserted at the front of the layer list before the clip is added, so it is
  // in place when the file opens.
  auto *layer = new TTextLayer(QStringList{"MMMM"});
  layer->Settings = NewTextLayerSettings();
  layer->Settings.Color = 0xFF00FF; // magenta: the clip's pictures have hardly any colour
  layer->Settings.FontSize = 48;
  layer->Settings.Bold = true;
  state.LayerList.insert(0, layer);
  AddSources({MakeClip("clip.avi")});

  // Where the layer lies on a picture of the clip's size.
  QImage probe(320, 240, QImage::Format_ARGB32);
  probe.fill(Qt::black);
  {
    LayerRenderer renderer;
    std::unique_ptr<TLayer, void (*)(TLayer *)> copy(layer->Clone(),
                                                     [](TLayer *l) { l->Dispose(); });
    copy->Draw(probe, DrawMode::Final, 0, renderer);
  }
  // A pixel counts as magenta when red and blue each exceed green by more than 100.
  const auto magenta = [](QRgb p) {
    return qRed(p) - qGreen(p) > 100 && qBlue(p) - qGreen(p) > 100;
  };
  QRect place;
  for (int y = 0; y < probe.height(); ++y)
    for (int x = 0; x < probe.width(); ++x)
      if (magenta(probe.pixel(x, y))) place |= QRect(x, y, 1, 1);
  ASSERT_FALSE(place.isEmpty());

  Play();
  Pause();
  // Edits after the opening do not reach the frames of that opening.
  layer->Visible = false;
  const QImage screen = window->Player().ScreenFrame().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(screen.size(), probe.size());
  int inside = 0, outside = 0;
  // A 3-pixel margin around the probed area allows for small differences between the probe and the
  // preview.
  const QRect near = place.adjusted(-3, -3, 3, 3);
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (magenta(screen.pixel(x, y))) ++(near.contains(x, y) ? inside : outside);
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);

  ModalCloser closer;
  window->startWatermarkingAction->trigger();
  // The run command opens the modal "Output Process" window, which the closer dismisses, and it
  // stops the preview.
  EXPECT_EQ(closer.titles, QStringList{"Output Process"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return Stopped(); }, kWaitMs));
  ExpectStoppedControls();
  // window is cleared before the AppWindows that owns it is destroyed, so the fixture keeps no
  // pointer to a deleted window.
  window = nullptr;
}

// The seek bar's positions grow with the window's width; at the least size there are 370.
TEST_F(PreviewTest, AWiderWindowGivesTheSeekBarMorePositions) {
  MakeWindow();
  EXPECT_EQ(form->SeekPositions(), 370);
  form->resize(form->size() + QSize(100, 40));
  QCoreApplication::processEvents();
  ASSERT_EQ(form->centralWidget()->width(), 937);
  // A width 100 larger gives 470 positions, one per extra pixel; the seek knob moves down by the
  // added 40 of height and stays at x 445.
  EXPECT_EQ(form->SeekPositions(), 470);
  EXPECT_EQ(form->seekKnob->pos(), QPoint(445, 397));
  EXPECT_EQ(form->volumeKnob->pos(), QPoint(912, 423)) << "at rest, 40 from its origin";
  EXPECT_EQ(form->volumeFill->geometry(), QRect(872, 424, 45, 10));
}

} // namespace
} // namespace orv::test
