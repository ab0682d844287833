/*
 * Builds the options dialog and ties each control to a handler that updates choices_ and writes
 * the matching Setup.ini key at once through Save. The constructor ends by restoring the stored
 * choices, so the controls, the values and the file agree from the start. showEvent snapshots
 * choices_ into shownChoices_, and Cancel restores that snapshot, rewriting every key, before it
 * rejects. The after-done choice only travels out through AfterDoneChanged. Check Now is enabled
 * only while a callback is set and no check is busy.
 */
#include "app/options_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/setup_ini.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/picture_button.h"

namespace orv {

namespace {

// The caption is both drawn into the button's picture at the given size and used as its tooltip.
// The parent owns the new button.
PictureButton *CaptionButton(const QString &caption, QSize size, QWidget *parent) {
  auto *b = new PictureButton(parent);
  b->SetPicture(Artwork::CaptionStrip(caption, size));
  b->setToolTip(caption);
  return b;
}

} // namespace

OptionsWindow::OptionsWindow(const SetupIni &ini, Dialogs &dialogs, QWidget *parent,
                             std::function<bool(int)> priorityAvailable)
    : QDialog(parent), priorityAvailable_(std::move(priorityAvailable)), ini_(ini),
      dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Option"));
  setFixedSize(420, 380);

  afterDoneBox = new QComboBox(this);
  afterDoneBox->addItems({"No Action", "Exit", "Open Destination Folder",
                          "Exit and Open Destinaltion Folder", "Restart Computer", "Shut Down"});
  // Index 2 matches the OptionsChoices default for afterDone. The signal fires before it is
  // connected, so it writes nothing.
  afterDoneBox->setCurrentIndex(2);

