#pragma once

#include <QSize>
#include <array>
#include <cstdint>
#include <optional>

#include "media/media_file.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;
struct AVStream;

namespace orv {

// How a stored picture is shown: a phone keeps a portrait clip as a landscape picture and a
// display matrix that turns it. As a mapping from the upright picture back to the stored one:
// with Transposed, upright column x comes from stored row x and upright row y from stored
// column y; then FlipX and FlipY read the stored picture from its right and bottom edges.
struct PictureTurn {
  bool Transposed = false;
  bool FlipX = false; // along the stored picture's width
  bool FlipY = false; // along the stored picture's height

  bool IsNone() const { return !Transposed && !FlipX && !FlipY; }
  QSize Upright(QSize stored) const { return Transposed ? stored.transposed() : stored; }
  bool operator==(const PictureTurn &) const = default;
};

// The turn a display matrix (nine 32-bit values, as the libraries keep it) asks for, to the
// nearest quarter turn; none for a matrix that is degenerate.
PictureTurn TurnOfMatrix(const int32_t *matrix);
// The turn of a stream's display matrix; none when it has none.
PictureTurn StreamTurn(const AVStream *stream);
// The stream's display matrix as stored, when it has one.
std::optional<std::array<int32_t, 9>> StreamDisplayMatrix(const AVStream *stream);

// Turns decoded pictures upright. Pictures whose format can be turned sample by sample keep
// it; any other (packed 4:2:2, 4:2:2 turned a quarter, palettes) is first converted to a
// 4:4:4 or RGB format that can. One per stream and thread.
class UprightTurner {
public:
  explicit UprightTurner(PictureTurn turn) : turn_(turn) {}
  const PictureTurn &Turn() const { return turn_; }

  // The format pictures of this format come out in.
  AVPixelFormat OutputFormat(AVPixelFormat decoded) const;
  // An upright copy of picture with its properties (times, aspect turned too); null when
  // memory or a conversion fails.
  FramePtr Upright(const AVFrame *picture);

private:
  PictureTurn turn_;
  SwsContextPtr sws_;
  FramePtr converted_;
};

} // namespace orv
