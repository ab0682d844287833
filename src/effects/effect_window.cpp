/*
 * Runs the effect dialog, with two previews (the source frame and the same frame with effects), a
 * position slider that seeks the decoder, play, pause and stop buttons that drive a frame timer,
 * nine effect buttons that choose which setting the value knob edits, mirror and flip toggles,
 * reset, OK and Cancel. Showing the window runs Activate, which loads the current source and
 * decodes a preview frame. Each later change writes into state_.Effects and calls
 * ShowCurrentFrame, which copies the decoder's picture into previewFrame_ and renders it through
 * ApplyEffects. state_.EffectBusy guards the shared context_ (Clip, ScratchList, Random), and both
 * knobs share the drag fields in editorState_.
 */
#include "effects/effect_window.h"

#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <algorithm>

#include "core/app_state.h"
#include "core/rounding.h"
#include "editors/timeline.h"
#include "effects/apply_effects.h"
#include "effects/effect_knob.h"
#include "media/ff_decoder.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/picture_button.h"

namespace orv {

namespace {

constexpr int kWidth = 644, kHeight = 443;
// The position knob's left edge only moves strictly between kPositionMin and kPositionMax.
constexpr int kPositionTop = 247, kPositionMin = 36, kPositionMax = 608;
constexpr int kValueTop = 386;
// Both knobs are 13 px squares; the value groove is extended by this width so it reaches the
// knob's right edge at kValueKnobMax.
constexpr int kKnobSize = 13;
// A source that gives no picture even after a rewind is not retried forever by the tick.
constexpr int kTickDecodeTries = 3;

// These are both the button captions and their object names, indexed by tag, so the order must
// stay in step with the tags EffectValue takes.
const char *const kEffectNames[kEffectButtons] = {"Brightness", "Contrast", "Saturation",
                                                  "Mosaic",     "Blur",     "Sharpen",
                                                  "Emboss",     "Noise",    "Old Film"};

// The button is parented to `parent`, so Qt deletes it with the dialog.
PictureButton *Button(QWidget *parent, const QImage &strip, QPoint at) {
  auto *b = new PictureButton(parent);
  b->SetPicture(strip);
  b->move(at);
  return b;
}

} // namespace

// ---- preview ----

PicturePreview::PicturePreview(QWidget *parent) : QWidget(parent) {
  // FitNearest fills the whole box, with black around the picture, so every pixel is painted and
  // nothing needs clearing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PicturePreview::SetPicture(const QImage &picture) {
  // The full-size picture is kept so that a resize rescales from it rather than from the already
  // scaled copy.
  picture_ = picture;
  shown_ = FitNearest(picture_, size());
  update();
}

void PicturePreview::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Refits when the widget size no longer matches the cached image, so drawImage always covers the
  // widget exactly.
  if (shown_.size() != size()) shown_ = FitNearest(picture_, size());
  painter.drawImage(0, 0, shown_);
}

void PicturePreview::resizeEvent(QResizeEvent *) {
  shown_ = FitNearest(picture_, size());
}

// ---- window ----

EffectWindow::EffectWindow(AppState &state, EditorState &editorState, EffectContext &context,
                           Dialogs &dialogs, TFFDecoder &decoder, QWidget *parent)
    : QDialog(parent), state_(state), editorState_(editorState), context_(context),
      dialogs_(dialogs), decoder_(decoder) {
  setWindowTitle(QStringLiteral("Effect"));
  setFixedSize(kWidth, kHeight);
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  BuildControls();

  // Every window starts with all settings at zero. The scratch list is cleared under the lock
  // because a run of the effects may be reading it.
  state_.Effects = EffectSettings{};
  {
    std::lock_guard lock(state_.EffectBusy);
    context_.ScratchList.clear();
  }
  // context_.Clip points at clip_ only after a successful open. The destructor clears that
  // pointer, so the context never keeps it once the window is gone.
  if (clip_.Open(OldFilmFilePath(state_.folders.programFolder))) {
    std::lock_guard lock(state_.EffectBusy);
    context_.Clip = &clip_;
    clip_.Seek(0);
  } else {
    dialogs_.Tips(parentWidget(), kMissingFilesMessage);
    clip_.Close();
    // Tips are shown at once; the timer later shows the open error and rejects the dialog.
    openErrorTimer->start();
  }
}

EffectWindow::~EffectWindow() {
  // Holding the lock ensures no run of the effects uses clip_ while it is detached and closed.
  std::lock_guard lock(state_.EffectBusy);
  if (context_.Clip == &clip_) context_.Clip = nullptr;
  clip_.Close();
  context_.ScratchList.clear();
}

