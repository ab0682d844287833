/*
 * Builds and drives the transport area of an editor window: seek slider, play, pause and stop,
 * speed box, scale switch, key buttons and a scrollable timeline strip. TimelineStrip only paints
 * through a callback and forwards mouse events as signals. TimelinePanel owns the painting, the
 * hit testing and the playback timers, and shares the playhead, the mouse state and the scale with
 * the editor through EditorState. Each change of the playhead seeks the decoder, redraws through
 * the host (RenderPreview, ShowValuesAtPlayhead) and updates the slider and the time label.
 * PaintTimeline must run after the keys change, because it sorts them and picks the current key
 * and the enabled buttons.
 */
#include "editors/timeline_view.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include "core/limits.h"
#include "core/rounding.h"
#include "core/time_text.h"
#include "layers/layer.h"
#include "media/ff_decoder.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/gauge.h"
#include "ui/picture_button.h"

namespace orv {

namespace {

// Playback tick retries after a failed decode before playback gives up on the file.
constexpr int kPlayRetries = 3;

// The order of kSpeeds is the order of speedBox's items, so onSpeedChanged can index it directly
// by the item's index.
struct SpeedChoice {
  const char *text;
  int intervalMs;
};
const SpeedChoice kSpeeds[] = {{"30 fps/s", 33}, {"25 fps/s", 40}, {"24 fps/s", 42},
                               {"15 fps/s", 66}, {"8 fps/s", 125}, {"4 fps/s", 250}};

// The scale switch: a small slide switch with its thumb on the side of the scale in force.
QImage ScaleSwitchStrip(QSize frameSize, bool minute) {
  // Draws four frames of one switch side by side, which differ only in border, background and
  // thumb colour; the thumb sits left for the minute picture and right for the second picture.
  const Artwork::Colors &c = Artwork::Theme();
  QImage strip(frameSize.width() * 4, frameSize.height(), QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int k = 0; k < 4; ++k) {
    const QRectF r(k * frameSize.width() + 0.5, 0.5, frameSize.width() - 1.0,
                   frameSize.height() - 1.0);
    const qreal radius = r.height() / 2;
    p.setPen(QPen(k == 1 ? c.accent : c.border, 1));
    p.setBrush(k == 3 ? c.raised : c.windowDeep);
    p.drawRoundedRect(r, radius, radius);
    const qreal d = r.height() - 4;
    const qreal x = minute ? r.left() + 2 : r.right() - 2 - d;
    QColor thumb = k == 0 ? QColor(0xe6, 0xea, 0xee) : k == 3 ? c.disabled : c.accent.lighter(130);
    if (k == 2) thumb = c.accent;
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QRectF(x, r.top() + 2, d, d));
  }
  return strip;
}

// Plain text so that label strings are never read as rich text.
QLabel *MakeLabel(QWidget *parent, const QString &text, QPoint at, QSize size,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(QRect(at, size));
  label->setAlignment(align);
  return label;
}

} // namespace

// ---- strip ----

TimelineStrip::TimelineStrip(QWidget *parent) : QWidget(parent) {
  // PaintKeys fills the whole strip in every path, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Tracking delivers moves with no button held, which onStripMouseMoved uses to set the cursor; a
  // press later reads that cursor to tell a key hit.
  setMouseTracking(true);
}

void TimelineStrip::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Without a callback nothing is drawn; with the opaque attribute the area keeps whatever was
  // there.
  if (paintKeys) paintKeys(p);
}

void TimelineStrip::mousePressEvent(QMouseEvent *event) {
  emit Pressed(event->button(), event->modifiers(), event->position().toPoint());
}

void TimelineStrip::mouseMoveEvent(QMouseEvent *event) {
  emit Moved(event->buttons(), event->modifiers(), event->position().toPoint());
}

void TimelineStrip::mouseReleaseEvent(QMouseEvent *event) {
  emit Released(event->button(), event->modifiers(), event->position().toPoint());
}

// ---- panel ----

PictureButton *TimelinePanel::MakeButton(int artwork, QRect place, const QString &tip) {
  auto *b = new PictureButton(window_);
  // The enum travels as an int and is cast back here; the button takes the size of `place`.
  b->SetPicture(Artwork::ButtonStrip(static_cast<ArtworkButton>(artwork), place.size()));
  b->move(place.topLeft());
  b->setToolTip(tip);
  return b;
}

