// Converts one file the way the program does, for the comparison script next to this file:
//   bench_encoder INPUT OUTPUT "OPTION TEXT" [--hook]
// --hook asks for the video-input hook with a hook that does nothing. Prints the wall time.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "media/ff_encoder.h"

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT \"OPTION TEXT\" [--hook]\n", argv[0]);
    return 2;
  }
  const bool hook = argc > 4 && QByteArray(argv[4]) == "--hook";
  orv::TFFEncoder encoder;
  encoder.OnVideoInputHook = [](orv::TVideoHookInfo &) {};
  int status = 0;
  encoder.OnTerminate = [&](const orv::TTerminateInfo &info) {
    if (info.Failed) {
      std::fprintf(stderr, "%s\n", qPrintable(info.ErrorText));
      status = 1;
    }
    if (info.TaskIndex == -1) app.quit();
  };
  QElapsedTimer clock;
  clock.start();
  const QString input = QString::fromLocal8Bit(argv[1]);
  const int task = encoder.AddTask(input, orv::TInputOptions{input, QString(), nullptr});
  orv::TOutputOptions out;
  out.OptionText = QString::fromLocal8Bit(argv[3]);
  out.VideoInputHook = hook;
  out.Overwrite = true;
  if (task < 0 || encoder.SetOutput(task, QString::fromLocal8Bit(argv[2]), out) < 0) {
    std::fprintf(stderr, "%s\n", qPrintable(encoder.LastError()));
    return 1;
  }
  encoder.StartTask();
  app.exec();
  std::printf("%.3f\n", clock.elapsed() / 1000.0);
  return status;
}
