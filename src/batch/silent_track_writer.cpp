#include "batch/silent_track_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "core/app_state.h"
#include "core/dot_decimal.h"

namespace orv {

namespace {

// A writer that has stopped working delivers its termination record through the event loop
// at once; waiting this long after it stopped means the record is lost.
constexpr int kLostEndMs = 2000;
constexpr int kTickMs = 20;

} // namespace

SilentTrackWriter::SilentTrackWriter(AppState &state, QObject *parent)
    : QObject(parent), state_(state) {
  setObjectName(QStringLiteral("SilentTrackWriter"));
  waveInput.OnReadWaveData = &SilentTrackWriter::ReadWaveData;
  waveEncoder.OnTerminate = [this](const TTerminateInfo &info) { OnWaveEncoderTerminate(info); };
}

SilentTrackWriter::~SilentTrackWriter() {
  waveEncoder.OnTerminate = nullptr;
  waveEncoder.Stop(1);
  folder_.reset();
}

QString SilentTrackWriter::WaveFolder() {
  if (!folder_) {
    folder_ =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvanel-waves-XXXXXX"));
    if (!folder_->isValid()) {
      folder_.reset();
      return {};
    }
  }
  return folder_->path() + u'/';
}

void SilentTrackWriter::RemoveWaves() {
  if (waveEncoder.Working()) return;
  folder_.reset();
}

bool SilentTrackWriter::MakeSilentWave(const QString &fileName, const QString &seconds) {
  // A wave still being written (its writer was given up on) must not be cleared under it.
  if (waveEncoder.Working()) return false;
  // A file left by an earlier batch must not pass for this one's if the writing fails.
  QFile::remove(fileName);
  fileName_ = fileName;
  lastFailed_ = false;
  waveEncoder.ClearTasks();
  TInputOptions input;
  input.OptionText = QStringLiteral("-f waveinput -ar 44100 -ac 2 -sample_fmt s16");
  input.WaveInput = &waveInput;
  const int task = waveEncoder.AddTask(QStringLiteral("WIA"), input);
  if (task < 0) return false;
  TOutputOptions output;
  output.OptionText = QStringLiteral("-t ") + seconds;
  // A wave left by an earlier batch in the same folder is written again.
  output.Overwrite = true;
  if (waveEncoder.SetOutput(task, fileName, output) < 0) {
    waveEncoder.RemoveTask(task);
    return false;
  }
  state_.SilentAudioBusy = true;
  if (!waveEncoder.StartTask(1)) {
    state_.SilentAudioBusy = false;
    return false;
  }
  return true;
}

bool SilentTrackWriter::WaitUntilWritten() {
  QElapsedTimer idle;
  // Processing with a time limit never sleeps: the wait would spin a core the writer needs.
  // It sleeps until an event comes instead, and the tick makes one now and then, so that a
  // writer that stopped without its record is still noticed.
  QTimer tick;
  tick.start(kTickMs);
  while (state_.SilentAudioBusy) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (waveEncoder.Working()) {
      idle.invalidate();
    } else if (!idle.isValid()) {
      idle.start();
    } else if (idle.elapsed() > kLostEndMs) {
      state_.SilentAudioBusy = false;
      return false;
    }
  }
  return true;
}

int SilentTrackWriter::ReadWaveData(uint8_t *buffer, int size, int64_t count, int channels) {
  if (count > kMaxBuffers) return -1;
  if (channels < 1 || size < 0) return -1;
  const int frames = size / 2 / channels;
  auto *samples = reinterpret_cast<int16_t *>(buffer);
  for (int i = 0; i < frames * channels; ++i) samples[i] = 1;
  return size;
}

void SilentTrackWriter::OnWaveEncoderTerminate(const TTerminateInfo &info) {
  // Only the record after the last task comes once the writer no longer counts as working,
  // so that the next wave can start the moment the flag is clear.
  if (info.Failed) {
    lastFailed_ = true;
    QFile::remove(fileName_);
  }
  if (info.TaskIndex < 0) state_.SilentAudioBusy = false;
}

QString SilentWaveFile(const QString &folder, int sourceIndex) {
  return folder + QStringLiteral("temp") + QString::number(sourceIndex) + QStringLiteral(".wav");
}

QString SilentWaveSeconds(int64_t durationUs) {
  return DotDecimal(double(durationUs + 2000000) / 1000000.0);
}

} // namespace orv
