#include "editors/timeline_view.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include "core/rounding.h"
#include "core/time_text.h"
#include "layers/layer.h"
#include "media/ff_decoder.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/gauge.h"
#include "ui/zem_button.h"

namespace orv {

namespace {

// Playback tick retries after a failed decode before playback gives up on the file.
constexpr int kPlayRetries = 3;

struct SpeedChoice {
  const char *text;
  int intervalMs;
};
const SpeedChoice kSpeeds[] = {{"30 fps/s", 33}, {"25 fps/s", 40}, {"24 fps/s", 42},
                               {"15 fps/s", 66}, {"8 fps/s", 125}, {"4 fps/s", 250}};

// The scale switch: a small slide switch with its thumb on the side of the scale in force.
QImage ScaleSwitchStrip(QSize frameSize, bool minute) {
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

QLabel *MakeLabel(QWidget *parent, const QString &text, QPoint at, QSize size,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto *label = new QLabel(text, parent);
  label->setGeometry(QRect(at, size));
  label->setAlignment(align);
  return label;
}

} // namespace

// ---- strip ----

TimelineStrip::TimelineStrip(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TimelineStrip::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (paintKeys) paintKeys(p);
}

void TimelineStrip::mousePressEvent(QMouseEvent *event) {
  emit pressed(event->button(), event->modifiers(), event->position().toPoint());
}

void TimelineStrip::mouseMoveEvent(QMouseEvent *event) {
  emit moved(event->buttons(), event->modifiers(), event->position().toPoint());
}

void TimelineStrip::mouseReleaseEvent(QMouseEvent *event) {
  emit released(event->button(), event->modifiers(), event->position().toPoint());
}

// ---- panel ----

TZemButton *TimelinePanel::MakeButton(int artwork, QRect place, const QString &tip) {
  auto *b = new TZemButton(window_);
  b->setPicture(Artwork::ButtonStrip(static_cast<ArtworkButton>(artwork), place.size()));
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
  groove->setPixmap(QPixmap::fromImage(Artwork::SliderGroove(QSize(447, 9))));
  groove->setGeometry(26, 397, 447, 9);
  JD_WIDTH = new FillBar(window_);
  JD_WIDTH->setGeometry(28, 398, 0, 7);
  JD_Button = new TZemButton(window_);
  JD_Button->setPicture(Artwork::KnobStrip(QSize(13, 13)));
  JD_Button->move(kSliderLeftMin, 395);

  Play_Button = MakeButton(key(ArtworkButton::Play), {221, 415, 25, 25}, "Play");
  Pause_Button = MakeButton(key(ArtworkButton::Pause), {221, 415, 25, 25}, "Pause");
  Stop_Button = MakeButton(key(ArtworkButton::Stop), {253, 416, 25, 25}, "Stop");
  Pause_Button->hide();

  MakeLabel(window_, QStringLiteral("Preview Speed:"), {300, 417}, {104, 22},
            Qt::AlignRight | Qt::AlignVCenter);
  speed_box = new QComboBox(window_);
  for (const SpeedChoice &s : kSpeeds) speed_box->addItem(QString::fromLatin1(s.text));
  speed_box->setGeometry(408, 417, 73, 22);
  speed_box->setFocusPolicy(Qt::NoFocus);

  Label10 = MakeLabel(window_, TimeText(0), {15, 450}, {58, 16});
  Label12 = MakeLabel(window_, TimeText(0), {75, 450}, {58, 16});
  Label12->setStyleSheet(QStringLiteral("color: %1;").arg(c.textDim.name()));
  MakeLabel(window_, QStringLiteral("Min."), {138, 450}, {27, 16},
            Qt::AlignRight | Qt::AlignVCenter);
  MakeLabel(window_, QStringLiteral("Sec."), {197, 450}, {30, 16});
  Min_BUTTON = new TZemButton(window_);
  Min_BUTTON->setPicture(ScaleSwitchStrip(QSize(28, 16), true));
  Min_BUTTON->move(167, 449);
  Min_BUTTON->setToolTip(QStringLiteral("Minute scale"));
  SEC_button = new TZemButton(window_);
  SEC_button->setPicture(ScaleSwitchStrip(QSize(28, 16), false));
  SEC_button->move(167, 449);
  SEC_button->setToolTip(QStringLiteral("Second scale"));

  ADD_KEY = MakeButton(key(ArtworkButton::Add), {263, 447, 66, 20}, "Add key");
  ADD_KEY->setPicture(Artwork::ButtonStrip(ArtworkButton::Add, {66, 20}, "Add Key"));
  DEL_KEY = MakeButton(key(ArtworkButton::Delete), {335, 447, 74, 20}, "Delete key");
  DEL_KEY->setPicture(Artwork::ButtonStrip(ArtworkButton::Delete, {74, 20}, "Del Key"));
  PRV_KEY = new TZemButton(window_);
  PRV_KEY->setPicture(Artwork::CaptionStrip(QStringLiteral("<"), {22, 20}));
  PRV_KEY->move(415, 447);
  PRV_KEY->setToolTip(QStringLiteral("Previous key"));
  NEXT_KEY = new TZemButton(window_);
  NEXT_KEY->setPicture(Artwork::CaptionStrip(QStringLiteral(">"), {22, 20}));
  NEXT_KEY->move(439, 447);
  NEXT_KEY->setToolTip(QStringLiteral("Next key"));
  for (TZemButton *b : {DEL_KEY, PRV_KEY, NEXT_KEY}) b->setEnabled(false);

  Label19 = MakeLabel(window_,
                      QStringLiteral("You can press 'Shift' and drag key point to copy the key."),
                      {497, 450}, {390, 16});
  Label19->setStyleSheet(QStringLiteral("color: %1;").arg(c.textDim.name()));
  Label8 = MakeLabel(window_, QStringLiteral("Click the 'Add' button to start ->"), {487, 409},
                     {157, 29}, Qt::AlignRight | Qt::AlignVCenter);
  QFont hint = Label8->font();
  hint.setPointSizeF(hint.pointSizeF() * 0.8);
  // One line that fits its box: a longer one would run past the box's left edge.
  while (hint.pointSizeF() > 6 &&
         QFontMetrics(hint).horizontalAdvance(Label8->text()) > Label8->width())
    hint.setPointSizeF(hint.pointSizeF() - 0.25);
  Label8->setFont(hint);
  Label8->setStyleSheet(QStringLiteral("color: %1;").arg(c.accent.lighter(130).name()));

  ScrollBox1 = new QScrollArea(window_);
  ScrollBox1->setGeometry(0, 470, 896, kStripHeight);
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette black = ScrollBox1->palette();
  black.setColor(QPalette::Window, Qt::black);
  ScrollBox1->setPalette(black);
  ScrollBox1->setAutoFillBackground(true);
  ScrollBox1->viewport()->setPalette(black);
  ScrollBox1->viewport()->setAutoFillBackground(true);
  TimeLine = new TimelineStrip(nullptr);
  TimeLine->resize(896, kStripHeight);
  TimeLine->paintKeys = [this](QPainter &p) { PaintKeys(p); };
  ScrollBox1->setWidget(TimeLine);
  // The strip scrolls by wheel and drag; a scroll bar would eat into its 80 pixels.
  ScrollBox1->setWidgetResizable(false);

  PLAY_Timer.setInterval(kPlayIntervalMs);
  Timer1.setInterval(600);
  Timer2.setInterval(500);
  Timer1.setSingleShot(false);

  UpdateScaleButtons();

  connect(TimeLine, &TimelineStrip::pressed, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint pos) {
            TimeLineMouseDown(b, m, pos.x(), pos.y());
          });
  connect(TimeLine, &TimelineStrip::moved, this,
          [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, QPoint pos) {
            TimeLineMouseMove(b, m, pos.x(), pos.y());
          });
  connect(TimeLine, &TimelineStrip::released, this, [this] { TimeLineMouseUp(); });
  connect(ADD_KEY, &TZemButton::clicked, this, &TimelinePanel::ADD_KEYClick);
  connect(DEL_KEY, &TZemButton::clicked, this, &TimelinePanel::DEL_KEYClick);
  connect(NEXT_KEY, &TZemButton::clicked, this, &TimelinePanel::NEXT_KEYClick);
  connect(PRV_KEY, &TZemButton::clicked, this, &TimelinePanel::PRV_KEYClick);
  connect(Min_BUTTON, &TZemButton::clicked, this, &TimelinePanel::Min_BUTTONClick);
  connect(SEC_button, &TZemButton::clicked, this, &TimelinePanel::SEC_buttonClick);
  connect(Play_Button, &TZemButton::clicked, this, &TimelinePanel::Play_ButtonClick);
  connect(Pause_Button, &TZemButton::clicked, this, &TimelinePanel::Pause_ButtonClick);
  connect(Stop_Button, &TZemButton::clicked, this, &TimelinePanel::Stop_ButtonClick);
  connect(speed_box, &QComboBox::activated, this, &TimelinePanel::speed_boxChange);
  connect(&PLAY_Timer, &QTimer::timeout, this, &TimelinePanel::PLAY_TimerTimer);
  connect(&Timer1, &QTimer::timeout, this, [this] {
    Play_Button->show();
    Pause_Button->hide();
    Play_Button->raise();
    Play_Button->update();
    Timer1.stop();
  });
  connect(&Timer2, &QTimer::timeout, this, [this] {
    Timer2.stop();
    dialogs_.tips(window_, QStringLiteral("Open File Error!"));
    emit closeRequested();
  });
  connect(JD_Button, &TZemButton::mousePressed, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint global) {
            JD_ButtonMouseDown(global);
          });
  connect(JD_Button, &TZemButton::mouseMoved, this,
          [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers, QPoint, QPoint global) {
            if (buttons & Qt::LeftButton) JD_ButtonMouseMove(global);
          });
  connect(JD_Button, &TZemButton::mouseReleased, this, [this] { JD_ButtonMouseUp(); });
  connect(&state_, &EditorState::scaleChanged, this, [this] {
    UpdateScaleButtons();
    PaintTimeline();
  });
}