TimelinePanel::TimelinePanel(QWidget *window, TimelineHost &host, AppState &app, EditorState &state,
                             TFFDecoder &decoder, Dialogs &dialogs)
    : QObject(window), window_(window), host_(host), app_(app), state_(state), decoder_(decoder),
      dialogs_(dialogs) {
  const auto key = [](ArtworkButton b) { return static_cast<int>(b); };
  const Artwork::Colors &c = Artwork::Theme();

  // Seek slider: groove, fill and knob.
  auto *groove = new QLabel(window_);
  groove->setTextFormat(Qt::PlainText);
  groove->setPixmap(QPixmap::fromImage(Artwork::SliderGroove(QSize(447, 9))));
  groove->setGeometry(26, 397, 447, 9);
  // The fill starts at x 28, inside the groove that starts at 26; SetSliderLeft widens it up to
  // the knob.
  seekFill = new FillBar(window_);
  seekFill->setGeometry(28, 398, 0, 7);
  seekKnob = new PictureButton(window_);
  seekKnob->SetPicture(Artwork::KnobStrip(QSize(13, 13)));
  seekKnob->move(kSliderLeftMin, 395);

  // Play and Pause share one place and only one of them is shown at a time; Pause starts hidden.
  playButton = MakeButton(key(ArtworkButton::Play), {221, 415, 25, 25}, "Play");
  pauseButton = MakeButton(key(ArtworkButton::Pause), {221, 415, 25, 25}, "Pause");
  stopButton = MakeButton(key(ArtworkButton::Stop), {253, 416, 25, 25}, "Stop");
  pauseButton->hide();

  MakeLabel(window_, QStringLiteral("Preview Speed:"), {300, 417}, {104, 22},
            Qt::AlignRight | Qt::AlignVCenter);
  speedBox = new QComboBox(window_);
  for (const SpeedChoice &s : kSpeeds) speedBox->addItem(QString::fromLatin1(s.text));
  speedBox->setGeometry(408, 417, 73, 22);
  // Without focus the combo box cannot take key presses meant for the editor.
  speedBox->setFocusPolicy(Qt::NoFocus);

  frameTimeLabel = MakeLabel(window_, TimeText(0), {15, 450}, {58, 16});
  durationLabel = MakeLabel(window_, TimeText(0), {75, 450}, {58, 16});
  durationLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.textDim.name()));
  MakeLabel(window_, QStringLiteral("Min."), {138, 450}, {27, 16},
            Qt::AlignRight | Qt::AlignVCenter);
  MakeLabel(window_, QStringLiteral("Sec."), {197, 450}, {30, 16});
  // Both scale buttons sit on the same spot, and UpdateScaleButtons shows only the one matching
  // the current scale.
  minuteScaleButton = new PictureButton(window_);
  minuteScaleButton->SetPicture(ScaleSwitchStrip(QSize(28, 16), true));
  minuteScaleButton->move(167, 449);
  minuteScaleButton->setToolTip(QStringLiteral("Minute scale"));
  secondScaleButton = new PictureButton(window_);
  secondScaleButton->SetPicture(ScaleSwitchStrip(QSize(28, 16), false));
  secondScaleButton->move(167, 449);
  secondScaleButton->setToolTip(QStringLiteral("Second scale"));

  // MakeButton sets the tooltip and position; the picture is then replaced by a strip with a
  // caption.
  addKeyButton = MakeButton(key(ArtworkButton::Add), {263, 447, 66, 20}, "Add key");
  addKeyButton->SetPicture(Artwork::ButtonStrip(ArtworkButton::Add, {66, 20}, "Add Key"));
  deleteKeyButton = MakeButton(key(ArtworkButton::Delete), {335, 447, 74, 20}, "Delete key");
  deleteKeyButton->SetPicture(Artwork::ButtonStrip(ArtworkButton::Delete, {74, 20}, "Del Key"));
  previousKeyButton = new PictureButton(window_);
  previousKeyButton->SetPicture(Artwork::CaptionStrip(QStringLiteral("<"), {22, 20}));
  previousKeyButton->move(415, 447);
  previousKeyButton->setToolTip(QStringLiteral("Previous key"));
  nextKeyButton = new PictureButton(window_);
  nextKeyButton->SetPicture(Artwork::CaptionStrip(QStringLiteral(">"), {22, 20}));
  nextKeyButton->move(439, 447);
  nextKeyButton->setToolTip(QStringLiteral("Next key"));
  // These stay disabled until PaintTimeline finds a key at the playhead.
  for (PictureButton *b : {deleteKeyButton, previousKeyButton, nextKeyButton}) b->setEnabled(false);

  copyHintLabel = MakeLabel(
      window_, QStringLiteral("You can press 'Shift' and drag key point to copy the key."),
      {497, 450}, {390, 16});
  copyHintLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.textDim.name()));
  addHintLabel = MakeLabel(window_, QStringLiteral("Click the 'Add' button to start ->"),
                           {487, 409}, {157, 29}, Qt::AlignRight | Qt::AlignVCenter);
  QFont hint = addHintLabel->font();
  // Starts at 80 % of the label font, then shrinks in steps of 0.25 pt, but not below 6 pt.
  hint.setPointSizeF(hint.pointSizeF() * 0.8);
  // One line that fits its box: a longer one would run past the box's left edge.
  while (hint.pointSizeF() > 6 &&
         QFontMetrics(hint).horizontalAdvance(addHintLabel->text()) > addHintLabel->width())
    hint.setPointSizeF(hint.pointSizeF() - 0.25);
  addHintLabel->setFont(hint);
  addHintLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.accent.lighter(130).name()));

  stripScrollArea = new QScrollArea(window_);
  stripScrollArea->setGeometry(0, 470, 896, kStripHeight);
  stripScrollArea->setFrameShape(QFrame::NoFrame);
  stripScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stripScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette black = stripScrollArea->palette();
  black.setColor(QPalette::Window, Qt::black);
  stripScrollArea->setPalette(black);
  stripScrollArea->setAutoFillBackground(true);
  stripScrollArea->viewport()->setPalette(black);
  stripScrollArea->viewport()->setAutoFillBackground(true);
  // Created without a parent; setWidget reparents it into the scroll area's viewport.
  strip = new TimelineStrip(nullptr);
  strip->resize(896, kStripHeight);
  strip->paintKeys = [this](QPainter &p) { PaintKeys(p); };
  stripScrollArea->setWidget(strip);
  // The strip scrolls by wheel and drag; a scroll bar would eat into its 80 pixels.
  stripScrollArea->setWidgetResizable(false);

  playTimer.setInterval(kPlayIntervalMs);
  // The 600 ms timer restores the Play button after Stop, and the 500 ms timer defers the
  // open-error message.
  playButtonTimer.setInterval(600);
  openErrorTimer.setInterval(500);
  playButtonTimer.setSingleShot(false);

  UpdateScaleButtons();

  connect(strip, &TimelineStrip::Pressed, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint pos) {
            onStripMousePressed(b, m, pos.x(), pos.y());
          });
  connect(strip, &TimelineStrip::Moved, this,
          [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, QPoint pos) {
            onStripMouseMoved(b, m, pos.x(), pos.y());
          });
  connect(strip, &TimelineStrip::Released, this, [this] { onStripMouseReleased(); });
  connect(addKeyButton, &PictureButton::Clicked, this, &TimelinePanel::onAddKeyClicked);
  connect(deleteKeyButton, &PictureButton::Clicked, this, &TimelinePanel::onDeleteKeyClicked);
  connect(nextKeyButton, &PictureButton::Clicked, this, &TimelinePanel::onNextKeyClicked);
  connect(previousKeyButton, &PictureButton::Clicked, this, &TimelinePanel::onPreviousKeyClicked);
  connect(minuteScaleButton, &PictureButton::Clicked, this, &TimelinePanel::onMinuteScaleClicked);
  connect(secondScaleButton, &PictureButton::Clicked, this, &TimelinePanel::onSecondScaleClicked);
  connect(playButton, &PictureButton::Clicked, this, &TimelinePanel::onPlayClicked);
  connect(pauseButton, &PictureButton::Clicked, this, &TimelinePanel::onPauseClicked);
  connect(stopButton, &PictureButton::Clicked, this, &TimelinePanel::onStopClicked);
  connect(speedBox, &QComboBox::activated, this, &TimelinePanel::onSpeedChanged);
  connect(&playTimer, &QTimer::timeout, this, &TimelinePanel::onPlayTimerTimeout);
  connect(&playButtonTimer, &QTimer::timeout, this, &TimelinePanel::onPlayButtonTimerTimeout);
  connect(&openErrorTimer, &QTimer::timeout, this, &TimelinePanel::onOpenErrorTimerTimeout);
  // Global positions are used because the knob moves under the cursor, which would shift positions
  // taken relative to the knob.
  connect(seekKnob, &PictureButton::MousePressed, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint global) {
            onSeekKnobMousePressed(global);
          });
  connect(seekKnob, &PictureButton::MouseMoved, this,
          [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers, QPoint, QPoint global) {
            if (buttons & Qt::LeftButton) onSeekKnobMouseMoved(global);
          });
  connect(seekKnob, &PictureButton::MouseReleased, this, [this] { onSeekKnobMouseReleased(); });
  // Scale changes can come from any editor sharing this state, so the buttons and the strip follow
  // the signal and not only this panel's clicks.
  connect(&state_, &EditorState::ScaleChanged, this, [this] {
    UpdateScaleButtons();
    PaintTimeline();
  });
}