  auto *priorityBox = new QGroupBox(QStringLiteral("Thread Priority"), this);
  priorityGroup = new QButtonGroup(this);
  // Two rows of three: six in one row cut their captions off.
  auto *priorityGrid = new QGridLayout(priorityBox);
  const char *levels[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"};
  for (int i = 0; i < 6; ++i) {
    priorityButtons[i] = new QRadioButton(QString::fromLatin1(levels[i]), priorityBox);
    // The button ids 0..5 are the array indexes, so an idToggled id is the ThreadMode value to
    // store.
    priorityGroup->addButton(priorityButtons[i], i);
    // For example, i = 4 ("Higher") goes to row 1, column 1.
    priorityGrid->addWidget(priorityButtons[i], i / 3, i % 3);
  }
  priorityNoteLabel = new QLabel(
      QStringLiteral("Needs administrator rights; conversions run at Normal."), priorityBox);
  priorityNoteLabel->setTextFormat(Qt::PlainText);
  priorityNoteLabel->setWordWrap(true);
  priorityNoteLabel->hide();
  // The note takes row 2 across all three columns, under the buttons. onPriorityClicked decides
  // when it shows.
  priorityGrid->addWidget(priorityNoteLabel, 2, 0, 1, 3);

  soundCheck = new QCheckBox(QStringLiteral("Play sound then the conversion finished."), this);
  soundFileEdit = new QLineEdit(this);
  // Read-only, so the path changes only through the folder button, Default, or Restore.
  soundFileEdit->setReadOnly(true);
  // A long path shows its start and whole in the tip.
  connect(soundFileEdit, &QLineEdit::textChanged, this, [this](const QString &path) {
    soundFileEdit->setToolTip(path);
    soundFileEdit->setCursorPosition(0);
  });
  soundFileButton = new PictureButton(this);
  soundFileButton->SetPicture(Artwork::ButtonStrip(ArtworkButton::Folder, QSize(26, 26)));
  soundFileButton->setToolTip(QStringLiteral("Choose the sound file"));

  updateCheck = new QCheckBox(QStringLiteral("Check for updates automatically:"), this);
  updateIntervalBox = new QComboBox(this);
  updateIntervalBox->addItems({"Every Day", "Every Week", "Every Month"});
  checkNowButton = CaptionButton(QStringLiteral("Check Now"), QSize(96, 28), this);
  checkNowButton->setEnabled(false); // until the update service is set

  resetAllButton = CaptionButton(QStringLiteral("Default"), QSize(86, 30), this);
  okButton = CaptionButton(QStringLiteral("Ok"), QSize(86, 30), this);
  cancelButton = CaptionButton(QStringLiteral("Cancel"), QSize(86, 30), this);

  auto *layout = new QVBoxLayout(this);
  auto *afterRow = new QHBoxLayout;
  auto *afterLabel = new QLabel(QStringLiteral("After Done:"), this);
  afterLabel->setTextFormat(Qt::PlainText);
  afterRow->addWidget(afterLabel);
  afterRow->addWidget(afterDoneBox, 1);
  layout->addLayout(afterRow);
  layout->addWidget(priorityBox);
  auto *soundBox = new QGroupBox(QStringLiteral("Sound"), this);
  auto *soundLayout = new QVBoxLayout(soundBox);
  soundLayout->addWidget(soundCheck);
  auto *soundRow = new QHBoxLayout;
  soundRow->addWidget(soundFileEdit, 1);
  soundRow->addWidget(soundFileButton);
  soundLayout->addLayout(soundRow);
  layout->addWidget(soundBox);
  auto *updateBox = new QGroupBox(QStringLiteral("Update"), this);
  // The check box on its own line, so that the list and the button keep their captions whole.
  auto *updateLayout = new QVBoxLayout(updateBox);
  updateLayout->addWidget(updateCheck);
  auto *updateRow = new QHBoxLayout;
  updateRow->addWidget(updateIntervalBox, 1);
  updateRow->addWidget(checkNowButton);
  updateLayout->addLayout(updateRow);
  layout->addWidget(updateBox);
  layout->addStretch();
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(resetAllButton);
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  layout->addLayout(buttons);

  // The connections come after every control is filled, so the index changes caused by addItems
  // and setCurrentIndex above reach no handler and write nothing.
  connect(afterDoneBox, &QComboBox::currentIndexChanged, this, &OptionsWindow::onAfterDoneChanged);
  // idToggled fires for the button turned off as well as the one turned on. Keeping only `on`
  // gives one write for each change.
  connect(priorityGroup, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on) onPriorityClicked(id);
  });
  connect(soundFileEdit, &QLineEdit::textChanged, this, &OptionsWindow::onSoundFileChanged);
  connect(soundCheck, &QCheckBox::toggled, this, &OptionsWindow::onSoundToggled);
  connect(updateCheck, &QCheckBox::toggled, this, &OptionsWindow::onUpdateToggled);
  connect(updateIntervalBox, &QComboBox::currentIndexChanged, this,
          &OptionsWindow::onUpdateIntervalChanged);
  connect(soundFileButton, &PictureButton::Clicked, this, &OptionsWindow::onSoundFileButtonClicked);
  // This repeats the button's enabled rule at click time.
  connect(checkNowButton, &PictureButton::Clicked, this, [this] {
    if (checkNow_ && !checkBusy_) checkNow_();
  });
  connect(resetAllButton, &PictureButton::Clicked, this, &OptionsWindow::onResetAllClicked);
  // Ok only accepts, because every choice was written when it changed.
  connect(okButton, &PictureButton::Clicked, this, &QDialog::accept);
  connect(cancelButton, &PictureButton::Clicked, this, &OptionsWindow::onCancelClicked);

  // The after-done choice is not stored: it starts at "Open Destination Folder" every time.
  Restore(StoredOptionsChoices(ini_));
}

// QComboBox signals only a real index change, so setting the current index again neither writes
// nor emits.
void OptionsWindow::SetAfterDoneIndex(int index) {
  afterDoneBox->setCurrentIndex(index);
}

void OptionsWindow::SetCheckNow(std::function<void()> checkNow) {
  checkNow_ = std::move(checkNow);
  // An empty std::function converts to false, so the button stays disabled until a callback is
  // given.
  checkNowButton->setEnabled(checkNow_ && !checkBusy_);
}

void OptionsWindow::SetCheckBusy(bool busy) {
  checkBusy_ = busy;
  checkNowButton->setEnabled(checkNow_ && !checkBusy_);
}

// The snapshot is retaken on every showing, so Cancel returns to the state at this showing, not at
// construction.
void OptionsWindow::showEvent(QShowEvent *event) {
  shownChoices_ = choices_;
  QDialog::showEvent(event);
}

