#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace orv {

class Dialogs;
class SetupIni;
class TZemButton;

// The options window: the after-done choice (kept while the program runs) and the standing
// choices written to Setup.ini the moment they change. Other windows read its controls.
class OptionsWindow : public QDialog {
  Q_OBJECT
public:
  OptionsWindow(const SetupIni &ini, Dialogs &dialogs, QWidget *parent = nullptr);

  int AfterDoneIndex() const;
  void SetAfterDoneIndex(int index);
  int PriorityIndex() const;
  QString SoundFile() const;
  bool SoundEnabled() const;

  QComboBox *ComboBox1 = nullptr; // after done
  QButtonGroup *grpPriority = nullptr;
  QRadioButton *PriorityButtons[6] = {};
  QLineEdit *Edit3 = nullptr; // sound file
  TZemButton *openfolderbutton = nullptr;
  QCheckBox *Sound_complete = nullptr;
  QCheckBox *update_check = nullptr;
  QComboBox *ComboBox3 = nullptr; // update interval
  TZemButton *Button_now = nullptr;
  TZemButton *RESETALL_BUTTON = nullptr, *OK_BUTTON = nullptr, *CANCEL_BUTTON = nullptr;

signals:
  // The after-done choice changed (by the user or the program); the main window's menu follows.
  void AfterDoneChanged(int index);

protected:
  void showEvent(QShowEvent *event) override;

private:
  struct Snapshot {
    int afterDone = 2;
    int priority = 3;
    QString soundFile;
    bool sound = true;
    bool update = true;
    int interval = 1;
  };
  Snapshot TakeSnapshot() const;
  void Restore(const Snapshot &s);

  void grpPriorityClick(int index);
  void Sound_completeClick(bool checked);
  void update_checkClick(bool checked);
  void openfolderbuttonClick();
  void RESETALL_BUTTONClick();
  void CANCEL_BUTTONClick();

  const SetupIni &ini_;
  Dialogs &dialogs_;
  Snapshot snapshot_;
};

} // namespace orv