TLayer *TimelinePanel::EditedLayer() const {
  const int i = app_.CurrentLayer;
  if (i < 0 || i >= app_.LayerList.size()) return nullptr;
  TLayer *layer = app_.LayerList[i];
  // Only a layer of the host's kind counts; otherwise every key operation here does nothing.
  return layer->Kind == host_.EditedKind() ? layer : nullptr;
}

int TimelinePanel::ScrollPos() const {
  return stripScrollArea->horizontalScrollBar()->value();
}

void TimelinePanel::SetScrollPos(int px) {
  stripScrollArea->horizontalScrollBar()->setValue(px);
}

void TimelinePanel::UpdateScaleButtons() {
  minuteScaleButton->setVisible(state_.MinuteScale());
  secondScaleButton->setVisible(!state_.MinuteScale());
}

// ---- painting ----

void TimelinePanel::PaintTimeline() {
  if (app_.AppClosing || state_.VideoDuration <= 0) return;
  const TimelineGeometry g = Geometry();
  const int width = g.Width();
  // Width follows the duration and the scale, so the strip is resized whenever either changed.
  if (strip->width() != width) strip->resize(width, kStripHeight);

  if (TLayer *layer = EditedLayer()) {
    LayerKeys keys(layer);
    // Sorting first makes the indexes follow time, which Next and Previous rely on when they step
    // by one.
    keys.Sort();
    std::vector<int> pixels;
    for (int j = 0; j < keys.Count(); ++j) pixels.push_back(g.KeyPixel(keys.Time(j)));
    const KeyButtonState s = SelectKeyAtPlayhead(pixels, state_.PlayheadX);
    // The current key is only ever the one whose pixel equals the playhead's, or -1 when there is
    // none.
    keys.SetCurrentKey(s.currentKey);
    addKeyButton->setEnabled(s.add);
    deleteKeyButton->setEnabled(s.del);
    nextKeyButton->setEnabled(s.next);
    previousKeyButton->setEnabled(s.prev);
  }
  strip->update();
}

