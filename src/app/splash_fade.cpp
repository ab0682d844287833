/*
 * Keeps the splash fade's state as plain flags. The window calls Start on show, FadeTick and
 * HoldTick on each timer timeout, and MouseClick on a click, then runs the timers the flags name.
 */
#include "app/splash_fade.h"

namespace orv {

void SplashFade::Start() {
  alpha_ = 0;
  fadingIn_ = true;
  fadeTimer_ = true;
  holdTimer_ = false;
}

SplashFade::Step SplashFade::FadeTick() {
  Step step;
  // The fade-in applies 255 and leaves alpha at 270. This next tick clamps it to 255 and starts
  // the hold with nothing applied. The fade-out applies 5, reaches -5 and closes in that same
  // step.
  if (alpha_ >= 256) {
    alpha_ = 255;
    fadeTimer_ = false;
    holdTimer_ = true;
    return step;
  }
  step.applyAlpha = alpha_;
  alpha_ += fadingIn_ ? 15 : -10;
  if (alpha_ < 0) {
    fadeTimer_ = false;
    step.close = true;
  }
  return step;
}

void SplashFade::HoldTick() {
  fadingIn_ = false;
  holdTimer_ = false;
  fadeTimer_ = true;
}

SplashFade::Step SplashFade::MouseClick() {
  Step step;
  if (fadeTimer_ && fadingIn_) {
    alpha_ = 255;
    step.applyAlpha = alpha_;
    fadeTimer_ = false;
    holdTimer_ = true;
  } else if (holdTimer_) {
    HoldTick();
  }
  return step;
}

} // namespace orv
