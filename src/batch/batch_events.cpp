#include "batch/batch_events.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "batch/batch_panel.h"
#include "core/app_state.h"
#include "core/path_shorten.h"
#include "core/rounding.h"
#include "core/setup_ini.h"
#include "platform/desktop.h"

namespace orv {

namespace {

constexpr int kClipTextLimit = 63;
// The exit path waits this many times this long for the encoder to let go.
constexpr int kExitWaits = 1000;
constexpr int kExitWaitMs = 10;

} // namespace

bool RunCommandChecks(const AppState &state,
                      const std::function<bool(const QString &)> &askOkCancel) {
  if (!state.LayerList.isEmpty() || !state.Effects.AllOff()) return true;
  return askOkCancel(kNoChangesQuestion);
}

ProgressFigures ComputeProgress(const TProgressInfo &info, int taskCount,
                                const QString &outputFile) {
  ProgressFigures figures;
  const QString clip =
      QStringLiteral("Current Clip [%1/%2]: ").arg(info.TaskIndex + 1).arg(taskCount) + outputFile;
  figures.ClipText = ShortenPath(clip, kClipTextLimit);
  if (info.MediaLength <= 0 || taskCount <= 0) return figures;
  const int64_t file = RoundHalfEven(double(info.MediaPosition) / double(info.MediaLength) * 100.0);
  if (file < 0) return figures;
  figures.HasPercent = true;
  figures.FilePercent = int(std::min<int64_t>(file, 100));
  const double total = double(figures.FilePercent) / taskCount + 100.0 / taskCount * info.TaskIndex;
  figures.TotalPercent = int(std::min<int64_t>(RoundHalfEven(total), 100));
  figures.TrayIndex = std::clamp(figures.TotalPercent / 10, 0, 10);
  return figures;
}

QString TrayHintText(const QString &clipText, const QString &elapsed, const QString &remaining,
                     int totalPercent) {
  return clipText + QStringLiteral("\rElapsed time:") + elapsed +
         QStringLiteral("\rRemaining time:") + remaining + QStringLiteral("\r") +
         QString::number(totalPercent) + QStringLiteral(" % Processed");
}

QString FailedFileName(QString fileName) {
  static const QString title = QStringLiteral("_Title");
  for (qsizetype at = fileName.indexOf(title); at >= 0; at = fileName.indexOf(title))
    fileName.remove(0, at + title.size());
  return fileName;
}

BatchEvents::BatchEvents(AppState &state, TFFEncoder &encoder, BatchPanel &panel, BatchShell &shell,
                         Services services)
    : state_(state), encoder_(encoder), panel_(panel), shell_(shell),
      services_(std::move(services)) {}

void BatchEvents::Attach() {
  encoder_.OnProgress = [this](const TProgressInfo &info) { FFEncoderProgress(info); };
  encoder_.OnTerminate = [this](const TTerminateInfo &info) { FFEncoderTerminate(info); };
}

void BatchEvents::Detach() {
  encoder_.OnProgress = nullptr;
  encoder_.OnTerminate = nullptr;
}

CompletionChoices BatchEvents::Choices() const {
  return services_.choices ? services_.choices() : CompletionChoices{};
}

void BatchEvents::FFEncoderProgress(const TProgressInfo &info) {
  Dispatch(info);
}

void BatchEvents::FFEncoderTerminate(const TTerminateInfo &info) {
  Dispatch(info);
}

void BatchEvents::Dispatch(Event event) {
  pending_.push_back(std::move(event));
  if (handling_) return;
  handling_ = true;
  while (!pending_.empty()) {
    const Event next = std::move(pending_.front());
    pending_.pop_front();
    if (const auto *progress = std::get_if<TProgressInfo>(&next))
      HandleProgress(*progress);
    else
      HandleTerminate(std::get<TTerminateInfo>(next));
  }
  handling_ = false;
}

void BatchEvents::HandleProgress(const TProgressInfo &info) {
  if (state_.SilentAudioBusy) return;
  const ProgressFigures figures = ComputeProgress(
      info, encoder_.TaskCount(), encoder_.GetOutputOptions(info.TaskIndex, 0).FileName);
  // Without a length there is no percentage: the gauges keep what they show.
  if (!figures.HasPercent) return;
  panel_.SetFileProgress(figures.FilePercent);
  panel_.SetClipText(figures.ClipText);
  panel_.SetTotalProgress(figures.TotalPercent);
  shell_.SetTrayIcon(figures.TrayIndex);
  shell_.SetTrayHint(TrayHintText(figures.ClipText, panel_.ElapsedText(), panel_.RemainingText(),
                                  figures.TotalPercent));
}

void BatchEvents::HandleTerminate(const TTerminateInfo &info) {
  // Taken before any message box, while the task is surely still queued.
  const QString outputFile = encoder_.GetOutputOptions(info.TaskIndex, 0).FileName;

  if (info.Failed) {
    shell_.RestoreFromTray();
    panel_.BringToFront();
    state_.BatchInterrupted = true;
    shell_.ShowFailure(info.ErrorText);
  }
  if (info.TaskIndex < 0) {
    if (state_.SilentAudioBusy) {
      state_.SilentAudioBusy = false;
      return;
    }
    panel_.SetFileProgress(100);
    panel_.SetTotalProgress(100);
    panel_.ShowRunning(false);
    shell_.SetTrayIcon(10);
    shell_.SetTrayHint(QStringLiteral("100 % Processed"));
    panel_.SetBackEnabled(false);
    shell_.RestoreFromTray();
    panel_.StartFinishing();
    if (!state_.BatchInterrupted) RunCompletionAction(Choices().AfterDone);
  } else if (info.Completed) {
    if (state_.SilentAudioBusy) return;
    panel_.SetFileProgress(100);
    state_.LastOutputFile = outputFile;
    const CompletionChoices choices = Choices();
    if (choices.Sound && services_.playSound) services_.playSound(choices.SoundFile);
  }
  if (info.TaskIndex < 0) encoder_.ClearTasks();
  if (info.Failed)
    shell_.ShowFailure(FailedFileName(outputFile) +
                       QStringLiteral(" can not be convert, click 'Ok' button continue."));
}

void BatchEvents::TrayOpenWindow() {
  shell_.RestoreFromTray();
  QCoreApplication::processEvents();
  panel_.BringToFront();
  QCoreApplication::processEvents();
}

void BatchEvents::TrayPauseClick() {
  const QString caption = shell_.PauseCaption();
  if (caption == kPauseCaption) {
    shell_.SetPauseCaption(kResumeCaption);
    encoder_.Pause();
    panel_.ShowRunning(false);
  } else if (caption == kResumeCaption) {
    shell_.SetPauseCaption(kPauseCaption);
    encoder_.Resume();
    panel_.ShowRunning(true);
  }
}

void BatchEvents::TrayExitClick() {
  if (encoder_.Working()) {
    encoder_.Pause();
    if (!shell_.ConfirmStop(kStopQuestion)) {
      encoder_.Resume();
      return;
    }
  }
  panel_.ShowRunning(false);
  encoder_.Stop(1);
  for (int i = 0; i < kExitWaits && encoder_.Working(); ++i) {
    QThread::msleep(kExitWaitMs);
    QCoreApplication::processEvents();
  }
  encoder_.ClearTasks();
  panel_.CloseWindow();
  shell_.CloseMainWindow();
}

void BatchEvents::RunCompletionAction(int afterDone) {
  switch (afterDone) {
  case kAfterDoneExit:
    shell_.StartCloseTimer();
    break;
  case kAfterDoneOpenFolder:
    OpenDestination();
    break;
  case kAfterDoneOpenFolderAndExit:
    OpenDestination();
    shell_.StartCloseTimer();
    break;
  case kAfterDoneRestart:
    services_.power.Restart();
    break;
  case kAfterDoneShutDown:
    services_.power.PowerOff();
    break;
  default:
    break;
  }
}

void BatchEvents::OpenDestination() {
  const QString folder = services_.ini.outputDir();
  const QString last = state_.LastOutputFile;
  if (!last.isEmpty() && QFileInfo(last).isFile())
    services_.desktop.RevealFile(last);
  else
    services_.desktop.OpenFolder(folder);
}

} // namespace orv
