// Image layers on full-HD frames: a 400 x 200 logo with alpha moving by keys, standing still,
// turned while moving, and tiled and turned over the whole frame; and a looping animation.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include "layers/layer.h"
#include "layers/layer_renderer.h"

namespace {

struct LayerDeleter {
  void operator()(orv::TImageLayer *layer) const { layer->Dispose(); }
};
using ImageLayerPtr = std::unique_ptr<orv::TImageLayer, LayerDeleter>;

// A logo with soft edges: an opaque core, a fading border and transparent corners.
ImageLayerPtr NewLogo() {
  QImage picture(400, 200, QImage::Format_BGR888), mask(400, 200, QImage::Format_BGR888);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      picture.setPixel(x, y, qRgb(255, 128 + x % 64, y));
      const int edge = std::min({x, y, 399 - x, 199 - y});
      const int a = std::min(255, edge * 8);
      mask.setPixel(x, y, qRgb(a, a, a));
    }
  ImageLayerPtr layer(new orv::TImageLayer(picture, QString(), mask));
  orv::ImageLayerSettings &s = layer->Settings;
  s.PosX = s.PosY = 10;
  s.ScaleW = s.ScaleH = 100;
  s.Opacity = 230;
  return layer;
}

void MoveByKeys(orv::TImageLayer &layer) {
  layer.Settings.PosX = 5;
  layer.Settings.PosY = 10;
  layer.AddKeyAt(0);
  layer.Settings.PosX = 70;
  layer.Settings.PosY = 75;
  layer.AddKeyAt(20000000);
}

void Run(benchmark::State &state, orv::TImageLayer &layer) {
  QImage frame(1920, 1080, QImage::Format_RGB32);
  frame.fill(qRgb(40, 60, 80));
  orv::LayerRenderer renderer;
  int64_t t = 0;
  for (auto _ : state) {
    layer.Draw(frame, orv::DrawMode::Final, t, renderer);
    benchmark::DoNotOptimize(frame.constBits());
    t = (t + 33367) % 20000000; // 29.97 frames a second through the 20 s of keys
  }
  state.counters["prepared"] = double(renderer.PicturesPrepared());
}

void BM_LogoMoving(benchmark::State &state) {
  ImageLayerPtr layer = NewLogo();
  MoveByKeys(*layer);
  Run(state, *layer);
}
BENCHMARK(BM_LogoMoving)->Unit(benchmark::kMicrosecond);

void BM_LogoStill(benchmark::State &state) {
  ImageLayerPtr layer = NewLogo();
  Run(state, *layer);
}
BENCHMARK(BM_LogoStill)->Unit(benchmark::kMicrosecond);

void BM_LogoTurnedMoving(benchmark::State &state) {
  ImageLayerPtr layer = NewLogo();
  layer->Settings.Rotation = 30;
  MoveByKeys(*layer);
  Run(state, *layer);
}
BENCHMARK(BM_LogoTurnedMoving)->Unit(benchmark::kMicrosecond);

void BM_LogoTiledTurned(benchmark::State &state) {
  ImageLayerPtr layer = NewLogo();
  layer->Settings.Tiled = true;
  layer->Settings.TileGap = 40;
  layer->Settings.Rotation = 30;
  layer->Settings.Opacity = 120;
  Run(state, *layer);
}
BENCHMARK(BM_LogoTiledTurned)->Unit(benchmark::kMicrosecond);

// A turn that changes every frame prepares the picture every frame: the worst case.
void BM_LogoSpinning(benchmark::State &state) {
  ImageLayerPtr layer = NewLogo();
  layer->Settings.Rotation = 0;
  layer->AddKeyAt(0);
  layer->Settings.Rotation = 3600;
  layer->AddKeyAt(20000000);
  Run(state, *layer);
}
BENCHMARK(BM_LogoSpinning)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
