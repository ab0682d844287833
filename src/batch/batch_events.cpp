/*
 * Turns the batch runner's progress and termination records into batch-model updates, message
 * boxes, notices and the completion action, and serves the tray menu. Attach routes both runner
 * callbacks through Dispatch, so records are handled one at a time in arrival order. A termination
 * record with a negative task index is the batch's end: it finishes the model, reports damaged and
 * left-out outputs, notifies the desktop and, unless BatchInterrupted is set, runs the after-done
 * action. LastOutputFile, set on each converted file, decides what opening the destination shows.
 */
#include "batch/batch_events.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "batch/batch_panel.h"
#include "core/app_state.h"
#include "core/setup_ini.h"
#include "platform/desktop.h"
#include "platform/desktop_notifier.h"

namespace orv {

namespace {

// The last output shown in its folder, or the output folder when there is none.
void OpenDestinationOf(Desktop &desktop, const QString &folder, const QString &lastOutput) {
  // An empty last output, or one that no longer exists as a file, falls back to opening the folder
  // itself.
  if (!lastOutput.isEmpty() && QFileInfo(lastOutput).isFile())
    desktop.RevealFile(lastOutput);
  else
    desktop.OpenFolder(folder);
}

} // namespace

// Only the four final states are counted, so Queued, Probing and Running entries appear nowhere.
// For 3 Done, 0 Failed and 2 Damaged the text is "3 converted, 2 damaged"; the converted part is
// present even at zero.
QString BatchEndSummary(const QList<BatchEntry> &entries) {
  int converted = 0, failed = 0, damaged = 0, skipped = 0;
  for (const BatchEntry &entry : entries) {
    converted += entry.State == BatchEntryState::Done;
    failed += entry.State == BatchEntryState::Failed;
    damaged += entry.State == BatchEntryState::Damaged;
    skipped += entry.State == BatchEntryState::Skipped;
  }
  QString text = QStringLiteral("%1 converted").arg(converted);
  for (const auto &[count, word] :
       {std::pair{failed, "failed"}, std::pair{damaged, "damaged"}, std::pair{skipped, "skipped"}})
    if (count > 0) text += QStringLiteral(", %1 %2").arg(count).arg(QLatin1String(word));
  return text;
}

// Any layer, or any effect that is on, lets the run go on without asking; only a batch that would
// change nothing asks, and the answer is returned as is.
bool RunCommandChecks(const AppState &state,
                      const std::function<bool(const QString &)> &askOkCancel) {
  if (!state.LayerList.isEmpty() || !state.Effects.AllOff()) return true;
  return askOkCancel(kNoChangesQuestion);
}

// Each pass cuts up to and including the first remaining "_Title": "a_Title1_Titleb.mp4" becomes
// "1_Titleb.mp4", then "b.mp4"; a name without it comes back unchanged.
QString FailedFileName(QString fileName) {
  static const QString title = QStringLiteral("_Title");
  for (qsizetype at = fileName.indexOf(title); at >= 0; at = fileName.indexOf(title))
    fileName.remove(0, at + title.size());
  return fileName;
}

BatchEvents::BatchEvents(AppState &state, BatchRunner &runner, BatchPanel &panel, BatchShell &shell,
                         Services services)
    : state_(state), runner_(runner), encoder_(runner.Encoder()), model_(runner.Model()),
      panel_(panel), shell_(shell), services_(std::move(services)) {}

// Both callbacks capture this; once Detach sets them to null, the runner's records no longer reach
// this object.
void BatchEvents::Attach() {
  runner_.OnProgress = [this](const TProgressInfo &info) { OnEncoderProgress(info); };
  runner_.OnRecord = [this](const TTerminateInfo &info) { OnEncoderTerminate(info); };
}

void BatchEvents::Detach() {
  runner_.OnProgress = nullptr;
  runner_.OnRecord = nullptr;
}

// Without a choices function the defaults hold: open the folder after done, with the sound on and
// an empty sound file.
CompletionChoices BatchEvents::Choices() const {
  return services_.choices ? services_.choices() : CompletionChoices{};
}

void BatchEvents::OnEncoderProgress(const TProgressInfo &info) {
  Dispatch(info);
}

void BatchEvents::OnEncoderTerminate(const TTerminateInfo &info) {
  Dispatch(info);
}

// A record arriving while another is still being handled is only appended; the outermost call
// drains the queue, so each record is handled whole and in order.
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
  model_.Progress(info, encoder_.TaskCount(),
                  encoder_.GetOutputOptions(info.TaskIndex, 0).FileName);
}

