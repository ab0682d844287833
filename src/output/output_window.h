#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>

#include "batch/batch_panel.h"
#include "output/output_choices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace orv {

struct AppState;
class Dialogs;
class Gauge;
class SetupIni;
class TFFEncoder;
class SilentTrackWriter;
class TZemButton;

// The output window: where a batch is configured and started, and followed while it runs.
// Shown modally by the run command; the batch events write its gauges and labels through
// BatchPanel. Main thread only.
class OutputWindow : public QDialog, public BatchPanel {
  Q_OBJECT
public:
  struct Services {
    const SetupIni &ini;
    Dialogs &dialogs;
    TFFEncoder &encoder;                           // the main window's encoder
    SilentTrackWriter &waveFile;                   // the silent-track writer
    std::function<int()> afterDoneIndex;           // the options window's "After Done:" choice
    std::function<void(int taskIndex)> taskQueued; // freezes the watermark of a queued task
  };

  OutputWindow(AppState &state, Services services, QWidget *parent = nullptr);
  ~OutputWindow() override;

  static constexpr int kClientWidth = 444;
  static constexpr int kClientHeight = 598;

  // The choices as the option builder takes them.
  OutputChoices Choices() const;
  // True while the run handler queues tasks.
  bool Adding() const { return adding_; }
  bool RemainingKnown() const { return remainingKnown_; }

  // Handlers, public so that the main window and tests can drive them.
  void FormActivate();
  void run_buttonClick();
  void pauseClick();
  void stop_buttonClick();
  void back_buttonClick();
  void openfolderbuttonClick();
  void Timer1Timer();
  void Timer2Timer();
  // The close request: true when the window may close.
  bool FormCloseQuery();
  void FormClose();

  // BatchPanel
  void SetFileProgress(int percent) override;
  void SetTotalProgress(int percent) override;
  void SetClipText(const QString &text) override;
  QString ElapsedText() const override;
  QString RemainingText() const override;
  void ShowRunning(bool running) override;
  void SetBackEnabled(bool enabled) override;
  void StartFinishing() override;
  void BringToFront() override;
  void CloseWindow() override;

  QRadioButton *RadioButton1 = nullptr; // "Original Folder(s)"
  QRadioButton *RadioButton2 = nullptr; // "To New Folder"
  QLineEdit *Edit1 = nullptr;
  TZemButton *openfolderbutton = nullptr;
  QComboBox *ComboBox_format = nullptr;
  QComboBox *cboFrameSize = nullptr, *VideoBitrate = nullptr, *Video_Encoder = nullptr,
            *grpFrameRate = nullptr, *grpAspectRatio = nullptr, *Norm = nullptr,
            *grpAudioChannels = nullptr, *AudioBitrate = nullptr, *Audio_Encoder = nullptr,
            *Audio_SampleRate = nullptr, *AudioVolume = nullptr;
  QCheckBox *VBR_CHECK = nullptr;
  QCheckBox *text_check = nullptr;
  QLabel *Label20 = nullptr; // current clip
  orv::Gauge *Gauge = nullptr;
  orv::Gauge *Main_Gauge = nullptr;
  QLabel *ElapsedCaption = nullptr; // "Elapsed time:", hidden like its value
  QLabel *Label16 = nullptr;        // elapsed time, hidden
  QLabel *Label19 = nullptr;        // remaining time
  TZemButton *run_button = nullptr;
  TZemButton *pause = nullptr;
  TZemButton *stop_button = nullptr;
  TZemButton *back_button = nullptr;
  QTimer Timer1; // time display, 1000 ms
  QTimer Timer2; // completion, 1 ms

  bool OutputWindowActive = false;
  int64_t ElapsedTime = 0;   // microseconds
  int64_t RemainingTime = 0; // microseconds, when RemainingKnown()

  // The list control of a choice list.
  QComboBox *List(ChoiceList list) const { return lists_[size_t(list)]; }

signals:
  // The tray menu's pause item follows the window's run and pause buttons.
  void PauseCaptionChanged(const QString &caption);
  // The back button: the program goes to the notification area.
  void ToTrayRequested();
  // The finishing timer brings the program back before it reports.
  void RestoreRequested();
  // The current-progress gauge while tasks are queued (0, 33, 66 for three sources).
  void AddingProgress(int percent);

protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void done(int result) override;

private:
  void BuildControls();
  void RefillLists();
  void ListChanged(ChoiceList list);
  void ComboBox_formatChange(int index);
  void RadioButtonClick();
  void VBR_CHECKClick();
  void SetListsEnabled(bool enabled);

  AppState &state_;
  Services services_;
  OutputChoiceState choiceState_;
  std::array<QComboBox *, kChoiceListCount> lists_{};
  QImage background_;
  bool refilling_ = false;
  bool adding_ = false;
  bool cancelAdding_ = false;
  bool remainingKnown_ = false;
};

// The hint of VBR_CHECK, lines joined by carriage returns.
QString VbrHintText();

} // namespace orv
