// Per-frame pixel paths on a 1920 x 1080 frame, one thread. Run with
//   bench_pixels --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// and read the medians.
#include <benchmark/benchmark.h>

#include <QImage>
#include <atomic>
#include <random>

#include "effects/apply_effects.h"
#include "effects/effect_primitives.h"
#include "layers/compositing.h"

namespace orv {
namespace {

// One size shared by every frame-sized picture below, so all cases work on the same pixel count.
constexpr int kWidth = 1920, kHeight = 1080;

// Fills 3 * w bytes of each row from a seeded generator, three bytes per pixel as LogoMask also
// lays them out. The same seed gives the same picture on every run, so results from separate runs
// compare.
QImage RandomPicture(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  QImage p = NewWorkPicture(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t *row = p.scanLine(y);
    for (int k = 0; k < 3 * w; ++k) row[k] = uint8_t(rng());
  }
  return p;
}

// A logo-like mask: opaque inside, a soft edge, transparent corners.
QImage LogoMask(int w, int h) {
  QImage m = NewWorkPicture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // edge is the distance to the nearest border. The outer ring (edge 0) gets 0 and edge 1 gets
      // 32. From edge 8 on, 8 * 32 = 256 clamps to 255, so the fade is eight pixels wide.
      const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
      const uint8_t v = uint8_t(std::min(255, edge * 32));
      uint8_t *px = m.scanLine(y) + 3 * x;
      // All three bytes take the same value, so the mask is grey.
      px[0] = px[1] = px[2] = v;
    }
  return m;
}

void BM_MaskedBlendLogo(benchmark::State &state) {
  // Seeds 1 and 2 keep logo and frame identical from run to run. The frame is blended into again
  // on each iteration without being restored.
  const QImage colour = RandomPicture(300, 120, 1), mask = LogoMask(300, 120);
  QImage frame = RandomPicture(kWidth, kHeight, 2);
  for (auto _ : state) {
    MaskedBlend(colour, mask, frame, 200, 800, 400);
    // ClobberMemory keeps the writes into frame from being dropped as unused.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MaskedBlendLogo)->Unit(benchmark::kMillisecond);

void BM_MaskedBlendModeLogo(benchmark::State &state) {
  const QImage colour = RandomPicture(300, 120, 1), mask = LogoMask(300, 120);
  QImage frame = RandomPicture(kWidth, kHeight, 2);
  for (auto _ : state) {
    MaskedBlendMode(colour, mask, frame, int(state.range(0)), 200, 800, 400);
    benchmark::ClobberMemory();
  }
}
// DenseRange(1, 8) registers one case for each mode number from 1 to 8, read back through
// state.range(0).
BENCHMARK(BM_MaskedBlendModeLogo)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

void BM_RotatedBlendLogo30(benchmark::State &state) {
  const QImage colour = RandomPicture(300, 120, 1), mask = LogoMask(300, 120);
  QImage frame = RandomPicture(kWidth, kHeight, 2);
  for (auto _ : state) {
    RotatedBlend(colour, mask, frame, BlendNormal, RotationPivot::TopLeft, 30, 200, 800, 400);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RotatedBlendLogo30)->Unit(benchmark::kMillisecond);

// A tiled layer: both tiles built over the whole frame, then one blend of the frame size.
void BM_TiledLogoOverFrame(benchmark::State &state) {
  const QImage colour = RandomPicture(300, 120, 1), mask = LogoMask(300, 120);
  QImage frame = RandomPicture(kWidth, kHeight, 2);
  // Both frame-sized targets are made once, outside the loop, so only tiling into them and the
  // blend are timed.
  QImage tiles = NewWorkPicture(kWidth, kHeight), tileMask = NewWorkPicture(kWidth, kHeight);
  for (auto _ : state) {
    // Colour and mask are tiled with the same gap of 20, so each tile's mask lines up with its
    // colour.
    Tile(colour, tiles, 20);
    Tile(mask, tileMask, 20);
    MaskedBlend(tiles, tileMask, frame, 200, 0, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TiledLogoOverFrame)->Unit(benchmark::kMillisecond);

// The working-picture round trip every layer or effect pass over a 32-bit frame pays.
void BM_FrameToWorkAndBack(benchmark::State &state) {
  // Converting to ARGB32 gives the 32-bit frame that the round trip starts from and writes back
  // into.
  QImage frame = RandomPicture(kWidth, kHeight, 3).convertToFormat(QImage::Format_ARGB32);
  for (auto _ : state) {
    const QImage work = ToWorkPicture(frame);
    CopyBack(work, frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameToWorkAndBack)->Unit(benchmark::kMillisecond);

template <typename Effect> void RunEffect(benchmark::State &state, Effect effect) {
  QImage image = RandomPicture(kWidth, kHeight, 4);
  // The image is not reset between iterations, so each effect call works on the previous
  // iteration's output.
  for (auto _ : state) {
    effect(image);
    benchmark::ClobberMemory();
  }
}

void BM_Brightness(benchmark::State &s) {
  RunEffect(s, [](QImage &p) { Brightness(p, 60); });
}
void BM_Contrast(benchmark::State &s) {
  RunEffect(s, [](QImage &p) { Contrast(p, 60); });
}
void BM_Saturation(benchmark::State &s) {
  RunEffect(s, [](QImage &p) { Saturation(p, 320); });
}
void BM_Mosaic10(benchmark::State &s) {
  RunEffect(s, [](QImage &p) { Mosaic(p, 10); });
}
void BM_Blur10(benchmark::State &s) {
  RunEffect(s, [](QImage &p) { Blur(p, 10); });
}
void BM_Sharpen3(benchmark::State &s) {
  RunEffect(s, [](QImage &p) { Sharpen(p, 3); });
}
void BM_Emboss(benchmark::State &s) {
  RunEffect(s, [](QImage &p) { Emboss(p); });
}
void BM_Noise100(benchmark::State &s) {
  // The generator is captured by reference, so it advances across iterations rather than
  // restarting.
  EffectRandom random(1);
  RunEffect(s, [&](QImage &p) { Noise(p, 100, random); });
}
void BM_MirrorFlip(benchmark::State &s) {
  // The comma operator runs Mirror and then Flip on the same image.
  RunEffect(s, [](QImage &p) { Mirror(p), Flip(p); });
}
BENCHMARK(BM_Brightness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Contrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Saturation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpen3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Emboss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorFlip)->Unit(benchmark::kMillisecond);

// A clip already decoded: the same 640 x 480 grain picture every time.
class StillClip : public OldFilmClip {
public:
  // The picture is built once, at construction. Decode always succeeds, AtEnd is always false and
  // Seek does nothing, so the pass never reaches the clip's end.
  StillClip() : picture_(RandomPicture(640, 480, 5).convertToFormat(QImage::Format_ARGB32)) {}
  bool Decode() override { return true; }
  bool AtEnd() override { return false; }
  void Seek(int64_t) override {}
  bool CopyPicture(QImage &picture) override {
    picture = picture_;
    return true;
  }

private:
  QImage picture_;
};

// The whole effect pass with only the old film on, from a 32-bit frame and back into it.
void BM_OldFilmFrame(benchmark::State &state) {
  QImage frame = RandomPicture(kWidth, kHeight, 6).convertToFormat(QImage::Format_ARGB32);
  StillClip clip;
  EffectContext context;
  context.Clip = &clip;
  // Ten scratches across the frame width are made once, before timing, and the loop reuses them.
  NewScratches(context.ScratchList, 10, kWidth, context.Random);
  EffectSettings settings;
  settings.OldFilm = 5;
  // No other thread uses this mutex, so locking it inside the pass never waits.
  std::mutex busy;
  for (auto _ : state) {
    ApplyEffects(frame, EffectMode::InPlace, settings, busy, context);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OldFilmFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orv

// Supplies main without creating a Qt application object before the benchmarks run.
BENCHMARK_MAIN();