void TimelinePanel::PaintKeys(QPainter &p) {
  if (app_.AppClosing || state_.VideoDuration <= 0) {
    p.fillRect(strip->rect(), Qt::black);
    return;
  }
  const TimelineGeometry g = Geometry();
  const int w = g.Width(), h = strip->height();
  const int first = RulerFirstLabel(ScrollPos());
  p.fillRect(strip->rect(), Qt::black);
  // The ruler starts at its first label's segment: scroll 120 gives label 1 and x 10 + 50 = 60.
  p.drawImage(EditorState::MarginPx + TimelineGeometry::PixelsPerUnit * first, 0,
              RenderRuler(first, h));
  // Margins are blacked out after the ruler so ticks never show outside the time range; the green
  // lines mark the range's ends.
  p.fillRect(0, 0, 10, h, Qt::black);
  p.fillRect(w - 10, 0, 10, h, Qt::black);
  p.setPen(QColor(0, 100, 0));
  p.drawLine(10, 0, 10, h);
  p.drawLine(w - 11, 0, w - 11, h);

  // Playhead.
  const int x = state_.PlayheadX;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(255, 0, 0));
  p.drawLine(x, EditorState::PlayheadTop, x, h);
  p.setPen(QColor(180, 180, 180));
  p.setBrush(Qt::black);
  // Two triangles form the head, black on the right and grey on the left, inside the area
  // PlayheadRect hit-tests.
  p.drawPolygon(QPolygon({{x, 3}, {x + 5, 0}, {x, 13}}));
  p.setBrush(QColor(100, 100, 100));
  p.drawPolygon(QPolygon({{x, 3}, {x - 5, 0}, {x, 13}}));

  // Keys.
  TLayer *layer = EditedLayer();
  if (layer == nullptr) return;
  LayerKeys keys(layer);
  const int current = keys.CurrentKey();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QColor(180, 180, 180));
  for (int j = 0; j < keys.Count(); ++j) {
    const int kx = g.KeyPixel(keys.Time(j));
    p.setBrush(j == current ? QColor(Qt::white) : QColor(0, 255, 0));
    // The diamond fills exactly the box that KeyHit tests, 8 pixels each side of kx between y 38
    // and 54.
    p.drawPolygon(QPolygon({{kx, 38}, {kx + 8, 46}, {kx, 54}, {kx - 8, 46}}));
  }
}

