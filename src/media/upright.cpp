/*
 * Turns decoded pictures upright as a stream's display matrix asks. StreamDisplayMatrix and
 * StreamTurn read the matrix from a stream's side data, and TurnOfMatrix reduces it to a swap of
 * axes plus flips. UprightTurner::Upright first converts the picture with swscale when
 * OutputFormat finds its planes cannot be moved sample by sample. It then moves each plane into a
 * new frame of the turned size. The conversion frame and scaler context stay in the turner and are
 * reused while size and format are unchanged.
 */
#include "media/upright.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace orv {

namespace {

// Whether every plane of format holds samples of one size that can be moved whole, with the
// chroma planes still matching the picture once it is turned.
bool TurnsSampleBySample(AVPixelFormat format, bool transposed) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
  // Palette, bit-packed, hardware and Bayer formats have no whole samples that can be moved one by
  // one.
  if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                               AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER)))
    return false;
  // Transposing swaps the axes, so chroma subsampled differently across and down (4:2:2, log2 1
  // and 0) would no longer match the turned luma; 4:2:0 (1 and 1) still does.
  if (transposed && desc->log2_chroma_w != desc->log2_chroma_h) return false;
  int step[4] = {0, 0, 0, 0};
  // Components that share a plane must share a step, which becomes that plane's sample size;
  // packed RGB24 gives one plane of 3-byte samples.
  for (int c = 0; c < desc->nb_components; ++c) {
    const AVComponentDescriptor &comp = desc->comp[c];
    if (comp.step <= 0 || comp.step > 8) return false;
    if (step[comp.plane] != 0 && step[comp.plane] != comp.step) return false;
    step[comp.plane] = comp.step;
  }
  return true;
}

// A sample of N bytes, so that one assignment moves it whole.
template <int N> struct Sample { uint8_t bytes[N]; };

// Moves one plane: dst (dw x dh samples) from src (sw x sh), as turn says.
template <int N>
void TurnPlane(const uint8_t *src, int srcStride, int sw, int sh, uint8_t *dst, int dstStride,
               int dw, int dh, const PictureTurn &turn) {
  using S = Sample<N>;
  const auto at = [&](int col, int row) {
    return reinterpret_cast<const S *>(src + static_cast<ptrdiff_t>(row) * srcStride) + col;
  };
  // Without a transpose, each output row is one source row, taken from the bottom when FlipY is
  // set, and copied whole or reversed.
  if (!turn.Transposed) {
    for (int y = 0; y < dh; ++y) {
      const S *from = at(0, turn.FlipY ? sh - 1 - y : y);
      S *to = reinterpret_cast<S *>(dst + static_cast<ptrdiff_t>(y) * dstStride);
      if (!turn.FlipX)
        std::memcpy(to, from, static_cast<size_t>(dw) * N);
      else
        for (int x = 0; x < dw; ++x) to[x] = from[sw - 1 - x];
    }
    return;
  }
  // Tiles, so that the column-wise reads stay in the cache.
  constexpr int kTile = 32;
  // With a transpose, output row y is source column y (sw-1-y when FlipX), and output column x
  // comes from source row x. A 1920x1080 plane therefore needs dw = 1080 and dh = 1920.
  for (int ty = 0; ty < dh; ty += kTile) {
    for (int tx = 0; tx < dw; tx += kTile) {
      const int yEnd = std::min(dh, ty + kTile), xEnd = std::min(dw, tx + kTile);
      for (int y = ty; y < yEnd; ++y) {
        S *to = reinterpret_cast<S *>(dst + static_cast<ptrdiff_t>(y) * dstStride);
        const int col = turn.FlipX ? sw - 1 - y : y;
        for (int x = tx; x < xEnd; ++x) to[x] = *at(col, turn.FlipY ? sh - 1 - x : x);
      }
    }
  }
}

// Sample sizes with no case here leave the destination plane unwritten.
void TurnPlaneOf(int bytes, const uint8_t *src, int srcStride, int sw, int sh, uint8_t *dst,
                 int dstStride, int dw, int dh, const PictureTurn &turn) {
  switch (bytes) {
  case 1:
    return TurnPlane<1>(src, srcStride, sw, sh, dst, dstStride, dw, dh, turn);
  case 2:
    return TurnPlane<2>(src, srcStride, sw, sh, dst, dstStride, dw, dh, turn);
  case 3:
    return TurnPlane<3>(src, srcStride, sw, sh, dst, dstStride, dw, dh, turn);
  case 4:
    return TurnPlane<4>(src, srcStride, sw, sh, dst, dstStride, dw, dh, turn);
  case 6:
    return TurnPlane<6>(src, srcStride, sw, sh, dst, dstStride, dw, dh, turn);
  case 8:
    return TurnPlane<8>(src, srcStride, sw, sh, dst, dstStride, dw, dh, turn);
  default:
    break;
  }
}

} // namespace

