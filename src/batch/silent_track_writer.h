#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

#include "media/ff_encoder.h"
#include "media/wave_input.h"

namespace orv {

struct AppState;

// The silent-track writer: a second encoder that writes the wave files given as audio to
// sources without any. Lives on the main thread; never shown. SilentAudioBusy in the shared
// state is set while it writes and cleared by its termination event.
class SilentTrackWriter : public QObject {
  Q_OBJECT
public:
  explicit SilentTrackWriter(AppState &state, QObject *parent = nullptr);
  ~SilentTrackWriter() override;

  // Buffers after which the wave data ends whatever "-t" says (about 3 h 32 min).
  static constexpr int64_t kMaxBuffers = 550000;

  // Starts writing fileName, `seconds` long (a DotDecimal text). False, with nothing
  // started, when the wave encoder refused the task.
  bool MakeSilentWave(const QString &fileName, const QString &seconds);

  // Lets the caller's events run until the wave in progress has ended; false when it had to
  // give up on a writer that no longer runs but never reported its end.
  bool WaitUntilWritten();

  // The adapter's data: (size / 2 / channels) frames of 16-bit samples of value 1, or -1
  // once more than kMaxBuffers buffers have been delivered.
  static int ReadWaveData(uint8_t *buffer, int size, int64_t count, int channels);

  // True when the last wave ended with an error (its file is then removed).
  bool LastWaveFailed() const { return lastFailed_; }

  // The folder this batch's waves go to, with a trailing separator: a fresh one private to
  // this process (mode 0700, under the system's temporary folder), so that runs at once never
  // share a wave. Made on first use; empty when it cannot be made.
  QString WaveFolder();
  // Removes the folder and its waves, unless a wave is being written; the next batch gets a
  // new one. The writer's end removes it too.
  void RemoveWaves();
  // The folder of the waves now kept; empty when there is none.
  QString WaveFolderInUse() const { return folder_ ? folder_->path() + u'/' : QString(); }

  TFFEncoder waveEncoder;
  TWaveInputAdapter waveInput;

private:
  void OnWaveEncoderTerminate(const TTerminateInfo &info);

  AppState &state_;
  QString fileName_;
  bool lastFailed_ = false;
  std::unique_ptr<QTemporaryDir> folder_;
};

// folder + "temp" + index + ".wav".
QString SilentWaveFile(const QString &folder, int sourceIndex);

// The wave's length for a source: its duration plus 2 seconds, as DotDecimal text.
QString SilentWaveSeconds(int64_t durationUs);

} // namespace orv