// ---- mouse in the timeline ----

void TimelinePanel::onStripMousePressed(Qt::MouseButton, Qt::KeyboardModifiers modifiers, int x,
                                        int y) {
  ShiftCopy = modifiers.testFlag(Qt::ShiftModifier);
  state_.MouseIsDown = true;
  state_.LastMouseX = x;
  state_.LastMouseY = y;
  const TimelineGeometry g = Geometry();
  // Key hits are known from the cursor that the last hover move set, so the press trusts that
  // move's hit test.
  const bool overKey = strip->cursor().shape() == Qt::PointingHandCursor;
  if (!(g.InRange(x) || overKey)) return;

  if (overKey) {
    TLayer *layer = EditedLayer();
    if (layer == nullptr) return;
    LayerKeys keys(layer);
    bool hit = false;
    // Scanning from the last key matches the key painted last, so the topmost of overlapping
    // diamonds is picked.
    for (int k = keys.Count() - 1; k >= 0; --k) {
      const int kx = g.KeyPixel(keys.Time(k));
      if (!TimelineGeometry::KeyHit(kx, x, y)) continue;
      host_.LoadKeyIntoControls(k);
      x = kx;
      // Snaps the key to its pixel's time, e.g. second scale kx 110 gives 2,000,000 µs, so the key
      // and playhead agree.
      keys.SetTime(k, g.KeyTimeAt(kx));
      hit = true;
      break;
    }
    // A key under the cursor may have moved away; never put the playhead in a margin.
    if (!hit && !g.InRange(x)) return;
  } else {
    // A click on the range but off any key goes here.
    host_.RepaintLayerList();
  }
  state_.PlayheadX = x;
  // The playhead jumps to the pixel and its ticks follow; PaintTimeline then reselects the key at
  // that pixel.
  state_.CurrentTicks = g.TicksAt(x);
  PaintTimeline();
  SeekAndShow(g.SeekTimeAt(x));
}

void TimelinePanel::onStripMouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x,
                                      int y) {
  const TimelineGeometry g = Geometry();
  // With no button held, only the cursor is set: the playhead head wins over the keys, and the
  // keys are scanned topmost first.
  if (buttons == Qt::NoButton || !state_.MouseIsDown) {
    if (state_.PlayheadRect().contains(x, y)) {
      strip->setCursor(Qt::SplitHCursor);
      return;
    }
    strip->setCursor(Qt::ArrowCursor);
    if (TLayer *layer = EditedLayer()) {
      LayerKeys keys(layer);
      for (int k = keys.Count() - 1; k >= 0; --k) {
        if (TimelineGeometry::KeyHit(g.KeyPixel(keys.Time(k)), x, y)) {
          strip->setCursor(Qt::PointingHandCursor);
          break;
        }
      }
    }
    return;
  }

  const Qt::CursorShape shape = strip->cursor().shape();
  if (shape == Qt::SplitHCursor) {
    const int d = x - state_.LastMouseX;
    // The playhead stays in [10, W - 10); a step that would leave the range is dropped, and
    // LastMouseX stays so the next move measures from the same point.
    if (state_.PlayheadX + d < 10 || state_.PlayheadX + d >= g.Width() - 10) return;
    state_.PlayheadX += d;
    state_.CurrentTicks = g.TicksAt(state_.PlayheadX);
    ScrollToPlayhead();
    state_.LastMouseX = x;
    state_.LastMouseY = y;
    PaintTimeline();
    // The seek uses the cursor's x, not the playhead's, and happens only when the cursor is inside
    // the range.
    if (g.InRange(x)) SeekAndShow(g.SeekTimeAt(x));
  } else if (shape == Qt::PointingHandCursor) {
    TLayer *layer = EditedLayer();
    if (layer == nullptr) return;
    LayerKeys keys(layer);
    const int k = keys.CurrentKey();
    if (k < 0 || k >= keys.Count()) return;
    const int d = x - state_.LastMouseX;
    // gx is the key's offset in the range after the move; the key may not pass 0 or Length, e.g. a
    // key at offset 5 dragged by -7 gives -2 and is refused.
    const int64_t gx = g.KeyPixel(keys.Time(k)) - EditorState::MarginPx + d;
    if (gx < 0 || gx > g.Length()) return;
    state_.PlayheadX += d;
    state_.CurrentTicks = g.TicksAt(state_.PlayheadX);
    ScrollToPlayhead();
    // The key's new time comes from the playhead's ticks, so the key and the playhead move
    // together.
    const int64_t t = state_.CurrentTimeUs();
    // Shift copies once per press: the flag is cleared, so later moves only set times. At the key
    // limit the drag moves the key instead.
    if (ShiftCopy && keys.Count() < kMaxKeysPerLayer) {
      ShiftCopy = false;
      keys.CopyKey(k, t);
    } else {
      keys.SetTime(k, t);
    }
    PaintTimeline();
    state_.LastMouseX = x;
    state_.LastMouseY = y;
    if (g.InRange(x)) SeekAndShow(g.SeekTimeAt(x));
  }
}

