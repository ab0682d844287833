#include "effects/old_film_file.h"

namespace orv {

QString OldFilmFilePath(const QString &programFolder) {
  QString folder = programFolder;
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QStringLiteral("data/oldfilm.dat");
}

OldFilmFile::OldFilmFile() {
  // The effects work on 24-bit pictures: no conversion between the decoder and the blend.
  decoder_.SetHookBitsPixel(24);
}

bool OldFilmFile::Open(const QString &fileName) {
  if (!decoder_.LoadFile(fileName) || decoder_.VideoStreamIndex() < 0) {
    decoder_.CloseFile();
    return false;
  }
  // A file that opens but decodes nothing is as good as missing.
  if (!decoder_.Decode(-1)) {
    decoder_.CloseFile();
    return false;
  }
  decoder_.Seek(0);
  return true;
}

void OldFilmFile::Close() {
  decoder_.CloseFile();
}

int64_t OldFilmFile::DurationUs() const {
  return IsOpen() ? decoder_.FileStreamInfo().Duration : -1;
}

void RewindOldFilm(EffectContext &context, std::mutex &busy) {
  std::lock_guard lock(busy);
  if (context.Clip != nullptr) context.Clip->Seek(0);
}

void SeekOldFilm(EffectContext &context, OldFilmFile &clip, int64_t timeUs) {
  if (context.Clip != &clip || !clip.IsOpen()) return;
  const int64_t length = clip.DurationUs();
  clip.Seek(length > 0 ? ((timeUs % length) + length) % length : 0);
}

} // namespace orv
