/*
 * A fixed-size dialog where the user picks the output format, its lists and the output folder,
 * then runs and watches a batch. The picks live in choiceState_, are mirrored into the combo boxes
 * by RefillLists, and are saved to the ini file after every change. Run checks the folder and
 * BatchRunner::Refusal, hooks the runner's callbacks and starts it. From then on, the model shared
 * with the runner drives the gauges, labels, buttons and elapsed timer through TotalsChanged.
 * Every close passes through done and CanClose. While a batch runs, the close box and Escape send
 * the window to the tray instead, unless Leave is closing it on purpose.
 */
#include "batch/output_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QToolTip>

#include "batch/batch_events.h"
#include "batch/batch_runner.h"
#include "core/app_state.h"
#include "core/folders.h"
#include "core/setup_ini.h"
#include "output/profiles.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/gauge.h"
#include "ui/picture_button.h"

namespace orv {

namespace {

// A stopped output is removed, so the question says so rather than warn of a broken file.
const QString kStopButtonQuestion =
    QStringLiteral("   Are you sure to stop converting?    \r   The unfinished-conversion file "
                   "will be removed.   ");
const QString kNoFolderMessage =
    QStringLiteral("Can not find the output folder, please reselect an output folder.");
const QString kFinishedMessage = QStringLiteral("Watermarking process has finished!");

// Used both by QuickHint and by the VBR check's own tooltip duration.
constexpr int kHintShowMs = 5000;

// The caption goes on the button's picture and into its tooltip. The folder button passes none and
// sets its tooltip afterwards.
PictureButton *MakeButton(ArtworkButton art, const QString &caption, QRect place, QWidget *parent) {
  auto *b = new PictureButton(parent);
  b->SetPicture(Artwork::ButtonStrip(art, place.size(), caption));
  b->move(place.topLeft());
  b->setToolTip(caption);
  return b;
}

// Empty text counts as no folder without asking the file system.
bool FolderExists(const QString &folder) {
  return !folder.isEmpty() && QFileInfo(folder).isDir();
}

QLabel *MakeLabel(const QString &text, QRect place, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText); // the clip label shows file names, "<" and all
  label->setGeometry(place);
  return label;
}

// Shows a widget's hint at once and keeps it for kHintShowMs.
class QuickHint : public QObject {
public:
  using QObject::QObject;

protected:
  // The base filter's result is returned, so the Enter event still reaches the widget. Widgets
  // without a tooltip show nothing.
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && event->type() == QEvent::Enter && !widget->toolTip().isEmpty())
      QToolTip::showText(QCursor::pos(), widget->toolTip(), widget, {}, kHintShowMs);
    return QObject::eventFilter(watched, event);
  }
};

} // namespace

// Lines are joined with '\r', as the window's other multi-line texts are. The list is built once.
QString VbrHintText() {
  static const QStringList lines = {
      "What is VBR:",
      "Variable bitrate (VBR) is a dynamic bitrate that used in video encoding. As opposed to",
      "constant bitrate (CBR), VBR files vary the amount of output data per time segment. VBR",
      "allows a higher bitrate (and therefore more storage space) to be allocated to the more",
      "complex segments of media files while less space is allocated to less complex segments.",
      "The average of these rates can be calculated to produce an average bitrate for the file.",
      "",
      "Advantages and disadvantages of VBR:",
      "The advantages of VBR are that it produces a better quality-to-space ratio compared to a",
      "CBR file of the same data.",
      "The disadvantages are that it may take more time to encode,as the process is more "
      "complex,",
      "and that some older hardware might not be compatible with VBR files.",
      "",
      "Help Me Choose:",
      "Video with longer film, complex scene or high-resolution please choose VBR.",
      "Short video or low-resolution video clip please do not choose VBR.",
  };
  return lines.join(QChar('\r'));
}

