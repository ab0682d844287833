#include "app/options_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/setup_ini.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/zem_button.h"

namespace orv {

namespace {

TZemButton *CaptionButton(const QString &caption, QSize size, QWidget *parent) {
  auto *b = new TZemButton(parent);
  b->setPicture(Artwork::CaptionStrip(caption, size));
  b->setToolTip(caption);
  return b;
}

} // namespace

OptionsWindow::OptionsWindow(const SetupIni &ini, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), ini_(ini), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Option"));
  setFixedSize(420, 380);

  ComboBox1 = new QComboBox(this);
  ComboBox1->addItems({"No Action", "Exit", "Open Destination Folder",
                       "Exit and Open Destinaltion Folder", "Restart Computer", "Shut Down"});
  ComboBox1->setCurrentIndex(2);

  auto *priorityBox = new QGroupBox(QStringLiteral("Thread Priority"), this);
  grpPriority = new QButtonGroup(this);
  auto *priorityGrid = new QHBoxLayout(priorityBox);
  const char *levels[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"};
  for (int i = 0; i < 6; ++i) {
    PriorityButtons[i] = new QRadioButton(QString::fromLatin1(levels[i]), priorityBox);
    grpPriority->addButton(PriorityButtons[i], i);
    priorityGrid->addWidget(PriorityButtons[i]);
  }

  Sound_complete = new QCheckBox(QStringLiteral("Play sound then the conversion finished."), this);
  Edit3 = new QLineEdit(this);
  Edit3->setReadOnly(true);
  openfolderbutton = new TZemButton(this);
  openfolderbutton->setPicture(Artwork::ButtonStrip(ArtworkButton::Folder, QSize(26, 26)));
  openfolderbutton->setToolTip(QStringLiteral("Choose the sound file"));

  update_check = new QCheckBox(QStringLiteral("Check for updates automatically:"), this);
  ComboBox3 = new QComboBox(this);
  ComboBox3->addItems({"Every Day", "Every Week", "Every Month"});
  Button_now = CaptionButton(QStringLiteral("Check Now"), QSize(96, 28), this);
  Button_now->setEnabled(false); // the update service is not part of this build yet

  RESETALL_BUTTON = CaptionButton(QStringLiteral("Default"), QSize(86, 30), this);
  OK_BUTTON = CaptionButton(QStringLiteral("Ok"), QSize(86, 30), this);
  CANCEL_BUTTON = CaptionButton(QStringLiteral("Cancel"), QSize(86, 30), this);

  auto *layout = new QVBoxLayout(this);
  auto *afterRow = new QHBoxLayout;
  afterRow->addWidget(new QLabel(QStringLiteral("After Done:"), this));
  afterRow->addWidget(ComboBox1, 1);
  layout->addLayout(afterRow);
  layout->addWidget(priorityBox);
  auto *soundBox = new QGroupBox(QStringLiteral("Sound"), this);
  auto *soundLayout = new QVBoxLayout(soundBox);
  soundLayout->addWidget(Sound_complete);
  auto *soundRow = new QHBoxLayout;
  soundRow->addWidget(Edit3, 1);
  soundRow->addWidget(openfolderbutton);
  soundLayout->addLayout(soundRow);
  layout->addWidget(soundBox);
  auto *updateBox = new QGroupBox(QStringLiteral("Update"), this);
  auto *updateLayout = new QHBoxLayout(updateBox);
  updateLayout->addWidget(update_check);
  updateLayout->addWidget(ComboBox3, 1);
  updateLayout->addWidget(Button_now);
  layout->addWidget(updateBox);
  layout->addStretch();
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(RESETALL_BUTTON);
  buttons->addStretch();
  buttons->addWidget(OK_BUTTON);
  buttons->addWidget(CANCEL_BUTTON);
  layout->addLayout(buttons);

  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &OptionsWindow::AfterDoneChanged);
  connect(grpPriority, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on) grpPriorityClick(id);
  });
  connect(Edit3, &QLineEdit::textChanged, this,
          [this](const QString &text) { ini_.writeString("SoundFile", text); });
  connect(Sound_complete, &QCheckBox::toggled, this, &OptionsWindow::Sound_completeClick);
  connect(update_check, &QCheckBox::toggled, this, &OptionsWindow::update_checkClick);
  connect(ComboBox3, &QComboBox::currentIndexChanged, this,
          [this](int index) { ini_.writeInt("Autoupdata", index); });
  connect(openfolderbutton, &TZemButton::clicked, this, &OptionsWindow::openfolderbuttonClick);
  connect(RESETALL_BUTTON, &TZemButton::clicked, this, &OptionsWindow::RESETALL_BUTTONClick);
  connect(OK_BUTTON, &TZemButton::clicked, this, &QDialog::accept);
  connect(CANCEL_BUTTON, &TZemButton::clicked, this, &OptionsWindow::CANCEL_BUTTONClick);

  // Reading the settings runs each change handler, which writes the value back unchanged and
  // sets the dependent controls; the handlers must run even where the value equals the
  // control's start value, hence the explicit calls.
  Snapshot start;
  start.afterDone = 2;
  start.priority = ini_.threadMode();
  start.soundFile = ini_.soundFile();
  start.sound = ini_.sound();
  start.update = ini_.updata();
  start.interval = ini_.autoupdata();
  Restore(start);
}

