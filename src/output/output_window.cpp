/*
 * Provides the output dialog. It keeps the format and list choices in an OutputChoiceState,
 * mirrors them in its combo boxes and runs a batch through the encoder with progress gauges and
 * time labels. BuildControls creates and wires the controls once. FormActivate resets progress and
 * re-enables the choices each time the window shows or is activated. run_buttonClick queues the
 * sources from Choices() and starts task 1, or resumes a paused encoder. Timer1 drives the elapsed
 * and remaining clocks, StartFinishing lets Timer2 close the window, and every close passes
 * through done, which asks before stopping a working encoder.
 */
#include "output/output_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QStringList>
#include <QToolTip>

#include "batch/batch_run.h"
#include "batch/silent_track_writer.h"
#include "core/app_state.h"
#include "core/folders.h"
#include "core/rounding.h"
#include "core/setup_ini.h"
#include "core/time_text.h"
#include "media/ff_encoder.h"
#include "output/profiles.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/gauge.h"
#include "ui/zem_button.h"

namespace orv {

namespace {

const QString kStopButtonQuestion =
    QStringLiteral("   Are you sure to stop converting?    \r   Unfinished-conversion file in "
                   "some formats cannot be played properly.   ");
const QString kCloseQuestion =
    QStringLiteral("Are you sure to stop converting?\rUnfinished-conversion file in some "
                   "formats cannot be played properly.");
const QString kNoFolderMessage =
    QStringLiteral("Can not find the output folder, please reselect an output folder.");
const QString kFinishedMessage = QStringLiteral("Watermarking process has finished!");
const QString kUnknownTime = QStringLiteral("??:??:??");

// Keeps the VBR hint on screen for five seconds.
constexpr int kHintShowMs = 5000;

// The button's picture is an artwork strip sized to its place. The caption doubles as the tooltip
// until a caller replaces it.
TZemButton *MakeButton(ArtworkButton art, const QString &caption, QRect place, QWidget *parent) {
  auto *b = new TZemButton(parent);
  b->setPicture(Artwork::ButtonStrip(art, place.size(), caption));
  b->move(place.topLeft());
  b->setToolTip(caption);
  return b;
}

QLabel *MakeLabel(const QString &text, QRect place, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setGeometry(place);
  return label;
}

// Shows a widget's hint at once and keeps it for kHintShowMs.
class QuickHint : public QObject {
public:
  using QObject::QObject;

protected:
  // Shows the hint on Enter instead of after the usual hover delay. The base result lets the event
  // still reach the widget.
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && event->type() == QEvent::Enter && !widget->toolTip().isEmpty())
      QToolTip::showText(QCursor::pos(), widget->toolTip(), widget, {}, kHintShowMs);
    return QObject::eventFilter(watched, event);
  }
};

} // namespace

// Built once into a static list and joined with '\r', the same line break the window's message
// texts use.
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

