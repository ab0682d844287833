#pragma once

#include <algorithm>

// How much one watermark may hold, in the editors and in template files alike. Drawing costs
// grow with each of these; beyond them a watermark stops being a watermark.

namespace orv {

constexpr int kMaxLayers = 100;           // layers in one watermark
constexpr int kMaxKeysPerLayer = 1000;    // keyframes of one layer
constexpr int kMaxTextCharacters = 10000; // characters of one text layer, all lines together
constexpr int kMaxTextLines = 1000;       // lines of one text layer, empty ones too
// A shape's pen costs about its points times its width to draw: a shape that changes from
// frame to frame is drawn anew each time, and at these limits one drawing of a shape crossing
// a 1080p frame from side to side stays well under 50 ms.
constexpr int kMaxShapePoints = 200;        // points of one shape that moves (has keys)
constexpr int kMaxStillShapePoints = 10000; // one that stands still: drawn once, then blended
constexpr int kMaxShapeLineWidth = 1000;    // pixels, the pen of one shape
constexpr int kMaxShapeInk = 10000;         // points times line width of one shape

// How many points a shape that moves, whose pen is lineWidth pixels wide, may hold.
constexpr int MaxShapePoints(int lineWidth) {
  return std::min(kMaxShapePoints, kMaxShapeInk / std::max(lineWidth, 1));
}

} // namespace orv
