#pragma once

#include <QString>
#include <functional>

#include "media/ff_encoder.h"
#include "output/output_choices.h"

namespace orv {

struct AppState;
class BatchModel;
class SilentTrackWriter;

// What queuing one source's task came to.
struct SourceTaskResult {
  int TaskIndex = -1; // the task's index, or -1 when the encoder refused it
  QString Message;    // on failure: the message to show, titled with the application's title
};

// Queues one task: the source, the silent wave as second input when secondInput is not
// empty (its audio then replaces the source's: "-c:a copy" is dropped and the source's first
// stream and the wave's audio are mapped), and the output. A refused task is taken out
// again; the tasks queued before it stay.
SourceTaskResult AddSourceTask(TFFEncoder &encoder, const TInputOptions &input,
                               TOutputOptions output, const QString &secondInput);

// What the caller sees while the sources are queued.
struct BatchQueueHooks {
  std::function<void(int percent)> SetGauge; // the current-progress gauge
  // A refused task's message, with the source it concerns.
  std::function<void(const QString &source, const QString &message)> ShowError;
  std::function<bool()> Cancelled; // asked after every wait for events
  // A task was queued: the moment to freeze the watermark its frames get.
  std::function<void(int taskIndex)> TaskQueued;
};

struct BatchQueueResult {
  int Added = 0;
  int Refused = 0;
  bool Cancelled = false;
};

// Queues one task per source of state.SourceList, in list order, writing silent waves for
// sources without audio and letting events run while it waits for them. A refused source is
// reported, marks the batch interrupted (no completion action) and is left out: the others
// still convert. The model gets one entry per source and follows each through writing its
// wave, setting up its task, and Queued or Failed; sources a cancel kept from being queued
// are Skipped. Starts nothing.
BatchQueueResult QueueSources(AppState &state, TFFEncoder &encoder, SilentTrackWriter &waveWriter,
                              const OutputChoices &choices, BatchModel &model,
                              const BatchQueueHooks &hooks);

} // namespace orv