OutputWindow::OutputWindow(AppState &state, Services services, QWidget *parent)
    : QDialog(parent), state_(state), services_(std::move(services)) {
  setObjectName(QStringLiteral("OutPut_form"));
  setWindowTitle(QStringLiteral("Output Process"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(kClientWidth, kClientHeight);
  background_ = Artwork::Background(QSize(kClientWidth, kClientHeight));
  BuildControls();

  // Timer1 ticks once a second for the clocks. Timer2's 1 ms interval makes the finishing step run
  // on the next pass of the event loop after StartFinishing.
  Timer1.setInterval(1000);
  Timer2.setInterval(1);
  connect(&Timer1, &QTimer::timeout, this, &OutputWindow::Timer1Timer);
  connect(&Timer2, &QTimer::timeout, this, &OutputWindow::Timer2Timer);

  // The folder box starts from Setup.ini. The choice state's folder stays empty, which is harmless
  // because Choices() reads this box directly.
  Edit1->setText(services_.ini.outputDir());
}

OutputWindow::~OutputWindow() {
  Timer1.stop();
  Timer2.stop();
}

void OutputWindow::BuildControls() {
  RadioButton1 = new QRadioButton(QStringLiteral("Original Folder(s)"), this);
  RadioButton1->setGeometry(12, 8, 180, 24);
  RadioButton2 = new QRadioButton(QStringLiteral("To New Folder"), this);
  RadioButton2->setGeometry(200, 8, 180, 24);
  // Checked to match OutputChoices' default ToNewFolder of true.
  RadioButton2->setChecked(true);
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(12, 36, 380, 26);
  openfolderbutton = MakeButton(ArtworkButton::Folder, QString(), {400, 34, 30, 30}, this);
  openfolderbutton->setToolTip(QStringLiteral("Choose the output folder"));

  MakeLabel(QStringLiteral("Output Format:"), {12, 72, 120, 22}, this);
  ComboBox_format = new QComboBox(this);
  ComboBox_format->setGeometry(12, 94, 418, 26);
  for (const OutputFormat &format : OutputFormats()) ComboBox_format->addItem(format.Entry);
  // The format box gets its index before its signal is connected further down, so construction
  // never calls SelectFormat and the start lists survive.
  ComboBox_format->setCurrentIndex(choiceState_.Choices().Format);

  // Two columns of caption and list; the audio lists below the video ones.
  constexpr int c1 = 12, c2 = 226, labelWidth = 92, boxWidth = 112, rowHeight = 32, top = 136;
  struct Place {
    ChoiceList list;
    const char *caption;
    int column;
    int row;
  };
  const Place places[] = {
      {ChoiceList::FrameSize, "Resolution:", c1, 0},
      {ChoiceList::VideoBitrate, "Video Bitrate:", c2, 0},
      {ChoiceList::VideoEncoder, "Video Encoder:", c1, 1},
      {ChoiceList::FrameRate, "Frame Rate:", c1, 2},
      {ChoiceList::AspectRatio, "Aspect Ratio:", c2, 2},
      {ChoiceList::Norm, "Norm:", c1, 3},
      {ChoiceList::AudioChannels, "Channels:", c1, 5},
      {ChoiceList::AudioBitrate, "Audio Bitrate:", c2, 5},
      {ChoiceList::AudioEncoder, "Audio Encoder:", c1, 6},
      {ChoiceList::AudioSampleRate, "Sample Rate:", c2, 6},
      {ChoiceList::AudioVolume, "Volume:", c1, 7},
  };
  MakeLabel(QStringLiteral("Video"), {12, top - 22, 100, 22}, this);
  MakeLabel(QStringLiteral("Audio"), {12, top + 4 * rowHeight + 6, 100, 22}, this);
  for (const Place &place : places) {
    const int y = top + place.row * rowHeight;
    MakeLabel(QString::fromLatin1(place.caption), {place.column, y, labelWidth, 26}, this);
    auto *box = new QComboBox(this);
    box->setObjectName(ControlName(place.list));
    box->setGeometry(place.column + labelWidth, y, boxWidth, 26);
    // lists_ is indexed by the ChoiceList value. Each box also carries its control name as its
    // object name.
    lists_[size_t(place.list)] = box;
    const ChoiceList list = place.list;
    // Each box reports only its own list. ListChanged ignores these signals while RefillLists is
    // rebuilding the boxes.
    connect(box, &QComboBox::currentIndexChanged, this, [this, list] { ListChanged(list); });
  }
  // The named members point at the same boxes held in lists_.
  cboFrameSize = List(ChoiceList::FrameSize);
  VideoBitrate = List(ChoiceList::VideoBitrate);
  Video_Encoder = List(ChoiceList::VideoEncoder);
  grpFrameRate = List(ChoiceList::FrameRate);
  grpAspectRatio = List(ChoiceList::AspectRatio);
  Norm = List(ChoiceList::Norm);
  grpAudioChannels = List(ChoiceList::AudioChannels);
  AudioBitrate = List(ChoiceList::AudioBitrate);
  Audio_Encoder = List(ChoiceList::AudioEncoder);
  Audio_SampleRate = List(ChoiceList::AudioSampleRate);
  AudioVolume = List(ChoiceList::AudioVolume);

  VBR_CHECK = new QCheckBox(QStringLiteral("VBR"), this);
  // The VBR box takes the box position of column 2, row 1, beside the video encoder.
  VBR_CHECK->setGeometry(c2 + labelWidth, top + rowHeight, boxWidth, 26);
  VBR_CHECK->installEventFilter(new QuickHint(VBR_CHECK));
  text_check = new QCheckBox(QStringLiteral("Subtitle (if have subtitle)"), this);
  text_check->setGeometry(c2, top + 3 * rowHeight, 204, 26);
  text_check->setChecked(choiceState_.Choices().Subtitles);
  // Fills every box from the state so the window starts with the state's entries and indexes.
  RefillLists();

  // The progress area begins below row 7, at 136 + 256 + 8 = 400.
  const int y = top + 8 * rowHeight + 8;
  Label20 = MakeLabel(QStringLiteral("Current Clip [1/1]:"), {12, y, 418, 22}, this);
  MakeLabel(QStringLiteral("Current Progress:"), {12, y + 24, 200, 20}, this);
  Gauge = new orv::Gauge(this);
  Gauge->setGeometry(12, y + 44, 418, 20);
  MakeLabel(QStringLiteral("Total Progress:"), {12, y + 68, 200, 20}, this);
  Main_Gauge = new orv::Gauge(this);
  Main_Gauge->setGeometry(12, y + 88, 418, 20);
  ElapsedCaption = MakeLabel(QStringLiteral("Elapsed time:"), {12, y + 112, 110, 20}, this);
  Label16 = MakeLabel(QStringLiteral("00:00:00"), {122, y + 112, 90, 20}, this);
  // The elapsed clock stays hidden but is still updated by Timer1, and ElapsedText reads it.
  ElapsedCaption->hide();
  Label16->hide();
  MakeLabel(QStringLiteral("Remaining time:"), {226, y + 112, 110, 20}, this);
  Label19 = MakeLabel(QStringLiteral("00:00:00"), {336, y + 112, 94, 20}, this);

  const int by = kClientHeight - 56;
  run_button = MakeButton(ArtworkButton::Run, QStringLiteral("Run"), {22, by, 120, 40}, this);
  // The pause button sits on the run button's place. ShowRunning swaps which of the two is
  // visible.
  pause = MakeButton(ArtworkButton::Pause, QStringLiteral("Pause"), {22, by, 120, 40}, this);
  pause->hide();
  back_button =
      MakeButton(ArtworkButton::Background, QStringLiteral("Background"), {162, by, 120, 40}, this);
  stop_button =
      MakeButton(ArtworkButton::Cancel, QStringLiteral("Cancel"), {302, by, 120, 40}, this);

  connect(RadioButton1, &QRadioButton::clicked, this, &OutputWindow::RadioButtonClick);
  connect(RadioButton2, &QRadioButton::clicked, this, &OutputWindow::RadioButtonClick);
  connect(openfolderbutton, &TZemButton::clicked, this, &OutputWindow::openfolderbuttonClick);
  connect(ComboBox_format, &QComboBox::currentIndexChanged, this,
          &OutputWindow::ComboBox_formatChange);
  connect(VBR_CHECK, &QCheckBox::clicked, this, &OutputWindow::VBR_CHECKClick);
  connect(text_check, &QCheckBox::toggled, this,
          [this](bool on) { choiceState_.SetSubtitles(on); });
  connect(run_button, &TZemButton::clicked, this, &OutputWindow::run_buttonClick);
  connect(pause, &TZemButton::clicked, this, &OutputWindow::pauseClick);
  connect(stop_button, &TZemButton::clicked, this, &OutputWindow::stop_buttonClick);
  connect(back_button, &TZemButton::clicked, this, &OutputWindow::back_buttonClick);
}

// The widgets decide the four non-list choices. The folder text in particular reaches the state by
// no other route, because edits to Edit1 are never forwarded.
OutputChoices OutputWindow::Choices() const {
  OutputChoices choices = choiceState_.Choices();
  choices.VBR = VBR_CHECK->isChecked();
  choices.Subtitles = text_check->isChecked();
  choices.ToNewFolder = RadioButton2->isChecked();
  choices.OutputFolder = Edit1->text();
  return choices;
}

void OutputWindow::RefillLists() {
  // Without this flag, clear() would drop the index to -1 and ListChanged would try to select
  // empty or half-filled text.
  refilling_ = true;
  for (ChoiceList list : AllChoiceLists()) {
    QComboBox *box = List(list);
    box->clear();
    box->addItems(choiceState_.Entries(list));
    // Takes the index from the state, so each box shows the entry the state holds after a format
    // change.
    box->setCurrentIndex(choiceState_.Choices().At(list).Index);
  }
  refilling_ = false;
}

void OutputWindow::ListChanged(ChoiceList list) {
  if (refilling_) return;
  // An entry that is not found makes Select return false, and that result is ignored here.
  choiceState_.Select(list, List(list)->currentText());
}

void OutputWindow::ComboBox_formatChange(int index) {
  // An index of -1 means the box was emptied and has nothing to pick.
  if (index < 0) return;
  choiceState_.SelectFormat(index);
  RefillLists();
}

void OutputWindow::RadioButtonClick() {
  const bool toNewFolder = RadioButton2->isChecked();
  choiceState_.SetToNewFolder(toNewFolder);
  // The folder box and its button work only in "To New Folder" mode.
  Edit1->setEnabled(toNewFolder);
  openfolderbutton->setEnabled(toNewFolder);
}

void OutputWindow::VBR_CHECKClick() {
  choiceState_.SetVBR(VBR_CHECK->isChecked());
  // Turning VBR on disables the video bitrate list.
  VideoBitrate->setEnabled(!VBR_CHECK->isChecked());
}

void OutputWindow::SetListsEnabled(bool enabled) {
  ComboBox_format->setEnabled(enabled);
  for (QComboBox *box : lists_) box->setEnabled(enabled);
  // When the lists are re-enabled, the video bitrate list still follows the VBR box.
  if (enabled) VideoBitrate->setEnabled(!VBR_CHECK->isChecked());
}

void OutputWindow::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Runs on every show. The OutputWindowActive guard makes FormActivate do its work only once
  // until FormClose clears it.
  FormActivate();
}

void OutputWindow::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void OutputWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.drawImage(0, 0, background_);
}

