/*
 * Paints BGRA drawing into a planar 8-bit YUV frame, converting only what it has to. With an
 * untouched copy, SpliceByComparison finds each row's differing span, rewrites the luma of
 * differing pixels and the chroma of every block holding one, and records the spans for its chroma
 * pass. Without a copy, SpliceArea converts every pixel of area with branch-free row loops. It
 * hands other block shapes to the comparison path and blocks cut by the frame's edge to EdgeBlock.
 * Every path uses the same 16.16 coefficients and rounding.
 */
#include "media/yuv_splice.h"

#include <algorithm>
#include <bit>
#include <cstring>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace orv {

namespace {

// BGRA to 8-bit YUV with the matrix and range the hook's pictures came from, in 16.16 fixed
// point.
struct YuvMatrix {
  // Each coefficient scales one 8-bit channel in 16.16 fixed point; yOffset is whole luma levels
  // added after the shift, while the chroma offset of 128 is added where cb and cr are written.
  int yr, yg, yb, yOffset, ur, ug, ub, vr, vg, vb;
};
// Rounds half away from zero: Fix(0.5) is 32768 and Fix(-0.168736) is -11058.
constexpr int Fix(double v) {
  return static_cast<int>(v * 65536 + (v < 0 ? -0.5 : 0.5));
}
// Studio range: coefficients divided by 255 so 8-bit RGB lands on luma 16..235; white gives 16 +
// 219 = 235.
constexpr YuvMatrix kStudioRange{
    Fix(65.481 / 255),  Fix(128.553 / 255), Fix(24.966 / 255), 16,
    Fix(-37.797 / 255), Fix(-74.203 / 255), Fix(112.0 / 255),  Fix(112.0 / 255),
    Fix(-93.786 / 255), Fix(-18.214 / 255)};
// Full range: the luma coefficients add up to 65536, so white gives (255 * 65536 + 32768) >> 16 =
// 255; each chroma row adds up to 0, so any grey gives 128.
constexpr YuvMatrix kFullRange{Fix(0.299),     Fix(0.587),     Fix(0.114), 0,
                               Fix(-0.168736), Fix(-0.331264), Fix(0.5),   Fix(0.5),
                               Fix(-0.418688), Fix(-0.081312)};
constexpr YuvMatrix kStudioRange709{
    Fix(46.559 / 255),   Fix(156.629 / 255), Fix(15.812 / 255), 16,
    Fix(-25.664 / 255),  Fix(-86.336 / 255), Fix(112.0 / 255),  Fix(112.0 / 255),
    Fix(-101.730 / 255), Fix(-10.270 / 255)};
constexpr YuvMatrix kFullRange709{Fix(0.2126),    Fix(0.7152),    Fix(0.0722), 0,
                                  Fix(-0.114572), Fix(-0.385428), Fix(0.5),    Fix(0.5),
                                  Fix(-0.454153), Fix(-0.045847)};

// Bt709 gets the BT.709 pair; any other kind falls to the BT.601 pair.
const YuvMatrix &MatrixOf(bool fullRange, YuvMatrixKind kind) {
  if (kind == YuvMatrixKind::Bt709) return fullRange ? kFullRange709 : kStudioRange709;
  return fullRange ? kFullRange : kStudioRange;
}

uint8_t Clamp8(int64_t v) {
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// The first and one past the last pixel where two rows differ; {0, 0} when they do not.
std::pair<int, int> ChangedSpan(const uint32_t *p, const uint32_t *u, int w) {
  // One memcmp settles an unchanged row; past it at least one pixel differs, so both scans below
  // stop without a bounds check.
  if (std::memcmp(p, u, static_cast<size_t>(w) * 4) == 0) return {0, 0};
  int first = 0, end = w;
  while (p[first] == u[first]) ++first;
  while (p[end - 1] == u[end - 1]) --end;
  return {first, end};
}

// The pixel by pixel way: compares with the untouched copy where there is one.
void SpliceByComparison(const uint8_t *picture, const uint8_t *untouched, const QRect &area,
                        int lineSize, AVFrame *frame, bool fullRange, YuvMatrixKind kind,
                        std::vector<std::pair<int, int>> &spans) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  const YuvMatrix &m = MatrixOf(fullRange, kind);
  const int w = frame->width, h = frame->height;
  const auto row = [lineSize](const uint8_t *base, int y) {
    return reinterpret_cast<const uint32_t *>(base + static_cast<ptrdiff_t>(y) * lineSize);
  };
  // Rows outside area keep {0, 0}, so the chroma pass skips a row just above or below area that
  // shares a block with it.
  spans.assign(static_cast<size_t>(h), {0, 0});
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const uint32_t *p = row(picture, y), *u = untouched ? row(untouched, y) : nullptr;
    // With a copy the span runs over the row's whole width, not just area's columns, so changes in
    // these rows outside area are spliced too; without one it is exactly area's columns.
    const auto [first, end] = spans[y] =
        u ? ChangedSpan(p, u, w) : std::pair{area.left(), area.right() + 1};
    uint8_t *luma = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
    for (int x = first; x < end; ++x) {
      // Unchanged pixels inside a span keep the luma the frame already had.
      if (u && p[x] == u[x]) continue;
      const int r = (p[x] >> 16) & 255, g = (p[x] >> 8) & 255, b = p[x] & 255;
      luma[x] = Clamp8(((m.yr * r + m.yg * g + m.yb * b + 32768) >> 16) + m.yOffset);
    }
  }
  // Each chroma row takes the union of its luma rows' spans; a block in it is redone when any of
  // its pixels changed, averaging all its pixels, changed or not.
  const int cw = desc->log2_chroma_w, ch = desc->log2_chroma_h;
  for (int cy = area.top() >> ch; cy < AV_CEIL_RSHIFT(area.bottom() + 1, ch); ++cy) {
    // y1 is cut at the frame's height, so a 4:2:0 frame of odd height ends with blocks one row
    // tall.
    const int y0 = cy << ch, y1 = std::min(h, y0 + (1 << ch));
    int first = w, end = 0;
    for (int y = y0; y < y1; ++y) {
      if (spans[y].first == spans[y].second) continue;
      first = std::min(first, spans[y].first);
      end = std::max(end, spans[y].second);
    }
    if (first >= end) continue;
    uint8_t *cb = frame->data[1] + static_cast<ptrdiff_t>(cy) * frame->linesize[1];
    uint8_t *cr = frame->data[2] + static_cast<ptrdiff_t>(cy) * frame->linesize[2];
    for (int cx = first >> cw; cx < AV_CEIL_RSHIFT(end, cw); ++cx) {
      const int x0 = cx << cw, x1 = std::min(w, x0 + (1 << cw));
      // Without a copy every block counts as changed, and u aliases p below so the comparison adds
      // nothing.
      bool changed = !untouched;
      int sr = 0, sg = 0, sb = 0;
      for (int y = y0; y < y1; ++y) {
        const uint32_t *p = row(picture, y), *u = untouched ? row(untouched, y) : p;
        for (int x = x0; x < x1; ++x) {
          changed |= p[x] != u[x];
          sr += (p[x] >> 16) & 255;
          sg += (p[x] >> 8) & 255;
          sb += p[x] & 255;
        }
      }
      if (!changed) continue;
      // Blocks hold 1, 2 or 4 pixels (fewer at odd edges): the mean is a shift.
      const int shift = 16 + std::countr_zero(static_cast<unsigned>((x1 - x0) * (y1 - y0)));
      // half rounds the mean to nearest: a 2x2 block has shift 18 and half 131072.
      const int64_t half = int64_t{1} << (shift - 1);
      // Four white pixels under the full-range matrix sum to 0 * 1020 and give (0 + 131072) >> 18
      // = 0, so cb is 128.
      cb[cx] = Clamp8(
          128 + ((int64_t{m.ur} * sr + int64_t{m.ug} * sg + int64_t{m.ub} * sb + half) >> shift));
      cr[cx] = Clamp8(
          128 + ((int64_t{m.vr} * sr + int64_t{m.vg} * sg + int64_t{m.vb} * sb + half) >> shift));
    }
  }
}

