/*
 * Exercises the batch-conversion flow at three levels. Plain functions are tested first: they
 * compute progress figures, clip text, failed-file names, end summaries and the run-command check.
 * Next, BatchEvents is driven against recording fakes for the panel, shell, desktop and power,
 * over an encoder holding two queued tasks; every fake appends to a string list, so the order of
 * calls can be compared. Last, full GUI tests wire OutputWindow, TrayView and BatchEvents to the
 * real encoder, convert generated clips and check the outputs, message boxes and completion
 * actions. Disk failures use a tmpfs mounted by ScopedTmpfs, and those tests are skipped where
 * mounting is not permitted.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "batch/batch_events.h"
#include "batch/batch_model.h"
#include "batch/batch_panel.h"
#include "batch/batch_runner.h"
#include "batch/output_window.h"
#include "batch/tray_view.h"
#include "core/app_state.h"
#include "core/layer_base.h"
#include "core/path_shorten.h"
#include "core/setup_ini.h"
#include "effects/old_film.h"
#include "media/ff_decoder.h"
#include "media/ff_encoder.h"
#include "platform/desktop.h"
#include "platform/desktop_notifier.h"
#include "sources/source_probe.h"
#include "support/clip_maker.h"
#include "ui/gauge.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"
#include "watermark/compose_frame.h"

namespace orv {
namespace {

// Records what the events ask of the output window, in order.
class RecordingPanel : public BatchPanel {
public:
  void StartFinishing() override { log << "finishing"; }
  void BringToFront() override { log << "front"; }
  void CloseWindow() override { log << "close window"; }
  QStringList log;
};

// What the model's totals came to at a change, as the windows would show them; logged into
// the panel's log so that its order against the window's own calls shows.
QString TotalsLine(const BatchModel &model) {
  // "back on" is appended whenever the batch is running, paused or not. So a paused batch reads
  // "stopped back on", and an ended one reads plainly "stopped", as in "file 100 total 100 stopped
  // icon 10". For file 50, total 75, running and tray index 7, the line is "file 50 total 75
  // running back on icon 7".
  const BatchTotals &t = model.Totals();
  return QString("file %1 total %2 %3%4 icon %5")
      .arg(t.FilePercent)
      .arg(t.TotalPercent)
      .arg(t.Running && !t.Paused ? "running" : "stopped")
      .arg(t.Running ? " back on" : "")
      .arg(model.TrayIconIndex());
}

// Stands in for the main window. It logs restores, boxes, notices, stop questions and close
// requests. ConfirmStop answers with the answer field, and the pause caption is held in a field so
// that toggling can be read back.
class RecordingShell : public BatchShell {
public:
  void RestoreFromTray() override { log << "restore"; }
  void ShowFailure(const QString &t) override {
    log << "box " + t;
    // std::exchange empties duringBox before calling it. The hook therefore runs in the first box
    // only, and a box raised from inside the hook does not run it again.
    if (duringBox) std::exchange(duringBox, nullptr)();
  }
  void ShowNotice(const QString &t) override { log << "notice " + t; }
  bool ConfirmStop(const QString &q) override {
    log << "ask " + q;
    return answer;
  }
  QString PauseCaption() const override { return caption; }
  void SetPauseCaption(const QString &c) override { caption = c; }
  void StartCloseTimer() override { log << "close timer"; }
  void CloseMainWindow() override { log << "close main"; }
  QStringList log;
  QString caption = kPauseCaption;
  bool answer = true;
  std::function<void()> duringBox; // runs inside the next message box, as events would
};

// Logs which folder is opened or which file is revealed, and always reports success, so only the
// choice between the two is tested.
class RecordingDesktop : public Desktop {
public:
  bool OpenFolder(const QString &f) override {
    log << "open " + f;
    return true;
  }
  bool RevealFile(const QString &f) override {
    log << "reveal " + f;
    return true;
  }
  QStringList log;
};

// Table of ComputeProgress inputs (task index, task count, position, length) and outputs. The
// total adds the finished tasks to the current share, and the tray index follows the total in
// tenths. Example: task 1 of 3 at 500 of 1000 gives file 50, total (1 + 0.5) / 3 = 50, tray 5.
// Task 0 of 3 at its end gives total 100 / 3 = 33 and tray 3.
TEST(BatchProgress, PercentagesAndTrayIndex) {
  struct Case {
    int task, count;
    int64_t position, length;
    bool has;
    int file, total, tray;
  };
  const Case cases[] = {
      {0, 3, 0, 1000, true, 0, 0, 0},         {0, 3, 1000, 1000, true, 100, 33, 3},
      {1, 3, 500, 1000, true, 50, 50, 5},     {2, 3, 1000, 1000, true, 100, 100, 10},
      {0, 1, 125, 1000, true, 12, 12, 1},     // 12.5 rounds to the even 12
      {0, 1, 135, 1000, true, 14, 14, 1},     // 13.5 to 14
      {1, 2, 2000, 1000, true, 100, 100, 10}, // past the end: capped
      {0, 2, -50, 1000, false, 0, 0, 0},      // before the start: nothing to show
      {0, 2, 50, 0, false, 0, 0, 0},          // no length: nothing to show
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QString("%1/%2 at %3 of %4")
                     .arg(c.task)
                     .arg(c.count)
                     .arg(c.position)
                     .arg(c.length)
                     .toStdString());
    const ProgressFigures f = ComputeProgress({c.task, c.position, c.length}, c.count, "/v/a.avi");
    EXPECT_EQ(f.HasPercent, c.has);
    // Cases without a percent stop here; their other figures are not checked.
    if (!c.has) continue;
    EXPECT_EQ(f.FilePercent, c.file);
    EXPECT_EQ(f.TotalPercent, c.total);
    EXPECT_EQ(f.TrayIndex, c.tray);
  }
  // The clip text numbers tasks from one, so task index 1 of 3 reads [2/3].
  EXPECT_EQ(ComputeProgress({1, 0, 10}, 3, "/v/a.avi").ClipText, "Current Clip [2/3]: /v/a.avi");
  // The hint joins its four lines with carriage returns, the line breaks a tray tooltip shows.
  EXPECT_EQ(TrayHintText("clip", "00:00:01", "??:??:??", 40),
            "clip\rElapsed time:00:00:01\rRemaining time:??:??:??\r40 % Processed");
}

// The clip text is held to 63 characters. Folders are shortened with ".." and the file name is
// kept whole. A name that is itself too long is cut and ends in "..", which may run to 65
// characters.
TEST(BatchProgress, LongClipTextsAreShortened) {
  const QString deep = "/home/someone/videos/holiday/2024/summer/" + QString(20, 'x') + ".avi";
  const QString clip = ComputeProgress({0, 0, 10}, 1, deep).ClipText;
  // Makes sure the full text really exceeds the limit, so the checks below test shortening and not
  // a text that already fits.
  ASSERT_GT(("Current Clip [1/1]: " + deep).size(), 63);
  EXPECT_LE(clip.size(), 63);
  EXPECT_TRUE(clip.endsWith(QString(20, 'x') + ".avi")) << clip.toStdString();
  EXPECT_TRUE(clip.contains("..")) << clip.toStdString();

  const QString longName = "/" + QString(90, 'y') + ".avi";
  const QString cut = ComputeProgress({0, 0, 10}, 1, longName).ClipText;
  EXPECT_TRUE(cut.endsWith("..")) << cut.toStdString();
  EXPECT_LE(cut.size(), 65);
}

// Without a "_Title" mark the whole path is kept. With one or more marks, only what follows the
// last mark remains: "a_Titleb_Titlec" gives "c".
TEST(BatchProgress, FailedNamesLoseEverythingUpToTheLastTitleMark) {
  EXPECT_EQ(FailedFileName("/v/a_(new).avi"), "/v/a_(new).avi");
  EXPECT_EQ(FailedFileName("/v/x_Titleclip.avi"), "clip.avi");
  EXPECT_EQ(FailedFileName("a_Titleb_Titlec"), "c");
}

// RunCommandChecks asks only when the state has no changes, and the answer decides the result.
// Once a noise effect is set, it passes without asking, so the count of questions stays at two.
TEST(BatchRunCommand, AsksOnlyWhenNothingWouldChange) {
  AppState state;
  QStringList asked;
  // Builds a question callback that records each question and returns the fixed answer; asked is
  // captured by reference so all callbacks add to one list.
  const auto ask = [&](bool answer) {
    return [&asked, answer](const QString &q) {
      asked << q;
      return answer;
    };
  };
  EXPECT_FALSE(RunCommandChecks(state, ask(false)));
  EXPECT_TRUE(RunCommandChecks(state, ask(true)));
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[0].startsWith("No any changes, if you just would like to convert video "
                                  "format, please click \"Ok\".\rIf you would like"));
  state.Effects.Noise = 5;
  EXPECT_TRUE(RunCommandChecks(state, ask(false)));
  EXPECT_EQ(asked.size(), 2);
}

// The events against fakes, over an encoder that holds two queued tasks.
class BatchEventsTest : public ::testing::Test {
protected:
  // Builds the two-task batch. A 32x24, two-frame clip serves as both sources. Each encoder task
  // gets an mpeg4 output in the temporary folder, and the model records the same outputs before it
  // starts.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    state.folders.userFolder = state.folders.programFolder = dir.path() + "/";
    QDir(dir.path()).mkdir("OutputVideo");
    ini.emplace(state.folders);
    test::ClipOptions clip;
    clip.width = 32;
    clip.height = 24;
    clip.frames = 2;
    source = dir.path() + "/src.avi";
    ASSERT_TRUE(test::MakeClip(source, clip));
    model.Reset({source, source});
    // The second output name carries a _Title mark so the failure message can be seen losing it.
    for (const char *name : {"one_(new).avi", "x_Titletwo_(new).avi"}) {
      TInputOptions in;
      const int task = encoder.AddTask(source, in);
      TOutputOptions out;
      out.OptionText = " -c:v mpeg4";
      // SetOutput reports failure with a negative result; LastError then says why.
      ASSERT_GE(encoder.SetOutput(task, dir.path() + "/" + name, out), 0)
          << encoder.LastError().toStdString();
      // Entry i holds task i, so both index arguments take the task number.
      model.SetQueued(task, task, dir.path() + "/" + name);
    }
    model.Start();
    // Connected after Start, so only changes made by the events reach the panel log.
    QObject::connect(&model, &BatchModel::TotalsChanged,
                     [this] { panel.log << TotalsLine(model); });
  }
  // Built lazily on first use, so a test can set choices or hooks first. Choices are read through
  // a callback each time they are needed. The sound player records the file it is given and
  // reports success.
  BatchEvents &Events() {
    if (!events)
      events.emplace(state, runner, panel, shell,
                     BatchEvents::Services{*ini, desktop, power, [this] { return choices; },
                                           [this](const QString &f) {
                                             sounds << f;
                                             return true;
                                           }});
    return *events;
  }

  QTemporaryDir dir;
  AppState state;
  std::optional<SetupIni> ini;
  QString source;
  BatchRunner runner{state};
  // These references must follow runner in the member list: members are initialised in declaration
  // order, and they point into the runner.
  TFFEncoder &encoder = runner.Encoder();
  BatchModel &model = runner.Model();
  RecordingPanel panel;
  RecordingShell shell;
  RecordingDesktop desktop;
  FakePower power;
  // Shut down after the batch, with a completion sound; the end-of-batch tests count power-offs
  // against this.
  CompletionChoices choices{kAfterDoneShutDown, true, "/snd/done.wav"};
  QStringList sounds;
  std::optional<BatchEvents> events;
};

TEST_F(BatchEventsTest, ProgressWritesGaugesClipTextTrayIconAndHint) {
  // Seven seconds in at 25 %: 21 seconds to go.
  model.Progress({0, 250, 1000}, 1, "/v/a.avi");
  for (int i = 0; i < 7; ++i) model.Tick();
  ASSERT_EQ(model.ElapsedText(), "00:00:07");
  ASSERT_EQ(model.RemainingText(), "00:00:21");
  model.SetSources({source, source});
  // The model's queued names are replaced by short ones. The clip text expected below still
  // carries the encoder task's full output path, which shows that text is not taken from these
  // names.
  model.SetQueued(0, 0, "one");
  model.SetQueued(1, 1, "two");
  panel.log.clear();

  // Task 1 of 2 at 500 of 1000: file 50, total (1 + 0.5) / 2 = 75, tray index 7.
  Events().OnEncoderProgress({1, 500, 1000});
  const QString clip = "Current Clip [2/2]: " + dir.path() + "/x_Titletwo_(new).avi";
  EXPECT_EQ(panel.log, QStringList{"file 50 total 75 running back on icon 7"});
  EXPECT_EQ(model.Totals().ClipText, ShortenPath(clip, 63));
  // The hint uses the elapsed and remaining times the model already held; a progress event alone
  // does not move them.
  EXPECT_EQ(model.Totals().TrayHint,
            TrayHintText(ShortenPath(clip, 63), "00:00:07", "00:00:21", 75));
  EXPECT_EQ(model.Entry(1).State, BatchEntryState::Running);
  EXPECT_EQ(model.Entry(1).FilePercent, 50);
  EXPECT_TRUE(shell.log.isEmpty());
  panel.log.clear();
  // A length of -1 gives no percent, so nothing is logged, yet the entry is still marked as
  // running.
  Events().OnEncoderProgress({0, 0, -1});
  EXPECT_TRUE(panel.log.isEmpty()) << "no length: the gauges keep what they show";
  EXPECT_EQ(model.Entry(0).State, BatchEntryState::Running) << "but the file is converting";
}

TEST_F(BatchEventsTest, AFailedFileShowsTwoMessagesAndBlocksTheCompletionAction) {
  Events().OnEncoderTerminate({0, true, false, {}});
  EXPECT_EQ(state.LastOutputFile, dir.path() + "/one_(new).avi");
  EXPECT_EQ(sounds, QStringList{"/snd/done.wav"});
  // The first file's end plays the configured sound and records its output as the last output
  // file.
  EXPECT_EQ(panel.log, QStringList{"file 100 total 0 running back on icon 0"});
  EXPECT_EQ(model.Entry(0).State, BatchEntryState::Done);

  panel.log.clear();
  // The boxes belong to the failing file: the window names it, not the one before at 100 %.
  QString clipAtBox;
  // Reads the clip text while the first box is open, to see which file the window names at that
  // moment.
  shell.duringBox = [&] { clipAtBox = model.Totals().ClipText; };
  // A failure restores the window from the tray and shows the error, then a second box naming the
  // file. The panel logs the totals for the failed file (one of two done: total 50, icon 5) before
  // being brought to the front.
  Events().OnEncoderTerminate({1, false, true, "Disk full"});
  EXPECT_TRUE(state.BatchInterrupted);
  EXPECT_EQ(shell.log,
            (QStringList{"restore", "box Disk full",
                         "box two_(new).avi can not be convert, click 'Ok' button continue."}))
      << "the name loses everything up to its _Title mark";
  EXPECT_EQ(clipAtBox,
            ShortenPath("Current Clip [2/2]: " + dir.path() + "/x_Titletwo_(new).avi", 63));
  EXPECT_EQ(panel.log, (QStringList{"file 0 total 50 running back on icon 5", "front"}));
  EXPECT_EQ(sounds.size(), 1) << "no sound for a failed file";
  EXPECT_EQ(model.Entry(1).State, BatchEntryState::Failed);
  EXPECT_EQ(model.Entry(1).Message, "Disk full");

  shell.log.clear();
  panel.log.clear();
  // Task index -1 ends the batch. The totals go to 100 and stop, the panel starts finishing and
  // the encoder's tasks are cleared. After a failed file, no power action follows.
  Events().OnEncoderTerminate({-1, true, false, {}});
  EXPECT_EQ(panel.log, (QStringList{"file 100 total 100 stopped icon 10", "finishing"}));
  EXPECT_EQ(model.Totals().TrayHint, "100 % Processed");
  EXPECT_EQ(shell.log, QStringList{"restore"});
  EXPECT_EQ(power.powerOffs, 0) << "a failed file keeps the computer on";
  EXPECT_EQ(encoder.TaskCount(), 0);
}

// With no failure, each file plays a sound and the shut-down choice powers off once.
TEST_F(BatchEventsTest, ABatchWithoutFailuresRunsItsCompletionAction) {
  Events().OnEncoderTerminate({0, true, false, {}});
  Events().OnEncoderTerminate({1, true, false, {}});
  Events().OnEncoderTerminate({-1, true, false, {}});
  EXPECT_EQ(sounds.size(), 2) << "one sound per file";
  EXPECT_EQ(power.powerOffs, 1);
  EXPECT_EQ(power.restarts, 0);
}

// A damaged file keeps its partial output, counts as 100 % and interrupts nothing. Its message
// reaches the user only in the notice at the end, prefixed by the output path.
TEST_F(BatchEventsTest, ADamagedFileKeepsItsOutputAndSaysWhatWasLostWithoutAMessageBox) {
  const QString lost = "'src.avi' is damaged: converted 1.0 of 2.0 s; output kept";
  TTerminateInfo damaged;
  damaged.TaskIndex = 0;
  damaged.Damaged = true;
  damaged.ErrorText = lost;
  Events().OnEncoderTerminate(damaged);
  EXPECT_EQ(model.Entry(0).State, BatchEntryState::Damaged);
  EXPECT_EQ(model.Entry(0).Message, lost);
  EXPECT_EQ(model.Entry(0).FilePercent, 100);
  EXPECT_EQ(state.LastOutputFile, dir.path() + "/one_(new).avi") << "the output is kept";
  EXPECT_FALSE(state.BatchInterrupted);
  EXPECT_TRUE(shell.log.isEmpty()) << "no message box stops the batch";

  Events().OnEncoderTerminate({1, true, false, {}});
  Events().OnEncoderTerminate({-1, true, false, {}});
  EXPECT_EQ(model.Entry(1).State, BatchEntryState::Done);
  EXPECT_EQ(power.powerOffs, 1) << "every file has its output: the batch ended";
  // At the end, one notice that waits for nobody names the damaged file's output.
  ASSERT_EQ(shell.log.filter("notice ").size(), 1) << shell.log.join('|').toStdString();
  EXPECT_TRUE(shell.log.filter("notice ")[0].contains(dir.path() + "/one_(new).avi: " + lost));
}

// A warning on a completed file is stored on its entry and named in the end notice, like damage;
// it blocks no completion action.
TEST_F(BatchEventsTest, WhatAnOutputLeavesOutIsKeptAndNamedAtTheEnd) {
  const QString warning = "subtitles left out: AVI cannot hold text subtitles";
  TTerminateInfo done;
  done.TaskIndex = 0;
  done.Completed = true;
  done.Warnings = warning;
  Events().OnEncoderTerminate(done);
  EXPECT_EQ(model.Entry(0).State, BatchEntryState::Done);
  EXPECT_EQ(model.Entry(0).Message, warning);
  EXPECT_TRUE(shell.log.isEmpty()) << "no message box stops the batch";

  Events().OnEncoderTerminate({1, true, false, {}});
  Events().OnEncoderTerminate({-1, true, false, {}});
  EXPECT_TRUE(model.Entry(1).Message.isEmpty());
  ASSERT_EQ(shell.log.filter("notice ").size(), 1) << shell.log.join('|').toStdString();
  EXPECT_TRUE(shell.log.filter("notice ")[0].contains(dir.path() + "/one_(new).avi: " + warning));
  EXPECT_EQ(power.powerOffs, 1) << "a warning is no failure";
}

// The hook delivers the end-of-batch event inside the first box. The second box must still follow
// it and name the full output path (that name has no _Title mark). The end must still finish the
// panel and clear the tasks.
TEST_F(BatchEventsTest, EventsDuringAMessageBoxWaitForIt) {
  // The box of a failed file lets the final record through; it must not clear the tasks
  // before the second message has named the file.
  shell.duringBox = [this] { Events().OnEncoderTerminate({-1, true, false, {}}); };
  Events().OnEncoderTerminate({0, false, true, "Broken", false, {}});
  ASSERT_GE(shell.log.size(), 3);
  EXPECT_EQ(shell.log[2],
            "box " + dir.path() + "/one_(new).avi can not be convert, click 'Ok' button continue.");
  EXPECT_TRUE(panel.log.contains("finishing"));
  EXPECT_EQ(encoder.TaskCount(), 0);
}

// Zero counts are left out, except "converted", which always appears. Queued entries are not
// counted.
TEST(BatchEndSummary, CountsEachEnding) {
  const auto entries = [](std::initializer_list<BatchEntryState> states) {
    QList<BatchEntry> list;
    for (BatchEntryState state : states) list.append(BatchEntry{"s", "o", 0, state, {}, 0});
    return list;
  };
  using S = BatchEntryState;
  const struct {
    QList<BatchEntry> entries;
    const char *text;
  } cases[] = {
      {entries({S::Done, S::Done}), "2 converted"},
      {entries({}), "0 converted"},
      {entries({S::Failed, S::Done, S::Damaged, S::Failed}), "1 converted, 2 failed, 1 damaged"},
      {entries({S::Skipped, S::Done, S::Queued}), "1 converted, 1 skipped"},
  };
  // Converted comes first, then failed; the relative order of skipped and damaged is not covered
  // by these cases.
  for (const auto &c : cases) EXPECT_EQ(BatchEndSummary(c.entries), c.text);
}

// The desktop hears of every batch's end, failed or not, and its button opens where the
// outputs went, as the folder button does: the last output shown in its folder, else the
// output folder.
TEST_F(BatchEventsTest, TheEndOfABatchIsNotifiedWithAButtonThatOpensTheOutputFolder) {
  RecordingNotifier notifier;
  // The notifier is given after the events are built; the end of the batch below goes to it.
  Events().SetNotifier(&notifier);
  Events().OnEncoderTerminate({0, true, false, {}});
  Events().OnEncoderTerminate({1, false, true, "Disk full"});
  Events().OnEncoderTerminate({-1, true, false, {}});
  ASSERT_EQ(notifier.notes.size(), 1);
  EXPECT_EQ(notifier.notes[0].summary, kBatchEndTitle);
  // The summary counts both files, the failed one included.
  EXPECT_EQ(notifier.notes[0].body, "1 converted, 1 failed");
  EXPECT_EQ(notifier.notes[0].actionLabel, "Open Folder");
  EXPECT_TRUE(desktop.log.isEmpty()) << "nothing opens before the button is pressed";

  // LastOutputFile names the first output, which was never written, so the button falls back to
  // the output folder.
  notifier.PressAction(0); // the output was never written: its folder opens
  EXPECT_EQ(desktop.log, QStringList{"open " + ini->OutputDir()});
  desktop.log.clear();
  // Creating the file makes it exist, so the same button now reveals it.
  QFile(dir.path() + "/one_(new).avi").open(QIODevice::WriteOnly);
  notifier.PressAction(0);
  EXPECT_EQ(desktop.log, QStringList{"reveal " + dir.path() + "/one_(new).avi"});
}

// Table of completion actions. Opening the folder reveals the last output when that file exists,
// and opens the output folder when it is missing or empty. Exit only starts the close timer.
// Restart and shut down go to the power object.
TEST_F(BatchEventsTest, CompletionActions) {
  const QString outputDir = ini->OutputDir();
  const QString kept = dir.path() + "/kept.avi";
  // Creates the kept file so it exists for the cases that reveal it.
  QFile(kept).open(QIODevice::WriteOnly);
  struct Case {
    int afterDone;
    QString last;
    QStringList desktop, shell;
    int restarts, powerOffs;
  };
  const Case cases[] = {
      {kAfterDoneNothing, kept, {}, {}, 0, 0},
      {kAfterDoneExit, kept, {}, {"close timer"}, 0, 0},
      {kAfterDoneOpenFolder, kept, {"reveal " + kept}, {}, 0, 0},
      {kAfterDoneOpenFolder, dir.path() + "/deleted.avi", {"open " + outputDir}, {}, 0, 0},
      {kAfterDoneOpenFolder, "", {"open " + outputDir}, {}, 0, 0},
      {kAfterDoneOpenFolderAndExit, kept, {"reveal " + kept}, {"close timer"}, 0, 0},
      {kAfterDoneRestart, kept, {}, {}, 1, 0},
      {kAfterDoneShutDown, kept, {}, {}, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.afterDone);
    desktop.log.clear();
    shell.log.clear();
    FakePower fresh;
    // Overwrites the fixture's object rather than replacing it, so the counts start from zero in
    // each case while the events keep the same instance.
    power = fresh;
    state.LastOutputFile = c.last;
    Events().RunCompletionAction(c.afterDone);
    EXPECT_EQ(desktop.log, c.desktop);
    EXPECT_EQ(shell.log, c.shell);
    EXPECT_EQ(power.restarts, c.restarts);
    EXPECT_EQ(power.powerOffs, c.powerOffs);
  }
}

// The tray toggle reads the shell's caption. Pause pauses and sets the resume caption, resume runs
// and sets pause, and any other caption changes nothing, so the log stays at two lines. A paused
// batch logs as "stopped back on".
TEST_F(BatchEventsTest, TrayPauseFollowsItsCaptionAndExitClosesBoth) {
  Events().TogglePauseFromTray();
  EXPECT_EQ(shell.caption, kResumeCaption);
  Events().TogglePauseFromTray();
  EXPECT_EQ(shell.caption, kPauseCaption);
  EXPECT_EQ(panel.log, (QStringList{"file 0 total 0 stopped back on icon 0",
                                    "file 0 total 0 running back on icon 0"}));
  shell.caption = "Something else";
  Events().TogglePauseFromTray();
  EXPECT_EQ(panel.log.size(), 2);

  panel.log.clear();
  // Entries still queued become Skipped, the output window and the main window close, and the
  // encoder's tasks are cleared.
  Events().ExitFromTray(); // not working: no question
  EXPECT_EQ(panel.log, (QStringList{"file 0 total 0 stopped icon 0", "close window"}));
  EXPECT_EQ(model.Entry(0).State, BatchEntryState::Skipped);
  EXPECT_EQ(shell.log, QStringList{"close main"});
  EXPECT_EQ(encoder.TaskCount(), 0);
}

// A layer that paints a square of one colour on every frame.
class SquareLayer : public TLayer {
public:
  SquareLayer(QRgb colour, QRect square) : TLayer(KindImage), colour_(colour), square_(square) {}
  void Draw(QImage &frame, DrawMode, int64_t, LayerRenderer &) override {
    for (int y = square_.top(); y <= square_.bottom(); ++y)
      for (int x = square_.left(); x <= square_.right(); ++x) frame.setPixel(x, y, colour_);
  }
  // Returns a new layer the caller must delete.
  TLayer *Clone() const override { return new SquareLayer(colour_, square_); }

private:
  QRgb colour_;
  QRect square_;
};

// Pumps the event loop in slices of up to 20 ms until the condition holds or the timeout passes.
// Checking once more at the end lets a condition met at the last moment count.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A tmpfs over a folder while the object lives: a disk that fills up or turns read-only.
class ScopedTmpfs {
public:
  // On failure the errno is kept, for NotPermitted and Error to report.
  ScopedTmpfs(const QString &folder, qint64 bytes) : path_(QFile::encodeName(folder)) {
    QDir().mkpath(folder);
    // The tmpfs size option, given in bytes.
    const QByteArray size = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", path_.constData(), "tmpfs", kFlags, size.constData()) == 0)
      mounted_ = true;
    else
      error_ = errno;
  }
  ~ScopedTmpfs() {
    // Detached, so that a file still open in it cannot keep the test folder from going.
    if (mounted_) ::umount2(path_.constData(), MNT_DETACH);
  }
  ScopedTmpfs(const ScopedTmpfs &) = delete;
  ScopedTmpfs &operator=(const ScopedTmpfs &) = delete;

  bool Mounted() const { return mounted_; }
  // Mounting is for root alone; anything else is a fault of the test.
  bool NotPermitted() const { return error_ == EPERM || error_ == EACCES; }
  QString Error() const { return QString::fromLocal8Bit(std::strerror(error_)); }
  // Gives the disk another size, as freeing space on a real one would.
  bool Resize(qint64 bytes) {
    const QByteArray size = "size=" + QByteArray::number(bytes);
    // A remount sets the mount flags anew, so kFlags must be given again. The files already on the
    // disk stay.
    if (::mount(nullptr, path_.constData(), nullptr, kFlags | MS_REMOUNT, size.constData()) == 0)
      return true;
    error_ = errno;
    return false;
  }
  bool MakeReadOnly() {
    // The read-only remount must take effect before anything writes there, since root ignores
    // permission bits.
    if (::mount(nullptr, path_.constData(), nullptr, kFlags | MS_REMOUNT | MS_RDONLY, nullptr) == 0)
      return true;
    error_ = errno;
    return false;
  }

private:
  static constexpr unsigned long kFlags = MS_NOSUID | MS_NODEV;
  QByteArray path_;
  bool mounted_ = false;
  int error_ = 0;
};

// Skips only when mounting failed for lack of permission; any other failure fails the test.
// GTEST_SKIP returns from the test body, and do/while lets the macro stand as one statement.
#define MOUNT_OR_SKIP(mount)                                                                       \
  do {                                                                                             \
    if (!(mount).Mounted() && (mount).NotPermitted())                                              \
      GTEST_SKIP() << "mounting a tmpfs is not permitted here (needs root): "                      \
                   << (mount).Error().toStdString();                                               \
    ASSERT_TRUE((mount).Mounted()) << (mount).Error().toStdString();                               \
  } while (false)

// Yields an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray ReadAll(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden and system entries are included so that no leftover temporary file escapes the checks.
QStringList FolderEntries(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// The whole batch as the main window wires it: output window, tray, events, the real
// encoder with the frame hook, the silent-track writer; dialogs, desktop and power faked.
class BatchGuiTest : public ::testing::Test {
protected:
  // The output folder is a fresh "out" folder named in the ini. Any failure the dialogs report
  // becomes a test failure. Form and tray are children of main, so they go with it. A red square
  // layer is put first in the layer list so each output can be checked for it.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    state.folders.userFolder = state.folders.programFolder = dir.path() + "/";
    out = dir.path() + "/out/";
    QDir(dir.path()).mkdir("out");
    ini.emplace(state.folders);
    ini->WriteString("OutputDIR", out);
    ini->WriteString("OutputDIR", out);
    dialogs.SetFailureHandler([](const QString &p) { ADD_FAILURE() << p.toStdString(); });
    main = std::make_unique<QWidget>();
    form =
        new OutputWindow(state, {*ini, dialogs, runner, [this] { return afterDone; }}, main.get());
    tray = new TrayView(main.get(), dialogs, main.get());
    tray->SetOutputWindow(form);
    tray->SetModel(&form->Model());
    // What the window and the tray show after each change of the model, read off them.
    QObject::connect(&form->Model(), &BatchModel::TotalsChanged, [this] {
      const QString clip = form->clipLabel->text();
      if (clip.startsWith("Current Clip [") && (clips.isEmpty() || clips.last() != clip))
        clips << clip;
      totals << form->totalGauge->Value();
      if (icons.isEmpty() || icons.last() != tray->IconIndex()) icons << tray->IconIndex();
    });
    // The output window acts as the panel and the tray as the shell, so the events drive the real
    // widgets.
    events.emplace(state, runner, *form, *tray,
                   BatchEvents::Services{*ini, desktop, power,
                                         [this] {
                                           return CompletionChoices{afterDone, true, "done.wav"};
                                         },
                                         [this](const QString &) {
                                           ++sounds;
                                           return true;
                                         }});
    tray->SetBatchEvents(&*events);
    events->Attach();
    QObject::connect(form, &OutputWindow::PauseCaptionChanged, tray, &TrayView::SetPauseCaption);
    QObject::connect(form, &OutputWindow::ToTrayRequested, tray, &TrayView::MinimizeToTray);
    QObject::connect(form, &OutputWindow::RestoreRequested, tray, &TrayView::RestoreFromTray);
    state.LayerList.insert(0, new SquareLayer(qRgb(255, 0, 0), QRect(16, 12, 32, 24)));
  }
  // The encoder is stopped first so no event arrives during teardown. The events are detached and
  // destroyed before main, since they refer to the form and tray that main owns.
  void TearDown() override {
    encoder.Stop();
    events->Detach();
    events.reset();
    main.reset();
  }
  QString AddSource(const QString &name, bool audio, int frames = 5) {
    const QString path = dir.path() + "/" + name;
    MakeSource(path, audio, frames);
    ListSource(path);
    return path;
  }
  static void MakeSource(const QString &path, bool audio, int frames) {
    test::ClipOptions clip;
    clip.width = 64;
    clip.height = 48;
    clip.frames = frames;
    clip.audio = audio;
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(test::MakeClip(path, clip));
  }
  // The source must be accepted by the probe; the record is appended to the state's source list as
  // the batch reads it.
  void ListSource(const QString &path) {
    auto *item = new SourceRecord;
    TFFDecoder decoder;
    EXPECT_EQ(ProbeSource(decoder, path, *item), ProbeResult::Accepted);
    state.SourceList.append(item);
  }
  // Middle pixel of the first frame, and whether the file has audio.
  static std::pair<QRgb, bool> Look(const QString &file) {
    TFFDecoder decoder;
    QImage picture;
    if (!decoder.LoadFile(file) || !decoder.Decode(-1) || !decoder.CopyPicture(picture))
      return {0, false};
    return {picture.pixel(32, 24), decoder.AudioStreamIndex() >= 0};
  }
  QStringList Texts() const { return dialogs.Texts(); }
  // The run button; a batch it starts is queued between events, which this lets run.
  void Run() {
    form->onRunClicked();
    EXPECT_TRUE(WaitFor([&] { return !form->Adding(); }));
  }
  static void ExpectWatermarked(const QStringList &files) {
    for (const QString &file : files) {
      SCOPED_TRACE(file.toStdString());
      EXPECT_GT(qRed(Look(file).first), 180) << "converted, with the watermark";
    }
  }

  QTemporaryDir dir;
  QString out;
  AppState state;
  std::optional<SetupIni> ini;
  RecordingDialogs dialogs; // boxes nobody scripted take their default answer
  RecordingDesktop desktop;
  FakePower power;
  BatchRunner runner{state};
  TFFEncoder &encoder = runner.Encoder();
  std::unique_ptr<QWidget> main;
  OutputWindow *form = nullptr;
  TrayView *tray = nullptr;
  QStringList clips;
  QList<int> totals, icons;
  std::optional<BatchEvents> events;
  int afterDone = kAfterDoneNothing;
  int sounds = 0;
};

TEST_F(BatchGuiTest, ABatchOfThreeComesOutWatermarked) {
  AddSource("a.avi", true);
  AddSource("b.avi", false);
  AddSource("c.avi", true);
  QList<int> adding;
  QObject::connect(form, &OutputWindow::AddingProgress, [&](int p) { adding << p; });
  form->show();
  Run();
  // An initial 0, then the share already added before each of the three sources: 0, 100 / 3 = 33,
  // 200 / 3 = 66.
  EXPECT_EQ(adding, (QList<int>{0, 0, 33, 66}));
  EXPECT_TRUE(form->pauseButton->isVisibleTo(form));
  EXPECT_EQ(tray->PauseCaption(), kPauseCaption);
  // With No Action after the batch, the window hides once the last file ends.
  ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));

  EXPECT_EQ(Texts(), QStringList{"Watermarking process has finished!"});
  EXPECT_EQ(sounds, 3);
  ASSERT_EQ(clips.size(), 4) << clips.join(" | ").toStdString();
  // The first clip text is shown before any file has a name.
  EXPECT_EQ(clips[0], "Current Clip [1/3]: ") << "as the window opened";
  for (int i = 1; i < 4; ++i) {
    const QString prefix = QString("Current Clip [%1/3]: ").arg(i);
    EXPECT_TRUE(clips[i].startsWith(prefix) && clips[i].size() > prefix.size())
        << clips[i].toStdString();
  }
  EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
  EXPECT_EQ(totals.last(), 100);
  EXPECT_TRUE(std::is_sorted(icons.begin(), icons.end()));
  EXPECT_EQ(icons.last(), 10);
  EXPECT_EQ(tray->Hint(), "100 % Processed");
  EXPECT_FALSE(form->elapsedTimer.isActive());
  for (const BatchEntry &entry : form->Model().Entries()) {
    SCOPED_TRACE(entry.SourceFile.toStdString());
    EXPECT_EQ(entry.State, BatchEntryState::Done);
    EXPECT_EQ(entry.FilePercent, 100);
  }
  EXPECT_EQ(state.LastOutputFile, out + "c_(new).avi");
  EXPECT_EQ(encoder.TaskCount(), 0);

  for (const char *name : {"a_(new).avi", "b_(new).avi", "c_(new).avi"}) {
    SCOPED_TRACE(name);
    const auto [pixel, audio] = Look(out + name);
    EXPECT_GT(qRed(pixel), 180) << "the watermark lies where the layer is";
    EXPECT_LT(qGreen(pixel), 80);
    EXPECT_LT(qBlue(pixel), 80);
    // The source b.avi was made without audio, yet every output has a track.
    EXPECT_TRUE(audio) << "the source without audio gets the silent track";
  }
  // Nothing was written beside the user's files.
  EXPECT_EQ(FolderEntries(out), (QStringList{"a_(new).avi", "b_(new).avi", "c_(new).avi"}));
}

// Shut down is chosen so the test can show that a stopped batch powers nothing off. The 100-frame
// clip keeps the encoder busy across the pause and the questions.
TEST_F(BatchGuiTest, PauseRunAndStop) {
  afterDone = kAfterDoneShutDown;
  const QString source = AddSource("long.avi", true, 100);
  form->show();
  Run();
  form->onPauseClicked();
  EXPECT_TRUE(encoder.Paused());
  EXPECT_TRUE(form->runButton->isVisibleTo(form));
  EXPECT_EQ(tray->PauseCaption(), kResumeCaption);
  EXPECT_FALSE(form->elapsedTimer.isActive());

  Run(); // resumes
  EXPECT_FALSE(encoder.Paused());
  // The clip may already have ended after resuming, in which case its sound has played once.
  EXPECT_TRUE(encoder.Working() || sounds == 1);
  EXPECT_EQ(tray->PauseCaption(), kPauseCaption);
  EXPECT_TRUE(form->elapsedTimer.isActive());
  form->onPauseClicked();
  ASSERT_TRUE(encoder.Working()) << "the clip is long enough to still be converting";

  // Answered No, the stop question leaves the batch running and the window open.
  dialogs.Answer(DialogButton::No);
  form->onStopClicked();
  EXPECT_TRUE(encoder.Working());
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(state.BatchInterrupted);

  dialogs.Answer(DialogButton::Yes);
  form->onStopClicked();
  EXPECT_TRUE(state.BatchInterrupted);
  EXPECT_FALSE(encoder.Working());
  EXPECT_FALSE(form->isVisible());
  // Waits out 300 ms with no condition, so any event still pending arrives before the counts
  // below.
  WaitFor([] { return false; }, 300); // anything late would arrive now
  EXPECT_EQ(power.powerOffs, 0);
  EXPECT_EQ(Texts().size(), 2) << "only the two questions: " << Texts().join(" | ").toStdString();
  // The stop button's question is padded with spaces; the one asked on close and on exit from the
  // tray, tested next, is not.
  EXPECT_EQ(Texts()[0], "   Are you sure to stop converting?    \r   The unfinished-conversion "
                        "file will be removed.   ");
  EXPECT_EQ(FolderEntries(out), QStringList{}) << "the stopped file is removed, temporary and all";
}

// Closing the window and leaving from the tray ask the same: the stopped file is removed, and
// the question says so.
TEST_F(BatchGuiTest, TheOtherStopQuestionsSayTheUnfinishedFileIsRemoved) {
  AddSource("long.avi", true, 100);
  form->show();
  Run();
  form->onPauseClicked();
  ASSERT_TRUE(encoder.Working()) << "the clip is long enough to still be converting";
  dialogs.Answer(DialogButton::No);
  // Both ways of leaving ask the same question, and each is answered No.
  form->accept(); // a close the program makes, not the close box, which goes to the tray
  EXPECT_TRUE(form->isVisible());
  dialogs.Answer(DialogButton::No);
  events->ExitFromTray();
  const QString question =
      "Are you sure to stop converting?\rThe unfinished-conversion file will be removed.";
  EXPECT_EQ(Texts(), QStringList({question, question}));
  EXPECT_FALSE(state.BatchInterrupted) << "answered No both times";
}

// Outputs go next to their sources in separate folders. c is made corrupt so its task is refused
// at setup, and b is deleted after queuing so it fails while converting. The refusal comes first
// in the texts, then b's error and its name box.
TEST_F(BatchGuiTest, FailingFilesShowTheirMessagesAndTheRestConverts) {
  afterDone = kAfterDoneShutDown;
  form->originalFolderRadio->click(); // outputs next to their sources
  const QString a = AddSource("a/a.avi", true, 25);
  const QString b = AddSource("b/b.avi", true);
  const QString c = AddSource("c/c.avi", true);
  const QString d = AddSource("d/d.avi", true);
  // A corrupt file is refused when its task is set up; a source removed once the batch runs
  // fails while converting.
  QFile corrupt(c);
  ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly | QIODevice::Truncate));
  corrupt.write(QByteArray(4096, 'z'));
  corrupt.close();
  form->show();
  Run();
  // Removed after Run has returned, when b's task is already queued.
  ASSERT_TRUE(QDir(dir.path() + "/b").removeRecursively());
  ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));

  const QStringList texts = Texts();
  ASSERT_EQ(texts.size(), 3) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts[0].startsWith("Cannot do Run, error: ")) << texts[0].toStdString();
  EXPECT_EQ(texts[2],
            dir.path() + "/b/b_(new).avi can not be convert, click 'Ok' button continue.");
  for (const QString &title : dialogs.Titles()) EXPECT_EQ(title, "Orvanel");
  // Boxes of a batch wait for nobody, so that queuing and progress go on behind them; the
  // refusal while queuing as well.
  const QList<DialogCall> &calls = dialogs.Calls();
  EXPECT_FALSE(calls[0].modal);
  EXPECT_FALSE(calls[1].modal);
  EXPECT_FALSE(calls[2].modal);
  EXPECT_TRUE(QFileInfo::exists(dir.path() + "/a/a_(new).avi"));
  EXPECT_TRUE(QFileInfo::exists(dir.path() + "/d/d_(new).avi"));
  EXPECT_EQ(sounds, 2);
  EXPECT_EQ(power.powerOffs, 0) << "no completion action after a failed file";

  const QList<BatchEntry> &entries = form->Model().Entries();
  ASSERT_EQ(entries.size(), 4);
  // b failed with its converting error, and c with the setup refusal.
  const std::pair<BatchEntryState, QString> expected[] = {
      {BatchEntryState::Done, ""},
      {BatchEntryState::Failed, texts[1]},
      {BatchEntryState::Failed, texts[0]},
      {BatchEntryState::Done, ""},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(StateName(entries[i].State), StateName(expected[i].first));
    EXPECT_EQ(entries[i].Message, expected[i].second);
  }
}

// Outputs next to their sources; the middle source lives on a disk of its own.
TEST_F(BatchGuiTest, AFullDiskFailsItsFileWhileConvertingAndTheRestConverts) {
  afterDone = kAfterDoneShutDown;
  form->originalFolderRadio->click();
  // The same clip twice: once where there is room, once on a disk that holds the source with
  // little to spare. The first output tells how much the second needed.
  const QString a = dir.path() + "/a/a.avi";
  MakeSource(a, true, 400);
  ListSource(a);
  const QByteArray bytes = ReadAll(a);
  constexpr qint64 kPage = 4096, kRoom = 16 * 1024;
  const QString full = dir.path() + "/full";
  // The disk holds the source rounded up to whole 4096-byte pages, plus 16 KiB. For a
  // 1,000,000-byte source: 245 pages make 1,003,520 bytes, plus 16,384 gives 1,019,904.
  ScopedTmpfs disk(full, (bytes.size() + kPage - 1) / kPage * kPage + kRoom);
  MOUNT_OR_SKIP(disk);
  const QString f = full + "/f.avi";
  {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The same bytes are copied, so the second source is identical to the first and its output
    // would be as large.
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  ListSource(f);
  AddSource("c/c.avi", true);
  form->show();
  Run();
  ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));

  const QStringList texts = Texts();
  ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
  const QString failed = full + "/f_(new).avi";
  EXPECT_TRUE(texts[0].startsWith("Cannot write to '" + failed + "': "))
      << "the header went in, the disk filled while converting: " << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains("No space left on device")) << texts[0].toStdString();
  EXPECT_EQ(texts[1], failed + " can not be convert, click 'Ok' button continue.");
  for (const QString &title : dialogs.Titles()) EXPECT_EQ(title, "Orvanel");
  EXPECT_EQ(ReadAll(f), bytes) << "the source is left as it was";
  EXPECT_EQ(FolderEntries(full), QStringList{"f.avi"})
      << "the partial output is deleted and no probe file is left";
  ExpectWatermarked({dir.path() + "/a/a_(new).avi", dir.path() + "/c/c_(new).avi"});
  // a's output exceeds 8 × 16 KiB = 128 KiB, far beyond the room f's disk had.
  EXPECT_GT(QFileInfo(dir.path() + "/a/a_(new).avi").size(), 8 * kRoom)
      << "the same output needed far more than the room there was";
  EXPECT_EQ(state.LastOutputFile, dir.path() + "/c/c_(new).avi");
  EXPECT_EQ(sounds, 2);
  EXPECT_EQ(power.powerOffs, 0) << "no completion action after a failed file";
  EXPECT_EQ(encoder.TaskCount(), 0);
}

// All outputs go to one folder on a disk that fills up with the first: the batch pauses with one
// message that says what to do, the other files wait rather than fail in turn, and once there
// is room a resume converts them.
TEST_F(BatchGuiTest, AFullOutputDiskPausesTheBatchWithOneMessage) {
  const QString full = dir.path() + "/full";
  // A 16 KiB disk, too small even for the first output.
  ScopedTmpfs disk(full, 16 * 1024);
  MOUNT_OR_SKIP(disk);
  for (const char *name : {"a.avi", "b.avi", "c.avi"}) AddSource(name, true, 200);
  form->outputFolderEdit->setText(full);
  form->show();
  Run();
  // Waits for both the pause and a recorded box, since either may come first.
  ASSERT_TRUE(WaitFor([&] { return encoder.Paused() && !Texts().isEmpty(); }));
  QTest::qWait(500); // nothing more may come while paused
  const QStringList texts = Texts();
  ASSERT_EQ(texts.size(), 1) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts[0].startsWith("Cannot write to '" + full + "/a_(new).avi': "))
      << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains("No space left on device")) << texts[0].toStdString();
  EXPECT_TRUE(texts[0].endsWith(kPausedForOutputMessage)) << texts[0].toStdString();
  const QList<BatchEntry> waiting = form->Model().Entries();
  ASSERT_EQ(waiting.size(), 3);
  EXPECT_STREQ(StateName(waiting[0].State), StateName(BatchEntryState::Failed));
  EXPECT_STREQ(StateName(waiting[1].State), StateName(BatchEntryState::Queued));
  EXPECT_STREQ(StateName(waiting[2].State), StateName(BatchEntryState::Queued));
  EXPECT_TRUE(form->Model().Totals().Paused);
  EXPECT_EQ(tray->PauseCaption(), kResumeCaption);
  EXPECT_EQ(FolderEntries(full), QStringList{}) << "the partial output is deleted";

  // 256 << 20 is 256 MiB, room for the two remaining outputs.
  ASSERT_TRUE(disk.Resize(256 << 20)) << disk.Error().toStdString();
  form->onRunClicked(); // the run button resumes a paused batch
  ASSERT_TRUE(WaitFor([&] { return !encoder.Working(); }));
  // The resume brings no further box.
  EXPECT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
  ExpectWatermarked({full + "/b_(new).avi", full + "/c_(new).avi"});
  EXPECT_FALSE(QFileInfo::exists(full + "/a_(new).avi")) << "the failed file stays failed";
}

TEST_F(BatchGuiTest, AReadOnlyFolderRefusesItsFileAtSetUpAndTheRestConverts) {
  afterDone = kAfterDoneShutDown;
  form->originalFolderRadio->click();
  AddSource("a/a.avi", true);
  // Root writes past permission bits; a read-only mount stops it too.
  const QString locked = dir.path() + "/locked";
  ScopedTmpfs disk(locked, 1 << 20);
  MOUNT_OR_SKIP(disk);
  AddSource("locked/r.avi", true);
  // The source is written before the remount, since nothing can be written there afterwards.
  ASSERT_TRUE(disk.MakeReadOnly()) << disk.Error().toStdString();
  AddSource("c/c.avi", true);
  form->show();
  Run();
  ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));

  // The refusal comes at setup and names the output that could not be written; the other two files
  // convert.
  EXPECT_EQ(Texts(), QStringList{"Cannot do Run, error: Cannot write to the folder of '" + locked +
                                 "/r_(new).avi': Read-only file system"});
  EXPECT_EQ(dialogs.Titles(), QStringList{"Orvanel"});
  ExpectWatermarked({dir.path() + "/a/a_(new).avi", dir.path() + "/c/c_(new).avi"});
  EXPECT_EQ(state.LastOutputFile, dir.path() + "/c/c_(new).avi");
  EXPECT_EQ(sounds, 2);
  EXPECT_EQ(power.powerOffs, 0) << "no completion action after a refused file";
  EXPECT_EQ(encoder.TaskCount(), 0);
}

TEST_F(BatchGuiTest, ClosingWhileABatchRunsGoesToTheTrayAndReopeningStartsNoSecondOne) {
  AddSource("long.avi", true, 100);
  QList<bool> active;
  QObject::connect(form, &OutputWindow::BatchActiveChanged, [&](bool on) { active << on; });
  int toTray = 0;
  QObject::connect(form, &OutputWindow::ToTrayRequested, [&] { ++toTray; });
  form->show();
  Run();
  form->onPauseClicked();
  ASSERT_TRUE(encoder.Working()) << "the clip is long enough to still be converting";
  EXPECT_EQ(active, QList<bool>{true});

  // The close box and Escape do what the back button does.
  form->close();
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_EQ(toTray, 2);
  EXPECT_TRUE(Texts().isEmpty()) << "no question: " << Texts().join(" | ").toStdString();
  EXPECT_TRUE(encoder.Working());
  EXPECT_TRUE(form->Model().Totals().Running);

  // Shown again from anywhere, the window shows this batch and offers no other.
  tray->RestoreFromTray();
  // Hidden, flag cleared and shown again as a fresh opening would; the running batch must not be
  // reset for a new one.
  form->hide();
  form->activatedThisShowing = false;
  form->show();
  EXPECT_TRUE(form->Model().Totals().Running) << "not reset as for a new batch";
  for (QWidget *choice : std::initializer_list<QWidget *>{
           form->formatBox, form->frameSizeBox, form->volumeBox, form->originalFolderRadio,
           form->newFolderRadio, form->outputFolderEdit, form->browseFolderButton})
    EXPECT_FALSE(choice->isEnabled()) << choice->objectName().toStdString();
  EXPECT_TRUE(form->backButton->isEnabled());
  Run(); // paused: run resumes
  EXPECT_FALSE(encoder.Paused());
  // The one long file is still the only task.
  EXPECT_EQ(encoder.TaskCount(), 1) << "no second batch queued";
  form->onPauseClicked();

  // Stop still closes the window for good.
  dialogs.Answer(DialogButton::Yes);
  form->onStopClicked();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(toTray, 2);
  // Stop ends the batch without another tray request, and the batch is reported inactive once.
  EXPECT_EQ(active, (QList<bool>{true, false}));
}

TEST_F(BatchGuiTest, AnUnusableOutputFolderRefusesTheBatchWithOneMessage) {
  for (int i = 0; i < 6; ++i) AddSource(QString("s%1.avi").arg(i), true);
  const QString plainFile = dir.path() + "/plain";
  {
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // A missing folder and a plain file where a folder is expected; a read-only mount is added when
  // one can be made.
  QStringList folders{dir.path() + "/missing", plainFile};
  // Root writes past permission bits; a read-only mount stops it too.
  const QString locked = dir.path() + "/locked";
  ScopedTmpfs disk(locked, 1 << 20);
  // Without permission to mount, only the read-only case is left out, not the whole test.
  if (disk.Mounted()) {
    ASSERT_TRUE(disk.MakeReadOnly()) << disk.Error().toStdString();
    folders << locked;
  } else {
    ASSERT_TRUE(disk.NotPermitted()) << disk.Error().toStdString();
  }
  form->show();
  for (const QString &folder : folders) {
    SCOPED_TRACE(folder.toStdString());
    dialogs.Clear();
    // What an earlier attempt left on the gauges must not pass for this one's progress.
    form->Model().Progress({4, 80, 100}, 6, "/v/stale.avi");
    form->outputFolderEdit->setText(folder);
    Run();
    // A read-only folder gets its own message. The missing folder and the plain file share the
    // "Tips" box.
    if (folder == locked) { // there, but takes no files: said so, not that it is missing
      ASSERT_EQ(Texts().size(), 1);
      EXPECT_TRUE(Texts()[0].startsWith("Can not write into the output folder '" + locked + "' ("))
          << Texts()[0].toStdString();
    } else {
      EXPECT_EQ(Texts(),
                QStringList{"Can not find the output folder, please reselect an output folder."});
      EXPECT_EQ(dialogs.Titles(), QStringList{"Tips"});
    }
    EXPECT_EQ(encoder.TaskCount(), 0);
    EXPECT_EQ(form->fileGauge->Value(), 0);
    EXPECT_EQ(form->totalGauge->Value(), 0);
    EXPECT_EQ(form->clipLabel->text(), "Current Clip [1/6]: ");
    EXPECT_TRUE(form->runButton->isVisibleTo(form));
    EXPECT_TRUE(form->formatBox->isEnabled());
  }
  EXPECT_EQ(FolderEntries(out), QStringList{});
}

TEST_F(BatchGuiTest, ABatchWhoseSourcesAreAllRefusedEndsAsItStarted) {
  for (const char *name : {"x.avi", "y.avi"}) {
    const QString path = AddSource(name, true);
    QFile corrupt(path);
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Not closed here: the QFile closes, and its data is written, when it goes out of scope at the
    // end of each pass.
    corrupt.write(QByteArray(4096, 'z'));
  }
  QList<bool> active;
  QObject::connect(form, &OutputWindow::BatchActiveChanged, [&](bool on) { active << on; });
  form->show();
  Run();
  ASSERT_EQ(Texts().size(), 2) << Texts().join(" | ").toStdString();
  // The gauges and clip text go back to the first file rather than showing where queuing stopped.
  EXPECT_EQ(form->fileGauge->Value(), 0) << "not where the queuing stopped";
  EXPECT_EQ(form->clipLabel->text(), "Current Clip [1/2]: ");
  EXPECT_TRUE(form->runButton->isVisibleTo(form));
  EXPECT_TRUE(form->formatBox->isEnabled());
  EXPECT_EQ(encoder.TaskCount(), 0);
  // The batch is reported active and then inactive once all sources are refused.
  EXPECT_EQ(active, (QList<bool>{true, false}));
  for (const BatchEntry &entry : form->Model().Entries())
    EXPECT_EQ(entry.State, BatchEntryState::Failed) << "the list shows why";
}

TEST_F(BatchGuiTest, OpenDestinationFolderRevealsTheLastOutput) {
  afterDone = kAfterDoneOpenFolder;
  AddSource("a.avi", true);
  form->show();
  Run();
  ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));
  EXPECT_TRUE(Texts().isEmpty()) << "the finished message belongs to \"No Action\"";
  // With only a.avi converted, the last output is revealed in its folder.
  EXPECT_EQ(desktop.log, QStringList{"reveal " + out + "a_(new).avi"});
}

} // namespace
} // namespace orv