void TimelinePanel::onStripMouseReleased() {
  state_.MouseIsDown = false;
  // Playback paused by a drag resumes on release.
  if (state_.ResumeAfterDrag) {
    playTimer.start();
    state_.ResumeAfterDrag = false;
  }
}

void TimelinePanel::ScrollToPlayhead() {
  const int max = stripScrollArea->horizontalScrollBar()->maximum();
  // The view is scrolled only as far as needed to keep the playhead visible, limited to the scroll
  // bar's maximum.
  SetScrollPos(ScrollToShow(ScrollPos(), stripScrollArea->width(), state_.PlayheadX, max));
}

void TimelinePanel::SetSliderLeft(int left) {
  seekKnob->move(left, seekKnob->y());
  // The fill reaches from x 28 up to the knob's left edge, and is never negative.
  seekFill->setGeometry(28, seekFill->y(), std::max(left - 28, 0), seekFill->height());
}

void TimelinePanel::SeekAndShow(int64_t timeUs) {
  state_.SeekTarget = timeUs;
  // Seeking while playing stops the timer and marks it for resuming on release.
  if (playTimer.isActive()) {
    playTimer.stop();
    state_.ResumeAfterDrag = true;
  }
  SeekAndDecode(decoder_, timeUs, state_.VideoDuration, {});
  host_.RenderPreview();
  host_.ShowValuesAtPlayhead();
  // The slider and the label follow the decoded frame's time, not the requested time, since the
  // decoder may land elsewhere.
  const int64_t p = std::max<int64_t>(decoder_.FrameTime(), 0);
  if (state_.VideoDuration > 0)
    SetSliderLeft(static_cast<int>(kSliderSpan * p / state_.VideoDuration) + 27);
  frameTimeLabel->setText(TimeText(p));
}

// ---- key buttons ----

void TimelinePanel::onAddKeyClicked() {
  TLayer *layer = EditedLayer();
  if (layer == nullptr) return;
  LayerKeys keys(layer);
  if (keys.Count() >= kMaxKeysPerLayer) {
    dialogs_.Tips(window_, QString("A layer holds at most %1 keys.").arg(kMaxKeysPerLayer));
    return;
  }
  // Typed values are applied first so the new key captures them.
  host_.ApplyTypedValues();
  // The new key sits at the playhead's time, so PaintTimeline selects it and its values are loaded
  // back.
  keys.AddKeyAt(state_.CurrentTimeUs());
  PaintTimeline();
  if (keys.CurrentKey() != -1) host_.LoadKeyIntoControls(keys.CurrentKey());
  host_.RenderPreview();
}

void TimelinePanel::onDeleteKeyClicked() {
  TLayer *layer = EditedLayer();
  if (layer == nullptr) return;
  LayerKeys keys(layer);
  // Delete is enabled only while PaintTimeline has selected a key at the playhead.
  keys.Remove(keys.CurrentKey());
  PaintTimeline();
  host_.RenderPreview();
  host_.ShowValuesAtPlayhead();
}

