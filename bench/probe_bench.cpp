// Probing a source for the list (record and thumbnail) and an accurate seek with one decoded
// picture, on a 1920 x 1080 H.264 clip with a 2-second GOP made at start.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

#include "media/ff_decoder.h"
#include "sources/source_probe.h"
#include "support/clip_maker.h"

namespace {

QString Clip() {
  // Both statics are set up once, on the first call. The folder lives until the program exits, so
  // both benchmarks share one clip file.
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath("hd.mp4");
    orv::test::ClipOptions opts;
    opts.width = 1920;
    opts.height = 1080;
    opts.durationSec = 10;
    opts.videoCodec = "libx264";
    opts.videoBitRate = 8000000;
    opts.gopSize = 50; // 2 s at 25 pictures a second
    opts.maxBFrames = 2;
    QString error;
    // No case can run without the clip, so a failure to make it stops the program.
    if (!orv::test::MakeClip(file, opts, &error)) qFatal("clip: %s", qPrintable(error));
    return file;
  }();
  return path;
}

void BM_ProbeWithThumbnail(benchmark::State &state) {
  const QString file = Clip();
  orv::TFFDecoder decoder;
  for (auto _ : state) {
    // A fresh record is made on each iteration, so nothing from an earlier probe carries over,
    // while the decoder is reused.
    orv::SourceRecord item;
    if (orv::ProbeSource(decoder, file, item) != orv::ProbeResult::Accepted)
      state.SkipWithError("probe failed");
    benchmark::DoNotOptimize(item.Thumbnail.constBits());
  }
}
BENCHMARK(BM_ProbeWithThumbnail)->Unit(benchmark::kMillisecond);

void BM_SeekAndDecodeOne(benchmark::State &state) {
  const QString file = Clip();
  orv::TFFDecoder decoder;
  decoder.SetHookBitsPixel(32);
  if (!decoder.LoadFile(file)) {
    state.SkipWithError("open failed");
    return;
  }
  // The fixed seed repeats the same seek targets on every run. The upper bound of 9 000 000 keeps
  // targets inside the 10-second clip.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int64_t> at(0, 9000000);
  QImage picture;
  for (auto _ : state) {
    decoder.Seek(at(rng));
    // A failed decode or copy marks the case as errored rather than timing a partial seek.
    if (!decoder.Decode(-1) || !decoder.CopyPicture(picture)) state.SkipWithError("decode failed");
  }
}
BENCHMARK(BM_SeekAndDecodeOne)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