// The choices are restored before BuildControls, which reads them to check the radios and boxes.
// The model is the runner's own, so window and runner see the same batch.
OutputWindow::OutputWindow(AppState &state, Services services, QWidget *parent)
    : QDialog(parent), state_(state), services_(std::move(services)),
      model_(services_.runner.Model()) {
  setObjectName(QStringLiteral("OutputWindow"));
  setWindowTitle(QStringLiteral("Output Process"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(kClientWidth, kClientHeight);
  background_ = Artwork::Background(QSize(kClientWidth, kClientHeight));
  RestoreOutputChoices(services_.ini, choiceState_);
  BuildControls();

  elapsedTimer.setInterval(1000);
  // A 1 ms interval makes finishing happen on the next turn of the event loop after
  // StartFinishing. Its handler stops it, so it fires once.
  finishTimer.setInterval(1);
  connect(&elapsedTimer, &QTimer::timeout, this, &OutputWindow::onElapsedTimerTimeout);
  connect(&finishTimer, &QTimer::timeout, this, &OutputWindow::onFinishTimerTimeout);
  connect(&model_, &BatchModel::TotalsChanged, this, &OutputWindow::onModelTotalsChanged);

  // Set after BuildControls, so the textChanged handler sets the tooltip and cursor for this text
  // too.
  outputFolderEdit->setText(services_.ini.OutputDir());
}

OutputWindow::~OutputWindow() {
  elapsedTimer.stop();
  finishTimer.stop();
}

void OutputWindow::BuildControls() {
  originalFolderRadio = new QRadioButton(QStringLiteral("Original Folder(s)"), this);
  originalFolderRadio->setGeometry(12, 8, 180, 24);
  newFolderRadio = new QRadioButton(QStringLiteral("To New Folder"), this);
  newFolderRadio->setGeometry(200, 8, 180, 24);
  newFolderRadio->setChecked(true);
  outputFolderEdit = new QLineEdit(this);
  outputFolderEdit->setGeometry(12, 36, 380, 26);
  // A long path shows its start (not its middle) and whole in the tip.
  connect(outputFolderEdit, &QLineEdit::textChanged, this, [this](const QString &path) {
    outputFolderEdit->setToolTip(path);
    if (!outputFolderEdit->hasFocus()) outputFolderEdit->setCursorPosition(0);
  });
  browseFolderButton = MakeButton(ArtworkButton::Folder, QString(), {400, 34, 30, 30}, this);
  browseFolderButton->setToolTip(QStringLiteral("Choose the output folder"));

  MakeLabel(QStringLiteral("Output Format:"), {12, 66, 120, 22}, this);
  formatBox = new QComboBox(this);
  formatBox->setGeometry(12, 88, 418, 26);
  // Each entry holds its format's index: a separator stands before the modern formats.
  for (int i = 0; i < OutputFormats().size(); ++i) {
    // The separator takes a combo index of its own. Each entry's data, not its combo index, is its
    // format index; findData and onFormatChanged rely on that.
    if (i == kClassicFormatCount) formatBox->insertSeparator(formatBox->count());
    formatBox->addItem(OutputFormats()[i].Entry, i);
  }
  // A format missing from the list finds -1 and leaves no entry selected.
  formatBox->setCurrentIndex(formatBox->findData(choiceState_.Choices().Format));

  // Two columns of caption and list; the audio lists below the video ones.
  constexpr int c1 = 12, c2 = 226, labelWidth = 92, boxWidth = 112, rowHeight = 32, top = 136;
  struct Place {
    ChoiceList list;
    const char *caption;
    int column;
    int row;
  };
  // The empty cells are filled elsewhere: row 1 and row 3 of the second column hold the VBR and
  // subtitle checks, and row 4 holds the Audio caption.
  const Place places[] = {
      {ChoiceList::FrameSize, "Resolution:", c1, 0},
      {ChoiceList::VideoBitrate, "Video Bitrate:", c2, 0},
      {ChoiceList::VideoEncoder, "Video Encoder:", c1, 1},
      {ChoiceList::FrameRate, "Frame Rate:", c1, 2},
      {ChoiceList::AspectRatio, "Aspect Ratio:", c2, 2},
      {ChoiceList::Norm, "Norm:", c1, 3},
      {ChoiceList::AudioVolume, "Volume:", c1, 5},
      {ChoiceList::AudioBitrate, "Audio Bitrate:", c2, 5},
      {ChoiceList::AudioEncoder, "Audio Encoder:", c1, 6},
      {ChoiceList::AudioSampleRate, "Sample Rate:", c2, 6},
      {ChoiceList::AudioChannels, "Channels:", c1, 7}, // alone: its widest entry needs room
  };
  MakeLabel(QStringLiteral("Video"), {12, top - 20, 100, 20}, this);
  MakeLabel(QStringLiteral("Audio"), {12, top + 4 * rowHeight + 6, 100, 22}, this);
  for (const Place &place : places) {
    const int y = top + place.row * rowHeight;
    MakeLabel(QString::fromLatin1(place.caption), {place.column, y, labelWidth, 26}, this);
    auto *box = new QComboBox(this);
    box->setObjectName(ControlName(place.list));
    // The channel box is 2 × 112 + 14 = 238 wide, against 112 for the others.
    const int width = place.list == ChoiceList::AudioChannels ? 2 * boxWidth + 14 : boxWidth;
    box->setGeometry(place.column + labelWidth, y, width, 26);
    // lists_ is indexed by the ChoiceList value, which List() reads back.
    lists_[size_t(place.list)] = box;
    const ChoiceList list = place.list;
    // Each box's lambda carries its own list, so one handler serves all of them. Refills are
    // filtered out there through refilling_.
    connect(box, &QComboBox::currentIndexChanged, this, [this, list] { onListChanged(list); });
  }
  frameSizeBox = List(ChoiceList::FrameSize);
  videoBitrateBox = List(ChoiceList::VideoBitrate);
  videoEncoderBox = List(ChoiceList::VideoEncoder);
  frameRateBox = List(ChoiceList::FrameRate);
  aspectBox = List(ChoiceList::AspectRatio);
  normBox = List(ChoiceList::Norm);
  channelsBox = List(ChoiceList::AudioChannels);
  audioBitrateBox = List(ChoiceList::AudioBitrate);
  audioEncoderBox = List(ChoiceList::AudioEncoder);
  sampleRateBox = List(ChoiceList::AudioSampleRate);
  volumeBox = List(ChoiceList::AudioVolume);

  vbrCheck = new QCheckBox(QStringLiteral("VBR"), this);
  vbrCheck->setGeometry(c2 + labelWidth, top + rowHeight, boxWidth, 26);
  // The filter's parent is the check box, so it goes with it.
  vbrCheck->installEventFilter(new QuickHint(vbrCheck));
  subtitlesCheck = new QCheckBox(QStringLiteral("Subtitle (if have subtitle)"), this);
  subtitlesCheck->setGeometry(c2, top + 3 * rowHeight, 204, 26);
  subtitlesCheck->setChecked(choiceState_.Choices().Subtitles);
  vbrCheck->setChecked(choiceState_.Choices().VBR);
  // The check boxes, radios and format box are connected only at the end of this method, so the
  // initial setChecked and selection calls save nothing.
  RefillLists();

  const int y = top + 8 * rowHeight + 8;
  clipLabel = MakeLabel(QStringLiteral("Current Clip [1/1]:"), {12, y, 418, 22}, this);
  MakeLabel(QStringLiteral("Current Progress:"), {12, y + 24, 200, 20}, this);
  fileGauge = new Gauge(this);
  fileGauge->setGeometry(12, y + 44, 418, 20);
  MakeLabel(QStringLiteral("Total Progress:"), {12, y + 68, 200, 20}, this);
  totalGauge = new Gauge(this);
  totalGauge->setGeometry(12, y + 88, 418, 20);
  elapsedCaptionLabel = MakeLabel(QStringLiteral("Elapsed time:"), {12, y + 112, 110, 20}, this);
  elapsedLabel = MakeLabel(QStringLiteral("00:00:00"), {122, y + 112, 90, 20}, this);
  elapsedCaptionLabel->hide();
  elapsedLabel->hide();
  MakeLabel(QStringLiteral("Remaining time:"), {226, y + 112, 110, 20}, this);
  remainingLabel = MakeLabel(QStringLiteral("00:00:00"), {336, y + 112, 94, 20}, this);

  const int by = kClientHeight - 56;
  runButton = MakeButton(ArtworkButton::Run, QStringLiteral("Run"), {12, by, 132, 40}, this);
  // Run and Pause share a place; onModelTotalsChanged shows only one at a time.
  pauseButton = MakeButton(ArtworkButton::Pause, QStringLiteral("Pause"), {12, by, 132, 40}, this);
  pauseButton->hide();
  backButton =
      MakeButton(ArtworkButton::Background, QStringLiteral("Background"), {156, by, 132, 40}, this);
  stopButton =
      MakeButton(ArtworkButton::Cancel, QStringLiteral("Cancel"), {300, by, 132, 40}, this);

  const bool toNewFolder = choiceState_.Choices().ToNewFolder;
  newFolderRadio->setChecked(toNewFolder);
  originalFolderRadio->setChecked(!toNewFolder);
  // Called after the radios are set, so the folder edit and browse button follow the restored
  // radio.
  SetChoicesEnabled(true);

  connect(originalFolderRadio, &QRadioButton::clicked, this, &OutputWindow::onFolderRadioClicked);
  connect(newFolderRadio, &QRadioButton::clicked, this, &OutputWindow::onFolderRadioClicked);
  connect(browseFolderButton, &PictureButton::Clicked, this, &OutputWindow::onBrowseFolderClicked);
  connect(formatBox, &QComboBox::currentIndexChanged, this, &OutputWindow::onFormatChanged);
  connect(vbrCheck, &QCheckBox::clicked, this, &OutputWindow::onVbrClicked);
  connect(subtitlesCheck, &QCheckBox::toggled, this, [this](bool on) {
    choiceState_.SetSubtitles(on);
    SaveChoices();
  });
  connect(runButton, &PictureButton::Clicked, this, &OutputWindow::onRunClicked);
  connect(pauseButton, &PictureButton::Clicked, this, &OutputWindow::onPauseClicked);
  connect(stopButton, &PictureButton::Clicked, this, &OutputWindow::onStopClicked);
  connect(backButton, &PictureButton::Clicked, this, &OutputWindow::onBackClicked);
}

// The folder text is taken from the edit as typed, since typing does not store it in choiceState_.
// VBR, subtitles and the folder radio are read from their widgets too.
OutputChoices OutputWindow::Choices() const {
  OutputChoices choices = choiceState_.Choices();
  choices.VBR = vbrCheck->isChecked();
  choices.Subtitles = subtitlesCheck->isChecked();
  choices.ToNewFolder = newFolderRadio->isChecked();
  choices.OutputFolder = outputFolderEdit->text();
  return choices;
}

void OutputWindow::SetChoiceState(const OutputChoiceState &state) {
  choiceState_ = state;
  const OutputChoices &c = choiceState_.Choices();
  {
    // Without the blocker, onFormatChanged would reselect the format and reset the lists the state
    // brings.
    const QSignalBlocker blocker(formatBox); // the lists come with the state, not by picking
    formatBox->setCurrentIndex(formatBox->findData(c.Format));
  }
  RefillLists();
  vbrCheck->setChecked(c.VBR);
  // formatBox stands for the lists being enabled: while a batch runs, the video bitrate box stays
  // off.
  if (formatBox->isEnabled()) videoBitrateBox->setEnabled(!c.VBR);
  subtitlesCheck->setChecked(c.Subtitles);
  newFolderRadio->setChecked(c.ToNewFolder);
  originalFolderRadio->setChecked(!c.ToNewFolder);
  // Likewise, the folder controls change only while the radios are enabled.
  if (originalFolderRadio->isEnabled()) {
    outputFolderEdit->setEnabled(c.ToNewFolder);
    browseFolderButton->setEnabled(c.ToNewFolder);
  }
  outputFolderEdit->setText(c.OutputFolder);
  SaveChoices();
}

// clear, addItems and setCurrentIndex each emit currentIndexChanged. Without refilling_, a cleared
// box would select an empty text into choiceState_.
void OutputWindow::RefillLists() {
  refilling_ = true;
  for (ChoiceList list : AllChoiceLists()) {
    QComboBox *box = List(list);
    box->clear();
    box->addItems(choiceState_.Entries(list));
    box->setCurrentIndex(choiceState_.Choices().At(list).Index);
  }
  refilling_ = false;
}

void OutputWindow::SaveChoices() {
  QString error;
  const bool saved = SaveOutputChoices(services_.ini, Choices(), &error);
  saveNotice_.After(saved, error, services_.dialogs, this);
}

void OutputWindow::onListChanged(ChoiceList list) {
  if (refilling_) return;
  choiceState_.Select(list, List(list)->currentText());
  SaveChoices();
}

// The separator's index carries no data, and -1 means no selection; both are ignored.
void OutputWindow::onFormatChanged(int index) {
  if (index < 0 || !formatBox->itemData(index).isValid()) return;
  choiceState_.SelectFormat(formatBox->itemData(index).toInt());
  RefillLists();
  SaveChoices();
}

void OutputWindow::onFolderRadioClicked() {
  const bool toNewFolder = newFolderRadio->isChecked();
  choiceState_.SetToNewFolder(toNewFolder);
  outputFolderEdit->setEnabled(toNewFolder);
  browseFolderButton->setEnabled(toNewFolder);
  SaveChoices();
}

void OutputWindow::onVbrClicked() {
  choiceState_.SetVBR(vbrCheck->isChecked());
  videoBitrateBox->setEnabled(!vbrCheck->isChecked());
  SaveChoices();
}

// Re-enabling keeps the video bitrate box off while VBR is checked.
void OutputWindow::SetListsEnabled(bool enabled) {
  formatBox->setEnabled(enabled);
  for (QComboBox *box : lists_) box->setEnabled(enabled);
  if (enabled) videoBitrateBox->setEnabled(!vbrCheck->isChecked());
}

void OutputWindow::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  onWindowActivated();
}

void OutputWindow::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) onWindowActivated();
}

void OutputWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.drawImage(0, 0, background_);
}

// Only the first activation of a showing counts; onWindowClosed clears the flag for the next one.
void OutputWindow::onWindowActivated() {
  // An activation that reaches the window after it closed belongs to no showing: it must not
  // wipe the batch that just ended nor count as the next showing's.
  if (activatedThisShowing || !isVisible()) return;
  activatedThisShowing = true;
  vbrCheck->setToolTip(VbrHintText());
  vbrCheck->setToolTipDuration(kHintShowMs);
  // Reopened while its batch runs: the window shows that batch and offers no second one.
  if (services_.runner.Active()) {
    SetChoicesEnabled(false);
    onModelTotalsChanged();
    return;
  }
  // A new showing starts with no interruption, so a completion action can follow this batch.
  state_.BatchInterrupted = false;

  // The clip label, the time labels, the gauges, the run and pause buttons, the back button
  // and the elapsed-time timer follow.
  model_.Reset(SourceFiles());
  SetChoicesEnabled(true);
}

void OutputWindow::SetChoicesEnabled(bool enabled) {
  originalFolderRadio->setEnabled(enabled);
  newFolderRadio->setEnabled(enabled);
  outputFolderEdit->setEnabled(enabled && newFolderRadio->isChecked());
  browseFolderButton->setEnabled(enabled && newFolderRadio->isChecked());
  SetListsEnabled(enabled);
}

