#pragma once

#include <QString>

#include <SDL2/SDL_audio.h>

namespace orv {

// Plays WAV files on an audio device it opens for each sound and closes when a new one starts,
// on Stop and on destruction. Main thread only.
class SoundPlayer {
public:
  SoundPlayer() = default;
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer &) = delete;
  SoundPlayer &operator=(const SoundPlayer &) = delete;

  // Plays a WAV file without waiting for it to end. A new sound replaces one still playing.
  // False when the file cannot be read or no audio device opens; the caller carries on.
  bool PlayAsync(const QString &wavFile);
  // Stops a sound still playing and releases the audio device.
  void Stop();
  // True while a device is held (a sound plays or has played and was not stopped).
  bool HoldsDevice() const { return device_ != 0; }

private:
  SDL_AudioDeviceID device_ = 0;
};

} // namespace orv