void OutputWindow::FormActivate() {
  if (OutputWindowActive) return;
  // Set first: the events processed below may activate the window again.
  OutputWindowActive = true;
  QCoreApplication::processEvents();
  // Clears the stop mark left by a previous batch. Otherwise FormCloseQuery would let the window
  // close without asking.
  state_.BatchInterrupted = false;

  // The clip caption shows the total source count, for example "Current Clip [1/3]: " for three
  // sources.
  Label20->setText(QStringLiteral("Current Clip [1/") + QString::number(state_.SourceList.size()) +
                   QStringLiteral("]: "));
  ElapsedTime = 0;
  RemainingTime = 0;
  remainingKnown_ = false;
  Label16->setText(QStringLiteral("00:00:00"));
  Label19->setText(QStringLiteral("00:00:00"));
  Gauge->setPercent(0);
  Main_Gauge->setPercent(0);
  // Stops the clock and resets both gauges and both times, so a new run starts from zero.
  Timer1.stop();

  run_button->setVisible(true);
  pause->setVisible(false);
  back_button->setEnabled(false);
  RadioButton1->setEnabled(true);
  RadioButton2->setEnabled(true);
  Edit1->setEnabled(RadioButton2->isChecked());
  openfolderbutton->setEnabled(RadioButton2->isChecked());
  SetListsEnabled(true);

  VBR_CHECK->setToolTip(VbrHintText());
  VBR_CHECK->setToolTipDuration(kHintShowMs);
}

