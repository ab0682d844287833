#pragma once

#include <QDialog>
#include <functional>

#include "app/options_choices.h"
#include "platform/thread_priority.h"
#include "ui/settings_notice.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace orv {

class Dialogs;
class SetupIni;
class PictureButton;

// The options window: the after-done choice (kept while the program runs) and the standing
// choices written to Setup.ini the moment they change. Its handlers keep the choices as
// values; other code reads those, never the controls. Main thread only.
//
// A priority above normal that the system would not grant is shown with a note beside the
// choice; priorityAvailable answers for a level.
class OptionsWindow : public QDialog {
  Q_OBJECT
public:
  OptionsWindow(const SetupIni &ini, Dialogs &dialogs, QWidget *parent = nullptr,
                std::function<bool(int)> priorityAvailable = PriorityLevelAvailable);

  const OptionsChoices &Choices() const { return choices_; }
  int AfterDoneIndex() const { return choices_.afterDone; }
  void SetAfterDoneIndex(int index);
  int PriorityIndex() const { return choices_.priority; }
  // Check Now runs this; it is enabled while a check is possible and none is running.
  void SetCheckNow(std::function<void()> checkNow);
  void SetCheckBusy(bool busy);
  QString SoundFile() const { return choices_.soundFile; }
  bool SoundEnabled() const { return choices_.sound; }

  QComboBox *afterDoneBox = nullptr;
  QButtonGroup *priorityGroup = nullptr;
  QRadioButton *priorityButtons[6] = {};
  QLabel *priorityNoteLabel = nullptr; // shown while the chosen level cannot be had
  QLineEdit *soundFileEdit = nullptr;
  PictureButton *soundFileButton = nullptr;
  QCheckBox *soundCheck = nullptr;
  QCheckBox *updateCheck = nullptr;
  QComboBox *updateIntervalBox = nullptr;
  PictureButton *checkNowButton = nullptr;
  PictureButton *resetAllButton = nullptr, *okButton = nullptr, *cancelButton = nullptr;

signals:
  // The after-done choice changed (by the user or the program); the main window's menu follows.
  void AfterDoneChanged(int index);

protected:
  void showEvent(QShowEvent *event) override;

private:
  // Sets every control and runs every handler, changed or not, so that each value is written
  // back and the dependent controls follow.
  void Restore(const OptionsChoices &choices);

  void onAfterDoneChanged(int index);
  void onPriorityClicked(int index);
  void onSoundToggled(bool checked);
  void onSoundFileChanged(const QString &file);
  void onUpdateToggled(bool checked);
  void onUpdateIntervalChanged(int index);
  void onSoundFileButtonClicked();
  void onResetAllClicked();
  void onCancelClicked();

  std::function<bool(int)> priorityAvailable_;
  std::function<void()> checkNow_;
  bool checkBusy_ = false;
  const SetupIni &ini_;
  Dialogs &dialogs_;
  SettingsNotice saveNotice_;
  // Writes a choice to the settings file, telling the user when it cannot be kept.
  void Save(const std::function<bool(QString *)> &write);
  OptionsChoices choices_;
  OptionsChoices shownChoices_; // as they were when the window was shown; Cancel goes back
};

} // namespace orv
