/*
 * Builds a batch's encoder tasks from the application's source list one at a time and records each
 * outcome in the batch model. QueueSources sets the model's sources, prepares a silent wave for a
 * source without audio, builds input and output options, and hands them to AddSourceTask.
 * AddSourceTask adds the task, its optional second input and its output to the encoder, removing
 * the task again on any failure. Hooks report the gauge, errors and queued tasks, and are polled
 * for cancellation after each source.
 */
#include "batch/batch_run.h"

#include <QCoreApplication>

#include "batch/batch_model.h"
#include "batch/silent_track_writer.h"
#include "core/app_state.h"
#include "output/option_builder.h"

namespace orv {

SourceTaskResult AddSourceTask(TFFEncoder &encoder, const TInputOptions &input,
                               TOutputOptions output, const QString &secondInput) {
  SourceTaskResult result;
  // A negative index means the source could not be opened; the result keeps its constructed task
  // index, which QueueSources treats as refused.
  const int task = encoder.AddTask(input.FileName, input);
  if (task < 0) {
    result.Message = QStringLiteral("File open error: ") + encoder.LastError();
    return result;
  }
  if (!secondInput.isEmpty()) {
    // The second input takes the first's options with only the file name changed.
    TInputOptions second = input;
    second.FileName = secondInput;
    if (encoder.AddInput(task, second.FileName, second) < 0) {
      result.Message = QStringLiteral("Cannot do convert, Error: ") + encoder.LastError();
      // Removing the task on failure leaves no half-built task queued in the encoder.
      encoder.RemoveTask(task);
      return result;
    }
    output.OptionText.remove(QStringLiteral("-c:a copy"));
    // The silent track is made longer than the picture; it ends with it.
    output.OptionText += QString::asprintf(" -map 0:%d -map 1:%d -shortest", 0, 0);
  }
  if (encoder.SetOutput(task, output.FileName, output) < 0) {
    result.Message = QStringLiteral("Cannot do Run, error: ") + encoder.LastError();
    encoder.RemoveTask(task);
    return result;
  }
  result.TaskIndex = task;
  return result;
}

BatchQueueResult QueueSources(AppState &state, TFFEncoder &encoder, SilentTrackWriter &waveWriter,
                              const OutputChoices &choices, BatchModel &model,
                              const BatchQueueHooks &hooks) {
  BatchQueueResult result;
  // Cancelling stops the model, so every entry not yet final becomes Skipped, and the counts so
  // far are returned.
  const auto cancelled = [&] {
    if (!hooks.Cancelled || !hooks.Cancelled()) return false;
    result.Cancelled = true;
    model.Stop();
    return true;
  };
  const bool pictureChanged = PictureChanged(state.LayerList, state.Effects);
  BatchOutputNames names;
  const int count = int(state.SourceList.size());
  QStringList sourceFiles;
  for (const TList_item *source : state.SourceList) sourceFiles << source->FileName;
  model.SetSources(sourceFiles);
  // Waves of an earlier batch are of no use to this one.
  waveWriter.RemoveWaves();
  if (hooks.SetGauge) hooks.SetGauge(0);
  for (int i = 0; i < count; ++i) {
    const TList_item &source = *state.SourceList[i];
    QString secondInput;
    bool noWaveFolder = false;
    // A source without audio gets a silent wave, one per source index, as its second input;
    // without a wave folder no task is tried and the entry fails with its own message.
    if (source.AudioChannels < 1) {
      const QString waveFolder = waveWriter.WaveFolder();
      noWaveFolder = waveFolder.isEmpty();
      secondInput = SilentWaveFile(waveFolder, i);
      model.SetState(i, BatchEntryState::WritingSilence);
      if (!noWaveFolder &&
          waveWriter.MakeSilentWave(secondInput, SilentWaveSeconds(source.Duration)))
        waveWriter.WaitUntilWritten();
      if (cancelled()) return result;
    }
    const BuiltInput builtInput = BuildInputOptions(source);
    const BuiltOutput builtOutput = BuildOutputOptions(choices, source, pictureChanged, names);
    TInputOptions input;
    input.FileName = builtInput.FileName;
    input.OptionText = builtInput.OptionText;
    TOutputOptions output;
    output.FileName = builtOutput.FileName;
    output.OptionText = builtOutput.OptionText;
    output.VideoInputHook = builtOutput.VideoInputHook;
    output.VideoHookBitsPixel = builtOutput.VideoHookBitsPixel;
    // Another run may publish under the same name first; the output then takes the next.
    output.NextFileName = &NextOutputName;

    model.SetState(i, BatchEntryState::Probing);
    SourceTaskResult task;
    if (noWaveFolder)
      task.Message = QStringLiteral("Cannot do convert, Error: ") +
                     QStringLiteral("no temporary folder for the silent track");
    else
      task = AddSourceTask(encoder, input, output, secondInput);
    if (task.TaskIndex < 0) {
      ++result.Refused;
      // A refused source marks the batch interrupted, which later keeps the after-done action from
      // running.
      state.BatchInterrupted = true;
      model.SetState(i, BatchEntryState::Failed, task.Message);
      if (hooks.ShowError) hooks.ShowError(source.FileName, task.Message);
    } else {
      ++result.Added;
      model.SetQueued(i, task.TaskIndex, output.FileName);
      if (hooks.TaskQueued) hooks.TaskQueued(task.TaskIndex);
    }
    // Integer steps: with 3 sources the gauge reads 0, 33 and 66; with no sources the loop, and
    // its division, never runs.
    if (hooks.SetGauge) hooks.SetGauge(i * (100 / count));
    // Pending events are processed before the cancel hook is polled, so a request made meanwhile
    // is seen at once.
    QCoreApplication::processEvents();
    if (cancelled()) return result;
  }
  return result;
}

} // namespace orv
