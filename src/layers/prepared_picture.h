#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <cstdint>

namespace orv {

// An image layer's picture made ready to blend: scaled, tiled and turned as its settings
// last asked. Kept by the drawing thread's LayerRenderer and made anew only when one of the
// inputs below changes, so that a picture that only moves or fades is blended as it is.
struct PreparedPicture {
  // What it was made from.
  int64_t PictureKey = 0, MaskKey = 0; // QImage::cacheKey of the layer's current frame
  int Width = 0, Height = 0;           // size after scaling
  bool Tiled = false;
  int TileGap = 0;
  int64_t Rotation = 0; // as drawn: 0..359
  QSize Frame;          // the frame size a tiled picture fills
  bool Made = false;

  QImage Colour, Mask;     // working pictures, the same size
  QImage Colour32, Mask32; // the same as 32-bit pictures for 32-bit frames, made when needed
  // Where the pair's top-left goes: from the turning pivot for a single picture, from the
  // frame's top-left for a tiled one.
  QPoint At;
};

} // namespace orv
