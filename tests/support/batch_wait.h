#pragma once

#include <QEventLoop>
#include <QList>
#include <QTimer>

#include "batch/batch_runner.h"
#include "output/output_choices.h"

namespace orv::test {

// What a batch came to: how queuing ended and every file's end, in the order told.
struct BatchRun {
  bool Started = false; // Start took the batch
  BatchQueueResult Queued;
  QList<FileOutcome> Files;
  bool TimedOut = false;
};

// Starts the runner's batch over the state's sources and lets events run until it has
// finished, or until timeoutMs have passed. Takes the runner's news callbacks for the time.
inline BatchRun RunBatch(BatchRunner &runner, const OutputChoices &choices,
                         int timeoutMs = 120000) {
  BatchRun run;
  QEventLoop loop;
  bool finished = false;
  runner.OnQueued = [&](const BatchQueueResult &result) { run.Queued = result; };
  runner.OnFileEnded = [&](const FileOutcome &outcome) { run.Files << outcome; };
  runner.OnFinished = [&] {
    finished = true;
    loop.quit();
  };
  run.Started = runner.Start(choices);
  if (run.Started && !finished) {
    QTimer::singleShot(timeoutMs, &loop, [&] {
      run.TimedOut = true;
      loop.quit();
    });
    loop.exec();
  }
  if (run.TimedOut) runner.Stop();
  runner.OnQueued = nullptr;
  runner.OnFileEnded = nullptr;
  runner.OnFinished = nullptr;
  return run;
}

} // namespace orv::test
