/*
 * Paints a button from a horizontal strip of four equal frames and cross-fades from the normal to
 * the hover frame. Entering or leaving the widget starts the ZemFade in the matching direction and
 * starts a 10 ms timer. Each fadeTick draws frames 0 and 1 over the background colour into two
 * BGR888 work images, blends them at the fade's level into m_blend, and marks m_shownFrame -1 so
 * paintEvent draws that blend. A final frame from the fade stops the timer. Press, release, hide
 * and enabled changes stop the fade at once, and every mouse event is re-emitted as a signal.
 */
#include "ui/zem_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace orv {

namespace {

// Rebuilt on each call to drawCaption; the pixel size comes from the class constant.
QFont CaptionFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(TZemButton::CaptionPixelSize);
  font.setBold(true);
  return font;
}

} // namespace

TZemButton::TZemButton(QWidget *parent) : QWidget(parent) {
  resize(105, 105);
  setMouseTracking(true); // moves are reported with no button held too
  m_timer.setInterval(FadeIntervalMs);
  connect(&m_timer, &QTimer::timeout, this, &TZemButton::fadeTick);
  // Calling Instance constructs the shared blend table now rather than on the first fade tick.
  ZemBlendTable::Instance();
}

TZemButton::~TZemButton() = default;

void TZemButton::setPicture(const QImage &strip) {
  // Converted once so that the frame copies, work-image draws and paint all read one format; a
  // null strip stays null.
  m_picture =
      strip.isNull() ? QImage() : strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  m_blend = QImage();
  // Example: a 420x105 strip resizes the button to 105x105 and turns on m_ani. A strip with no
  // area changes neither.
  if (m_picture.width() > 0 && m_picture.height() > 0) {
    resize(m_picture.width() / 4, m_picture.height());
    m_ani = true;
  }
  // m_blend was just cleared, so a button that was showing a blend (-1) switches to a real frame
  // that paintEvent can draw.
  if (m_shownFrame < 0) m_shownFrame = isEnabled() ? NormalFrame : DisabledFrame;
  update();
}

void TZemButton::setMYText(const QString &text) {
  m_text = text;
  update();
}

void TZemButton::setMYTextColor(const QColor &color) {
  m_textColor = color;
  update();
}

// W div 4 drops leftover columns, so a 423-wide strip gives 105-wide frames. k is not checked
// here; frameImage accepts only 0..3.
QRect TZemButton::frameRect(int k) const {
  const int w = m_picture.width() / 4;
  return QRect(k * w, 0, w, m_picture.height());
}

QImage TZemButton::frameImage(int k) const {
  if (m_picture.isNull() || k < 0 || k > 3) return QImage();
  return m_picture.copy(frameRect(k));
}

QSize TZemButton::sizeHint() const {
  if (m_picture.width() > 0 && m_picture.height() > 0)
    return QSize(m_picture.width() / 4, m_picture.height());
  return QSize(105, 105);
}

void TZemButton::showLook(int frame) {
  m_shownFrame = frame;
  update();
}

// Stops the timer and fade, sets level 0, and shows the normal or disabled frame by the current
// enabled state.
void TZemButton::rest() {
  m_timer.stop();
  m_fade.cancel();
  m_fade.setLevel(0);
  showLook(isEnabled() ? NormalFrame : DisabledFrame);
}

void TZemButton::fillWork(QImage &work, int k) const {
  // A new buffer is made only after a resize or a format change; otherwise each tick reuses it.
  if (work.size() != size() || work.format() != QImage::Format_BGR888)
    work = QImage(size(), QImage::Format_BGR888);
  // Strips may carry alpha; the 24-bit work bitmap sees them over the window colour.
  work.fill(palette().color(backgroundRole()));
  QPainter painter(&work);
  const QRect source = frameRect(k);
  painter.drawImage(QPoint(0, 0), m_picture, source);
}

