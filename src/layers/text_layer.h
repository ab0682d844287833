#pragma once

#include <QImage>

// Pixel steps of the scrolling and tiled text modes, open to the tests. Pictures are
// working pictures (QImage::Format_BGR888).

namespace orv {

// The strip's fades on its 24-bit mask: over the quarter of the strip where the text enters
// (bottom or right) and the quarter where it leaves (top or left), mask bytes lose a
// growing or falling amount, clamped at 0.
void ApplyStripFades(QImage &mask, bool vertical, bool fadeIn, bool fadeOut);
// The same for a mask that holds only part of a strip `length` long, from its position
// first (counted from 0) on.
void ApplyStripFades(QImage &mask, bool vertical, bool fadeIn, bool fadeOut, int length, int first);

// target(x, y) = the tiling of picture with copies every (width + gapPx, height + gapPx)
// and zero between them, read from (phaseX, phaseY) on: the window of an endless tiling.
void TileWindow(const QImage &picture, QImage &target, int gapPx, int phaseX, int phaseY);

} // namespace orv