void TimelinePanel::Pump() {
  QApplication::processEvents();
}

TLayer *TimelinePanel::EditedLayer() const {
  const int i = app_.CurrentLayer;
  if (i < 0 || i >= app_.LayerList.size()) return nullptr;
  TLayer *layer = app_.LayerList[i];
  return layer->Kind == host_.EditedKind() ? layer : nullptr;
}

int TimelinePanel::ScrollPos() const {
  return ScrollBox1->horizontalScrollBar()->value();
}

void TimelinePanel::SetScrollPos(int px) {
  ScrollBox1->horizontalScrollBar()->setValue(px);
}

void TimelinePanel::UpdateScaleButtons() {
  Min_BUTTON->setVisible(state_.MinuteScale());
  SEC_button->setVisible(!state_.MinuteScale());
}

// ---- painting ----

void TimelinePanel::PaintTimeline() {
  if (app_.AppClosing || state_.VideoDuration <= 0) return;
  const TimelineGeometry g = Geometry();
  const int width = g.Width();
  if (TimeLine->width() != width) TimeLine->resize(width, kStripHeight);

  if (TLayer *layer = EditedLayer()) {
    LayerKeys keys(layer);
    keys.Sort();
    std::vector<int> pixels;
    for (int j = 0; j < keys.Count(); ++j) pixels.push_back(g.KeyPixel(keys.Time(j)));
    const KeyButtonState s = SelectKeyAtPlayhead(pixels, state_.PlayheadX);
    keys.SetCurrentKey(s.currentKey);
    ADD_KEY->setEnabled(s.add);
    DEL_KEY->setEnabled(s.del);
    NEXT_KEY->setEnabled(s.next);
    PRV_KEY->setEnabled(s.prev);
  }
  TimeLine->update();
}

