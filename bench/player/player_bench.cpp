// The preview player under the load a user gives it: a file played with a template's layers
// and effects drawn by the player's hook, as the main window does.
//   bench_player INPUT TEMPLATE [SECONDS] [SEEKS]
// Plays SECONDS (default 60) into a 400 × 300 screen, then pauses and seeks SEEKS times
// (default 10). Prints pictures shown and dropped, CPU use in cores, the longest gap between
// the event loop's 10 ms ticks, picture time against the master clock at each shown picture
// (from the player's timing log), resident memory early and late, and seek times to the first
// picture on screen (a far target's key picture shows first) and to the target's own picture.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "effects/old_film.h"
#include "media/ff_player.h"
#include "media/library_check.h"
#include "watermark/compose_frame.h"
#include "watermark/template_file.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentMiB() {
  QFile statm("/proc/self/statm");
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * sysconf(_SC_PAGESIZE) / (1 << 20) : 0;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * (values.size() - 1))];
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QTemporaryDir logDir;
  const QString logPath = logDir.filePath("timing.log");
  qputenv("ORVANEL_PLAYER_LOG", QFile::encodeName(logPath));
  QGuiApplication app(argc, argv);
  orv::QuietMediaLibraries();
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s INPUT TEMPLATE [SECONDS] [SEEKS]\n", argv[0]);
    return 2;
  }
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
  const int seeks = argc > 4 ? std::atoi(argv[4]) : 10;
  orv::TemplateLoad load = orv::LoadTemplateFile(QString::fromLocal8Bit(argv[2]));
  if (!load.Template) {
    std::fprintf(stderr, "%s\n", qPrintable(load.Error));
    return 1;
  }
  std::mutex effectBusy;
  orv::EffectContext effects;
  orv::FrameComposer composer(load.Template->LayerList, load.Template->Effects,
                              orv::SharedEffects{effectBusy, effects});

  orv::TFFPlayer player;
  std::atomic<int64_t> hookNs{0}, hooked{0};
  player.SetVideoHook([&](QImage &frame, int64_t pts, bool &) {
    const auto start = std::chrono::steady_clock::now();
    composer.Compose(frame, pts, orv::FrameHook::Player);
    hookNs += std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    ++hooked;
  });
  player.SetScreenSize(400, 300);

  QElapsedTimer clock;
  clock.start();
  int64_t lastTick = 0, longestGap = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const int64_t now = clock.elapsed();
    if (lastTick > 0) longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
  });

  int shown = 0;
  bool ended = false, failed = false;
  QObject::connect(&player, &orv::TFFPlayer::FrameShown, [&] { ++shown; });
  QObject::connect(&player, &orv::TFFPlayer::StateChanged, [&](orv::PlayState s) {
    if (s == orv::PlayState::End) ended = true;
  });
  QObject::connect(&player, &orv::TFFPlayer::OpenFailed, [&](const QString &why) {
    std::fprintf(stderr, "cannot open: %s\n", qPrintable(why));
    failed = true;
  });
  int64_t lastPosition = -1;
  QObject::connect(&player, &orv::TFFPlayer::PositionChanged,
                   [&](qint64 pts) { lastPosition = pts; });

  // An event loop of its own, checked every 10 ms, as a window's would turn.
  auto waitUntil = [&](auto done, int64_t limitMs) {
    const int64_t until = clock.elapsed() + limitMs;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (done() || clock.elapsed() >= until || failed) loop.quit();
    });
    check.start(10);
    loop.exec();
  };

  player.Open(QString::fromLocal8Bit(argv[1]));
  waitUntil([&] { return shown > 0; }, 10000);
  if (failed || shown == 0) return 1;
  ticks.start(10);
  const double cpuStart = CpuSeconds();
  const int64_t wallStart = clock.elapsed();
  double earlyMiB = 0;
  waitUntil(
      [&] {
        if (earlyMiB == 0 && clock.elapsed() - wallStart > 5000) earlyMiB = ResidentMiB();
        return ended;
      },
      seconds * 1000LL);
  const double cpu = CpuSeconds() - cpuStart;
  const double wall = (clock.elapsed() - wallStart) / 1000.0;
  const double lateMiB = ResidentMiB();
  const int64_t gap = longestGap;
  const int shownInPlay = shown;

  // Seeks, paused, spread over the file.
  player.Pause();
  waitUntil([] { return false; }, 300);
  std::vector<double> seekMs, exactMs;
  const int64_t duration = player.Duration();
  for (int i = 0; i < seeks && duration > 0; ++i) {
    const int64_t target = duration * (2 * i + 1) / (2 * seeks) + (i % 3) * 3'333'333 % duration;
    const int before = shown;
    lastPosition = -1;
    const int64_t start = clock.elapsed();
    player.Seek(std::min(target, duration - 1'000'000));
    waitUntil([&] { return shown > before; }, 10000);
    seekMs.push_back(static_cast<double>(clock.elapsed() - start));
    waitUntil([&] { return lastPosition >= 0; }, 10000); // the target's own picture
    exactMs.push_back(static_cast<double>(clock.elapsed() - start));
    waitUntil([] { return false; }, 100);
  }
  player.Stop();

  // Picture time against the clock at each picture shown while playing.
  std::vector<double> offsets;
  long long dropped = 0;
  QFile timing(logPath);
  if (timing.open(QIODevice::ReadOnly)) {
    int line = 0;
    while (!timing.atEnd()) {
      const QList<QByteArray> f = timing.readLine().trimmed().split(' ');
      if (f.size() < 3 || f[0].startsWith('#')) continue;
      if (++line > shownInPlay) break;
      if (line > 1) offsets.push_back((f[0].toLongLong() - f[1].toLongLong()) / 1000.0);
      dropped = f[2].toLongLong();
    }
  }
  std::vector<double> magnitudes;
  for (double o : offsets) magnitudes.push_back(std::fabs(o));

  std::printf("played %.1f s: %d pictures shown, %lld dropped\n", wall, shownInPlay, dropped);
  std::printf("cpu %.2f cores on average; the hook took %.1f ms per picture\n",
              wall > 0 ? cpu / wall : 0, hooked > 0 ? hookNs / 1e6 / hooked : 0.0);
  std::printf("event loop: longest gap between 10 ms ticks %lld ms\n", static_cast<long long>(gap));
  std::printf("picture minus clock at showing (ms): median %.1f, p95 |x| %.1f, max |x| %.1f\n",
              Percentile(offsets, 0.5), Percentile(magnitudes, 0.95), Percentile(magnitudes, 1.0));
  std::printf("resident memory: %.0f MiB at 5 s, %.0f MiB at the end\n", earlyMiB, lateMiB);
  std::printf("seek, first picture on screen (ms): median %.0f, max %.0f over %zu seeks\n",
              Percentile(seekMs, 0.5), Percentile(seekMs, 1.0), seekMs.size());
  std::printf("seek, the target's own picture (ms): median %.0f, max %.0f\n",
              Percentile(exactMs, 0.5), Percentile(exactMs, 1.0));
  return 0;
}
