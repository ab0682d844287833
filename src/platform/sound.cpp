#include "platform/sound.h"

#include <QFile>
#include <SDL2/SDL.h>

namespace orv {

namespace {

bool EnsureAudio() {
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
  // Left to SDL, SIGINT and SIGTERM would only queue an event nobody reads: the program
  // could no longer be ended by the session or by kill once it played a sound.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

} // namespace

SoundPlayer::~SoundPlayer() {
  Stop();
}

void SoundPlayer::Stop() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
}

bool SoundPlayer::PlayAsync(const QString &wavFile) {
  QFile file(wavFile);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (!EnsureAudio()) return false;

  SDL_RWops *rw = SDL_RWFromConstMem(bytes.constData(), static_cast<int>(bytes.size()));
  SDL_AudioSpec spec;
  Uint8 *samples = nullptr;
  Uint32 length = 0;
  if (rw == nullptr || SDL_LoadWAV_RW(rw, 1, &spec, &samples, &length) == nullptr) return false;

  Stop();
  spec.callback = nullptr; // queued: SDL plays it on its own thread
  device_ = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
  bool ok = false;
  if (device_ != 0) {
    ok = SDL_QueueAudio(device_, samples, length) == 0;
    SDL_PauseAudioDevice(device_, 0);
  }
  SDL_FreeWAV(samples);
  return ok;
}

} // namespace orv
