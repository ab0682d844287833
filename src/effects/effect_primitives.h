#pragma once

#include <QImage>

#include "effects/effect_random.h"

// The picture effects, each changing a 24-bit working picture (QImage::Format_BGR888) in
// place with integer arithmetic. A picture of any other format, or an empty one, is left
// alone. Results are bit-exact; "in place" effects read the pixels they already changed
// exactly where the rules say so (blur and sharpen read rows above with their new values).
// Reentrant: no shared state besides the caller's random source.

namespace orv {

// Swaps pixel x with pixel W - 1 - x in every row.
void Mirror(QImage &image);
// Swaps row y with row H - 1 - y.
void Flip(QImage &image);
// factor -255..255: lightens toward white (> 0) or darkens toward black (< 0).
void Brightness(QImage &image, int factor);
// factor -255..255: spreads channels away from the middle (> 0) or pulls them in (< 0).
void Contrast(QImage &image, int factor);
// factor 0..510: 0 grey, 256 unchanged, above 256 more saturated.
void Saturation(QImage &image, int factor);
// Blocks of size x size pixels from the top left, each the colour of one of its pixels.
void Mosaic(QImage &image, int size);
// Each channel becomes the mean of the four diagonal neighbours at distance d.
void SplitBlur(QImage &image, int distance);
// Split blur at distances passes, passes - 1, ..., 1.
void Blur(QImage &image, int passes);
// C plus C minus the mean of the eight neighbours at distance d.
void Sharpen(QImage &image, int distance);
// (c + 255 - n) div 2 against the pixel below and to the right.
void Emboss(QImage &image);
// Adds r - amplitude div 2 to every channel, r uniform in 0 .. amplitude - 1.
void Noise(QImage &image, int amplitude, EffectRandom &random);

} // namespace orv