void TZemButton::fadeTick() {
  if (m_picture.isNull() || size().isEmpty()) {
    m_timer.stop();
    m_fade.cancel();
    return;
  }
  // Both images are refilled each tick, since the previous blend overwrote m_work[0].
  fillWork(m_work[0], NormalFrame);
  fillWork(m_work[1], HoverFrame);
  // The blend level returned is the level before this tick's step.
  const ZemFade::Tick tick = m_fade.tick();
  if (tick.blend) {
    ZemBlendImages(m_work[0], m_work[1], tick.blendLevel);
    // The copy shares pixels until one is written, so the next refill of m_work[0] does not change
    // m_blend.
    m_blend = m_work[0];
    showLook(-1);
  }
  // On the ending tick there is no blend; frame is 1 after fading in and 0 after fading out.
  if (tick.frame >= 0) {
    m_timer.stop();
    showLook(tick.frame);
  }
}

void TZemButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // A -1 with no blend yet draws no picture, only the caption.
  if (m_shownFrame < 0 && !m_blend.isNull())
    painter.drawImage(QPoint(0, 0), m_blend);
  else if (!m_picture.isNull() && m_shownFrame >= 0)
    painter.drawImage(QPoint(0, 0), m_picture, frameRect(m_shownFrame));
  drawCaption(painter);
}

void TZemButton::drawCaption(QPainter &painter) const {
  if (m_text.isEmpty()) return;
  const QFont font = CaptionFont();
  const QFontMetrics metrics(font);
  painter.setFont(font);
  painter.setPen(m_textColor);
  // Example: width 105 and a text advance of 40 give x = 52 - 20 - 20 = 12, left of centre.
  const int x = width() / 2 - metrics.horizontalAdvance(m_text) / 2 - 20;
  painter.drawText(QPoint(x, 9 + metrics.ascent()), m_text);
}

void TZemButton::enterEvent(QEnterEvent *event) {
  // When disabled, the look is left alone, but mouseEntered is still emitted.
  if (isEnabled()) {
    if (m_ani) {
      m_fade.startIn();
      m_timer.start();
    } else {
      showLook(HoverFrame);
    }
  }
  QWidget::enterEvent(event);
  emit mouseEntered();
}

void TZemButton::leaveEvent(QEvent *event) {
  if (isEnabled()) {
    if (m_ani) {
      m_fade.startOut();
      m_timer.start();
    } else {
      showLook(NormalFrame);
    }
  }
  QWidget::leaveEvent(event);
  emit mouseLeft();
}

void TZemButton::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    m_timer.stop();
    m_fade.cancel();
    // The full level matches the hover frame that release shows, so leaving afterwards fades out
    // from hover.
    m_fade.setLevel(ZemFade::Full);
    showLook(PressedFrame);
  }
  emit mousePressed(event->button(), event->modifiers(), event->position().toPoint(),
                    event->globalPosition().toPoint());
}

void TZemButton::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  const QPoint globalPos = event->globalPosition().toPoint();
  const Qt::MouseButton button = event->button();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Event fields are copied before emitting; alive becomes null if a clicked slot deletes the
  // button, and then mouseReleased is skipped.
  QPointer<TZemButton> alive(this);
  if (button == Qt::LeftButton) {
    m_timer.stop();
    m_fade.cancel();
    showLook(HoverFrame);
    // A click handler may hide, disable or delete the button, or run a modal loop.
    if (rect().contains(pos)) emit clicked();
  }
  if (alive) emit mouseReleased(button, modifiers, pos, globalPos);
}

void TZemButton::mouseMoveEvent(QMouseEvent *event) {
  emit mouseMoved(event->buttons(), event->modifiers(), event->position().toPoint(),
                  event->globalPosition().toPoint());
}

void TZemButton::changeEvent(QEvent *event) {
  // A button disabled mid-fade must not keep fading over its disabled look.
  if (event->type() == QEvent::EnabledChange) rest();
  QWidget::changeEvent(event);
}

void TZemButton::hideEvent(QHideEvent *event) {
  // Swapped buttons (play/pause) come back later away from the mouse: show them at rest.
  rest();
  QWidget::hideEvent(event);
}

} // namespace orv
