#pragma once

#include <optional>

namespace orv {

// The splash window's fade as a state machine, apart from any clock: a 30 ms fade timer
// applies 0, 15, ... 255, a 2 s hold timer waits, then the fade timer applies 255, 245, ... 5
// and the splash closes. The window turns the flags into running timers.
class SplashFade {
public:
  struct Step {
    std::optional<int> applyAlpha; // blend value to show now
    bool close = false;
  };

  // On show: alpha 0, fading in, fade timer running.
  void Start();
  Step FadeTick();
  void HoldTick();
  // A press or release on the picture: an early end to the fade-in, or of the hold.
  Step MouseClick();

  int Alpha() const { return alpha_; }
  bool FadingIn() const { return fadingIn_; }
  bool FadeTimerRunning() const { return fadeTimer_; }
  bool HoldTimerRunning() const { return holdTimer_; }

private:
  int alpha_ = 0;
  bool fadingIn_ = true;
  bool fadeTimer_ = false;
  bool holdTimer_ = false;
};

} // namespace orv