void TimelinePanel::ClickKey(int index) {
  TLayer *layer = EditedLayer();
  if (layer == nullptr) return;
  LayerKeys keys(layer);
  if (index < 0 || index >= keys.Count()) return;
  const int x = Geometry().KeyPixel(keys.Time(index));
  // The hand cursor makes the simulated press take its key path, as if the user had clicked the
  // diamond's centre.
  strip->setCursor(Qt::PointingHandCursor);
  onStripMousePressed(Qt::LeftButton, Qt::NoModifier, x, TimelineGeometry::KeyCentreY);
  // Releasing at once resumes playback if the press's seek paused it.
  onStripMouseReleased();
  strip->setCursor(Qt::ArrowCursor);
  ScrollToPlayhead();
  PaintTimeline();
}

void TimelinePanel::onNextKeyClicked() {
  // Keys are sorted by time, so +1 is the next key; ClickKey ignores an index out of range.
  if (TLayer *layer = EditedLayer()) ClickKey(LayerKeys(layer).CurrentKey() + 1);
}

void TimelinePanel::onPreviousKeyClicked() {
  if (TLayer *layer = EditedLayer()) ClickKey(LayerKeys(layer).CurrentKey() - 1);
}

void TimelinePanel::onMinuteScaleClicked() {
  // The minute button is shown under the minute scale, so clicking it switches to seconds, and the
  // second button switches back.
  state_.SetMinuteScale(false);
}

void TimelinePanel::onSecondScaleClicked() {
  state_.SetMinuteScale(true);
}

// ---- transport ----

void TimelinePanel::onPlayClicked() {
  playTimer.start();
  playButton->hide();
  pauseButton->show();
}

void TimelinePanel::onPauseClicked() {
  playTimer.stop();
  playButton->show();
  pauseButton->hide();
  host_.ShowValuesAtPlayhead();
}

void TimelinePanel::StopPlayback() {
  onPauseClicked();
}

void TimelinePanel::onSpeedChanged(int index) {
  // Indexes outside the table, such as -1, leave the interval unchanged.
  if (index >= 0 && index < int(std::size(kSpeeds)))
    playTimer.setInterval(kSpeeds[index].intervalMs);
}

void TimelinePanel::onPlayTimerTimeout() {
  bool ok = decoder_.Decode(-1);
  for (int attempt = 0; !ok && attempt < kPlayRetries; ++attempt) {
    // At the end the decoder loops back to 0; after three failed retries, playback stops.
    if (decoder_.AtEnd()) decoder_.Seek(0);
    decoder_.Decode(-1); // the frame at the loop point is skipped, as before
    ok = decoder_.Decode(-1);
  }
  if (!ok) {
    // Nothing decodable is left: a broken file must not keep the timer spinning.
    StopPlayback();
    return;
  }
  // While the mouse is down frames still advance, but the playhead and preview are left to the
  // drag.
  if (state_.MouseIsDown) return;
  PlayheadToFrameTime(decoder_.FrameTime());
  host_.RenderPreview();
}

void TimelinePanel::onPlayButtonTimerTimeout() {
  playButton->show();
  pauseButton->hide();
  playButton->raise();
  playButton->update();
  // The timer repeats, so it is stopped on its first timeout.
  playButtonTimer.stop();
}

void TimelinePanel::PlayheadToFrameTime(int64_t p) {
  const int64_t duration = state_.VideoDuration;
  if (duration <= 0) return;
  p = std::max<int64_t>(p, 0);
  SetSliderLeft(static_cast<int>(kSliderSpan * p / duration) + 27);
  // Playback truncates the pixel; ticks are microseconds / 20000, e.g. 1,000,000 µs gives 50
  // ticks.
  state_.PlayheadX = Geometry().PlayheadPixel(p);
  state_.CurrentTicks = static_cast<double>(p) / 20000.0;
  ScrollToPlayhead();
  PaintTimeline();
  frameTimeLabel->setText(TimeText(p));
}

void TimelinePanel::onStopClicked() {
  SetSliderLeft(kSliderLeftMin);
  seekFill->setGeometry(28, seekFill->y(), 0, seekFill->height());
  StopPlayback();
  decoder_.Seek(0);
  // If the first frame cannot be decoded, the playhead and the label keep their old values.
  if (!decoder_.Decode(-1)) return;
  playButtonTimer.start();
  state_.PlayheadX = EditorState::MarginPx;
  state_.CurrentTicks = 0;
  SetScrollPos(0);
  PaintTimeline();
  frameTimeLabel->setText(TimeText(decoder_.FrameTime()));
  host_.RenderPreview();
  host_.ShowValuesAtPlayhead();
}