QStringList OutputWindow::SourceFiles() const {
  QStringList files;
  for (const SourceRecord *source : state_.SourceList) files << source->FileName;
  return files;
}

void OutputWindow::onRunClicked() {
  BatchRunner &runner = services_.runner;
  // Queuing goes on between events; a second start would queue the batch twice.
  if (runner.Queuing()) return;
  // The encoder is still working while Run shows only when the batch is paused, so this branch
  // resumes.
  if (!runner.Encoder().Working()) {
    // Saved before the checks, so a refused batch still keeps what was chosen.
    SaveChoices();
    // Nothing of an earlier attempt may show as this batch's progress.
    model_.Reset(SourceFiles());
    // One refusal for the whole batch: every file would go to the same unusable folder.
    if (newFolderRadio->isChecked() && !FolderExists(outputFolderEdit->text())) {
      services_.dialogs.Tips(this, kNoFolderMessage);
      return;
    }
    if (const QString refusal = BatchRunner::Refusal(Choices()); !refusal.isEmpty()) {
      services_.dialogs.Error(this, refusal);
      return;
    }
    if (newFolderRadio->isChecked())
      outputFolderEdit->setText(WithTrailingSlash(outputFolderEdit->text()));
    // The callbacks are hooked at every run, since the runner may be shared with other users that
    // set their own.
    runner.OnQueueProgress = [this](int percent) { onQueueProgress(percent); };
    runner.OnQueued = [this](const BatchQueueResult &result) { onQueued(result); };
    runner.OnFileEnded = [this](const FileOutcome &outcome) { onFileEnded(outcome); };
    if (runner.Start(Choices())) UpdateBatchActive();
  } else {
    runner.Resume();
  }
  // Reached after a start or a resume; the early returns above leave the caption as it is.
  emit PauseCaptionChanged(QStringLiteral("Pause"));
}