void OutputWindow::run_buttonClick() {
  // The wait for a silent wave lets clicks through; a second start would queue the batch
  // twice.
  if (adding_) return;
  TFFEncoder &encoder = services_.encoder;
  // A working encoder here means the batch is paused, so Run resumes it instead of queueing again.
  if (!encoder.Working()) {
    // The folder is checked only in "To New Folder" mode. An empty path or a path that is not a
    // directory stops the run with a tip.
    if (RadioButton2->isChecked() &&
        (Edit1->text().isEmpty() || !QFileInfo(Edit1->text()).isDir())) {
      services_.dialogs.tips(this, kNoFolderMessage);
      return;
    }
    // The slash is added before queueing, so Choices() passes the folder with it.
    if (RadioButton2->isChecked()) Edit1->setText(WithTrailingSlash(Edit1->text()));
    // Tasks left by a stopped batch would shift every index of this one.
    encoder.ClearTasks();
    // adding_ blocks re-entry while sources are queued. cancelAdding_ is polled through
    // hooks.Cancelled and set by the stop button and by closing.
    adding_ = true;
    cancelAdding_ = false;
    BatchQueueHooks hooks;
    hooks.SetGauge = [this](int percent) {
      Gauge->setPercent(percent);
      emit AddingProgress(percent);
    };
    hooks.ShowError = [this](const QString &message) { services_.dialogs.error(this, message); };
    hooks.Cancelled = [this] { return cancelAdding_; };
    hooks.TaskQueued = services_.taskQueued;
    const BatchQueueResult queued =
        QueueSources(state_, encoder, services_.waveFile, Choices(), hooks);
    adding_ = false;
    // Tasks queued before a cancel are dropped, so the next run starts clean.
    if (queued.Cancelled) {
      encoder.ClearTasks();
      return;
    }
    // If nothing was queued, the controls stay enabled and the window stays idle.
    if (queued.Added == 0) return;

    Gauge->setPercent(0);
    RadioButton1->setEnabled(false);
    RadioButton2->setEnabled(false);
    Edit1->setEnabled(false);
    openfolderbutton->setEnabled(false);
    SetListsEnabled(false);
    state_.LastOutputFile.clear();
    // Tasks are numbered from 1. If the start fails, the code returns before ShowRunning, so Run
    // stays visible.
    if (!encoder.StartTask(1)) {
      services_.dialogs.error(this, encoder.LastError());
      return;
    }
    back_button->setEnabled(true);
  } else {
    encoder.Resume();
  }
  ShowRunning(true);
  emit PauseCaptionChanged(QStringLiteral("Pause"));
}

