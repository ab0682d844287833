/*
 * Draws a fixed splash picture once and paints it as the whole window, while SplashFade drives the
 * window's opacity. The two Qt timers are started and stopped only to mirror the fade's flags.
 * showEvent puts up a wait cursor and starts the fade. done stops both timers and takes the cursor
 * back on every way out.
 */
#include "app/splash_window.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/version.h"
#include "ui/artwork.h"

namespace orv {

SplashWindow::SplashWindow(QWidget *parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(Picture()) {
  setFixedSize(420, 160);
  // Fully transparent until the first fade tick applies alpha 0 and then rises.
  setWindowOpacity(0.0);
  fadeTimer.setInterval(30);
  holdTimer.setInterval(2000);
  // Single-shot, so the hold ends with one timeout, which moves the fade to fading out.
  holdTimer.setSingleShot(true);
  connect(&fadeTimer, &QTimer::timeout, this, &SplashWindow::onFadeTimerTimeout);
  connect(&holdTimer, &QTimer::timeout, this, &SplashWindow::onHoldTimerTimeout);
}

QImage SplashWindow::Picture() {
  QImage img(420, 160, QImage::Format_ARGB32_Premultiplied);
  const Artwork::Colors &c = Artwork::Theme();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, 420, 160);
  bg.setColorAt(0, c.windowDeep);
  bg.setColorAt(1, c.raised);
  p.fillRect(img.rect(), bg);
  p.setPen(QPen(c.accent, 2));
  p.drawRect(QRectF(1, 1, 418, 158));
  p.drawImage(QRect(24, 32, 96, 96), Artwork::AppIconImage(96));

  // The size 1 is replaced by the pixel size on the next line.
  QFont title(QStringLiteral("DejaVu Sans"), 1, QFont::Bold);
  title.setPixelSize(40);
  p.setFont(title);
  p.setPen(c.text);
  p.drawText(QRect(140, 36, 270, 52), Qt::AlignLeft | Qt::AlignVCenter, kAppTitle);
  QFont sub(QStringLiteral("DejaVu Sans"));
  sub.setPixelSize(14);
  p.setFont(sub);
  p.setPen(c.textDim);
  p.drawText(QRect(142, 88, 270, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Video watermarks in batch"));
  p.drawText(QRect(142, 110, 270, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Version %1").arg(kVersion));
  return img;
}

void SplashWindow::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // The guard keeps a second show from pushing another override cursor, so the one restore in done
  // balances it.
  if (!cursorSet_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorSet_ = true;
  }
  // The first fade step comes from the timer, once the event loop has shown the window.
  fade_.Start();
  // Start has set the fade flag, so this starts the 30 ms timer. A second show starts again from
  // alpha 0.
  SyncTimers();
}

// accept at the fade's end and reject both pass through here, so no timer fires after the window
// closes.
void SplashWindow::done(int result) {
  fadeTimer.stop();
  holdTimer.stop();
  if (cursorSet_) {
    QApplication::restoreOverrideCursor();
    cursorSet_ = false;
  }
  QDialog::done(result);
}

void SplashWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, picture_);
}

// Press and release both step the fade. During the fade-in, one click's press jumps to 255 and
// starts the hold, and its release ends the hold and starts the fade-out.
void SplashWindow::mousePressEvent(QMouseEvent *) {
  Apply(fade_.MouseClick());
}
void SplashWindow::mouseReleaseEvent(QMouseEvent *) {
  Apply(fade_.MouseClick());
}

void SplashWindow::onFadeTimerTimeout() {
  Apply(fade_.FadeTick());
}

void SplashWindow::onHoldTimerTimeout() {
  fade_.HoldTick();
  SyncTimers();
}

void SplashWindow::Apply(const SplashFade::Step &step) {
  // For example, 15 becomes an opacity of about 0.059.
  if (step.applyAlpha) setWindowOpacity(*step.applyAlpha / 255.0);
  SyncTimers();
  // The opacity and timers are set first; accept then runs done, which stops both timers.
  if (step.close) accept();
}

void SplashWindow::SyncTimers() {
  // A timer is touched only when it disagrees with its flag. QTimer::start would otherwise restart
  // a running hold and lose its elapsed time.
  if (fade_.FadeTimerRunning() != fadeTimer.isActive())
    fade_.FadeTimerRunning() ? fadeTimer.start() : fadeTimer.stop();
  if (fade_.HoldTimerRunning() != holdTimer.isActive())
    fade_.HoldTimerRunning() ? holdTimer.start() : holdTimer.stop();
}

} // namespace orv
