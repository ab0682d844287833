#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/effect_random.h"

namespace orv {

// One vertical scratch of the old-film look, drifting sideways a little every frame.
class ScratchLine {
public:
  double X = 0;          // horizontal position, pixels
  double Drift = 0;      // added to X after each frame
  int32_t Life = 0;      // frames left
  uint32_t PenColor = 0; // 0x00BBGGRR, always black
  bool Finished = false; // set when Life reaches 0

  // Draws the scratch as a one-pixel column at round(X) over the whole height of a 24-bit
  // working picture (clipped when off the picture), then advances X and Life.
  void Draw(QImage &bitmap);
};

using ScratchLines = std::vector<std::unique_ptr<ScratchLine>>;

// A new scratch for a picture `width` pixels wide: X 0 .. width - 1, drift one of
// -1.0, -0.8, ..., 0.8 pixels per frame, 10 .. 99 frames to live.
std::unique_ptr<ScratchLine> NewScratch(int width, EffectRandom &random);

// Empties the list and appends `count` new scratches for the width.
void NewScratches(ScratchLines &list, int count, int width, EffectRandom &random);

// The short clip of grain and dust multiplied over old-film pictures. The effect window
// connects the real clip file; tests supply frames of their own. Called on the thread
// that runs ApplyEffects, never twice at once.
class OldFilmClip {
public:
  virtual ~OldFilmClip() = default;
  // Decodes the next picture; false when there is none.
  virtual bool Decode() = 0;
  // True once the clip has been read to its end.
  virtual bool AtEnd() = 0;
  // The next Decode starts at timeUs.
  virtual void Seek(int64_t timeUs) = 0;
  // The last decoded picture, any format; false when there is none.
  virtual bool CopyPicture(QImage &picture) = 0;
};

// What the effects keep from one frame to the next. Owned by the effect window; the frame
// hooks use the same one. Not thread-safe: EffectBusy keeps runs apart.
struct EffectContext {
  ScratchLines ScratchList;
  OldFilmClip *Clip = nullptr; // not owned; none means no overlay
  EffectRandom Random;
};

// The next clip picture, dropping one picture before it and rewinding at the end. False
// when the clip gives no picture even after rewinding.
bool NextClipPicture(OldFilmClip &clip, QImage &picture);

// The old-film picture of a 24-bit frame: scratches (advanced, finished ones replaced),
// speckle that shows the frame through about 28 % of the scratch bytes, then the clip
// resized to the frame and multiplied over it (O = A * B div 255). Without a clip picture
// the scratched picture is returned as it is. Pass the frame by move to work in its
// buffer; other formats are returned unchanged.
QImage OldFilmComposite(QImage frame24, EffectContext &context);

} // namespace orv
