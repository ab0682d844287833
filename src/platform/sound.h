#pragma once

#include <QString>

namespace orv {

// Plays a WAV file without waiting for it to end. A new sound replaces one still playing.
// False when the file cannot be read or no audio device opens; the caller carries on.
// Main thread only.
bool PlaySoundAsync(const QString &wavFile);

// Stops a sound still playing and releases the audio device (at exit).
void StopSound();

} // namespace orv