inline uint8_t ClampInt8(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One block cut short by the frame's edge.
void EdgeBlock(const uint8_t *picture, int lineSize, int x0, int x1, int y0, int y1, uint8_t &cb,
               uint8_t &cr, const YuvMatrix &m) {
  int sr = 0, sg = 0, sb = 0;
  for (int y = y0; y < y1; ++y) {
    const auto *p =
        reinterpret_cast<const uint32_t *>(picture + static_cast<ptrdiff_t>(y) * lineSize);
    for (int x = x0; x < x1; ++x) {
      sr += (p[x] >> 16) & 255;
      sg += (p[x] >> 8) & 255;
      sb += p[x] & 255;
    }
  }
  // Edge blocks hold one or two pixels, giving shift 16 or 17.
  const int shift = 16 + std::countr_zero(static_cast<unsigned>((x1 - x0) * (y1 - y0)));
  const int half = 1 << (shift - 1);
  cb = ClampInt8(128 + ((m.ur * sr + m.ug * sg + m.ub * sb + half) >> shift));
  cr = ClampInt8(128 + ((m.vr * sr + m.vg * sg + m.vb * sb + half) >> shift));
}

// Plain loops over whole rows, free of branches, which the compiler turns into vector code:
// what a hook that says where it drew needs, the same numbers as SpliceByComparison. The
// 32-bit sums cannot overflow: the coefficients' magnitudes add up to at most 1.0 in 16.16.
void LumaRow(const uint32_t *p, uint8_t *luma, int n, const YuvMatrix &m) {
  for (int x = 0; x < n; ++x) {
    const int r = int(p[x] >> 16) & 255, g = int(p[x] >> 8) & 255, b = int(p[x]) & 255;
    luma[x] = ClampInt8(((m.yr * r + m.yg * g + m.yb * b + 32768) >> 16) + m.yOffset);
  }
}

// Chroma of the whole blocks [from, to) of one chroma row, blocks of 2^BW x 2^BH pixels
// starting at rows p[0..2^BH).
template <int BW, int BH>
void ChromaRow(const uint32_t *const *p, uint8_t *cb, uint8_t *cr, int from, int to,
               const YuvMatrix &m) {
  // kShift divides by the block's 2^(BW+BH) pixels as well as the 16.16 scale; kHalf rounds to
  // nearest.
  constexpr int kShift = 16 + BW + BH;
  constexpr int kHalf = 1 << (kShift - 1);
  for (int cx = from; cx < to; ++cx) {
    int sr = 0, sg = 0, sb = 0;
    for (int j = 0; j < (1 << BH); ++j)
      for (int i = 0; i < (1 << BW); ++i) {
        // p[j] is the start of a full row, so cx << BW is a frame column, not one counted from
        // from.
        const uint32_t c = p[j][(cx << BW) + i];
        sr += int(c >> 16) & 255;
        sg += int(c >> 8) & 255;
        sb += int(c) & 255;
      }
    cb[cx] = ClampInt8(128 + ((m.ur * sr + m.ug * sg + m.ub * sb + kHalf) >> kShift));
    cr[cx] = ClampInt8(128 + ((m.vr * sr + m.vg * sg + m.vb * sb + kHalf) >> kShift));
  }
}

void SpliceArea(const uint8_t *picture, const QRect &area, int lineSize, AVFrame *frame,
                bool fullRange, YuvMatrixKind kind, std::vector<std::pair<int, int>> &spans) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  const int cw = desc->log2_chroma_w, ch = desc->log2_chroma_h;
  // Only 4:2:0, 4:2:2 and 4:4:4 have a ChromaRow instance; any other subsampling goes pixel by
  // pixel with no copy, which also fills spans.
  const bool known = (cw == 1 && ch == 1) || (cw == 1 && ch == 0) || (cw == 0 && ch == 0);
  if (!known)
    return SpliceByComparison(picture, nullptr, area, lineSize, frame, fullRange, kind, spans);
  const YuvMatrix &m = MatrixOf(fullRange, kind);
  const int w = frame->width, h = frame->height;
  (void)spans;
  const auto row = [&](int y) {
    return reinterpret_cast<const uint32_t *>(picture + static_cast<ptrdiff_t>(y) * lineSize);
  };
  // Every luma sample of area is rewritten, changed or not.
  for (int y = area.top(); y <= area.bottom(); ++y)
    LumaRow(row(y) + area.left(),
            frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0] + area.left(),
            area.width(), m);
  for (int cy = area.top() >> ch; cy < AV_CEIL_RSHIFT(area.bottom() + 1, ch); ++cy) {
    const int y0 = cy << ch, y1 = std::min(h, y0 + (1 << ch));
    const int from = area.left() >> cw, to = AV_CEIL_RSHIFT(area.right() + 1, cw);
    // Whole blocks have their full height and width inside the frame. For 4:2:0, width 5 and area
    // columns 2..4: from is 1, to is 3 and wholeTo is min(3, 2) = 2, so block 1 goes to ChromaRow
    // and block 2 (column 4 alone) to EdgeBlock. A row of blocks cut by the bottom edge sets
    // wholeTo to from, sending every block to EdgeBlock.
    const int wholeTo = y1 - y0 == 1 << ch ? std::min(to, w >> cw) : from;
    uint8_t *cb = frame->data[1] + static_cast<ptrdiff_t>(cy) * frame->linesize[1];
    uint8_t *cr = frame->data[2] + static_cast<ptrdiff_t>(cy) * frame->linesize[2];
    // For 4:2:2 and 4:4:4 both entries are row y0 and only the first is read. A block's chroma is
    // averaged from picture over all its pixels, including any just outside area.
    const uint32_t *rows[2] = {row(y0), row(y1 - 1)};
    if (cw == 1 && ch == 1)
      ChromaRow<1, 1>(rows, cb, cr, from, wholeTo, m);
    else if (cw == 1)
      ChromaRow<1, 0>(rows, cb, cr, from, wholeTo, m);
    else
      ChromaRow<0, 0>(rows, cb, cr, from, wholeTo, m);
    for (int cx = std::max(from, wholeTo); cx < to; ++cx)
      EdgeBlock(picture, lineSize, cx << cw, std::min(w, (cx + 1) << cw), y0, y1, cb[cx], cr[cx],
                m);
  }
}

} // namespace

void SpliceChangedPixels(const uint8_t *picture, const uint8_t *untouched, const QRect &area,
                         int lineSize, AVFrame *frame, bool fullRange, YuvMatrixKind kind,
                         std::vector<std::pair<int, int>> &spans) {
  // An empty area writes nothing and leaves spans as they were, even when a copy is given.
  if (area.isEmpty()) return;
  if (untouched)
    SpliceByComparison(picture, untouched, area, lineSize, frame, fullRange, kind, spans);
  else
    SpliceArea(picture, area, lineSize, frame, fullRange, kind, spans);
}

} // namespace orv