void EffectWindow::BuildControls() {
  sourcePreview = new PicturePreview(this);
  sourcePreview->setGeometry(0, 0, 322, 240);
  effectPreview = new PicturePreview(this);
  effectPreview->setGeometry(324, 0, 320, 240);

  positionFill = new QLabel(this);
  positionFill->setTextFormat(Qt::PlainText);
  // The fill starts with zero width; MovePositionKnob later sets it to the knob's distance from
  // PositionKnobStart.
  positionFill->setGeometry(PositionKnobStart, kPositionTop + 4, 0, 5);
  positionFill->setPixmap(QPixmap::fromImage(Artwork::SliderFill(QSize(kPositionMax - 37, 5))));
  positionKnob = Button(this, Artwork::KnobStrip(QSize(kKnobSize, kKnobSize)),
                        {PositionKnobStart, kPositionTop});
  connect(positionKnob, &PictureButton::MousePressed, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint global) {
            onPositionKnobMousePressed(global);
          });
  connect(positionKnob, &PictureButton::MouseMoved, this,
          [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPoint, QPoint global) {
            onPositionKnobMouseMoved(global);
          });
  connect(positionKnob, &PictureButton::MouseReleased, this,
          [this] { onPositionKnobMouseReleased(); });

  playButton = Button(this, Artwork::ButtonStrip(ArtworkButton::Play, QSize(36, 28)), {38, 266});
  pauseButton = Button(this, Artwork::ButtonStrip(ArtworkButton::Pause, QSize(36, 28)), {38, 266});
  stopButton = Button(this, Artwork::ButtonStrip(ArtworkButton::Stop, QSize(36, 28)), {78, 266});
  pauseButton->hide();
  connect(playButton, &PictureButton::Clicked, this, &EffectWindow::onPlayClicked);
  connect(pauseButton, &PictureButton::Clicked, this, &EffectWindow::onPauseClicked);
  connect(stopButton, &PictureButton::Clicked, this, &EffectWindow::onStopClicked);
  playTimer = new QTimer(this);
  playTimer->setInterval(PlayIntervalMs);
  connect(playTimer, &QTimer::timeout, this, &EffectWindow::onPlayTimerTimeout);

  for (int tag = 0; tag < kEffectButtons; ++tag) {
    // Tags 0..4 fill the first row and tags 5..8 the first four columns of the second row. The
    // fifth column of the second row (x 514, y 342) holds the mirror and flip toggles.
    const int row = tag < 5 ? 0 : 1, column = tag < 5 ? tag : tag - 5;
    auto *b =
        Button(this, Artwork::CaptionStrip(QString::fromLatin1(kEffectNames[tag]), QSize(120, 28)),
               {10 + 126 * column, 306 + 36 * row});
    b->setObjectName(QString::fromLatin1(kEffectNames[tag]));
    connect(b, &PictureButton::Clicked, this, [this, tag] { onEffectClicked(tag); });
    effectButtons[size_t(tag)] = b;
  }
  // Each off/on pair sits on the same spot, and SetToggles shows exactly one of each pair, so both
  // buttons of a pair connect to the same slot.
  mirrorOffButton = Button(this, Artwork::ToggleStrip(ArtworkButton::Mirror, QSize(36, 28), false),
                           {10 + 126 * 4, 342});
  mirrorOnButton = Button(this, Artwork::ToggleStrip(ArtworkButton::Mirror, QSize(36, 28), true),
                          {10 + 126 * 4, 342});
  flipOffButton = Button(this, Artwork::ToggleStrip(ArtworkButton::Flip, QSize(36, 28), false),
                         {10 + 126 * 4 + 44, 342});
  flipOnButton = Button(this, Artwork::ToggleStrip(ArtworkButton::Flip, QSize(36, 28), true),
                        {10 + 126 * 4 + 44, 342});
  for (PictureButton *b : {mirrorOffButton, mirrorOnButton})
    connect(b, &PictureButton::Clicked, this, &EffectWindow::onMirrorClicked);
  for (PictureButton *b : {flipOffButton, flipOnButton})
    connect(b, &PictureButton::Clicked, this, &EffectWindow::onFlipClicked);
  SetToggles();

  // This is only a starting place: Activate selects tag 0, and ShowValueOf then places the knob
  // for the current value.
  valueKnob =
      Button(this, Artwork::KnobStrip(QSize(kKnobSize, kKnobSize)), {KnobZero(0), kValueTop});
  connect(valueKnob, &PictureButton::MousePressed, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint global) {
            onValueKnobMousePressed(global);
          });
  connect(valueKnob, &PictureButton::MouseMoved, this,
          [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPoint, QPoint global) {
            onValueKnobMouseMoved(global);
          });
  connect(valueKnob, &PictureButton::MouseReleased, this, [this] { onValueKnobMouseReleased(); });
  valueLabel = new QLabel(QStringLiteral("0"), this);
  valueLabel->setTextFormat(Qt::PlainText);
  valueLabel->setGeometry(548, kValueTop - 6, 60, 24);
  valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  resetButton =
      Button(this, Artwork::ButtonStrip(ArtworkButton::Reset, QSize(100, 28), "Reset"), {10, 408});
  resetAllButton = Button(
      this, Artwork::ButtonStrip(ArtworkButton::ResetAll, QSize(120, 28), "Reset All"), {116, 408});
  okButton = Button(this, Artwork::ButtonStrip(ArtworkButton::Ok, QSize(90, 28), "OK"), {444, 408});
  cancelButton = Button(this, Artwork::ButtonStrip(ArtworkButton::Cancel, QSize(100, 28), "Cancel"),
                        {540, 408});
  connect(resetButton, &PictureButton::Clicked, this, &EffectWindow::onResetClicked);
  connect(resetAllButton, &PictureButton::Clicked, this, &EffectWindow::onResetAllClicked);
  connect(okButton, &PictureButton::Clicked, this, &EffectWindow::onOkClicked);
  connect(cancelButton, &PictureButton::Clicked, this, &EffectWindow::onCancelClicked);

  openErrorTimer = new QTimer(this);
  openErrorTimer->setInterval(OpenErrorDelayMs);
  openErrorTimer->setSingleShot(true);
  connect(openErrorTimer, &QTimer::timeout, this, &EffectWindow::onOpenErrorTimerTimeout);
}

void EffectWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, Artwork::Background(size()));
  p.fillRect(0, 0, kWidth, 240, Qt::black);
  p.drawImage(PositionKnobStart, kPositionTop + 3,
              Artwork::SliderGroove(QSize(kPositionMax - 37, 7)));
  // The groove runs from where tag 3's knob stands for 0 to the right edge of a knob at
  // kValueKnobMax, a width of kValueKnobMax - KnobZero(3) + 12.
  p.drawImage(KnobZero(3), kValueTop + 3,
              Artwork::SliderGroove(QSize(kValueKnobMax - KnobZero(3) + kKnobSize - 1, 7)));
}

void EffectWindow::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Only non-spontaneous shows rerun Activate, so a show event coming from the window system does
  // not rewind playback or retake the backup.
  if (!event->spontaneous()) Activate();
}

void EffectWindow::Activate() {
  RewindOldFilm(context_, state_.EffectBusy);
  MovePositionKnob(PositionKnobStart);
  onEffectClicked(0);
  // The backup holds the settings as they stood when the window was shown; reject restores them.
  backup_ = state_.Effects;
  SetToggles();
  playButton->show();
  pauseButton->hide();

  const int current = state_.CurrentSource;
  const bool haveSource = current >= 0 && current < state_.SourceList.size();
  // Without a source the duration is 0, so the timer tick never moves the position knob.
  editorState_.VideoDuration = haveSource ? state_.SourceList[current]->Duration : 0;
  // The source must load and yield a decoded frame; otherwise the decoder is closed and the error
  // is reported later by the timer.
  if (!haveSource || !decoder_.LoadFile(state_.SourceList[current]->FileName) ||
      !decoder_.Decode(-1)) {
    decoder_.CloseFile();
    openErrorTimer->start();
    return;
  }
  decoder_.Decode(-1);
  decoder_.CopyPicture(previewFrame_);
  if (!decoder_.Decode(-1)) {
    // Closing is queued to the event loop rather than called from inside the show handler.
    QTimer::singleShot(0, this, &EffectWindow::reject);
    return;
  }
  sourcePreview->SetPicture(previewFrame_);
  effectPreview->SetPicture(previewFrame_);
  // Rewinds so that playback and the first preview start at time 0.
  decoder_.Seek(0);
  ShowCurrentFrame();
}