void OutputWindow::pauseClick() {
  // ShowRunning(false) also stops Timer1, so the elapsed clock pauses with the encoder.
  services_.encoder.Pause();
  ShowRunning(false);
  emit PauseCaptionChanged(QStringLiteral("Resume"));
}

void OutputWindow::stop_buttonClick() {
  // The question is asked only while the encoder works. Any answer other than Yes keeps the batch
  // running.
  if (services_.encoder.Working() &&
      services_.dialogs.warning(this, kStopButtonQuestion, DialogButtons::YesNo) !=
          DialogButton::Yes)
    return;
  // Setting this first lets the close() below pass FormCloseQuery without asking a second time.
  // cancelAdding_ ends any queuing still in progress.
  state_.BatchInterrupted = true;
  cancelAdding_ = true;
  services_.encoder.Stop(1);
  close();
}

void OutputWindow::back_buttonClick() {
  QCoreApplication::processEvents();
  emit ToTrayRequested();
}

void OutputWindow::openfolderbuttonClick() {
  // The dialog opens at the saved folder, not at Edit1's text. An empty result means nothing was
  // chosen.
  const QString start = services_.ini.outputDir();
  QCoreApplication::processEvents();
  const QString folder =
      services_.dialogs.chooseFolder(this, QStringLiteral("Output Folder"), start);
  if (folder.isEmpty()) return;
  Edit1->setText(folder);
  // Only this button writes OutputDIR. Text typed into Edit1 is never saved.
  services_.ini.writeString(QStringLiteral("OutputDIR"), Edit1->text());
}

