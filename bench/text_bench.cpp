// Text layers on full-HD frames: direct text with shadow and outline, arc text, a
// scrolling strip, tiled text, and the memory of a long run of draws.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include "layers/layer.h"
#include "layers/layer_renderer.h"
#include "layers/text_engine.h"

namespace {

// A layer is released through Dispose, not delete, when its pointer goes.
struct LayerDeleter {
  void operator()(orv::TTextLayer *layer) const { layer->Dispose(); }
};
using TextLayerPtr = std::unique_ptr<orv::TTextLayer, LayerDeleter>;

// Sets the fields that every mode reads, so each benchmark only switches on its own mode. The arc
// runs from -179 to 180.
TextLayerPtr NewLayer(const QStringList &lines, int fontPx) {
  TextLayerPtr layer(new orv::TTextLayer(lines));
  orv::TextLayerSettings &s = layer->Settings;
  s.PosX = 10;
  s.PosY = 30;
  s.Opacity = 255;
  s.Color = 0xFFFFFF;
  s.FontName = "Arial";
  s.FontSize = fontPx;
  s.LineGap = 10;
  s.ScrollBoxSize = 200;
  s.ScrollMsPerPixel = 50;
  s.AlignLeft = true;
  s.ScaleX = s.ScaleY = 100;
  s.ShadowOffset = 2;
  s.StrokeWidth = 2;
  s.ArcRadiusX = 300;
  s.ArcRadiusY = 200;
  s.ArcEndAngle = 180;
  s.ArcStartAngle = -179;
  return layer;
}

QImage Frame() {
  QImage frame(1920, 1080, QImage::Format_RGB32);
  frame.fill(qRgb(40, 60, 80));
  return frame;
}

void Run(benchmark::State &state, orv::TTextLayer &layer) {
  QImage frame = Frame();
  orv::LayerRenderer renderer;
  int64_t t = 0;
  for (auto _ : state) {
    layer.Draw(frame, orv::DrawMode::Final, t, renderer);
    // Steps 40 000 per draw, one picture at 25 a second in microseconds, so each draw gets a later
    // time.
    t += 40000;
    benchmark::DoNotOptimize(frame.constBits());
  }
}

// Argument: 0 plain, 1 shadow, 2 outline, 3 shadow and outline.
void BM_TextDirect(benchmark::State &state) {
  auto layer = NewLayer({"Orvanel watermark", "second line of text"}, 48);
  // Bit 0 of the argument turns on the shadow and bit 1 the outline, so 3 gives both.
  layer->Settings.Shadow = state.range(0) & 1;
  layer->Settings.Stroke = state.range(0) & 2;
  layer->Settings.StrokeFill = true;
  Run(state, *layer);
}
BENCHMARK(BM_TextDirect)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_TextArc(benchmark::State &state) {
  auto layer = NewLayer({"Text running round an elliptical arc"}, 40);
  layer->Settings.ArcText = true;
  layer->Settings.Shadow = true;
  layer->Settings.PosX = 50;
  layer->Settings.PosY = 50;
  Run(state, *layer);
}
BENCHMARK(BM_TextArc)->Unit(benchmark::kMillisecond);

// A horizontal strip of 600 x 100 pixels with repeats and both fades.
void BM_TextScrollStrip(benchmark::State &state) {
  auto layer = NewLayer({"Breaking news +++ scrolling across the strip +++"}, 64);
  layer->Settings.Scrolling = true;
  layer->Settings.ScrollBoxSize = 590;
  layer->Settings.ScrollRepeat = true;
  layer->Settings.FadeIn = layer->Settings.FadeOut = true;
  Run(state, *layer);
  // Bounds are read after the draws, so the counters report the strip the layer ended with.
  state.counters["strip_w"] = layer->Settings.Bounds.Right - layer->Settings.Bounds.Left;
  state.counters["strip_h"] = layer->Settings.Bounds.Bottom - layer->Settings.Bounds.Top;
}
BENCHMARK(BM_TextScrollStrip)->Unit(benchmark::kMillisecond);

void BM_TextTiled(benchmark::State &state) {
  auto layer = NewLayer({"CONFIDENTIAL", "do not copy"}, 36);
  layer->Settings.Tiled = true;
  layer->Settings.TileGap = 20;
  layer->Settings.Shadow = true;
  // The argument, 0 or 30 from the registration below, becomes the rotation.
  layer->Settings.Rotation = state.range(0);
  Run(state, *layer);
}
BENCHMARK(BM_TextTiled)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond);

long ResidentKiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  // Takes the VmRSS line, for example "VmRSS:   12345 kB". After the six-character label, the
  // trimmed rest splits to "12345", which is returned as 12345. An unreadable file, or one without
  // that line, gives 0.
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
  return 0;
}

// 10 000 draws of every mode; the counter is the growth of resident memory after the
// first thousand (warm-up) draws.
void BM_TextMemoryOverTenThousandDraws(benchmark::State &state) {
  auto direct = NewLayer({"Direct", "text"}, 48);
  direct->Settings.Shadow = direct->Settings.Stroke = true;
  auto scroll = NewLayer({"Scrolling"}, 48);
  scroll->Settings.Scrolling = true;
  auto tiled = NewLayer({"Tiled"}, 24);
  tiled->Settings.Tiled = true;
  QImage frame(640, 360, QImage::Format_RGB32);
  frame.fill(Qt::black);
  orv::LayerRenderer renderer;
  long growth = 0;
  for (auto _ : state) {
    long base = 0;
    for (int i = 0; i < 10000; ++i) {
      // The base is sampled just before draw 1000, so growth during the first thousand draws is
      // left out.
      if (i == 1000) base = ResidentKiB();
      // i * 40000 reaches at most 399 960 000, which stays within int.
      direct->Draw(frame, orv::DrawMode::Final, i * 40000, renderer);
      scroll->Draw(frame, orv::DrawMode::Final, i * 40000, renderer);
      // Tiled text is drawn on every tenth pass, 1000 times in all.
      if (i % 10 == 0) tiled->Draw(frame, orv::DrawMode::Final, i * 40000, renderer);
    }
    growth = ResidentKiB() - base;
  }
  state.counters["rss_growth_KiB"] = static_cast<double>(growth);
}
// One iteration only: the 10 000 draws inside it are the measurement.
BENCHMARK(BM_TextMemoryOverTenThousandDraws)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // Fonts need a GUI application; no screen is used.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
namespace {
void BM_TextFontOpen(benchmark::State &state) {
  for (auto _ : state) {
    // A new cache on each iteration times opening the font as well as the lookups.
    orv::GlyphOutlineCache font("Arial", false, false, 48);
    // The range-for over the literal also visits its closing zero, so there are 25 lookups for the
    // 24 characters.
    for (char32_t c : U"Orvanel watermark second") benchmark::DoNotOptimize(font.Find(c));
  }
}
// BENCHMARK registers at static start-up, so these cases run even though they follow main.
BENCHMARK(BM_TextFontOpen)->Unit(benchmark::kMillisecond);
void BM_TextFillOnly(benchmark::State &state) {
  // Font and engine are built once, outside the loop, so only drawing is timed.
  orv::GlyphOutlineCache font("Arial", false, false, 48);
  orv::TextEngine engine(font);
  QImage frame = Frame();
  for (auto _ : state) {
    // Argument 0 draws with 0xFF000000 and argument 1 with 0x80000000, colours that differ only in
    // the top byte.
    engine.Draw(frame, 100, 300, "Orvanel watermark", state.range(0) ? 0x80000000 : 0xFF000000);
  }
}
BENCHMARK(BM_TextFillOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