PictureTurn TurnOfMatrix(const int32_t *m) {
  // The matrix maps a stored point (p, q) to the shown one: x = a p + c q, y = b p + d q.
  const double a = m[0], b = m[1], c = m[3], d = m[4];
  PictureTurn turn;
  // A matrix with determinant 0 flattens the picture, so it gets no turn at all.
  if (a * d - b * c == 0) return turn;
  // When the off-diagonal terms outweigh the diagonal, the axes swap. For example, a = d = 0, b =
  // 65536 and c = -65536 give a transpose with FlipY set and FlipX clear.
  if (std::abs(b) + std::abs(c) > std::abs(a) + std::abs(d)) {
    turn.Transposed = true;
    turn.FlipX = b < 0;
    turn.FlipY = c < 0;
  } else {
    turn.FlipX = a < 0;
    turn.FlipY = d < 0;
  }
  return turn;
}

std::optional<std::array<int32_t, 9>> StreamDisplayMatrix(const AVStream *stream) {
  size_t size = 0;
  const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // Side data shorter than nine 32-bit values is ignored.
  if (!data || size < 9 * sizeof(int32_t)) return std::nullopt;
  std::array<int32_t, 9> matrix;
  std::memcpy(matrix.data(), data, sizeof matrix);
  return matrix;
}

PictureTurn StreamTurn(const AVStream *stream) {
  const auto matrix = StreamDisplayMatrix(stream);
  return matrix ? TurnOfMatrix(matrix->data()) : PictureTurn{};
}

AVPixelFormat UprightTurner::OutputFormat(AVPixelFormat decoded) const {
  if (turn_.IsNone() || TurnsSampleBySample(decoded, turn_.Transposed)) return decoded;
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(decoded);
  // A first component deeper than 8 bits selects a 16-bit target, so the conversion keeps the
  // precision.
  const bool deep = desc && desc->comp[0].depth > 8;
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_RGB))
    return deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_BGRA;
  if (desc && desc->nb_components < 3) return deep ? AV_PIX_FMT_GRAY16 : AV_PIX_FMT_GRAY8;
  return deep ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV444P;
}

FramePtr UprightTurner::Upright(const AVFrame *picture) {
  const AVPixelFormat decoded = static_cast<AVPixelFormat>(picture->format);
  const AVPixelFormat format = OutputFormat(decoded);
  const AVFrame *source = picture;
  if (format != decoded) {
    // The conversion frame's buffer is allocated again only when the size or format changes.
    if (!converted_) converted_.reset(av_frame_alloc());
    if (!converted_) return {};
    if (converted_->width != picture->width || converted_->height != picture->height ||
        converted_->format != format) {
      av_frame_unref(converted_.get());
      converted_->format = format;
      converted_->width = picture->width;
      converted_->height = picture->height;
      if (av_frame_get_buffer(converted_.get(), 0) < 0) return {};
    }
    // The cached context is released into sws_getCachedContext, which reuses it when the
    // parameters match and replaces it otherwise, so the pointer is owned by exactly one side.
    sws_.reset(sws_getCachedContext(sws_.release(), picture->width, picture->height, decoded,
                                    picture->width, picture->height, format, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr));
    if (!sws_) return {};
    // The scale keeps the size and changes only the format.
    sws_scale(sws_.get(), picture->data, picture->linesize, 0, picture->height, converted_->data,
              converted_->linesize);
    source = converted_.get();
  }

  FramePtr out(av_frame_alloc());
  if (!out) return {};
  const QSize size = turn_.Upright(QSize(picture->width, picture->height));
  out->format = format;
  out->width = size.width();
  out->height = size.height();
  if (av_frame_get_buffer(out.get(), 0) < 0 || av_frame_copy_props(out.get(), picture) < 0)
    return {};
  // The picture is shown as it now stands: a matrix it carried would turn it again.
  av_frame_remove_side_data(out.get(), AV_FRAME_DATA_DISPLAYMATRIX);
  // Swapping the axes inverts the pixel shape; for example, a 4:3 sample aspect becomes 3:4.
  if (turn_.Transposed)
    out->sample_aspect_ratio = {picture->sample_aspect_ratio.den, picture->sample_aspect_ratio.num};

  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
  int bytes[4] = {0, 0, 0, 0};
  bool chroma[4] = {false, false, false, false};
  const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
  for (int c = 0; c < desc->nb_components; ++c) {
    bytes[desc->comp[c].plane] = desc->comp[c].step;
    // In YUV formats with three or more components, components 1 and 2 live on subsampled planes.
    if (!rgb && desc->nb_components >= 3 && (c == 1 || c == 2)) chroma[desc->comp[c].plane] = true;
  }
  for (int p = 0; p < 4; ++p) {
    if (!bytes[p] || !source->data[p] || !out->data[p]) continue;
    const int sx = chroma[p] ? desc->log2_chroma_w : 0, sy = chroma[p] ? desc->log2_chroma_h : 0;
    // AV_CEIL_RSHIFT rounds up, so a width of 1919 with log2 1 gives 960 chroma samples.
    const int sw = AV_CEIL_RSHIFT(source->width, sx), sh = AV_CEIL_RSHIFT(source->height, sy);
    const int dw = AV_CEIL_RSHIFT(out->width, sx), dh = AV_CEIL_RSHIFT(out->height, sy);
    TurnPlaneOf(bytes[p], source->data[p], source->linesize[p], sw, sh, out->data[p],
                out->linesize[p], dw, dh, turn_);
  }
  // Every failed allocation or scaler setup above returns an empty FramePtr instead of a frame.
  return out;
}

} // namespace orv
