// How quickly a conversion comes to rest after Pause, and how long the owner's event loop is
// ever kept from turning while a conversion runs (what a window would feel):
//   bench_pause INPUT OUTPUT ["OPTION TEXT"]
// Pauses five times, one second apart; prints each pause's delay until the last frame went
// through the hook, and the longest gap between the owner's 10 ms timer ticks.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "media/ff_encoder.h"
#include "media/library_check.h"

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  orv::QuietMediaLibraries();
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT [\"OPTION TEXT\"]\n", argv[0]);
    return 2;
  }
  QElapsedTimer clock;
  clock.start();
  std::atomic<int64_t> lastFrameMs{0};
  orv::TFFEncoder encoder;
  encoder.OnVideoInputHook = [&](orv::TVideoHookInfo &) { lastFrameMs = clock.elapsed(); };
  int status = 0;
  encoder.OnTerminate = [&](const orv::TTerminateInfo &info) {
    if (info.Failed) {
      std::fprintf(stderr, "%s\n", qPrintable(info.ErrorText));
      status = 1;
    }
    if (info.TaskIndex == -1) app.quit();
  };
  const QString input = QString::fromLocal8Bit(argv[1]);
  const int task = encoder.AddTask(input, orv::TInputOptions{input, QString(), nullptr});
  orv::TOutputOptions out;
  out.OptionText = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  out.VideoInputHook = true;
  out.Overwrite = true;
  if (task < 0 || encoder.SetOutput(task, QString::fromLocal8Bit(argv[2]), out) < 0) {
    std::fprintf(stderr, "%s\n", qPrintable(encoder.LastError()));
    return 1;
  }

  int64_t lastTick = 0, longestGap = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const int64_t now = clock.elapsed();
    if (lastTick > 0) longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
  });
  ticks.start(10);

  std::vector<int64_t> delays;
  int64_t pausedAt = 0;
  QTimer pauses;
  QObject::connect(&pauses, &QTimer::timeout, [&] {
    if (!encoder.Working() || delays.size() >= 5) return;
    if (!encoder.Paused()) {
      pausedAt = clock.elapsed();
      encoder.Pause();
      // Whatever still reaches the hook after this belongs to the pause's delay.
      QTimer::singleShot(700, [&] {
        delays.push_back(std::max<int64_t>(0, lastFrameMs - pausedAt));
        encoder.Resume();
      });
    }
  });
  pauses.start(1000);

  encoder.StartTask();
  app.exec();
  for (size_t i = 0; i < delays.size(); ++i)
    std::printf("pause %zu: last frame %lld ms after Pause\n", i + 1,
                static_cast<long long>(delays[i]));
  std::printf("longest gap between 10 ms ticks of the owner's event loop: %lld ms\n",
              static_cast<long long>(longestGap));
  return status;
}
