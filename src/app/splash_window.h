#pragma once

#include <QDialog>
#include <QImage>
#include <QTimer>

#include "app/splash_fade.h"

namespace orv {

// The start-up splash (SplashWindow): a borderless 420 x 160 picture that fades in, holds
// and fades out, shown modally before the main window appears.
class SplashWindow : public QDialog {
  Q_OBJECT
public:
  explicit SplashWindow(QWidget *parent = nullptr);

  const SplashFade &fade() const { return fade_; }
  QTimer &Timer1() { return timer1_; } // fade steps, 30 ms
  QTimer &Timer2() { return timer2_; } // hold, 2000 ms

  static QImage Picture();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void Timer1Timer();
  void Timer2Timer();
  void apply(const SplashFade::Step &step);
  void syncTimers();

  SplashFade fade_;
  QTimer timer1_;
  QTimer timer2_;
  QImage picture_;
  bool cursorSet_ = false;
};

} // namespace orv