int OptionsWindow::AfterDoneIndex() const {
  return ComboBox1->currentIndex();
}
void OptionsWindow::SetAfterDoneIndex(int index) {
  ComboBox1->setCurrentIndex(index);
}
int OptionsWindow::PriorityIndex() const {
  return grpPriority->checkedId();
}
QString OptionsWindow::SoundFile() const {
  return Edit3->text();
}
bool OptionsWindow::SoundEnabled() const {
  return Sound_complete->isChecked();
}

void OptionsWindow::showEvent(QShowEvent *event) {
  snapshot_ = TakeSnapshot();
  QDialog::showEvent(event);
}

OptionsWindow::Snapshot OptionsWindow::TakeSnapshot() const {
  return {AfterDoneIndex(), PriorityIndex(),           Edit3->text(),
          SoundEnabled(),   update_check->isChecked(), ComboBox3->currentIndex()};
}

void OptionsWindow::Restore(const Snapshot &s) {
  ComboBox1->setCurrentIndex(s.afterDone);
  emit AfterDoneChanged(s.afterDone);
  const int priority = s.priority >= 0 && s.priority <= 5 ? s.priority : 3;
  PriorityButtons[priority]->setChecked(true);
  grpPriorityClick(priority);
  Edit3->setText(s.soundFile);
  ini_.writeString("SoundFile", s.soundFile);
  Sound_complete->setChecked(s.sound);
  Sound_completeClick(s.sound);
  update_check->setChecked(s.update);
  update_checkClick(s.update);
  const int interval = s.interval >= 0 && s.interval <= 2 ? s.interval : 1;
  ComboBox3->setCurrentIndex(interval);
  ini_.writeInt("Autoupdata", interval);
}

void OptionsWindow::grpPriorityClick(int index) {
  ini_.writeInt("ThreadMode", index);
}

void OptionsWindow::Sound_completeClick(bool checked) {
  Edit3->setEnabled(checked);
  openfolderbutton->setEnabled(checked);
  ini_.writeBool("Sound", checked);
}

void OptionsWindow::update_checkClick(bool checked) {
  ComboBox3->setEnabled(checked);
  ini_.writeBool("Updata", checked);
}

void OptionsWindow::openfolderbuttonClick() {
  FileRequest request;
  request.title = QStringLiteral("Sound");
  request.directory = Edit3->text();
  request.filter = QStringLiteral("Wave File *.wav|*.wav");
  const QString file = dialogs_.openFile(this, request);
  if (!file.isEmpty()) Edit3->setText(file);
}

void OptionsWindow::RESETALL_BUTTONClick() {
  ComboBox1->setCurrentIndex(0);
  Edit3->setText(ini_.folders().programFolder + "Complete.wav");
  PriorityButtons[3]->setChecked(true);
  Sound_complete->setChecked(true);
}

void OptionsWindow::CANCEL_BUTTONClick() {
  Restore(snapshot_);
  reject();
}

} // namespace orv