void TimelinePanel::PaintKeys(QPainter &p) {
  if (app_.AppClosing || state_.VideoDuration <= 0) {
    p.fillRect(TimeLine->rect(), Qt::black);
    return;
  }
  const TimelineGeometry g = Geometry();
  const int w = g.Width(), h = TimeLine->height();
  const int first = RulerFirstLabel(ScrollPos());
  p.fillRect(TimeLine->rect(), Qt::black);
  p.drawImage(EditorState::MarginPx + TimelineGeometry::PixelsPerUnit * first, 0,
              RenderRuler(first, h));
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
    p.drawPolygon(QPolygon({{kx, 38}, {kx + 8, 46}, {kx, 54}, {kx - 8, 46}}));
  }
}

// ---- mouse in the timeline ----

void TimelinePanel::TimeLineMouseDown(Qt::MouseButton, Qt::KeyboardModifiers modifiers, int x,
                                      int y) {
  ShiftCopy = modifiers.testFlag(Qt::ShiftModifier);
  state_.MouseIsDown = true;
  state_.LastMouseX = x;
  state_.LastMouseY = y;
  const TimelineGeometry g = Geometry();
  const bool overKey = TimeLine->cursor().shape() == Qt::PointingHandCursor;
  if (!(g.InRange(x) || overKey)) return;

  if (overKey) {
    TLayer *layer = EditedLayer();
    if (layer == nullptr) return;
    LayerKeys keys(layer);
    bool hit = false;
    for (int k = keys.Count() - 1; k >= 0; --k) {
      const int kx = g.KeyPixel(keys.Time(k));
      if (!TimelineGeometry::KeyHit(kx, x, y)) continue;
      host_.LoadKeyIntoControls(k);
      x = kx;
      keys.SetTime(k, g.KeyTimeAt(kx));
      hit = true;
      break;
    }
    // A key under the cursor may have moved away; never put the playhead in a margin.
    if (!hit && !g.InRange(x)) return;
  } else {
    host_.RepaintLayerList();
  }
  state_.PlayheadX = x;
  state_.CurrentTicks = g.TicksAt(x);
  PaintTimeline();
  SeekAndShow(g.SeekTimeAt(x));
}

