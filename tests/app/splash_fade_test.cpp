#include <gtest/gtest.h>
#include <vector>

#include "app/splash_fade.h"

namespace orv {
namespace {

// Runs fade ticks until the fade timer stops; returns the blend values applied.
std::vector<int> RunFade(SplashFade &fade, bool *closed) {
  std::vector<int> applied;
  for (int guard = 0; fade.fadeTimerRunning() && guard < 100; ++guard) {
    const SplashFade::Step step = fade.FadeTick();
    if (step.applyAlpha) applied.push_back(*step.applyAlpha);
    if (step.close) *closed = true;
  }
  return applied;
}

std::vector<int> Range(int from, int to, int step) {
  std::vector<int> v;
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
  EXPECT_TRUE(fade.holdTimerRunning());
  EXPECT_EQ(fade.alpha(), 255);

  fade.HoldTick();
  EXPECT_FALSE(fade.holdTimerRunning());
  EXPECT_FALSE(fade.fadingIn());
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
  EXPECT_FALSE(fade.fadeTimerRunning());
  EXPECT_TRUE(fade.holdTimerRunning());

  // A click during the hold starts the fade-out at once.
  EXPECT_FALSE(fade.MouseClick().applyAlpha.has_value());
  EXPECT_FALSE(fade.holdTimerRunning());
  bool closed = false;
  EXPECT_EQ(RunFade(fade, &closed), Range(255, 5, -10));
  EXPECT_TRUE(closed);
}

TEST(SplashFadeTest, ClickDuringFadeOutChangesNothing) {
  SplashFade fade;
  fade.Start();
  fade.MouseClick();
  fade.HoldTick();
  fade.FadeTick(); // 255
  const int before = fade.alpha();
  const SplashFade::Step step = fade.MouseClick();
  EXPECT_FALSE(step.applyAlpha.has_value());
  EXPECT_EQ(fade.alpha(), before);
  EXPECT_TRUE(fade.fadeTimerRunning());
  EXPECT_FALSE(fade.fadingIn());
}

} // namespace
} // namespace orv
