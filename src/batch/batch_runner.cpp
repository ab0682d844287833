/*
 * Runs one batch of conversions. Start clears what an earlier batch left and resets the model.
 * QueueNext then adds one source per turn of the event loop through AddSourceTask, giving a source
 * without audio a generated silent track, and freezes that task's watermark. EndQueuing either
 * starts the encoder or drops everything on a cancel. OnEncoderTerminate turns each encoder record
 * into a FileOutcome. Every outcome passes through TellFile, whose told_ flags let each row be
 * told once. Stop and TellUnended report the rows that never got a record as stopped or skipped.
 */
#include "batch/batch_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/app_state.h"
#include "core/dot_decimal.h"
#include "media/hardware_encoders.h"
#include "output/option_rules.h"
#include "output/profiles.h"

namespace orv {

// Skipped breaks out to the return below, so any value the switch does not name also reads
// "skipped".
QString FileStatusName(FileStatus status) {
  switch (status) {
  case FileStatus::Converted:
    return QStringLiteral("converted");
  case FileStatus::Damaged:
    return QStringLiteral("damaged");
  case FileStatus::Failed:
    return QStringLiteral("failed");
  case FileStatus::Stopped:
    return QStringLiteral("stopped");
  case FileStatus::Skipped:
    break;
  }
  return QStringLiteral("skipped");
}

// Example: "a.mp4, 12 damaged frames\nb.mp4, 3 damaged frames" gives 15. "x 5 damaged frames"
// lacks the ", " and "12 damaged framesets" goes on as a word, so neither counts. A digit run too
// long for int adds 0, since toInt fails.
int DamagedFrames(const QString &damageText) {
  // ", N damaged frames", read by hand: a regular expression matches nothing in a text that
  // names a file by bytes which are not UTF-8.
  const QString mark = QStringLiteral(" damaged frames");
  const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  int frames = 0;
  // The next search starts one past the last mark, so every occurrence is visited once.
  for (qsizetype at = damageText.indexOf(mark); at >= 0; at = damageText.indexOf(mark, at + 1)) {
    qsizetype start = at;
    while (start > 0 && isDigit(damageText[start - 1])) --start;
    const qsizetype end = at + mark.size();
    const bool wordGoesOn =
        end < damageText.size() && (damageText[end].isLetterOrNumber() || damageText[end] == u'_');
    // start == at means no digit stood before the mark; start < 2 leaves no room for the ", " that
    // must precede the number.
    if (start == at || start < 2 || QStringView(damageText).mid(start - 2, 2) != u", " ||
        wordGoesOn)
      continue;
    frames += damageText.mid(start, at - start).toInt();
  }
  return frames;
}

// job is a copy, so AddSilentInput changes only this task's job. A task refused by AddTask needs
// no removal, since nothing was added.
SourceTaskResult AddSourceTask(TFFEncoder &encoder, const TInputOptions &input, ConversionJob job,
                               const QString &outputFile, const TInputOptions *silence) {
  SourceTaskResult result;
  const int task = encoder.AddTask(input.FileName, input);
  if (task < 0) {
    result.Message = QStringLiteral("File open error: ") + encoder.LastError();
    return result;
  }
  if (silence) {
    if (encoder.AddInput(task, silence->FileName, *silence) < 0) {
      result.Message = QStringLiteral("Cannot do convert, Error: ") + encoder.LastError();
      encoder.RemoveTask(task);
      return result;
    }
    job.AddSilentInput(silence->FileName);
  }
  TOutputOptions output = job.OutputOptions(outputFile);
  // Another run may publish under the same name first; the output then takes the next.
  output.NextFileName = &NextOutputName;
  if (encoder.SetOutput(task, output.FileName, output) < 0) {
    result.Message = QStringLiteral("Cannot do Run, error: ") + encoder.LastError();
    encoder.RemoveTask(task);
    return result;
  }
  result.TaskIndex = task;
  return result;
}

// The rate and channel count here must stay equal to kSampleRate and kChannels, which Fill and
// SampleFrames use.
const QString SilentTracks::kOptionText =
    QStringLiteral("-f waveinput -ar 44100 -ac 2 -sample_fmt s16");

// Example: a 10 s source (10000000 us) gives 12 s, so 12 × 44100 = 529200 sample frames. A
// negative result is clamped to 0.
int64_t SilentTracks::SampleFrames(int64_t durationUs) {
  // The length a wave file of "duration + 2" seconds, written as a decimal text, held.
  const double seconds = DotDecimal(double(durationUs + 2000000) / 1000000.0).toDouble();
  return std::max<int64_t>(0, std::llround(seconds * kSampleRate));
}

// The data before buffer count is taken as count × kFramesPerBuffer frames. Samples are 16-bit, so
// 2 bytes each. Example: size 4096 with 2 channels gives 1024 frames and returns 4096, or fewer on
// the track's last buffer.
int SilentTracks::Fill(uint8_t *buffer, int size, int64_t count, int channels,
                       int64_t totalFrames) {
  if (count > kMaxBuffers || channels < 1 || size < 0) return -1;
  const int64_t done = count * TWaveInputAdapter::kFramesPerBuffer;
  if (done >= totalFrames) return -1;
  const int frames = int(std::min<int64_t>(size / 2 / channels, totalFrames - done));
  auto *samples = reinterpret_cast<int16_t *>(buffer);
  std::fill(samples, samples + frames * channels, int16_t(1));
  return frames * channels * 2;
}

// emplace_back on a deque keeps the earlier adapters at their addresses, so the WaveInput pointers
// handed to earlier tasks stay good. The lambda carries its own frame total.
TInputOptions SilentTracks::Make(int64_t durationUs) {
  TWaveInputAdapter &adapter = adapters_.emplace_back();
  const int64_t total = SampleFrames(durationUs);
  adapter.OnReadWaveData = [total](uint8_t *buffer, int size, int64_t count, int channels) {
    return Fill(buffer, size, count, channels, total);
  };
  TInputOptions input;
  // A label for the encoder, not a path on disk.
  input.FileName = QStringLiteral("silent track");
  input.OptionText = kOptionText;
  input.WaveInput = &adapter;
  return input;
}

// The video hook lets the composers lay each task's frozen watermark on its frames. Progress is
// forwarded only while someone listens.
BatchRunner::BatchRunner(AppState &state, QObject *parent)
    : QObject(parent), state_(state), composers_(SharedEffects{state.EffectBusy, effects_}) {
  encoder_.OnVideoInputHook = [this](TVideoHookInfo &info) { composers_.Compose(info); };
  encoder_.OnProgress = [this](const TProgressInfo &info) {
    if (OnProgress) OnProgress(info);
  };
  encoder_.OnTerminate = [this](const TTerminateInfo &info) { OnEncoderTerminate(info); };
}

// Progress and terminate callbacks are dropped before Stop, so stopping reports nothing to owners
// being torn down. The video hook is cleared only after Stop.
BatchRunner::~BatchRunner() {
  encoder_.OnProgress = nullptr;
  encoder_.OnTerminate = nullptr;
  encoder_.Stop();
  encoder_.OnVideoInputHook = nullptr;
  // Only this runner's own clip is unhooked; a clip lent by a window is left as it is.
  if (effects_.Clip == &oldFilm_) effects_.Clip = nullptr;
}

// The clip is swapped under the same EffectBusy lock the composers were given, so no frame reads
// it halfway through.
bool BatchRunner::OpenOldFilm(const QString &path) {
  if (!oldFilm_.Open(path)) return false;
  std::lock_guard lock(state_.EffectBusy);
  effects_.Clip = &oldFilm_;
  return true;
}

bool BatchRunner::Active() const {
  return queuing_ || encoder_.Working();
}

// A folder that does not exist passes here; the output window refuses it before calling this. The
// temporary probe file is removed when it goes out of scope.
QString BatchRunner::Refusal(const OutputChoices &choices) {
  // Asking the file system beats reading permission bits, which say yes to root.
  if (choices.ToNewFolder && QFileInfo(choices.OutputFolder).isDir()) {
    QTemporaryFile probe(QDir(choices.OutputFolder).filePath(QStringLiteral(".orvanel-XXXXXX")));
    if (!probe.open())
      return QStringLiteral("Can not write into the output folder '%1' (%2): please choose "
                            "another output folder.")
          .arg(choices.OutputFolder, probe.errorString());
  }
  const QString hardware = ChosenHardwareEncoder(choices);
  if (hardware.isEmpty()) return {};
  const QString &key = OutputFormats()[choices.Format].Key;
  return HardwareEncoderRefusal(hardware, QString::fromLatin1(ModernEncodingOf(key).videoEncoder));
}

// The encoder's tasks are cleared before the composers and silent tracks, so no task is left
// reading a watermark or adapter that is gone. The first source is queued on the next turn of the
// event loop, so Start returns before any task exists.
bool BatchRunner::Start(const OutputChoices &choices) {
  if (Active()) return false;
  // Tasks left by an earlier batch would shift every index of this one.
  encoder_.ClearTasks();
  composers_.Clear();
  silence_.Clear();
  choices_ = choices;
  names_.clear();
  pictureChanged_ = PictureChanged(state_.LayerList, state_.Effects);
  next_ = 0;
  queued_ = {};
  QStringList sourceFiles;
  for (const SourceRecord *source : state_.SourceList) sourceFiles << source->FileName;
  model_.SetSources(sourceFiles);
  told_.assign(size_t(sourceFiles.size()), false);
  stoppedTold_ = false;
  queuing_ = true;
  if (OnQueueProgress) OnQueueProgress(0);
  QTimer::singleShot(0, this, &BatchRunner::QueueNext);
  return true;
}

void BatchRunner::QueueNext() {
  if (!queuing_) return;
  const int count = int(state_.SourceList.size());
  // The told_ bound also ends queuing if the source list grew after Start.
  if (next_ >= count || next_ >= int(told_.size())) {
    EndQueuing(false);
    return;
  }
  const int row = next_++;
  const SourceRecord &source = *state_.SourceList[row];
  const BuiltInput builtInput = BuildInputOptions(source);
  const BuiltOutput builtOutput = BuildOutputOptions(choices_, source, pictureChanged_, names_);
  TInputOptions input;
  input.FileName = builtInput.FileName;
  input.OptionText = builtInput.OptionText;

  model_.SetState(row, BatchEntryState::Probing);
  TInputOptions silence;
  if (source.AudioChannels < 1) silence = silence_.Make(source.Duration);
  const SourceTaskResult task =
      AddSourceTask(encoder_, input, builtOutput.Job, builtOutput.FileName,
                    source.AudioChannels < 1 ? &silence : nullptr);
  if (task.TaskIndex < 0) {
    ++queued_.Refused;
    state_.BatchInterrupted = true;
    model_.SetState(row, BatchEntryState::Failed, task.Message);
    FileOutcome outcome;
    outcome.Row = row;
    outcome.SourceFile = source.FileName;
    outcome.Status = FileStatus::Failed;
    outcome.Text = task.Message;
    outcome.RefusedWhenQueued = true;
    TellFile(outcome);
  } else {
    ++queued_.Added;
    model_.SetQueued(row, task.TaskIndex, builtOutput.FileName);
    // The watermark this task's frames get is the one of this moment.
    composers_.Queue(task.TaskIndex, state_.LayerList, state_.Effects);
  }
  // Integer division: 3 sources give 100/3 = 33, so 0, 33, 66. Over 100 sources the step is 0 and
  // the gauge stays at 0.
  if (OnQueueProgress) OnQueueProgress(row * (100 / count));
  if (!queuing_) return; // stopped from within a callback
  QTimer::singleShot(0, this, &BatchRunner::QueueNext);
}

// A cancel clears every queued task and tells each untold row skipped (no file was converting). A
// batch with nothing added only resets the totals.
void BatchRunner::EndQueuing(bool cancelled) {
  // Still queuing until the model runs, so that the batch never looks over in between.
  queued_.Cancelled = cancelled;
  if (cancelled) {
    encoder_.ClearTasks();
    model_.Stop();
    TellUnended(false);
    model_.ResetTotals();
  } else if (queued_.Added == 0) {
    model_.ResetTotals();
  } else {
    model_.SetFilePercent(0);
    state_.LastOutputFile.clear();
    RewindOldFilm(effects_, state_.EffectBusy);
    queued_.Started = encoder_.StartTask();
    if (queued_.Started) {
      model_.Start();
    } else {
      queued_.StartError = encoder_.LastError();
      model_.ResetTotals();
    }
  }
  queuing_ = false;
  // Copied before the callback, which may start another batch and reset queued_.
  const BatchQueueResult result = queued_;
  if (OnQueued) OnQueued(result);
  // A started batch gets OnFinished later, from the encoder's closing record or from Stop.
  if (!result.Started && OnFinished) OnFinished();
}

void BatchRunner::Pause() {
  encoder_.Pause();
  model_.SetPaused(true);
}

void BatchRunner::Resume() {
  encoder_.Resume();
  model_.SetPaused(false);
}

// Stopping while only queuing cancels the queuing; nothing has converted yet.
void BatchRunner::Stop() {
  state_.BatchInterrupted = true;
  if (queuing_ && !encoder_.Working()) {
    EndQueuing(true);
    return;
  }
  const bool running = encoder_.Working();
  encoder_.Stop();
  // Tasks that ended before the stop have their records queued: told first, a file that was
  // converted is never told stopped.
  QCoreApplication::sendPostedEvents(&encoder_, QEvent::MetaCall);
  model_.Stop();
  // Nothing ran: the model is stopped, but no rows are told and OnFinished is not sent.
  if (!running) return;
  // The record of the task converting may have come with them: then none is left converting.
  TellUnended(!stoppedTold_);
  // A stopped batch sends no closing record.
  if (OnFinished) OnFinished();
}

// Example: row 0 converted, rows 1 and 2 untold and queued, running true: row 1 is told stopped
// and row 2 skipped. A row without a task index can never be the converting one.
void BatchRunner::TellUnended(bool running) {
  // Tasks run in order: the first one without an end was converting, the others never started.
  for (int row = 0; row < int(told_.size()) && row < model_.Count(); ++row) {
    if (told_[size_t(row)]) continue;
    const BatchEntry &entry = model_.Entry(row);
    FileOutcome outcome;
    outcome.Row = row;
    outcome.SourceFile = entry.SourceFile;
    outcome.Status = running && entry.TaskIndex >= 0 ? FileStatus::Stopped : FileStatus::Skipped;
    if (outcome.Status == FileStatus::Stopped) running = false;
    TellFile(outcome);
  }
}

void BatchRunner::TellFile(FileOutcome outcome) {
  // Rows outside the batch, such as -1 for a task the model does not know, are dropped, as are
  // rows already told.
  if (outcome.Row < 0 || outcome.Row >= int(told_.size()) || told_[size_t(outcome.Row)]) return;
  told_[size_t(outcome.Row)] = true;
  if (outcome.Status == FileStatus::Stopped) stoppedTold_ = true;
  if (OnFileEnded) OnFileEnded(outcome);
}

// Completed wins over Damaged, and Damaged over Failed; a record with none of these is a stop. A
// negative task index marks the closing record, which follows every task's record.
void BatchRunner::OnEncoderTerminate(const TTerminateInfo &info) {
  if (info.TaskIndex >= 0) {
    FileOutcome outcome;
    outcome.Row = model_.RowOfTask(info.TaskIndex);
    if (outcome.Row >= 0) outcome.SourceFile = model_.Entry(outcome.Row).SourceFile;
    // Another run may have published under the planned name first.
    const QString output = !info.FileName.isEmpty()
                               ? info.FileName
                               : encoder_.GetOutputOptions(info.TaskIndex).FileName;
    if (info.Completed) {
      outcome.Status = FileStatus::Converted;
      outcome.OutputFile = output;
      outcome.Text = info.Warnings;
    } else if (info.Damaged) {
      outcome.Status = FileStatus::Damaged;
      outcome.OutputFile = output;
      outcome.Text =
          info.Warnings.isEmpty() ? info.ErrorText : info.ErrorText + u'\n' + info.Warnings;
      outcome.DamagedFrames = DamagedFrames(info.ErrorText);
    } else if (info.Failed) {
      outcome.Status = FileStatus::Failed;
      outcome.Text = info.ErrorText;
      outcome.BatchPaused = info.OutputFault;
      // An output fault pauses the model before the next file; Resume or Stop decides what
      // follows.
      if (info.OutputFault) model_.SetPaused(true);
    } else {
      outcome.Status = FileStatus::Stopped;
    }
    TellFile(outcome);
  }
  // Every record reaches OnRecord, including those no row was told for.
  if (OnRecord) OnRecord(info);
  if (info.TaskIndex < 0 && OnFinished) OnFinished();
}

} // namespace orv
