// The effect window's preview redraw after a knob move (320 x 240 source), and the old film
// with its real clip and scratches on a 1920 x 1080 frame next to the blur. Run with
//   QT_QPA_PLATFORM=offscreen bench_effect_window --benchmark_repetitions=9 \
//     --benchmark_report_aggregates_only=true
// from the build's bin/ (the old-film clip is read from data/oldfilm.dat beside it).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <random>

#include "core/app_state.h"
#include "editors/timeline.h"
#include "effects/apply_effects.h"
#include "effects/effect_knob.h"
#include "effects/effect_window.h"
#include "effects/old_film_file.h"
#include "media/ff_decoder.h"
#include "support/clip_maker.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv {
namespace {

QString ProgramFolder() {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QImage RandomFrame(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  QImage frame(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    auto *row = reinterpret_cast<QRgb *>(frame.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (rng() & 0xFFFFFF);
  }
  return frame;
}

// The effect window shown on a 320 x 240 clip; each iteration moves the value knob by one
// pixel back and forth and paints the window, as a drag does.
struct OpenWindow {
  QTemporaryDir dir;
  AppState state;
  EditorState editorState;
  EffectContext context;
  RecordingDialogs dialogs;
  TFFDecoder decoder;
  std::unique_ptr<EffectWindow> window;

  explicit OpenWindow(int tag, int left) {
    test::ClipOptions opts;
    opts.audio = false;
    opts.durationSec = 2.0;
    const QString clip = dir.path() + "/clip.avi";
    if (!test::MakeClip(clip, opts)) std::fprintf(stderr, "cannot make the clip\n");
    state.folders.programFolder = ProgramFolder();
    auto *item = new SourceRecord;
    item->FileName = clip;
    item->Duration = 2000000;
    state.SourceList << item;
    state.CurrentSource = 0;
    window = std::make_unique<EffectWindow>(state, editorState, context, dialogs, decoder);
    window->show();
    QCoreApplication::processEvents();
    window->onEffectClicked(tag);
    window->onValueKnobMousePressed({0, 0});
    window->onValueKnobMouseMoved({left - window->valueKnob->x(), 0});
  }
};

void KnobMoveRedraw(benchmark::State &s, int tag, int left) {
  OpenWindow open(tag, left);
  int step = 1;
  int x = left - open.window->valueKnob->x();
  for (auto _ : s) {
    x += step;
    step = -step;
    open.window->onValueKnobMouseMoved({x, 0});
    open.window->repaint();
  }
  open.window->onValueKnobMouseReleased();
  if (!open.window->ClipOpen()) s.SkipWithError("no old-film clip beside the program");
}

void BM_PreviewBrightness(benchmark::State &s) {
  KnobMoveRedraw(s, 0, 400);
}
void BM_PreviewBlur10(benchmark::State &s) {
  KnobMoveRedraw(s, 4, 523);
}
void BM_PreviewOldFilm10(benchmark::State &s) {
  KnobMoveRedraw(s, kOldFilmTag, 523);
}
BENCHMARK(BM_PreviewBrightness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewBlur10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewOldFilm10)->Unit(benchmark::kMillisecond);

// A whole effect pass on a 1080p 32-bit frame, as the encoder's hook runs it.
void FramePass(benchmark::State &s, const EffectSettings &settings, bool withClip) {
  QImage frame = RandomFrame(1920, 1080, 7);
  EffectContext context;
  OldFilmFile clip;
  if (withClip) {
    if (!clip.Open(OldFilmFilePath(ProgramFolder()))) {
      s.SkipWithError("no old-film clip beside the program");
      return;
    }
    context.Clip = &clip;
  }
  if (settings.OldFilm != 0)
    NewScratches(context.ScratchList, settings.OldFilm, frame.width(), context.Random);
  std::mutex busy;
  for (auto _ : s) {
    ApplyEffects(frame, EffectMode::InPlace, settings, busy, context, WhenBusy::Wait);
    benchmark::ClobberMemory();
  }
}

void BM_FrameOldFilm10WithClip(benchmark::State &s) {
  EffectSettings settings;
  settings.OldFilm = 10;
  FramePass(s, settings, true);
}
void BM_FrameBlur10(benchmark::State &s) {
  EffectSettings settings;
  settings.Blur = 10;
  FramePass(s, settings, false);
}
BENCHMARK(BM_FrameOldFilm10WithClip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameBlur10)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orv

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
