#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <functional>

#include "batch/batch_model.h"
#include "batch/batch_panel.h"
#include "batch/batch_runner.h"
#include "output/output_choices.h"
#include "ui/settings_notice.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace orv {

struct AppState;
class Dialogs;
class Gauge;
class BatchRunner;
class SetupIni;
class PictureButton;

// The output window: where a batch is configured and started, and followed while it runs.
// Shown modally by the run command. It owns the batch model: its gauges, labels, buttons and
// elapsed-time timer show the model's values, whoever wrote them. Main thread only.
class OutputWindow : public QDialog, public BatchPanel {
  Q_OBJECT
public:
  struct Services {
    const SetupIni &ini;
    Dialogs &dialogs;
    BatchRunner &runner;                 // the program's batch
    std::function<int()> afterDoneIndex; // the options window's "After Done:" choice
  };

  OutputWindow(AppState &state, Services services, QWidget *parent = nullptr);
  ~OutputWindow() override;

  static constexpr int kClientWidth = 444;
  static constexpr int kClientHeight = 598;

  // The choices as the option builder takes them.
  OutputChoices Choices() const;
  // Shows and keeps these choices and their lists, as the window does with the choices it
  // restores at start (an opened watermark file brings them).
  void SetChoiceState(const OutputChoiceState &state);
  // True while the batch's tasks are queued.
  bool Adding() const;
  // The batch this window shows; the batch events and the tray share it.
  BatchModel &Model();

  // Handlers, public so that the main window and tests can drive them.
  void onWindowActivated();
  void onRunClicked();
  void onPauseClicked();
  void onStopClicked();
  void onBackClicked();
  void onBrowseFolderClicked();
  void onElapsedTimerTimeout();
  void onFinishTimerTimeout();
  // The close request: true when the window may close.
  bool CanClose();
  void onWindowClosed();

  // BatchPanel
  void StartFinishing() override;
  void BringToFront() override;
  void CloseWindow() override;

  QRadioButton *originalFolderRadio = nullptr; // "Original Folder(s)"
  QRadioButton *newFolderRadio = nullptr;      // "To New Folder"
  QLineEdit *outputFolderEdit = nullptr;
  PictureButton *browseFolderButton = nullptr;
  QComboBox *formatBox = nullptr;
  QComboBox *frameSizeBox = nullptr, *videoBitrateBox = nullptr, *videoEncoderBox = nullptr,
            *frameRateBox = nullptr, *aspectBox = nullptr, *normBox = nullptr,
            *channelsBox = nullptr, *audioBitrateBox = nullptr, *audioEncoderBox = nullptr,
            *sampleRateBox = nullptr, *volumeBox = nullptr;
  QCheckBox *vbrCheck = nullptr;
  QCheckBox *subtitlesCheck = nullptr;   // "Subtitle (if have subtitle)"
  QLabel *clipLabel = nullptr;           // current clip
  Gauge *fileGauge = nullptr;            // "Current Progress:"
  Gauge *totalGauge = nullptr;           // "Total Progress:"
  QLabel *elapsedCaptionLabel = nullptr; // "Elapsed time:", hidden like its value
  QLabel *elapsedLabel = nullptr;        // elapsed time, hidden
  QLabel *remainingLabel = nullptr;      // remaining time
  PictureButton *runButton = nullptr;
  PictureButton *pauseButton = nullptr; // at the run button's place; one of them is shown
  PictureButton *stopButton = nullptr;
  PictureButton *backButton = nullptr;
  QTimer elapsedTimer; // time display, 1000 ms
  QTimer finishTimer;  // completion, 1 ms

  bool activatedThisShowing = false;

  // The list control of a choice list.
  QComboBox *List(ChoiceList list) const { return lists_[size_t(list)]; }

signals:
  // The tray menu's pause item follows the window's run and pause buttons.
  void PauseCaptionChanged(const QString &caption);
  // The back button: the program goes to the notification area.
  void ToTrayRequested();
  // The finishing timer brings the program back before it reports.
  void RestoreRequested();
  // True from the queuing of a batch to its end, stop or refusal.
  void BatchActiveChanged(bool active);
  // The current-progress gauge while tasks are queued (0, 33, 66 for three sources).
  void AddingProgress(int percent);

protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void done(int result) override;
  void reject() override;

private:
  SettingsNotice saveNotice_;
  void BuildControls();
  void RefillLists();
  void onListChanged(ChoiceList list);
  void onFormatChanged(int index);
  void onFolderRadioClicked();
  void onVbrClicked();
  // Keeps every choice in Setup.ini for the next start.
  void SaveChoices();
  void onModelTotalsChanged();
  void SetListsEnabled(bool enabled);
  void UpdateBatchActive();
  // The runner's news of a batch this window started.
  void onQueueProgress(int percent);
  void onQueued(const BatchQueueResult &result);
  void onFileEnded(const FileOutcome &outcome);
  // The folder choice and the lists.
  void SetChoicesEnabled(bool enabled);
  QStringList SourceFiles() const;
  // Closes on purpose: the stop button, the end of the batch, the tray's exit.
  void Leave();

  AppState &state_;
  Services services_;
  OutputChoiceState choiceState_;
  std::array<QComboBox *, kChoiceListCount> lists_{};
  QImage background_;
  BatchModel &model_; // the runner's
  bool refilling_ = false;
  bool leaving_ = false;
  bool batchActive_ = false;
};

// The hint of vbrCheck, lines joined by carriage returns.
QString VbrHintText();

} // namespace orv
