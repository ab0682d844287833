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
  setWindowOpacity(0.0);
  timer1_.setInterval(30);
  timer2_.setInterval(2000);
  timer2_.setSingleShot(true);
  connect(&timer1_, &QTimer::timeout, this, &SplashWindow::Timer1Timer);
  connect(&timer2_, &QTimer::timeout, this, &SplashWindow::Timer2Timer);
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
  if (!cursorSet_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorSet_ = true;
  }
  QApplication::processEvents();
  fade_.Start();
  syncTimers();
}

void SplashWindow::done(int result) {
  timer1_.stop();
  timer2_.stop();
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

void SplashWindow::mousePressEvent(QMouseEvent *) {
  apply(fade_.MouseClick());
}
void SplashWindow::mouseReleaseEvent(QMouseEvent *) {
  apply(fade_.MouseClick());
}

void SplashWindow::Timer1Timer() {
  apply(fade_.FadeTick());
}

void SplashWindow::Timer2Timer() {
  fade_.HoldTick();
  syncTimers();
}

void SplashWindow::apply(const SplashFade::Step &step) {
  if (step.applyAlpha) setWindowOpacity(*step.applyAlpha / 255.0);
  syncTimers();
  if (step.close) accept();
}

void SplashWindow::syncTimers() {
  if (fade_.fadeTimerRunning() != timer1_.isActive())
    fade_.fadeTimerRunning() ? timer1_.start() : timer1_.stop();
  if (fade_.holdTimerRunning() != timer2_.isActive())
    fade_.holdTimerRunning() ? timer2_.start() : timer2_.stop();
}

} // namespace orv
