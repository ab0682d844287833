#pragma once

#include <QRect>
#include <cstdint>
#include <utility>
#include <vector>

struct AVFrame;

namespace orv {

// The matrix between RGB and YUV.
enum class YuvMatrixKind { Bt601, Bt709 };

// Writes into frame, a planar 8-bit YUV picture, the samples of every pixel that differs
// between picture and its untouched copy (BGRA rows of lineSize bytes, the frame's size), and
// the chroma of every block holding such a pixel; without a copy, of every pixel of area.
// Every other sample stays as it is. The matrix is kind's, full range when fullRange. spans
// is scratch space kept between calls.
void SpliceChangedPixels(const uint8_t *picture, const uint8_t *untouched, const QRect &area,
                         int lineSize, AVFrame *frame, bool fullRange, YuvMatrixKind kind,
                         std::vector<std::pair<int, int>> &spans);

} // namespace orv