void EffectWindow::ShowCurrentFrame(bool fromTimer) {
  // When no picture is ready, one more frame is decoded and copied. If both steps fail,
  // previewFrame_ keeps its previous picture.
  if (!decoder_.CopyPicture(previewFrame_) && decoder_.Decode(-1))
    decoder_.CopyPicture(previewFrame_);
  sourcePreview->SetPicture(previewFrame_);
  RenderEffects(fromTimer);
}

bool EffectWindow::RenderEffects(bool fromTimer) {
  // The frame is still null before the first successful copy, so there is nothing to render.
  if (previewFrame_.isNull()) return false;
  // The playback passes a frame by while another run holds the effects; a click waits.
  const std::optional<QImage> result =
      ApplyEffects(previewFrame_, EffectMode::Preview, state_.Effects, state_.EffectBusy, context_,
                   fromTimer ? WhenBusy::Skip : WhenBusy::Wait);
  // With WhenBusy::Skip a busy lock gives no result, and the effect preview keeps its previous
  // picture.
  if (!result) return false;
  effectPreview->SetPicture(*result);
  return true;
}

void EffectWindow::ShowValueOf(int tag) {
  const int value = EffectValue(state_.Effects, tag);
  valueKnob->move(KnobLeft(tag, value), kValueTop);
  valueLabel->setText(QString::number(value));
}

void EffectWindow::SetToggles() {
  mirrorOffButton->setVisible(state_.Effects.MirrorHorizontal == 0);
  mirrorOnButton->setVisible(state_.Effects.MirrorHorizontal != 0);
  flipOffButton->setVisible(state_.Effects.FlipVertical == 0);
  flipOnButton->setVisible(state_.Effects.FlipVertical != 0);
}

void EffectWindow::MovePositionKnob(int left) {
  positionKnob->move(left, kPositionTop);
  // The fill width is the knob's offset from the start, never negative.
  positionFill->resize(std::max(0, left - PositionKnobStart), positionFill->height());
}

void EffectWindow::PausePlayback() {
  if (playTimer->isActive()) {
    playTimer->stop();
    // The flag is set only when the timer was running, so a release restarts only playback that a
    // drag paused.
    editorState_.ResumeAfterDrag = true;
  }
}

void EffectWindow::onEffectClicked(int tag) {
  // The tag is clamped so it always indexes effectButtons. Disabling the selected button marks
  // which effect is chosen.
  selected_ = std::clamp(tag, 0, kEffectButtons - 1);
  ShowValueOf(selected_);
  for (int t = 0; t < kEffectButtons; ++t) effectButtons[size_t(t)]->setEnabled(t != selected_);
}

void EffectWindow::onValueKnobMousePressed(QPoint globalPos) {
  editorState_.MouseIsDown = true;
  editorState_.LastMouseX = globalPos.x();
}

void EffectWindow::onValueKnobMouseMoved(QPoint globalPos) {
  if (!editorState_.MouseIsDown) return;
  // The knob moves by the mouse movement since the last event. A move that lands outside the
  // strict range is dropped, yet LastMouseX still advances: with the knob at 520, +10 gives 530 ≥
  // 525, so it stays at 520 and that movement is lost.
  const int left = valueKnob->x() + globalPos.x() - editorState_.LastMouseX;
  if (left > kValueKnobMin && left < kValueKnobMax) valueKnob->move(left, kValueTop);
  editorState_.LastMouseX = globalPos.x();
  PausePlayback();
  // The value is read from where the knob actually stands, so a dropped move writes the unchanged
  // value back.
  const int value = KnobValue(selected_, valueKnob->x());
  EffectValue(state_.Effects, selected_) = value;
  valueLabel->setText(QString::number(value));
  if (selected_ == kOldFilmTag) {
    // The scratches are rebuilt for the new setting and the frame width. This happens under the
    // lock because ScratchList and Random live in the shared context.
    std::lock_guard lock(state_.EffectBusy);
    NewScratches(context_.ScratchList, state_.Effects.OldFilm, previewFrame_.width(),
                 context_.Random);
  }
  ShowCurrentFrame();
}

void EffectWindow::onValueKnobMouseReleased() {
  editorState_.MouseIsDown = false;
  if (editorState_.ResumeAfterDrag) {
    playTimer->start();
    editorState_.ResumeAfterDrag = false;
  }
}

void EffectWindow::onPositionKnobMousePressed(QPoint globalPos) {
  // The position knob shares the value knob's drag state, so only one knob can be dragged at a
  // time.
  onValueKnobMousePressed(globalPos);
}