void BatchEvents::HandleTerminate(const TTerminateInfo &info) {
  // Taken before any message box, while the task is surely still queued.
  const QString outputFile = encoder_.GetOutputOptions(info.TaskIndex, 0).FileName;

  // A failure brings the program and output window forward and sets BatchInterrupted, which keeps
  // the after-done action from running at the batch's end.
  if (info.Failed) {
    // The file's turn came before it failed: its box must not read as the previous file's.
    if (info.TaskIndex >= 0)
      model_.Progress({info.TaskIndex, 0, 1}, encoder_.TaskCount(), outputFile);
    model_.TaskFailed(info.TaskIndex, info.ErrorText);
    shell_.RestoreFromTray();
    panel_.BringToFront();
    state_.BatchInterrupted = true;
    if (info.OutputFault) {
      // Every next file would fail the same way: one message, and the batch waits.
      shell_.SetPauseCaption(kResumeCaption);
      shell_.ShowFailure(info.ErrorText + QStringLiteral("\n\n") + kPausedForOutputMessage);
    } else {
      shell_.ShowFailure(info.ErrorText);
    }
  }
  // The model is finished and the finishing timer started before the notices, which do not wait,
  // so the batch's end goes on behind them.
  if (info.TaskIndex < 0) {
    model_.Finish();
    shell_.RestoreFromTray();
    panel_.StartFinishing();
    QStringList damaged;
    for (const BatchEntry &entry : model_.Entries())
      if (entry.State == BatchEntryState::Damaged)
        damaged << entry.OutputFile + QStringLiteral(": ") + entry.Message;
    if (!damaged.isEmpty())
      shell_.ShowNotice(QStringLiteral("Some sources are damaged; their outputs hold what could "
                                       "be read:\n\n") +
                        damaged.join(u'\n'));
    // What an output could not hold (subtitles an AVI cannot carry) is said, never dropped.
    QStringList leftOut;
    for (const BatchEntry &entry : model_.Entries())
      if (entry.State == BatchEntryState::Done && !entry.Message.isEmpty())
        for (const QString &line : entry.Message.split(u'\n'))
          leftOut << entry.OutputFile + QStringLiteral(": ") + line;
    if (!leftOut.isEmpty())
      shell_.ShowNotice(QStringLiteral("Some outputs leave out part of their source:\n\n") +
                        leftOut.join(u'\n'));
    // The action captures the folder and last output as they stand now, so a later batch does not
    // change what it opens.
    if (notifier_)
      notifier_->Notify(
          kBatchEndTitle, BatchEndSummary(model_.Entries()), kOpenFolderAction,
          [&desktop = services_.desktop, folder = services_.ini.OutputDir(),
           last = state_.LastOutputFile] { OpenDestinationOf(desktop, folder, last); });
    if (!state_.BatchInterrupted) RunCompletionAction(Choices().AfterDone);
  } else if (info.Completed || info.Damaged) {
    // A damaged source still made an output: it ends like a converted file, marked damaged.
    if (info.Damaged)
      model_.TaskDamaged(info.TaskIndex, info.Warnings.isEmpty()
                                             ? info.ErrorText
                                             : info.ErrorText + u'\n' + info.Warnings);
    else
      model_.TaskDone(info.TaskIndex, info.Warnings);
    // Only converted or damaged outputs become the last output that OpenDestination reveals.
    state_.LastOutputFile = outputFile;
    const CompletionChoices choices = Choices();
    // Choices are read anew for each completed file; the sound plays only when a player function
    // is given.
    if (choices.Sound && services_.playSound) services_.playSound(choices.SoundFile);
  } else if (!info.Failed) {
    // A record that is neither failed, completed nor damaged is a stopped task, so its entry turns
    // Skipped.
    model_.TaskStopped(info.TaskIndex);
  }
  // Tasks are cleared only after the output name was read at the top, since GetOutputOptions needs
  // the task still queued.
  if (info.TaskIndex < 0) encoder_.ClearTasks();
  if (info.Failed && !info.OutputFault)
    shell_.ShowFailure(FailedFileName(outputFile) +
                       QStringLiteral(" can not be convert, click 'Ok' button continue."));
}

void BatchEvents::OpenWindowFromTray() {
  shell_.RestoreFromTray();
  // A window manager only activates a window it has mapped: the restored main window must be
  // shown before the output window can be raised over it.
  QCoreApplication::processEvents();
  panel_.BringToFront();
}

void BatchEvents::TogglePauseFromTray() {
  const QString caption = shell_.PauseCaption();
  if (caption == kPauseCaption) {
    shell_.SetPauseCaption(kResumeCaption);
    runner_.Pause();
  } else if (caption == kResumeCaption) {
    shell_.SetPauseCaption(kPauseCaption);
    runner_.Resume();
  }
}

void BatchEvents::ExitFromTray() {
  // The encoder is paused while the question is open; answering No resumes it and leaves the batch
  // running.
  if (encoder_.Working()) {
    encoder_.Pause();
    if (!shell_.ConfirmStop(kStopQuestion)) {
      encoder_.Resume();
      return;
    }
  }
  // Returns once nothing converts any more.
  runner_.Stop();
  encoder_.ClearTasks();
  panel_.CloseWindow();
  shell_.CloseMainWindow();
}

// kAfterDoneNothing and any number outside the choices do nothing; for choice 3 the folder opens
// before the close timer starts.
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
  OpenDestinationOf(services_.desktop, services_.ini.OutputDir(), state_.LastOutputFile);
}

} // namespace orv
