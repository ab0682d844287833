#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <vector>

#include "layers/layer.h"

namespace orv {

// Everything a shape's drawing depends on at one moment: its settings as evaluated and turned
// for that moment, and the size of the frame it is drawn for.
struct ShapeLook {
  int32_t ShapeType = -1;
  std::vector<TFixedPoint> Points; // lines and curves: already turned
  int64_t Rotation = 0;            // rectangles and ellipses: the angle they are turned by
  int32_t Opacity = 0, LineWidth = 0, ArrowSize = 0;
  TColor LineColor = 0, FillColor = 0;
  bool Arrow = false, Closed = false, Filled = false;
  QSize Frame;
  bool operator==(const ShapeLook &) const = default;
};

// A shape layer's pen, fill and arrow head as one picture to lay over frames. Kept by the
// drawing thread's LayerRenderer and made anew only when the look changes, so that a shape
// that stands still is blended frame after frame, not drawn again.
struct RasterisedShape {
  ShapeLook Look; // what it was made from
  bool Made = false;
  QImage Pixels; // premultiplied ARGB; null when nothing of the shape reaches the frame
  QPoint At;     // where its top-left lies on the frame
};

// Memory the drawing of shapes reuses, so that a shape that changes every frame does not ask
// for fresh pages every time.
struct ShapeScratch {
  std::vector<float> Pen, Fill;
};

} // namespace orv