void OutputWindow::Timer1Timer() {
  // Adds 1,000,000 per one-second tick. The remaining time scales the elapsed time by left/value.
  // For example, at 25 of 100 after 60 ticks, it is 75 / 25 × 60,000,000 = 180,000,000.
  ElapsedTime += 1000000;
  Label16->setText(TimeText(ElapsedTime));
  const int value = Main_Gauge->value();
  const int left = Main_Gauge->maximum() - value;
  if (left > 0) {
    remainingKnown_ = value != 0;
    if (remainingKnown_) RemainingTime = RoundHalfEven(double(left) / value * ElapsedTime);
  }
  // A negative estimate also shows the unknown text.
  Label19->setText(!remainingKnown_ || RemainingTime < 0 ? kUnknownTime : TimeText(RemainingTime));
}

void OutputWindow::Timer2Timer() {
  emit RestoreRequested();
  BringToFront();
  // Timer2 stops on its first tick, so the finishing step runs once per StartFinishing.
  Timer2.stop();
  services_.encoder.Stop(1);
  services_.encoder.ClearTasks();
  // The finished tip appears only when the afterDoneIndex service exists and returns 0.
  if (services_.afterDoneIndex && services_.afterDoneIndex() == 0)
    services_.dialogs.tips(this, kFinishedMessage);
  close();
}

bool OutputWindow::FormCloseQuery() {
  // Set by the stop button, which has already asked and stopped the encoder.
  if (state_.BatchInterrupted) return true;
  if (services_.encoder.Working() &&
      services_.dialogs.warning(this, kCloseQuestion, DialogButtons::YesNo) != DialogButton::Yes)
    return false;
  // Stopping task 1 runs on every allowed close, whether the encoder was working or idle.
  services_.encoder.Stop(1);
  return true;
}

void OutputWindow::FormClose() {
  // Clearing the flag lets the next show run FormActivate again. cancelAdding_ ends queuing that
  // is still in progress.
  OutputWindowActive = false;
  cancelAdding_ = true;
  Timer1.stop();
}

void OutputWindow::done(int result) {
  // Every way of finishing the dialog passes this query, so declining it leaves the dialog open.
  if (!FormCloseQuery()) return;
  FormClose();
  QDialog::done(result);
}

void OutputWindow::SetFileProgress(int percent) {
  Gauge->setPercent(percent);
  // repaint paints at once instead of on the next pass of the event loop.
  Gauge->repaint();
}

void OutputWindow::SetTotalProgress(int percent) {
  Main_Gauge->setPercent(percent);
  Main_Gauge->repaint();
}

void OutputWindow::SetClipText(const QString &text) {
  Label20->setText(text);
}

QString OutputWindow::ElapsedText() const {
  return Label16->text();
}

QString OutputWindow::RemainingText() const {
  return Label19->text();
}

void OutputWindow::ShowRunning(bool running) {
  // Running shows Pause and runs the clock. Stopped shows Run and holds the clock.
  run_button->setVisible(!running);
  pause->setVisible(running);
  if (running)
    Timer1.start();
  else
    Timer1.stop();
}

void OutputWindow::SetBackEnabled(bool enabled) {
  back_button->setEnabled(enabled);
}

void OutputWindow::StartFinishing() {
  // Only starts Timer2. The finishing work happens in Timer2Timer once control returns to the
  // event loop.
  Timer2.start();
}

void OutputWindow::BringToFront() {
  raise();
  activateWindow();
}

void OutputWindow::CloseWindow() {
  close();
}

} // namespace orv
