#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

#include "batch/batch_model.h"
#include "batch/batch_runner.h"
#include "media/ff_encoder.h"

namespace orv {

struct AppState;
class BatchPanel;
class Desktop;
class DesktopNotifier;
class Power;
class SetupIni;

// The main window's side of a batch as the batch events need it: message boxes, the tray
// menu, the main window itself. The tray view implements it; tests record it. The tray's
// picture and hint follow the batch model.
class BatchShell {
public:
  virtual ~BatchShell() = default;
  // Brings the program back from the notification area or from minimised.
  virtual void RestoreFromTray() = 0;
  // A message box titled with the application's title, warning icon, OK button; it waits for
  // nobody, so that the batch's progress goes on behind it.
  virtual void ShowFailure(const QString &text) = 0;
  // A notice that waits for nobody: the batch and its completion action go on.
  virtual void ShowNotice(const QString &text) = 0;
  // A "Warning" question with Yes and No; true for Yes.
  virtual bool ConfirmStop(const QString &question) = 0;
  // The tray menu's pause item: "Pause" or "Resume".
  virtual QString PauseCaption() const = 0;
  virtual void SetPauseCaption(const QString &caption) = 0;
  // The main window's close timer: one shot, 1000 ms, then the main window closes.
  virtual void StartCloseTimer() = 0;
  virtual void CloseMainWindow() = 0;
};

// The standing choices the batch reads from the options window when it needs them.
struct CompletionChoices {
  int AfterDone = 2; // 0 nothing .. 5 shut down
  bool Sound = true; // "Play sound then the conversion finished."
  QString SoundFile;
};

// After-done choices, as the options window and the "After Done" menu number them.
enum AfterDone {
  kAfterDoneNothing = 0,
  kAfterDoneExit = 1,
  kAfterDoneOpenFolder = 2,
  kAfterDoneOpenFolderAndExit = 3,
  kAfterDoneRestart = 4,
  kAfterDoneShutDown = 5,
};

inline const QString kPauseCaption = QStringLiteral("Pause");
inline const QString kResumeCaption = QStringLiteral("Resume");
// After a file failed on its output's disk or folder, as every next one would.
inline const QString kPausedForOutputMessage = QStringLiteral(
    "The batch is paused: the files after this one wait. Free some space on the output "
    "folder's disk (or make the folder writable again), then resume the batch; or stop it and "
    "choose another output folder.");
// Asked before a running batch is stopped from the tray or by closing its window; the file
// being converted is removed.
inline const QString kStopQuestion = QStringLiteral(
    "Are you sure to stop converting?\rThe unfinished-conversion file will be removed.");
inline const QString kNoChangesQuestion = QStringLiteral(
    "No any changes, if you just would like to convert video format, please click \"Ok\".\rIf "
    "you would like to add watermark to your video, please click \"Cancel\" to back to main "
    "interface.");

// The run command's own check: true when the batch may go on. With no layer and every
// effect off, askOkCancel is asked kNoChangesQuestion ("Tips", OK and Cancel).
bool RunCommandChecks(const AppState &state,
                      const std::function<bool(const QString &)> &askOkCancel);

// What a batch came to, for the desktop notification at its end: "3 converted, 1 failed,
// 2 damaged, 1 skipped" (parts other than the converted only when there are some).
QString BatchEndSummary(const QList<BatchEntry> &entries);
inline const QString kBatchEndTitle = QStringLiteral("Conversion finished");
inline const QString kOpenFolderAction = QStringLiteral("Open Folder");

// The output name shown for a failed file: everything up to and including each "_Title"
// taken away from its start.
QString FailedFileName(QString fileName);

// The encoder's progress and termination records, the tray's menu and the completion
// actions: the main window's part of a batch; what it learns goes into the runner's batch
// model. Lives on the main thread with the runner whose records it takes. Events that arrive while
// a message box of an earlier event is open wait until it has been answered, so that each is
// handled whole and in order.
class BatchEvents {
public:
  struct Services {
    const SetupIni &ini;
    Desktop &desktop;
    Power &power;
    std::function<CompletionChoices()> choices;     // read when needed, never kept
    std::function<bool(const QString &)> playSound; // the completion sound; empty: silent
  };

  BatchEvents(AppState &state, BatchRunner &runner, BatchPanel &panel, BatchShell &shell,
              Services services);

  // The end of every batch is told there too, with a button that opens the output folder.
  void SetNotifier(DesktopNotifier *notifier) { notifier_ = notifier; }

  // Connects the runner's record callbacks to the two handlers below.
  void Attach();
  void Detach();

  void OnEncoderProgress(const TProgressInfo &info);
  void OnEncoderTerminate(const TTerminateInfo &info);

  // The tray icon and its menu: "Open Window", "Pause"/"Resume" (by the item's caption),
  // "Exit".
  void OpenWindowFromTray();
  void TogglePauseFromTray();
  void ExitFromTray();

  // The completion action of an after-done choice; 2 is also the main window's
  // output-folder button.
  void RunCompletionAction(int afterDone);
  void OpenDestination();

private:
  using Event = std::variant<TProgressInfo, TTerminateInfo>;
  void Dispatch(Event event);
  void HandleProgress(const TProgressInfo &info);
  void HandleTerminate(const TTerminateInfo &info);
  CompletionChoices Choices() const;

  AppState &state_;
  BatchRunner &runner_;
  TFFEncoder &encoder_;
  BatchModel &model_;
  BatchPanel &panel_;
  BatchShell &shell_;
  Services services_;
  std::deque<Event> pending_;
  bool handling_ = false;
  DesktopNotifier *notifier_ = nullptr;
};

} // namespace orv
