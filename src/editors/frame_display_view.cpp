/*
 * Shows one frame, scaled through DisplayMapping, on a black background. Mouse presses, moves and
 * releases are reported as signals. Each signal carries the point converted back to frame pixels
 * by the same mapping, so what is drawn and where the user points always agree.
 */
#include "editors/frame_display_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace orv {

FrameDisplayView::FrameDisplayView(QWidget *parent) : QWidget(parent) {
  // Each paint fills the whole rect black before drawing, so Qt need not erase the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Moved fires while hovering too, not only while a button is held.
  setMouseTracking(true);
}

void FrameDisplayView::SetFrame(const QImage &frame) {
  frame_ = frame;
  update();
}

void FrameDisplayView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  // With no frame, the view stays plain black.
  if (frame_.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Decoded frames carry no meaningful alpha: show them opaque, without a copy.
  if (frame_.format() == QImage::Format_ARGB32) {
    const QImage opaque(frame_.constBits(), frame_.width(), frame_.height(), frame_.bytesPerLine(),
                        QImage::Format_RGB32);
    p.drawImage(Mapping().Target(), opaque);
  } else {
    p.drawImage(Mapping().Target(), frame_);
  }
}

void FrameDisplayView::mousePressEvent(QMouseEvent *event) {
  emit Pressed(event->button(), event->modifiers(), ToFrame(event->position()));
}

void FrameDisplayView::mouseMoveEvent(QMouseEvent *event) {
  emit Moved(event->buttons(), event->modifiers(), ToFrame(event->position()));
}

void FrameDisplayView::mouseReleaseEvent(QMouseEvent *event) {
  emit Released(event->button(), event->modifiers(), ToFrame(event->position()));
}

} // namespace orv
