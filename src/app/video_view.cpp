/*
 * Paints the player's current frame centred on black and repaints whenever the player signals a
 * new frame. On every resize it passes its size in device pixels, so the player can scale frames
 * to fit before they are painted.
 */
#include "app/video_view.h"

#include <QPainter>
#include <QResizeEvent>

#include "media/ff_player.h"

namespace orv {

VideoView::VideoView(TFFPlayer &player, QWidget *parent) : QWidget(parent), player_(player) {
  // paintEvent fills every pixel itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&player_, &TFFPlayer::FrameShown, this, [this] { update(); });
}

void VideoView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const qreal ratio = devicePixelRatioF();
  // For example, 800 x 450 at a ratio of 1.5 is sent as 1200 x 675.
  player_.SetScreenSize(qRound(width() * ratio), qRound(height() * ratio));
}

void VideoView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  QImage frame = player_.DisplayFrame();
  if (frame.isNull()) return;
  const qreal ratio = devicePixelRatioF();
  // With the ratio set, a 1200 x 675 frame counts as 800 x 450 logical pixels and draws without
  // blur.
  frame.setDevicePixelRatio(ratio);
  // The player scaled it to fit already; a rounding pixel is all that may differ.
  const QSizeF shown = QSizeF(frame.size()) / ratio;
  const QSizeF fitted = shown.scaled(QSizeF(size()), Qt::KeepAspectRatio);
  // Centring example: a widget of 800 x 450 with a fitted frame of 600 x 450 puts the frame at x
  // 100, y 0.
  const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                      fitted);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, frame);
}

} // namespace orv
