/*
 * Tests for the batch output window, driven by clicking its widgets and calling its slots
 * directly. The fixture points the program and user folders at a temporary directory that holds an
 * OutputVideo folder, and builds a Setup.ini over it. It also builds recording dialogs, a batch
 * runner and the window, whose after-done action always answers 0, and adds three empty sources.
 * Each test scripts a dialog answer before any call that should show a modal box. It then checks
 * the recorded dialog texts, the encoder's task count, the widget states, and what a window
 * rebuilt over the same Setup.ini reads back.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/batch_runner.h"
#include "batch/output_window.h"
#include "core/app_state.h"
#include "core/setup_ini.h"
#include "media/ff_encoder.h"
#include "media/hardware_encoders.h"
#include "output/option_builder.h"
#include "output/option_rules.h"
#include "output/profiles.h"
#include "ui/gauge.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv {
namespace {

class OutputWindowTest : public ::testing::Test {
protected:
  // The steps run in order: folders must be set before the ini is built, and the ini, dialogs and
  // runner must exist before the window, which takes references to them.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The trailing slash is why the default output folder reads back as the path plus
    // "/OutputVideo/".
    state.folders.userFolder = state.folders.programFolder = dir.path() + "/";
    QDir(dir.path()).mkdir("OutputVideo");
    ini.emplace(state.folders);
    // A modal box shown with no scripted answer reaches this handler and fails the current test.
    dialogs.SetFailureHandler([](const QString &p) { ADD_FAILURE() << p.toStdString(); });
    runner = std::make_unique<BatchRunner>(state);
    // The last service gives the after-done action; 0 is the value that makes completion show a
    // finishing message.
    form = std::make_unique<OutputWindow>(
        state, OutputWindow::Services{*ini, dialogs, *runner, [] { return 0; }});
    // Three sources make the clip counter read "[1/3]" on the first showing.
    for (int i = 0; i < 3; ++i) state.SourceList.append(new SourceRecord);
  }

  // Declared first, so it is destroyed last, after the window, runner and ini that use files
  // inside it.
  QTemporaryDir dir;
  AppState state;
  // Optional so it can be built in SetUp, after the folders point into the temporary directory.
  std::optional<SetupIni> ini;
  RecordingDialogs dialogs{RecordingDialogs::WhenEmpty::Fail};
  std::unique_ptr<BatchRunner> runner;
  std::unique_ptr<OutputWindow> form;
};

TEST_F(OutputWindowTest, BecomingActiveResetsTheWindowOncePerShowing) {
  EXPECT_EQ(form->windowTitle(), "Output Process");
  EXPECT_EQ(form->outputFolderEdit->text(), dir.path() + "/OutputVideo/") << "from OutputDIR";
  // Set beforehand so the test can see that activation clears it.
  state.BatchInterrupted = true;
  // Clicking before the showing proves that activation applies the VBR state to the bitrate box.
  form->vbrCheck->click();
  form->show();
  EXPECT_TRUE(form->activatedThisShowing);
  EXPECT_FALSE(state.BatchInterrupted);
  EXPECT_EQ(form->clipLabel->text(), "Current Clip [1/3]: ");
  EXPECT_EQ(form->fileGauge->Text(), "0 %");
  EXPECT_EQ(form->totalGauge->Value(), 0);
  EXPECT_EQ(form->remainingLabel->text(), "00:00:00");
  EXPECT_TRUE(form->runButton->isVisibleTo(form.get()));
  EXPECT_FALSE(form->pauseButton->isVisibleTo(form.get()));
  EXPECT_FALSE(form->backButton->isEnabled());
  EXPECT_FALSE(form->videoBitrateBox->isEnabled()) << "VBR is checked";
  EXPECT_TRUE(form->frameSizeBox->isEnabled());
  // The tooltip separates its lines with carriage returns, not newlines.
  EXPECT_TRUE(form->vbrCheck->toolTip().startsWith("What is VBR:\rVariable bitrate (VBR)"));
  EXPECT_TRUE(form->vbrCheck->toolTip().contains("for the file.\r\rAdvantages"));

  // Activating again within the showing changes nothing.
  form->clipLabel->setText("kept");
  // A second activation within the same showing is skipped because activatedThisShowing is already
  // set; closing the window clears it again.
  form->onWindowActivated();
  EXPECT_EQ(form->clipLabel->text(), "kept");
  form->close();
  EXPECT_FALSE(form->activatedThisShowing);
}

TEST_F(OutputWindowTest, FolderChoiceAndFormatLists) {
  form->show();
  form->originalFolderRadio->click();
  EXPECT_FALSE(form->outputFolderEdit->isEnabled());
  EXPECT_FALSE(form->browseFolderButton->isEnabled());
  EXPECT_FALSE(form->Choices().ToNewFolder);
  form->newFolderRadio->click();
  EXPECT_TRUE(form->outputFolderEdit->isEnabled());

  // The queued folder is what the browse dialog returns; besides filling the edit, it is written
  // to the ini's OutputDir.
  dialogs.Answer(DialogAnswer::Folder(dir.path() + "/chosen"));
  form->onBrowseFolderClicked();
  EXPECT_EQ(form->outputFolderEdit->text(), dir.path() + "/chosen");
  EXPECT_EQ(ini->OutputDir(), dir.path() + "/chosen");
  // An empty folder stands for a cancelled browse, which leaves the edit as it was.
  dialogs.Answer(DialogAnswer::Folder(""));
  form->onBrowseFolderClicked();
  EXPECT_EQ(form->outputFolderEdit->text(), dir.path() + "/chosen") << "cancelled: unchanged";

  // Choosing a format refills the frame-size list and selects that format's own pick.
  form->formatBox->setCurrentIndex(7); // 3GP
  EXPECT_EQ(form->frameSizeBox->currentText(), "176x144");
  EXPECT_EQ(form->Choices().Format, 7);
  form->volumeBox->setCurrentIndex(3);
  EXPECT_EQ(form->Choices().AudioVolume.Entry, form->volumeBox->currentText());
}

// A folder missing at run time gives one notice; no task is queued and the window stays ready to
// run.
TEST_F(OutputWindowTest, AMissingOutputFolderStartsNothing) {
  form->show();
  form->outputFolderEdit->setText(dir.path() + "/removed-after-opening");
  dialogs.Answer(DialogButton::Ok);
  form->onRunClicked();
  EXPECT_EQ(dialogs.Texts(),
            QStringList{"Can not find the output folder, please reselect an output folder."});
  EXPECT_EQ(dialogs.Titles(), QStringList{"Tips"});
  EXPECT_EQ(runner->Encoder().TaskCount(), 0);
  EXPECT_TRUE(form->runButton->isVisibleTo(form.get()));
  EXPECT_TRUE(form->formatBox->isEnabled());
}

// A folder that is there but takes no files (here the kernel's, which not even root can
// write) is told as such, once, not as a missing folder and not once a file.
TEST_F(OutputWindowTest, AFolderThatTakesNoFilesIsToldOnce) {
  // /proc exists but takes no files, so only the start and end of the notice are fixed; the reason
  // in parentheses comes from the system.
  form->show();
  form->outputFolderEdit->setText("/proc");
  dialogs.Answer(DialogButton::Ok);
  form->onRunClicked();
  ASSERT_EQ(dialogs.Texts().size(), 1);
  EXPECT_TRUE(dialogs.Texts()[0].startsWith("Can not write into the output folder '/proc' ("))
      << dialogs.Texts()[0].toStdString();
  EXPECT_TRUE(dialogs.Texts()[0].endsWith("): please choose another output folder."));
  EXPECT_EQ(runner->Encoder().TaskCount(), 0);
  EXPECT_FALSE(runner->Queuing());
}

// These machines have no graphics device: a hardware encoder is refused once, before any file,
// with what to do instead; "Auto" is never refused.
TEST_F(OutputWindowTest, AHardwareEncoderWithoutItsDeviceStartsNothing) {
  form->show();
  // The format is found by its data value, not by a fixed index.
  form->formatBox->setCurrentIndex(form->formatBox->findData(*FindFormat("mp4-h265")));
  // The four entries are Auto plus the three hardware encoders tried below.
  ASSERT_EQ(form->videoEncoderBox->count(), 4);
  for (const char *entry : {"VAAPI", "NVENC", "QSV"}) {
    SCOPED_TRACE(entry);
    form->videoEncoderBox->setCurrentText(entry);
    QString deviceError;
    // On a machine where the device opens, that encoder is not refused, so the entry is skipped.
    if (OpenHardwareDevice(ChosenHardwareEncoder(form->Choices()), deviceError)) continue;
    dialogs.Answer(DialogButton::Ok);
    form->onRunClicked();
    ASSERT_EQ(dialogs.Texts().size(), 1);
    EXPECT_TRUE(
        dialogs.Texts()[0].startsWith(QStringLiteral("The hardware encoder %1 (hevc_").arg(entry)))
        << dialogs.Texts()[0].toStdString();
    EXPECT_TRUE(dialogs.Texts()[0].endsWith("Choose \"Auto\" to encode with libx265."));
    EXPECT_EQ(runner->Encoder().TaskCount(), 0);
    EXPECT_FALSE(runner->Queuing());
    // Clearing the record lets the next entry's count start from zero.
    dialogs.Clear();
  }
  form->videoEncoderBox->setCurrentText("Auto");
  // Refusal is a static check on the choices; an empty result means the run is allowed.
  EXPECT_TRUE(BatchRunner::Refusal(form->Choices()).isEmpty());
}

TEST_F(OutputWindowTest, SourcesRefusedWhileQueuingAreNamedWithoutHoldingTheOthers) {
  form->show();
  for (int i = 0; i < 3; ++i)
    state.SourceList[i]->FileName = dir.path() + QString("/gone%1.avi").arg(i);
  // Queuing goes on between events, so Adding is still true right after the call.
  form->onRunClicked(); // the script is empty: a modal box would fail the test
  EXPECT_TRUE(form->Adding()) << "queued between events";
  // Pumps events in 10 ms slices, for at most 1000 rounds, until queuing ends.
  for (int i = 0; i < 1000 && form->Adding(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(form->Adding());
  // One non-modal notice per missing source, so no scripted answers are needed and none holds back
  // the others.
  ASSERT_EQ(dialogs.Calls().size(), 3);
  for (const DialogCall &call : dialogs.Calls()) {
    EXPECT_FALSE(call.modal) << call.text.toStdString();
    EXPECT_TRUE(call.text.startsWith("File open error: ")) << call.text.toStdString();
  }
  EXPECT_EQ(runner->Encoder().TaskCount(), 0);
}

TEST_F(OutputWindowTest, RemainingTimeFromTheTotalGauge) {
  form->show();
  struct Case {
    int total, ticks;
    QString remaining;
  };
  // Remaining time is elapsed × (100 − total) / total: 10 ticks at 50 % give 10 × 50 / 50 = 10 s,
  // and 3 ticks at 25 % give 3 × 75 / 25 = 9 s; at 0 % nothing can be estimated.
  const Case cases[] = {{0, 1, "??:??:??"}, {50, 10, "00:00:10"}, {25, 3, "00:00:09"}};
  BatchModel &model = form->Model();
  for (const Case &c : cases) {
    // Each case restarts the clock, so the elapsed label at the end shows only the last case's 3
    // ticks.
    model.RestartClock();
    model.Progress({0, c.total, 100}, 1, "/v/a.avi");
    ASSERT_EQ(form->totalGauge->Value(), c.total);
    for (int i = 0; i < c.ticks; ++i) form->onElapsedTimerTimeout();
    EXPECT_EQ(form->remainingLabel->text(), c.remaining) << c.total;
  }
  EXPECT_EQ(form->elapsedLabel->text(), "00:00:03");
  // Reaching 100 % leaves the last estimate in place instead of computing zero.
  model.Progress({0, 100, 100}, 1, "/v/a.avi");
  form->onElapsedTimerTimeout();
  EXPECT_EQ(form->remainingLabel->text(), "00:00:09") << "at 100 % the estimate stays";
}

TEST_F(OutputWindowTest, CompletionReportsOnlyForNoAction) {
  for (int afterDone : {0, 2}) {
    SCOPED_TRACE(afterDone);
    dialogs.Clear();
    // The lambda captures afterDone by value, so each window keeps its own action.
    OutputWindow window(state, {*ini, dialogs, *runner, [=] { return afterDone; }});
    window.show();
    // Only action 0 shows a box, so only that pass scripts an answer.
    if (afterDone == 0) dialogs.Answer(DialogButton::Ok);
    window.StartFinishing();
    // Finishing hides the window from the event loop, so events are pumped, at most 50 rounds,
    // until it hides.
    for (int i = 0; i < 50 && window.isVisible(); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(dialogs.Texts(),
              afterDone == 0 ? QStringList{"Watermarking process has finished!"} : QStringList{});
  }
}

// A window made anew over the same Setup.ini, as at the next start of the program.
std::unique_ptr<OutputWindow> Restarted(AppState &state, const SetupIni &ini, Dialogs &dialogs,
                                        BatchRunner &runner) {
  // The caller owns the new window; it shares the fixture's ini, dialogs and runner, and its
  // after-done action is 0.
  return std::make_unique<OutputWindow>(
      state, OutputWindow::Services{ini, dialogs, runner, [] { return 0; }});
}

TEST_F(OutputWindowTest, ChoicesComeBackAfterARestartAndBuildTheSameOptions) {
  struct Pick {
    // A pointer to member lets each case name which of the window's combo boxes to set.
    QComboBox *OutputWindow::*box;
    const char *entry;
  };
  struct Case {
    const char *what;
    int format;
    std::vector<Pick> picks;
    bool vbr, subtitles, toNewFolder;
  };
  const Case cases[] = {
      {"MP4 with a choice in every video and audio list",
       2,
       {{&OutputWindow::frameSizeBox, "640x480"},
        {&OutputWindow::videoBitrateBox, "1200"},
        {&OutputWindow::videoEncoderBox, "H264"},
        {&OutputWindow::frameRateBox, "25"},
        {&OutputWindow::aspectBox, "16:9"},
        {&OutputWindow::normBox, "PAL"},
        {&OutputWindow::channelsBox, "Stereo"},
        {&OutputWindow::audioBitrateBox, "128"},
        {&OutputWindow::audioEncoderBox, "AAC"},
        {&OutputWindow::sampleRateBox, "44100"},
        {&OutputWindow::volumeBox, "150"}},
       true,
       false,
       false},
      {"DVD in NTSC, muted",
       11,
       {{&OutputWindow::normBox, "NTSC"}, {&OutputWindow::volumeBox, "0"}},
       false,
       true,
       true},
      // The start format's lists are the ones the program starts with, not its refilled ones.
      {"the start format with an encoder only its start list has",
       0,
       {{&OutputWindow::audioEncoderBox, "AAC"}, {&OutputWindow::frameRateBox, "30"}},
       false,
       true,
       true},
  };
  // The source's fields are fixed so that BuildOutputOptions gives the same string for equal
  // choices.
  SourceRecord source;
  source.FileName = source.DisplayName = dir.path() + "/clip.mov";
  source.FrameRateText = "25";
  source.VideoBitRate = "1000";
  source.AudioBitRate = "128";
  source.AudioChannels = 2;
  source.AudioCodec = "aac";
  source.VideoCodec = "h264";
  source.Width = 1280;
  source.Height = 720;
  const auto options = [&](const OutputChoices &choices) {
    BatchOutputNames names;
    const BuiltOutput built = BuildOutputOptions(choices, source, true, names, 4);
    return built.FileName + " |" + built.OptionText;
  };

  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file makes each case start from the defaults.
    QFile::remove(ini->Path());
    std::unique_ptr<OutputWindow> first = Restarted(state, *ini, dialogs, *runner);
    // Format 0 is the start format; it is left untouched so its lists stay the ones the program
    // starts with, which the third case depends on.
    if (first->formatBox->currentIndex() != c.format) first->formatBox->setCurrentIndex(c.format);
    for (const Pick &pick : c.picks) {
      QComboBox *box = (*first).*pick.box;
      const int index = box->findText(pick.entry);
      ASSERT_GE(index, 0) << pick.entry;
      box->setCurrentIndex(index);
    }
    if (first->vbrCheck->isChecked() != c.vbr) first->vbrCheck->click();
    if (first->subtitlesCheck->isChecked() != c.subtitles) first->subtitlesCheck->click();
    (c.toNewFolder ? first->newFolderRadio : first->originalFolderRadio)->click();
    const OutputChoices before = first->Choices();
    // The first window is destroyed before the second is built, so the second reads only what
    // Setup.ini holds.
    first.reset();

    std::unique_ptr<OutputWindow> again = Restarted(state, *ini, dialogs, *runner);
    const OutputChoices after = again->Choices();
    EXPECT_EQ(after.Format, c.format);
    EXPECT_EQ(again->formatBox->currentIndex(), c.format);
    // Every list is compared by entry text, both in the choices and in the rebuilt combo box.
    for (ChoiceList list : AllChoiceLists()) {
      EXPECT_EQ(after.At(list).Entry, before.At(list).Entry) << ControlName(list).toStdString();
      EXPECT_EQ(again->List(list)->currentText(), before.At(list).Entry);
    }
    for (const Pick &pick : c.picks) EXPECT_EQ(((*again).*pick.box)->currentText(), pick.entry);
    EXPECT_EQ(after.VBR, c.vbr);
    // The bitrate box is enabled only when VBR is off.
    EXPECT_EQ(again->videoBitrateBox->isEnabled(), !c.vbr);
    EXPECT_EQ(after.Subtitles, c.subtitles);
    EXPECT_EQ(after.ToNewFolder, c.toNewFolder);
    EXPECT_EQ(again->outputFolderEdit->isEnabled(), c.toNewFolder);
    // Equal option strings show that the restored choices build the same output as the ones
    // picked.
    EXPECT_EQ(options(after).toStdString(), options(before).toStdString());
  }
}

TEST_F(OutputWindowTest, RunningABatchKeepsTheChoices) {
  form->show();
  form->formatBox->setCurrentIndex(4); // MKV
  form->frameSizeBox->setCurrentIndex(form->frameSizeBox->findText("1280x720"));
  // Removing the file means that anything read below was written by the run itself.
  QFile::remove(ini->Path());
  form->outputFolderEdit->setText(dir.path() + "/missing");
  dialogs.Answer(DialogButton::Ok); // the missing folder's notice
  // The run is refused for the missing folder, yet the choices are still written to the ini.
  form->onRunClicked();
  // The format is kept by its extension, not its index.
  EXPECT_EQ(ini->ReadString("OutputFormat", ""), ".mkv");
  EXPECT_EQ(ini->ReadString("OutputFrameSize", ""), "1280x720");
  EXPECT_EQ(Restarted(state, *ini, dialogs, *runner)->frameSizeBox->currentText(), "1280x720");
}

TEST_F(OutputWindowTest, KeptValuesNotInTheListsGiveTheDefaults) {
  struct Case {
    const char *what;
    QList<QPair<QString, QString>> kept;
    std::function<void(const OutputChoices &)> expect;
  };
  const Case cases[] = {
      {"an unknown format; the lists still come back",
       {{"OutputFormat", ".xyz"}, {"OutputFrameSize", "640x480"}},
       [](const OutputChoices &c) {
         // An unknown extension falls back to format 0, but the list entries are still restored.
         EXPECT_EQ(c.Format, 0);
         EXPECT_EQ(c.FrameSize.Entry, "640x480");
       }},
      {"entries the format's lists lack",
       {{"OutputFormat", ".3gp"},
        {"OutputFrameSize", "640x480"},
        {"OutputVideoEncoder", "H264"},
        {"OutputVolume", "300"},
        {"OutputSampleRate", ""}},
       [](const OutputChoices &c) {
         EXPECT_EQ(c.Format, 7);
         // ListChoice pairs an index with its entry; 640x480 is not in the 3GP list, so that
         // format's own pick, index 1, is used.
         EXPECT_EQ(c.FrameSize, (ListChoice{1, "176x144"})) << "the format's own pick";
         EXPECT_EQ(c.VideoEncoder, (ListChoice{0, "Auto"}));
         // 300 is not in the volume list, so the choice falls to index 0.
         EXPECT_EQ(c.AudioVolume, (ListChoice{0, "Keep Original"}));
         EXPECT_EQ(c.AudioSampleRate, (ListChoice{0, "Keep Original"}));
       }},
      {"checks that are not numbers",
       {{"OutputVBR", "yes"}, {"OutputSubtitles", "off"}, {"OutputToNewFolder", "0"}},
       [](const OutputChoices &c) {
         // Values that are not numbers give each check its default: false for VBR and for the new
         // folder, true for subtitles.
         EXPECT_FALSE(c.VBR);
         EXPECT_TRUE(c.Subtitles);
         EXPECT_FALSE(c.ToNewFolder);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(ini->Path());
    ASSERT_TRUE(ini->WriteStrings(c.kept));
    c.expect(Restarted(state, *ini, dialogs, *runner)->Choices());
  }
  // Bad kept values are replaced without any dialog.
  EXPECT_TRUE(dialogs.Texts().isEmpty());
}

} // namespace
} // namespace orv