void OutputWindow::onQueueProgress(int percent) {
  model_.SetFilePercent(percent);
  emit AddingProgress(percent);
}

void OutputWindow::onFileEnded(const FileOutcome &outcome) {
  // A refused file does not hold up the ones after it: its box waits for nobody. Files that
  // fail while converting are the batch events' to tell.
  if (outcome.RefusedWhenQueued)
    services_.dialogs.Notice(this, DialogIcon::Warning, Dialogs::AppTitle, outcome.Text);
}

void OutputWindow::onQueued(const BatchQueueResult &result) {
  if (result.Started) SetChoicesEnabled(false);
  // Shown only when some tasks were queued but would not start. A batch whose sources were all
  // refused has already told each one, and a cancel needs no message.
  if (result.Added > 0 && !result.Started && !result.Cancelled)
    services_.dialogs.Error(this, result.StartError);
  UpdateBatchActive();
}

bool OutputWindow::Adding() const {
  return services_.runner.Queuing();
}

BatchModel &OutputWindow::Model() {
  return model_;
}

void OutputWindow::onPauseClicked() {
  services_.runner.Pause();
  emit PauseCaptionChanged(QStringLiteral("Resume"));
}

void OutputWindow::onStopClicked() {
  // The question is asked only while the encoder works; stopping mere queuing needs no
  // confirmation.
  if (services_.runner.Encoder().Working() &&
      services_.dialogs.Warning(this, kStopButtonQuestion, DialogButtons::YesNo) !=
          DialogButton::Yes)
    return;
  services_.runner.Stop();
  Leave();
}

