/*
 * Drives the output window against a temporary folder, with recorded dialogs that answer queued
 * prompts and report any unanswered one as a test failure, an encoder and a silent-track writer.
 * The fixture builds its services in dependency order: folders, then the setup file over them,
 * then the writer and finally the window, and it puts three items in the source list. Tests cover
 * the reset on the first activation of each showing, the folder controls and format lists,
 * refusing to run without the output folder, the remaining-time estimate and what happens after
 * finishing.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/silent_track_writer.h"
#include "core/app_state.h"
#include "core/setup_ini.h"
#include "media/ff_encoder.h"
#include "output/output_window.h"
#include "ui/gauge.h"
#include "ui/recording_dialogs.h"
#include "ui/zem_button.h"

namespace orv {
namespace {

class OutputWindowTest : public ::testing::Test {
protected:
  // OutputVideo is created before SetupIni is built because the window's folder edit is expected
  // to start on that folder.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    state.folders.userFolder = state.folders.programFolder = dir.path() + "/";
    QDir(dir.path()).mkdir("OutputVideo");
    ini.emplace(state.folders);
    dialogs.SetFailureHandler([](const QString &p) { ADD_FAILURE() << p.toStdString(); });
    wave = std::make_unique<SilentTrackWriter>(state);
    form = std::make_unique<OutputWindow>(
        state, OutputWindow::Services{*ini, dialogs, encoder, *wave, [] { return 0; }});
    // Three items make the clip label read "[1/3]".
    for (int i = 0; i < 3; ++i) state.SourceList.append(new TList_item);
  }

  QTemporaryDir dir;
  AppState state;
  std::optional<SetupIni> ini;
  RecordingDialogs dialogs{RecordingDialogs::WhenEmpty::Fail};
  TFFEncoder encoder;
  std::unique_ptr<SilentTrackWriter> wave;
  std::unique_ptr<OutputWindow> form;
};

// Showing runs the activation reset once: BatchInterrupted is cleared, labels and gauges reset,
// Run shows instead of Pause, and the bitrate box is disabled because VBR was clicked on
// beforehand; closing clears the flag so the next showing resets again.
TEST_F(OutputWindowTest, BecomingActiveResetsTheWindowOncePerShowing) {
  EXPECT_EQ(form->windowTitle(), "Output Process");
  EXPECT_EQ(form->outputFolderEdit->text(), dir.path() + "/OutputVideo/") << "from OutputDIR";
  state.BatchInterrupted = true;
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
  EXPECT_TRUE(form->vbrCheck->toolTip().startsWith("What is VBR:\rVariable bitrate (VBR)"));
  EXPECT_TRUE(form->vbrCheck->toolTip().contains("for the file.\r\rAdvantages"));

  // Activating again within the showing changes nothing.
  form->clipLabel->setText("kept");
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

  // A chosen folder goes to both the edit and the setup file; an empty answer counts as cancel.
  dialogs.Answer(DialogAnswer::Folder(dir.path() + "/chosen"));
  form->onBrowseFolderClicked();
  EXPECT_EQ(form->outputFolderEdit->text(), dir.path() + "/chosen");
  EXPECT_EQ(ini->OutputDir(), dir.path() + "/chosen");
  dialogs.Answer(DialogAnswer::Folder(""));
  form->onBrowseFolderClicked();
  EXPECT_EQ(form->outputFolderEdit->text(), dir.path() + "/chosen") << "cancelled: unchanged";

  // The combo change reaches the choice state, which applies 3GP's default frame size.
  form->formatBox->setCurrentIndex(7); // 3GP
  EXPECT_EQ(form->frameSizeBox->currentText(), "176x144");
  EXPECT_EQ(form->Choices().Format, 7);
  form->volumeBox->setCurrentIndex(3);
  EXPECT_EQ(form->Choices().AudioVolume.Entry, form->volumeBox->currentText());
}

// The path was never created, so Run shows the Tips message, queues no encoder task and leaves the
// controls idle.
TEST_F(OutputWindowTest, AMissingOutputFolderStartsNothing) {
  form->show();
  form->outputFolderEdit->setText(dir.path() + "/removed-after-opening");
  dialogs.Answer(DialogButton::Ok);
  form->onRunClicked();
  EXPECT_EQ(dialogs.Texts(),
            QStringList{"Can not find the output folder, please reselect an output folder."});
  EXPECT_EQ(dialogs.Titles(), QStringList{"Tips"});
  EXPECT_EQ(encoder.TaskCount(), 0);
  EXPECT_TRUE(form->runButton->isVisibleTo(form.get()));
  EXPECT_TRUE(form->formatBox->isEnabled());
}

// Each tick adds one second, and the remaining time is elapsed seconds times the undone share over
// the done share: 10 s at 50 % gives 10 s, 3 s at 25 % gives 3 × 75 / 25 = 9 s, and 0 % gives
// question marks.
TEST_F(OutputWindowTest, RemainingTimeFromTheTotalGauge) {
  form->show();
  struct Case {
    int total, ticks;
    QString remaining;
  };
  const Case cases[] = {{0, 1, "??:??:??"}, {50, 10, "00:00:10"}, {25, 3, "00:00:09"}};
  BatchModel &model = form->Model();
  for (const Case &c : cases) {
    model.RestartClock();
    model.Progress({0, c.total, 100}, 1, "/v/a.avi");
    ASSERT_EQ(form->totalGauge->Value(), c.total);
    for (int i = 0; i < c.ticks; ++i) form->onElapsedTimerTimeout();
    EXPECT_EQ(form->remainingLabel->text(), c.remaining) << c.total;
  }
  // RestartClock zeroed the clock before the last case, so only its three ticks count.
  EXPECT_EQ(form->elapsedLabel->text(), "00:00:03");
  model.Progress({0, 100, 100}, 1, "/v/a.avi");
  form->onElapsedTimerTimeout();
  EXPECT_EQ(form->remainingLabel->text(), "00:00:09") << "at 100 % the estimate stays";
}

// StartFinishing closes the window through the event loop, so events are pumped up to 50 times;
// only an after-finishing choice of 0 shows the finished message, which needs a queued Ok.
TEST_F(OutputWindowTest, CompletionReportsOnlyForNoAction) {
  for (int afterDone : {0, 2}) {
    SCOPED_TRACE(afterDone);
    dialogs.Clear();
    OutputWindow window(state, {*ini, dialogs, encoder, *wave, [=] { return afterDone; }});
    window.show();
    if (afterDone == 0) dialogs.Answer(DialogButton::Ok);
    window.StartFinishing();
    for (int i = 0; i < 50 && window.isVisible(); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(dialogs.Texts(),
              afterDone == 0 ? QStringList{"Watermarking process has finished!"} : QStringList{});
  }
}

} // namespace
} // namespace orv