// ---- seek slider ----

void TimelinePanel::onSeekKnobMousePressed(QPoint globalPos) {
  state_.MouseIsDown = true;
  state_.LastMouseX = globalPos.x();
  state_.LastMouseY = globalPos.y();
}

void TimelinePanel::onSeekKnobMouseMoved(QPoint globalPos) {
  if (!state_.MouseIsDown) return;
  // The new left is the knob's x plus the cursor's global movement since the last accepted move.
  const int left = globalPos.x() + seekKnob->x() - state_.LastMouseX;
  // Both ends are excluded; a refused move leaves LastMouseX, so the next move measures from it.
  if (!(left > kSliderLeftMin && left < kSliderLeftMax)) return;
  state_.LastMouseX = globalPos.x();
  SetSliderLeft(left);
  state_.SeekTarget =
      int64_t(left - 27) * RoundHalfEven(static_cast<double>(state_.VideoDuration) / kSliderSpan);
  if (playTimer.isActive()) {
    playTimer.stop();
    state_.ResumeAfterDrag = true;
  }
  SeekAndDecode(decoder_, state_.SeekTarget, state_.VideoDuration, {});
  const int64_t p = std::max<int64_t>(decoder_.FrameTime(), 0);
  if (state_.VideoDuration > 0) {
    state_.PlayheadX = Geometry().PlayheadPixel(p);
    state_.CurrentTicks = static_cast<double>(p) / 20000.0;
  }
  ScrollToPlayhead();
  PaintTimeline();
  frameTimeLabel->setText(TimeText(p));
  host_.RenderPreview();
  host_.ShowValuesAtPlayhead();
}

void TimelinePanel::onSeekKnobMouseReleased() {
  state_.MouseIsDown = false;
  if (state_.ResumeAfterDrag) {
    playTimer.start();
    state_.ResumeAfterDrag = false;
  } else {
    // Without a drag to resume, a single preview draw shows the last sought frame.
    host_.RenderPreview();
  }
}

// ---- lifecycle ----

void TimelinePanel::ResetControls() {
  // The scope keeps change handlers fired by the reset from writing into layers.
  LoadingScope loading(state_);
  SetSliderLeft(kSliderLeftMin);
  seekFill->setGeometry(28, seekFill->y(), 0, seekFill->height());
  playButton->show();
  pauseButton->hide();
  UpdateScaleButtons();
}

bool TimelinePanel::OpenSource() {
  const int i = app_.CurrentSource;
  const bool haveSource = i >= 0 && i < app_.SourceList.size();
  // The duration is set even without a source, so PaintTimeline and the strip treat it as empty
  // (0).
  state_.VideoDuration = haveSource ? app_.SourceList[i]->Duration : 0;
  bool opened = haveSource && decoder_.LoadFile(app_.SourceList[i]->FileName);
  if (opened) {
    decoder_.SetHookBitsPixel(32);
    decoder_.Seek(0);
    opened = decoder_.Decode(-1);
  }
  if (!opened) {
    decoder_.CloseFile();
    // The error is shown later by the timer, out of this call, which then asks the window to
    // close.
    openErrorTimer.start();
    return false;
  }
  state_.PlayheadX = EditorState::MarginPx;
  state_.CurrentTicks = 0;
  SetScrollPos(0);
  PaintTimeline();
  frameTimeLabel->setText(TimeText(decoder_.FrameTime()));
  durationLabel->setText(TimeText(state_.VideoDuration));
  return true;
}

void TimelinePanel::ComposeFrame() {
  decoder_.SetHookBitsPixel(32);
  // The decoded picture is copied at 32 bits per pixel, then every layer is drawn over it at the
  // playhead's time.
  decoder_.CopyPicture(app_.EditorFrame);
  DrawLayers(app_.LayerList, app_.EditorFrame, state_.CurrentTicks, state_.Renderer);
}

void TimelinePanel::onOpenErrorTimerTimeout() {
  // Stopped before the dialog so the message shows only once.
  openErrorTimer.stop();
  dialogs_.Tips(window_, QStringLiteral("Open File Error!"));
  emit CloseRequested();
}

void TimelinePanel::Close() {
  playTimer.stop();
  playButtonTimer.stop();
  playButton->show();
  pauseButton->hide();
  state_.MouseIsDown = false;
  // Clears the drag flags so a reopened editor does not resume playback or act on a stale press.
  state_.ResumeAfterDrag = false;
}

} // namespace orv
