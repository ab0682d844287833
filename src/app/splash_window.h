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

  const SplashFade &Fade() const { return fade_; }

  static QImage Picture();

  // Started and stopped as the fade asks; tests read their state.
  QTimer fadeTimer; // fade steps, 30 ms
  QTimer holdTimer; // hold, 2000 ms

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void onFadeTimerTimeout();
  void onHoldTimerTimeout();
  void Apply(const SplashFade::Step &step);
  void SyncTimers();

  SplashFade fade_;
  QImage picture_;
  bool cursorSet_ = false;
};

} // namespace orv
