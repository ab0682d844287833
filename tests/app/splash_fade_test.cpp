/*
 * Drives SplashFade by calling its tick and click handlers directly instead of waiting on timers,
 * and checks the alpha each step asks to apply. The sequence is a fade-in by 15 up to 255, a hold,
 * then a fade-out by 10 that ends with a close request. Clicks skip the fade-in to opaque, cut the
 * hold short and leave a fade-out alone.
 */
#include <gtest/gtest.h>
#include <vector>

#include "app/splash_fade.h"

namespace orv {
namespace {

// Runs fade ticks until the fade timer stops; returns the blend values applied.
std::vector<int> RunFade(SplashFade &fade, bool *closed) {
  std::vector<int> applied;
  // The guard stops after 100 ticks, so a fade timer that never stops ends in a failed comparison
  // rather than a hang.
  for (int guard = 0; fade.FadeTimerRunning() && guard < 100; ++guard) {
    const SplashFade::Step step = fade.FadeTick();
    if (step.applyAlpha) applied.push_back(*step.applyAlpha);
    if (step.close) *closed = true;
  }
  return applied;
}

std::vector<int> Range(int from, int to, int step) {
  std::vector<int> v;
  // Inclusive in either direction: Range(255, 5, -10) gives 255, 245, …, 5, which is 26 values.
  for (int a = from; step > 0 ? a <= to : a >= to; a += step) v.push_back(a);
  return v;
}

TEST(SplashFadeTest, FadesInHoldsAndFadesOut) {
  SplashFade fade;
  fade.Start();
  bool closed = false;
  EXPECT_EQ(RunFade(fade, &closed), Range(0, 255, 15)); // 18 steps
  EXPECT_EQ(Range(0, 255, 15).size(), 18u);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(fade.HoldTimerRunning());
  EXPECT_EQ(fade.Alpha(), 255);

  fade.HoldTick();
  EXPECT_FALSE(fade.HoldTimerRunning());
  EXPECT_FALSE(fade.FadingIn());
  EXPECT_EQ(RunFade(fade, &closed), Range(255, 5, -10));
  EXPECT_TRUE(closed);
}

TEST(SplashFadeTest, ClickDuringFadeInJumpsToOpaqueAndHolds) {
  SplashFade fade;
  fade.Start();
  fade.FadeTick();
  fade.FadeTick(); // 0 and 15 applied
  const SplashFade::Step step = fade.MouseClick();
  ASSERT_TRUE(step.applyAlpha.has_value());
  EXPECT_EQ(*step.applyAlpha, 255);
  EXPECT_FALSE(fade.FadeTimerRunning());
  EXPECT_TRUE(fade.HoldTimerRunning());

  // A click during the hold starts the fade-out at once.
  EXPECT_FALSE(fade.MouseClick().applyAlpha.has_value());
  EXPECT_FALSE(fade.HoldTimerRunning());
  bool closed = false;
  EXPECT_EQ(RunFade(fade, &closed), Range(255, 5, -10));
  EXPECT_TRUE(closed);
}

TEST(SplashFadeTest, ClickDuringFadeOutChangesNothing) {
  SplashFade fade;
  fade.Start();
  // The click jumps to opaque and starts the hold, HoldTick begins the fade-out, and the first
  // fade-out tick applies 255.
  fade.MouseClick();
  fade.HoldTick();
  fade.FadeTick(); // 255
  const int before = fade.Alpha();
  const SplashFade::Step step = fade.MouseClick();
  EXPECT_FALSE(step.applyAlpha.has_value());
  EXPECT_EQ(fade.Alpha(), before);
  EXPECT_TRUE(fade.FadeTimerRunning());
  EXPECT_FALSE(fade.FadingIn());
}

} // namespace
} // namespace orv