// leaving_ lets the close reach QDialog::reject even while the batch is active, instead of sending
// the window to the tray.
void OutputWindow::Leave() {
  leaving_ = true;
  close();
  leaving_ = false;
}

void OutputWindow::reject() {
  // The close box and Escape while the batch runs: the batch goes on in the tray, as with the
  // back button, rather than on with no window at all.
  if (!leaving_ && services_.runner.Active()) {
    onBackClicked();
    return;
  }
  QDialog::reject();
}

void OutputWindow::onBackClicked() {
  emit ToTrayRequested();
}

void OutputWindow::onBrowseFolderClicked() {
  // The dialog starts from the saved folder, not from the edit's text. A cancelled choice (empty)
  // changes nothing.
  const QString start = services_.ini.OutputDir();
  const QString folder =
      services_.dialogs.ChooseFolder(this, QStringLiteral("Output Folder"), start);
  if (folder.isEmpty()) return;
  outputFolderEdit->setText(folder);
  QString error;
  // Written straight to the "OutputDIR" key, apart from SaveChoices.
  const bool saved =
      services_.ini.WriteString(QStringLiteral("OutputDIR"), outputFolderEdit->text(), &error);
  saveNotice_.After(saved, error, services_.dialogs, this);
}

void OutputWindow::onElapsedTimerTimeout() {
  model_.Tick();
}

