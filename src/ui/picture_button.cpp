/*
 * Paints a button from a horizontal strip of four equal frames and animates a hover cross-fade
 * between the first two. Enter and leave start the ZemFade in or out and start a 10 ms timer. Each
 * FadeTick draws frames 0 and 1 over the background colour into two 24-bit work images, blends
 * them at the fade's level into blend_, and sets shownFrame_ to -1 so that paintEvent draws the
 * blend. When the fade reports a final frame, the timer stops and that frame is shown. Press,
 * release, hide and enabled changes cut the fade short and jump to a frame, and every mouse event
 * is passed on as a signal.
 */
#include "ui/picture_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace orv {

namespace {

// Built afresh on each call; CaptionRect and DrawCaption both use it, so the measured rectangle
// and the drawn text agree.
QFont CaptionFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(PictureButton::CaptionPixelSize);
  font.setBold(true);
  return font;
}

} // namespace

PictureButton::PictureButton(QWidget *parent) : QWidget(parent) {
  resize(105, 105);
  setMouseTracking(true); // moves are reported with no button held too
  timer_.setInterval(FadeIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &PictureButton::FadeTick);
  // The first call to Instance builds the shared table, so this keeps that cost out of the first
  // FadeTick.
  ZemBlendTable::Instance();
}

PictureButton::~PictureButton() = default;

void PictureButton::SetPicture(const QImage &strip) {
  // The strip is converted once here, so every later copy and draw works on one format; a null
  // strip stays null.
  picture_ = strip.isNull() ? QImage() : strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  blend_ = QImage();
  // Example: a 420x105 strip makes a 105x105 button. A strip with zero width or height leaves both
  // the size and Ani unchanged.
  if (picture_.width() > 0 && picture_.height() > 0) {
    resize(picture_.width() / 4, picture_.height());
    ani_ = true;
  }
  // A shown blend (-1) is no longer drawable once blend_ is cleared, so fall back to a real frame;
  // otherwise paintEvent would draw only the caption.
  if (shownFrame_ < 0) shownFrame_ = isEnabled() ? NormalFrame : DisabledFrame;
  update();
}

void PictureButton::SetMYText(const QString &text) {
  text_ = text;
  update();
}

void PictureButton::SetMYTextColor(const QColor &color) {
  textColor_ = color;
  update();
}

// Integer division drops any leftover columns: a strip 421 wide gives frames 105 wide, and its
// last column is never shown. k is not range-checked here; FrameImage limits it to 0..3.
QRect PictureButton::FrameRect(int k) const {
  const int w = picture_.width() / 4;
  return QRect(k * w, 0, w, picture_.height());
}

QImage PictureButton::FrameImage(int k) const {
  if (picture_.isNull() || k < 0 || k > 3) return QImage();
  return picture_.copy(FrameRect(k));
}

QSize PictureButton::sizeHint() const {
  if (picture_.width() > 0 && picture_.height() > 0)
    return QSize(picture_.width() / 4, picture_.height());
  return QSize(105, 105);
}

void PictureButton::ShowLook(int frame) {
  shownFrame_ = frame;
  update();
}

// Stops any fade, resets the level to 0 and shows the frame that matches the enabled state. Used
// where the mouse position no longer means hover.
void PictureButton::Rest() {
  timer_.stop();
  fade_.Cancel();
  fade_.SetLevel(0);
  ShowLook(isEnabled() ? NormalFrame : DisabledFrame);
}

void PictureButton::FillWork(QImage &work, int k) const {
  // Reallocated only when the size or format changed, so ticks reuse the same two buffers.
  if (work.size() != size() || work.format() != QImage::Format_BGR888)
    work = QImage(size(), QImage::Format_BGR888);
  // Strips may carry alpha; the 24-bit work bitmap sees them over the window colour.
  work.fill(palette().color(backgroundRole()));
  QPainter painter(&work);
  const QRect source = FrameRect(k);
  painter.drawImage(QPoint(0, 0), picture_, source);
}

