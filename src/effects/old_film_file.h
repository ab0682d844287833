#pragma once

#include <QString>
#include <cstdint>
#include <mutex>

#include "effects/old_film.h"
#include "media/ff_decoder.h"

namespace orv {

// The message of a program folder without its old-film clip.
inline const QString kMissingFilesMessage =
    QStringLiteral("Can not find required files, please reinstall!");

// Where the old-film clip lies: programFolder + "data/oldfilm.dat".
QString OldFilmFilePath(const QString &programFolder);

// The old-film clip read from its file with the media decoder, in 24-bit pictures.
class OldFilmFile : public OldFilmClip {
public:
  OldFilmFile();
  // False when the file cannot be opened or has no picture; the clip is then closed.
  bool Open(const QString &fileName);
  void Close();
  bool IsOpen() const { return decoder_.IsOpen(); }
  // Length of the clip in microseconds; -1 when unknown.
  int64_t DurationUs() const;

  bool Decode() override { return decoder_.Decode(-1); }
  bool AtEnd() override { return decoder_.AtEnd(); }
  void Seek(int64_t timeUs) override { decoder_.Seek(timeUs); }
  bool CopyPicture(QImage &picture) override { return decoder_.CopyPicture(picture); }

private:
  TFFDecoder decoder_;
};

// Rewinds the context's clip, if any, so that the next old-film picture is the clip's first.
// Waits for a run of the effects that holds busy.
void RewindOldFilm(EffectContext &context, std::mutex &busy);

// Seeks the context's clip to timeUs, wrapped into the clip's length, so that the next
// old-film picture is the one of that moment: a still rendered at a time gets that time's
// grain.
void SeekOldFilm(EffectContext &context, OldFilmFile &clip, int64_t timeUs);

} // namespace orv
