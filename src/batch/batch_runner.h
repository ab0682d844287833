#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "batch/batch_model.h"
#include "effects/old_film.h"
#include "effects/old_film_file.h"
#include "media/ff_encoder.h"
#include "media/wave_input.h"
#include "output/conversion_job.h"
#include "output/option_builder.h"
#include "output/output_choices.h"
#include "watermark/compose_frame.h"

namespace orv {

struct AppState;

// How one source of a batch ended.
enum class FileStatus { Converted, Damaged, Failed, Stopped, Skipped };

// "converted", "damaged", "failed", "stopped", "skipped": the words reports use.
QString FileStatusName(FileStatus status);

struct FileOutcome {
  int Row = -1; // the source's entry in the batch model
  QString SourceFile;
  FileStatus Status = FileStatus::Skipped;
  QString OutputFile; // converted or damaged: the output as published; otherwise empty
  // Failed: why (the encoder's text, or the refusal when the task was set up). Damaged: what
  // was lost, a line per input. Converted or damaged: then what the output leaves out, a
  // line each ("subtitles left out: AVI cannot hold text subtitles").
  QString Text;
  int DamagedFrames = 0;
  bool RefusedWhenQueued = false; // failed before anything was converted
  // Failed on the output's disk or folder in a way every next file would too: the batch is
  // paused before the next file, which waits for Resume (once there is room) or Stop.
  bool BatchPaused = false;
};

// The damaged-frame counts in a damaged task's text, one line per input.
int DamagedFrames(const QString &damageText);

// What queuing one source's task came to.
struct SourceTaskResult {
  int TaskIndex = -1; // the task's index, or -1 when the encoder refused it
  QString Message;    // on failure: the message to show, titled with the application's title
};

// Queues one task: the source, the generated silence as second input when there is one (its
// sound then replaces the source's, as ConversionJob::AddSilentInput maps it), and the
// output, given to the encoder as the typed job with its text. A refused task is taken out
// again; the tasks queued before it stay.
SourceTaskResult AddSourceTask(TFFEncoder &encoder, const TInputOptions &input, ConversionJob job,
                               const QString &outputFile, const TInputOptions *silence);

// The silence a source without sound is given: 16-bit stereo samples at 44100 Hz, every
// sample 1, for the source's duration plus two seconds (the task ends with the picture).
// Each source gets its own adapter; every adapter stays until the next batch, so that no task
// outlives what it reads.
class SilentTracks {
public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;
  // Buffers after which the data ends, whatever the length (about 3 h 32 min).
  static constexpr int64_t kMaxBuffers = 550000;
  // The input option text of every silent track.
  static const QString kOptionText;

  // The input of a source of this duration, read by the task that converts it.
  TInputOptions Make(int64_t durationUs);
  // Forgets every adapter; only when no task is left that reads one.
  void Clear() { adapters_.clear(); }

  // Sample frames of the track of a source of this duration: duration + 2 s, to the sample.
  static int64_t SampleFrames(int64_t durationUs);
  // Fills buffer, the count-th of a track of totalFrames, with (size / 2 / channels) frames of
  // value 1, or with what is left of the track; -1 once it is over or past kMaxBuffers.
  static int Fill(uint8_t *buffer, int size, int64_t count, int channels, int64_t totalFrames);

private:
  std::deque<TWaveInputAdapter> adapters_; // a deque: a task holds a pointer to its adapter
};

// How far queuing got.
struct BatchQueueResult {
  int Added = 0;
  int Refused = 0;
  bool Cancelled = false;
  bool Started = false; // the encoder took the tasks and runs them
  QString StartError;   // why it could not start them, when it could not
};

// One batch from its sources to its outputs, for the output window and the command line
// alike. Owns what a batch needs, in the order it must go: the old-film clip and the effect
// context the frames read, the frozen watermark of each task, the silent tracks, and the
// encoder, which goes first so that no task outlives what it reads. The sources, the watermark
// and the flags are those of the state it was made with.
//
// Main thread only. Queuing takes one source per turn of the event loop, so that the window
// stays live and a Stop is heard between two sources; every callback comes on the main thread.
class BatchRunner : public QObject {
  Q_OBJECT
public:
  explicit BatchRunner(AppState &state, QObject *parent = nullptr);
  ~BatchRunner() override;

  // Queues a task per source of the state's list, in order, then starts them. A source that is
  // refused is told (OnFileEnded) and left out, and marks the batch interrupted: no completion
  // action. False, with nothing done, while a batch is queued or converted.
  bool Start(const OutputChoices &choices);
  // Why choices cannot convert any file (an output folder that takes no files, a hardware
  // encoder without its device), told once before a batch instead of once a file; empty when
  // they can.
  static QString Refusal(const OutputChoices &choices);
  void Pause();
  void Resume();
  // Ends queuing and converting. The file converting ends as stopped, its partial output
  // removed; every source not ended is told skipped. Waits until nothing runs.
  void Stop();

  bool Queuing() const { return queuing_; }
  // Queuing, or converting (also while paused).
  bool Active() const;

  TFFEncoder &Encoder() { return encoder_; }
  BatchModel &Model() { return model_; }
  // The effects' shared context: a window that shows the old film lends its own clip here.
  EffectContext &Effects() { return effects_; }
  // Opens this runner's own old-film clip into the effects; false when it cannot be read.
  bool OpenOldFilm(const QString &path);

  // Queuing has reached the next source: the current-progress gauge (0, 33, 66 for three).
  std::function<void(int percent)> OnQueueProgress;
  // Queuing ended: whether the tasks started, or what kept them from it.
  std::function<void(const BatchQueueResult &)> OnQueued;
  // One call per source that ends: refused when queued, converted, damaged, failed, stopped,
  // or skipped by a stop.
  std::function<void(const FileOutcome &)> OnFileEnded;
  // The encoder's records as they come, for the window's batch events.
  std::function<void(const TProgressInfo &)> OnProgress;
  std::function<void(const TTerminateInfo &)> OnRecord;
  // Nothing is left to convert: after the closing record, or after a stop.
  std::function<void()> OnFinished;

private:
  void QueueNext();
  void EndQueuing(bool cancelled);
  void OnEncoderTerminate(const TTerminateInfo &info);
  void TellFile(FileOutcome outcome);
  void TellUnended(bool running);

  AppState &state_;
  OldFilmFile oldFilm_; // read by tasks until the encoder is gone
  EffectContext effects_;
  TaskComposers composers_;
  SilentTracks silence_;
  TFFEncoder encoder_;
  BatchModel model_;

  // The batch being queued: its choices, its names and the next source.
  OutputChoices choices_;
  BatchOutputNames names_;
  bool pictureChanged_ = false;
  int next_ = 0;
  bool queuing_ = false;
  BatchQueueResult queued_;
  std::vector<bool> told_;   // a row's end has been told
  bool stoppedTold_ = false; // a file of this batch was told stopped
};

} // namespace orv