// Stopped first so that the timer fires once. The message shows only when there is an after-done
// choice and it is 0.
void OutputWindow::onFinishTimerTimeout() {
  emit RestoreRequested();
  BringToFront();
  finishTimer.stop();
  services_.runner.Encoder().Stop();
  services_.runner.Encoder().ClearTasks();
  if (services_.afterDoneIndex && services_.afterDoneIndex() == 0)
    services_.dialogs.Tips(this, kFinishedMessage);
  Leave();
}

bool OutputWindow::CanClose() {
  // An interrupted batch, for example one already stopped, closes without asking.
  if (state_.BatchInterrupted) return true;
  // Answering anything but Yes keeps the window open and the batch running.
  if (services_.runner.Encoder().Working() &&
      services_.dialogs.Warning(this, kStopQuestion, DialogButtons::YesNo) != DialogButton::Yes)
    return false;
  if (services_.runner.Active()) services_.runner.Stop();
  return true;
}

void OutputWindow::onWindowClosed() {
  activatedThisShowing = false;
  // Queuing ends with the window; a batch that converts goes on (in the tray).
  if (services_.runner.Queuing()) services_.runner.Stop();
  model_.Stop();
  elapsedTimer.stop();
}

void OutputWindow::done(int result) {
  // Every way of closing ends here: Leave, reject and the finish timer alike.
  if (!CanClose()) return;
  onWindowClosed();
  QDialog::done(result);
}

void OutputWindow::onModelTotalsChanged() {
  const BatchTotals &totals = model_.Totals();
  // The gauges show a new value at once, as the batch events always had them.
  if (fileGauge->Value() != totals.FilePercent || fileGauge->Text().isEmpty()) {
    fileGauge->SetPercent(totals.FilePercent);
    fileGauge->repaint();
  }
  if (totalGauge->Value() != totals.TotalPercent || totalGauge->Text().isEmpty()) {
    totalGauge->SetPercent(totals.TotalPercent);
    totalGauge->repaint();
  }
  clipLabel->setText(totals.ClipText);
  elapsedLabel->setText(model_.ElapsedText());
  remainingLabel->setText(model_.RemainingText());

  const bool converting = totals.Running && !totals.Paused;
  runButton->setVisible(!converting);
  pauseButton->setVisible(converting);
  // Started only when off: a restart would put the next tick off by a whole interval.
  if (!converting)
    elapsedTimer.stop();
  else if (!elapsedTimer.isActive())
    elapsedTimer.start();
  // Back to the tray is offered only while the batch runs.
  backButton->setEnabled(totals.Running);
  UpdateBatchActive();
}

void OutputWindow::UpdateBatchActive() {
  // Queuing counts as active before the model runs, so the signal does not drop between queuing
  // and converting.
  const bool active = services_.runner.Queuing() || model_.Totals().Running;
  // The signal is sent only when the state flips.
  if (active == batchActive_) return;
  batchActive_ = active;
  emit BatchActiveChanged(active);
}

void OutputWindow::StartFinishing() {
  finishTimer.start();
}

void OutputWindow::BringToFront() {
  raise();
  activateWindow();
}

void OutputWindow::CloseWindow() {
  Leave();
}

} // namespace orv