void PictureButton::FadeTick() {
  if (picture_.isNull() || size().isEmpty()) {
    timer_.stop();
    fade_.Cancel();
    return;
  }
  // Both images are redrawn on every tick because ZemBlendImages overwrites work_[0] in place.
  FillWork(work_[0], NormalFrame);
  FillWork(work_[1], HoverFrame);
  // The returned blend level is the one from before this tick's step, so a fade in starts by
  // showing level 0.
  const ZemFade::Tick tick = fade_.Advance();
  if (tick.blend) {
    ZemBlendImages(work_[0], work_[1], tick.blendLevel);
    // QImage copies share their pixels until written, so the next fill of work_[0] leaves blend_
    // holding this tick's look.
    blend_ = work_[0];
    ShowLook(-1);
  }
  // The ending tick carries no blend, only the frame to settle on: 1 after fading in, 0 after
  // fading out.
  if (tick.frame >= 0) {
    timer_.stop();
    ShowLook(tick.frame);
  }
}

void PictureButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // With -1 and no blend yet, no picture is drawn; only the caption is.
  if (shownFrame_ < 0 && !blend_.isNull())
    painter.drawImage(QPoint(0, 0), blend_);
  else if (!picture_.isNull() && shownFrame_ >= 0)
    painter.drawImage(QPoint(0, 0), picture_, FrameRect(shownFrame_));
  DrawCaption(painter);
}

void PictureButton::DrawCaption(QPainter &painter) const {
  if (text_.isEmpty()) return;
  const QFont font = CaptionFont();
  painter.setFont(font);
  painter.setPen(textColor_);
  // The baseline is 9 plus the ascent, so the top of the text sits at CaptionRect's y of 9.
  painter.drawText(QPoint(CaptionRect().x(), 9 + QFontMetrics(font).ascent()), text_);
}

QRect PictureButton::CaptionRect() const {
  if (text_.isEmpty()) return {};
  const QFontMetrics metrics(CaptionFont());
  const int advance = metrics.horizontalAdvance(text_);
  // Example: width 105 and advance 40 give x = 52 - 20 - 20 = 12.
  return {width() / 2 - advance / 2 - 20, 9, advance, metrics.height()};
}

void PictureButton::enterEvent(QEnterEvent *event) {
  // A disabled button keeps its disabled look, but MouseEntered is still emitted.
  if (isEnabled()) {
    if (ani_) {
      fade_.StartIn();
      timer_.start();
    } else {
      ShowLook(HoverFrame);
    }
  }
  QWidget::enterEvent(event);
  emit MouseEntered();
}

void PictureButton::leaveEvent(QEvent *event) {
  if (isEnabled()) {
    if (ani_) {
      fade_.StartOut();
      timer_.start();
    } else {
      ShowLook(NormalFrame);
    }
  }
  QWidget::leaveEvent(event);
  emit MouseLeft();
}

void PictureButton::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    timer_.stop();
    fade_.Cancel();
    // The full level matches the hover frame that release shows, so a later leave fades out from
    // hover instead of jumping.
    fade_.SetLevel(ZemFade::Full);
    ShowLook(PressedFrame);
  }
  emit MousePressed(event->button(), event->modifiers(), event->position().toPoint(),
                    event->globalPosition().toPoint());
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  const QPoint globalPos = event->globalPosition().toPoint();
  const Qt::MouseButton button = event->button();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Event values are copied first and this pointer becomes null if a Clicked slot deletes the
  // button, so MouseReleased is only emitted on a live object.
  QPointer<PictureButton> alive(this);
  if (button == Qt::LeftButton) {
    timer_.stop();
    fade_.Cancel();
    ShowLook(HoverFrame);
    // A click handler may hide, disable or delete the button, or run a modal loop.
    if (rect().contains(pos)) emit Clicked();
  }
  if (alive) emit MouseReleased(button, modifiers, pos, globalPos);
}

void PictureButton::mouseMoveEvent(QMouseEvent *event) {
  emit MouseMoved(event->buttons(), event->modifiers(), event->position().toPoint(),
                  event->globalPosition().toPoint());
}

void PictureButton::changeEvent(QEvent *event) {
  // A button disabled mid-fade must not keep fading over its disabled look.
  if (event->type() == QEvent::EnabledChange) Rest();
  QWidget::changeEvent(event);
}

void PictureButton::hideEvent(QHideEvent *event) {
  // Swapped buttons (play/pause) come back later away from the mouse: show them at rest.
  Rest();
  QWidget::hideEvent(event);
}

} // namespace orv