void EffectWindow::onPositionKnobMouseMoved(QPoint globalPos) {
  if (!editorState_.MouseIsDown) return;
  const int left = positionKnob->x() + globalPos.x() - editorState_.LastMouseX;
  editorState_.LastMouseX = globalPos.x();
  // LastMouseX is updated before the range check, so an out-of-range move is lost as with the
  // value knob.
  if (left <= kPositionMin || left >= kPositionMax) return;
  MovePositionKnob(left);
  // The target is the pixel offset times the duration per pixel, rounded half to even. For
  // example, a duration of 57000 gives 100 per pixel, so a knob 50 px past the start seeks to
  // 5000.
  editorState_.SeekTarget =
      int64_t(left - PositionKnobStart) * RoundHalfEven(double(editorState_.VideoDuration) / 570.0);
  PausePlayback();
  if (!decoder_.IsOpen()) return;
  decoder_.Seek(editorState_.SeekTarget);
  if (!decoder_.Decode(-1))
    SeekAndDecode(decoder_, editorState_.SeekTarget, editorState_.VideoDuration, {});
  ShowCurrentFrame();
}

void EffectWindow::onPositionKnobMouseReleased() {
  onValueKnobMouseReleased();
}

void EffectWindow::onResetClicked() {
  EffectValue(state_.Effects, selected_) = 0;
  ShowValueOf(selected_);
  ShowCurrentFrame();
}

void EffectWindow::onResetAllClicked() {
  state_.Effects = EffectSettings{};
  ShowValueOf(selected_);
  SetToggles();
  ShowCurrentFrame();
}

void EffectWindow::onMirrorClicked() {
  // Any nonzero value counts as on, and it toggles back to 0.
  state_.Effects.MirrorHorizontal = state_.Effects.MirrorHorizontal == 0 ? 1 : 0;
  SetToggles();
  ShowCurrentFrame();
}

void EffectWindow::onFlipClicked() {
  state_.Effects.FlipVertical = state_.Effects.FlipVertical == 0 ? 1 : 0;
  SetToggles();
  ShowCurrentFrame();
}

void EffectWindow::onOkClicked() {
  accept();
}

void EffectWindow::onCancelClicked() {
  reject();
}

// Cancel, Escape and the open error all pass through here, so every one of them restores the
// backup.
void EffectWindow::reject() {
  state_.Effects = backup_;
  SetToggles();
  ShowValueOf(selected_);
  QDialog::reject();
}

void EffectWindow::done(int result) {
  // Runs for both accept and reject; it stops playback and clears the drag state that editorState_
  // would otherwise keep.
  playTimer->stop();
  editorState_.MouseIsDown = false;
  editorState_.ResumeAfterDrag = false;
  QDialog::done(result);
}

void EffectWindow::onPlayClicked() {
  playTimer->start();
  playButton->hide();
  pauseButton->show();
}

void EffectWindow::onPauseClicked() {
  playTimer->stop();
  pauseButton->hide();
  playButton->show();
}

void EffectWindow::onStopClicked() {
  MovePositionKnob(PositionKnobStart);
  playTimer->stop();
  pauseButton->hide();
  playButton->show();
  if (!decoder_.IsOpen()) return;
  decoder_.Seek(0);
  if (decoder_.Decode(-1)) ShowCurrentFrame();
}

void EffectWindow::onPlayTimerTimeout() {
  // The lock is only probed and released at once; the tick is skipped while a run of the effects
  // holds it.
  if (!state_.EffectBusy.try_lock()) return; // a run of the effects is in progress
  state_.EffectBusy.unlock();
  if (!decoder_.IsOpen()) return;
  bool decoded = decoder_.Decode(-1);
  // Up to three more tries, rewinding at the end of the source, so playback loops.
  for (int tries = 0; !decoded && tries < kTickDecodeTries; ++tries) {
    if (decoder_.AtEnd()) decoder_.Seek(0);
    decoded = decoder_.Decode(-1);
  }
  // While a knob is being dragged, the drag decides the shown frame and the knob's position.
  if (!decoded || editorState_.MouseIsDown) return;
  if (editorState_.VideoDuration > 0)
    MovePositionKnob(int(571 * decoder_.FrameTime() / editorState_.VideoDuration) + 37);
  ShowCurrentFrame(true);
}

void EffectWindow::onOpenErrorTimerTimeout() {
  openErrorTimer->stop();
  dialogs_.Tips(this, OpenFileError);
  // Rejecting also restores the backed-up settings.
  reject();
}

} // namespace orv