// A value that differs from the control's makes the handler run twice, once through the signal and
// once directly. This writes the same key twice.
void OptionsWindow::Restore(const OptionsChoices &choices) {
  afterDoneBox->setCurrentIndex(choices.afterDone);
  onAfterDoneChanged(choices.afterDone);
  // The index must be in 0..5. StoredOptionsChoices ensures this for stored values.
  priorityButtons[choices.priority]->setChecked(true);
  onPriorityClicked(choices.priority);
  soundFileEdit->setText(choices.soundFile);
  onSoundFileChanged(choices.soundFile);
  soundCheck->setChecked(choices.sound);
  onSoundToggled(choices.sound);
  updateCheck->setChecked(choices.update);
  onUpdateToggled(choices.update);
  // The interval index must be in 0..2.
  updateIntervalBox->setCurrentIndex(choices.updateInterval);
  onUpdateIntervalChanged(choices.updateInterval);
}

void OptionsWindow::Save(const std::function<bool(QString *)> &write) {
  QString error;
  // The write callback runs inside this call, so the handlers' lambdas may capture their arguments
  // by reference.
  const bool saved = write(&error);
  saveNotice_.After(saved, error, dialogs_, this);
}

void OptionsWindow::onAfterDoneChanged(int index) {
  // Not written to Setup.ini; it is kept only in choices_ and passed on through the signal.
  choices_.afterDone = index;
  emit AfterDoneChanged(index);
}

void OptionsWindow::onPriorityClicked(int index) {
  choices_.priority = index;
  Save([&](QString *error) { return ini_.WriteInt("ThreadMode", index, error); });
  // Without the right, the system keeps the conversion threads at the normal level.
  priorityNoteLabel->setVisible(index > kNormalPriority && priorityAvailable_ &&
                                !priorityAvailable_(index));
}

void OptionsWindow::onSoundToggled(bool checked) {
  choices_.sound = checked;
  // The file path and its button are usable only while sound is on.
  soundFileEdit->setEnabled(checked);
  soundFileButton->setEnabled(checked);
  Save([&](QString *error) { return ini_.WriteBool("Sound", checked, error); });
}

void OptionsWindow::onSoundFileChanged(const QString &file) {
  choices_.soundFile = file;
  Save([&](QString *error) { return ini_.WriteString("SoundFile", file, error); });
}

void OptionsWindow::onUpdateToggled(bool checked) {
  choices_.update = checked;
  // Only the interval list follows the check box; Check Now keeps its own enabled rule.
  updateIntervalBox->setEnabled(checked);
  Save([&](QString *error) { return ini_.WriteBool("Updata", checked, error); });
}

void OptionsWindow::onUpdateIntervalChanged(int index) {
  choices_.updateInterval = index;
  Save([&](QString *error) { return ini_.WriteInt("Autoupdata", index, error); });
}

void OptionsWindow::onSoundFileButtonClicked() {
  FileRequest request;
  request.title = QStringLiteral("Sound");
  // The dialog starts from the current sound file's path.
  request.directory = choices_.soundFile;
  request.filter = QStringLiteral("Wave File *.wav|*.wav");
  const QString file = dialogs_.OpenFile(this, request);
  // A cancelled dialog gives an empty string and keeps the old file. A new one goes through
  // textChanged, which saves it.
  if (!file.isEmpty()) soundFileEdit->setText(file);
}

// Resets four controls through their signals, so only values that actually change are saved. The
// update choices are left as they are.
void OptionsWindow::onResetAllClicked() {
  afterDoneBox->setCurrentIndex(0);
  // The folder path is joined with no separator added, so it has to end with one.
  soundFileEdit->setText(ini_.FolderPaths().programFolder + "Complete.wav");
  priorityButtons[3]->setChecked(true);
  soundCheck->setChecked(true);
}

void OptionsWindow::onCancelClicked() {
  // Changes made while the window was open are already in Setup.ini, so Restore writes each key
  // back as it was when shown. A differing after-done index is emitted again.
  Restore(shownChoices_);
  reject();
}

} // namespace orv