void TimelinePanel::TimeLineMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x,
                                      int y) {
  const TimelineGeometry g = Geometry();
  if (buttons == Qt::NoButton || !state_.MouseIsDown) {
    if (state_.PlayheadRect().contains(x, y)) {
      TimeLine->setCursor(Qt::SplitHCursor);
      return;
    }
    TimeLine->setCursor(Qt::ArrowCursor);
    if (TLayer *layer = EditedLayer()) {
      LayerKeys keys(layer);
      for (int k = keys.Count() - 1; k >= 0; --k) {
        if (TimelineGeometry::KeyHit(g.KeyPixel(keys.Time(k)), x, y)) {
          TimeLine->setCursor(Qt::PointingHandCursor);
          break;
        }
      }
    }
    return;
  }

  const Qt::CursorShape shape = TimeLine->cursor().shape();
  if (shape == Qt::SplitHCursor) {
    const int d = x - state_.LastMouseX;
    if (state_.PlayheadX + d < 10 || state_.PlayheadX + d >= g.Width() - 10) return;
    state_.PlayheadX += d;
    state_.CurrentTicks = g.TicksAt(state_.PlayheadX);
    ScrollToPlayhead();
    state_.LastMouseX = x;
    state_.LastMouseY = y;
    PaintTimeline();
    if (g.InRange(x)) SeekAndShow(g.SeekTimeAt(x));
  } else if (shape == Qt::PointingHandCursor) {
    TLayer *layer = EditedLayer();
    if (layer == nullptr) return;
    LayerKeys keys(layer);
    const int k = keys.CurrentKey();
    if (k < 0 || k >= keys.Count()) return;
    const int d = x - state_.LastMouseX;
    const int64_t gx = g.KeyPixel(keys.Time(k)) - EditorState::MarginPx + d;
    if (gx < 0 || gx > g.Length()) return;
    state_.PlayheadX += d;
    state_.CurrentTicks = g.TicksAt(state_.PlayheadX);
    ScrollToPlayhead();
    const int64_t t = state_.CurrentTimeUs();
    if (ShiftCopy) {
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

void TimelinePanel::TimeLineMouseUp() {
  state_.MouseIsDown = false;
  if (state_.ResumeAfterDrag) {
    PLAY_Timer.start();
    state_.ResumeAfterDrag = false;
  }
}

void TimelinePanel::ScrollToPlayhead() {
  const int max = ScrollBox1->horizontalScrollBar()->maximum();
  SetScrollPos(ScrollToShow(ScrollPos(), ScrollBox1->width(), state_.PlayheadX, max));
}

void TimelinePanel::SetSliderLeft(int left) {
  JD_Button->move(left, JD_Button->y());
  JD_WIDTH->setGeometry(28, JD_WIDTH->y(), std::max(left - 28, 0), JD_WIDTH->height());
}

void TimelinePanel::SeekAndShow(int64_t timeUs) {
  state_.SeekTarget = timeUs;
  if (PLAY_Timer.isActive()) {
    PLAY_Timer.stop();
    state_.ResumeAfterDrag = true;
  }
  SeekAndDecode(decoder_, timeUs, state_.VideoDuration, [this] { Pump(); });
  host_.RenderPreview();
  host_.ShowValuesAtPlayhead();
  const int64_t p = std::max<int64_t>(decoder_.FrameTime(), 0);
  if (state_.VideoDuration > 0)
    SetSliderLeft(static_cast<int>(kSliderSpan * p / state_.VideoDuration) + 27);
  Label10->setText(TimeText(p));
}

// ---- key buttons ----

void TimelinePanel::ADD_KEYClick() {
  TLayer *layer = EditedLayer();
  if (layer == nullptr) return;
  LayerKeys keys(layer);
  keys.AddKeyAt(state_.CurrentTimeUs());
  PaintTimeline();
  if (keys.CurrentKey() != -1) host_.LoadKeyIntoControls(keys.CurrentKey());
  host_.RenderPreview();
}

void TimelinePanel::DEL_KEYClick() {
  TLayer *layer = EditedLayer();
  if (layer == nullptr) return;
  LayerKeys keys(layer);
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
  TimeLine->setCursor(Qt::PointingHandCursor);
  TimeLineMouseDown(Qt::LeftButton, Qt::NoModifier, x, TimelineGeometry::KeyCentreY);
  TimeLineMouseUp();
  TimeLine->setCursor(Qt::ArrowCursor);
  ScrollToPlayhead();
  PaintTimeline();
}

void TimelinePanel::NEXT_KEYClick() {
  if (TLayer *layer = EditedLayer()) ClickKey(LayerKeys(layer).CurrentKey() + 1);
}

void TimelinePanel::PRV_KEYClick() {
  if (TLayer *layer = EditedLayer()) ClickKey(LayerKeys(layer).CurrentKey() - 1);
}

void TimelinePanel::Min_BUTTONClick() {
  state_.SetMinuteScale(false);
}

void TimelinePanel::SEC_buttonClick() {
  state_.SetMinuteScale(true);
}

// ---- transport ----

void TimelinePanel::Play_ButtonClick() {
  PLAY_Timer.start();
  Play_Button->hide();
  Pause_Button->show();
}

void TimelinePanel::Pause_ButtonClick() {
  PLAY_Timer.stop();
  Play_Button->show();
  Pause_Button->hide();
  host_.ShowValuesAtPlayhead();
}

void TimelinePanel::StopPlayback() {
  Pause_ButtonClick();
}

void TimelinePanel::speed_boxChange(int index) {
  if (index >= 0 && index < int(std::size(kSpeeds)))
    PLAY_Timer.setInterval(kSpeeds[index].intervalMs);
}

void TimelinePanel::PLAY_TimerTimer() {
  bool ok = decoder_.Decode(-1);
  for (int attempt = 0; !ok && attempt < kPlayRetries; ++attempt) {
    Pump();
    if (decoder_.AtEnd()) decoder_.Seek(0);
    decoder_.Decode(-1); // the frame at the loop point is skipped, as before
    ok = decoder_.Decode(-1);
  }
  if (!ok) {
    // Nothing decodable is left: a broken file must not keep the timer spinning.
    StopPlayback();
    return;
  }
  if (state_.MouseIsDown) return;
  PlayheadToFrameTime(decoder_.FrameTime());
  host_.RenderPreview();
}

void TimelinePanel::PlayheadToFrameTime(int64_t p) {
  const int64_t duration = state_.VideoDuration;
  if (duration <= 0) return;
  p = std::max<int64_t>(p, 0);
  SetSliderLeft(static_cast<int>(kSliderSpan * p / duration) + 27);
  state_.PlayheadX = Geometry().PlayheadPixel(p);
  state_.CurrentTicks = static_cast<double>(p) / 20000.0;
  ScrollToPlayhead();
  PaintTimeline();
  Label10->setText(TimeText(p));
}

void TimelinePanel::Stop_ButtonClick() {
  SetSliderLeft(kSliderLeftMin);
  JD_WIDTH->setGeometry(28, JD_WIDTH->y(), 0, JD_WIDTH->height());
  StopPlayback();
  decoder_.Seek(0);
  if (!decoder_.Decode(-1)) return;
  Timer1.start();
  state_.PlayheadX = EditorState::MarginPx;
  state_.CurrentTicks = 0;
  SetScrollPos(0);
  PaintTimeline();
  Label10->setText(TimeText(decoder_.FrameTime()));
  host_.RenderPreview();
  host_.ShowValuesAtPlayhead();
}

// ---- seek slider ----

void TimelinePanel::JD_ButtonMouseDown(QPoint globalPos) {
  state_.MouseIsDown = true;
  state_.LastMouseX = globalPos.x();
  state_.LastMouseY = globalPos.y();
}

void TimelinePanel::JD_ButtonMouseMove(QPoint globalPos) {
  if (!state_.MouseIsDown) return;
  const int left = globalPos.x() + JD_Button->x() - state_.LastMouseX;
  if (!(left > kSliderLeftMin && left < kSliderLeftMax)) return;
  state_.LastMouseX = globalPos.x();
  SetSliderLeft(left);
  state_.SeekTarget =
      int64_t(left - 27) * RoundHalfEven(static_cast<double>(state_.VideoDuration) / kSliderSpan);
  if (PLAY_Timer.isActive()) {
    PLAY_Timer.stop();
    state_.ResumeAfterDrag = true;
  }
  SeekAndDecode(decoder_, state_.SeekTarget, state_.VideoDuration, [this] { Pump(); });
  const int64_t p = std::max<int64_t>(decoder_.FrameTime(), 0);
  if (state_.VideoDuration > 0) {
    state_.PlayheadX = Geometry().PlayheadPixel(p);
    state_.CurrentTicks = static_cast<double>(p) / 20000.0;
  }
  ScrollToPlayhead();
  PaintTimeline();
  Label10->setText(TimeText(p));
  host_.RenderPreview();
  host_.ShowValuesAtPlayhead();
}

void TimelinePanel::JD_ButtonMouseUp() {
  state_.MouseIsDown = false;
  if (state_.ResumeAfterDrag) {
    PLAY_Timer.start();
    state_.ResumeAfterDrag = false;
  } else {
    host_.RenderPreview();
  }
}

// ---- lifecycle ----

void TimelinePanel::ResetControls() {
  LoadingScope loading(state_);
  SetSliderLeft(kSliderLeftMin);
  JD_WIDTH->setGeometry(28, JD_WIDTH->y(), 0, JD_WIDTH->height());
  Play_Button->show();
  Pause_Button->hide();
  UpdateScaleButtons();
}

bool TimelinePanel::OpenSource() {
  const int i = app_.CurrentSource;
  const bool haveSource = i >= 0 && i < app_.SourceList.size();
  state_.VideoDuration = haveSource ? app_.SourceList[i]->Duration : 0;
  bool opened = haveSource && decoder_.LoadFile(app_.SourceList[i]->FileName);
  if (opened) {
    decoder_.SetHookBitsPixel(32);
    decoder_.Seek(0);
    opened = decoder_.Decode(-1);
  }
  if (!opened) {
    decoder_.CloseFile();
    Timer2.start();
    return false;
  }
  state_.PlayheadX = EditorState::MarginPx;
  state_.CurrentTicks = 0;
  SetScrollPos(0);
  PaintTimeline();
  Label10->setText(TimeText(decoder_.FrameTime()));
  Label12->setText(TimeText(state_.VideoDuration));
  return true;
}

void TimelinePanel::ComposeFrame() {
  decoder_.SetHookBitsPixel(32);
  decoder_.CopyPicture(app_.EditorFrame);
  DrawLayers(app_.LayerList, app_.EditorFrame, state_.CurrentTicks, state_.Renderer);
}

void TimelinePanel::Close() {
  PLAY_Timer.stop();
  Timer1.stop();
  Play_Button->show();
  Pause_Button->hide();
  state_.MouseIsDown = false;
  state_.ResumeAfterDrag = false;
}

} // namespace orv
