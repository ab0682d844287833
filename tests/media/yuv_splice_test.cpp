/*
 * Checks SpliceChangedPixels, which writes the BGRA pixels of an area of a picture into the Y, U
 * and V planes of an FFmpeg frame. Given a null untouched copy it converts the whole area; given
 * one, it rewrites only pixels that differ from it. The first test sends the same random picture
 * both ways onto two clones of one random frame and demands equal planes. The second pins the
 * samples that single colours give.
 */
#include <gtest/gtest.h>

#include <QRect>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "media/yuv_splice.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace orv::test {
namespace {

// av_frame_free takes a pointer to the pointer, so this deleter lets unique_ptr release frames on
// every exit, a failed ASSERT included.
struct FrameFreer {
  void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFreer>;

// Fills all three planes up to linesize, padding included, so nothing in either clone starts
// unset. Chroma rows round up: 33 rows give 17 in 4:2:0 and 9 in 4:1:0.
Frame RandomFrame(AVPixelFormat format, int w, int h, std::mt19937 &random) {
  Frame f(av_frame_alloc());
  f->format = format;
  f->width = w;
  f->height = h;
  EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane ? AV_CEIL_RSHIFT(h, desc->log2_chroma_h) : h;
    for (int i = 0; i < rows * f->linesize[plane]; ++i) f->data[plane][i] = uint8_t(random());
  }
  return f;
}

// Compares only the visible bytes of each row, with chroma width rounded up (67 wide in 4:2:0
// gives 34), so bytes past the width, filled at random, are ignored.
bool SamePlanes(const AVFrame *a, const AVFrame *b) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(a->format));
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane ? AV_CEIL_RSHIFT(a->height, desc->log2_chroma_h) : a->height;
    const int bytes = plane ? AV_CEIL_RSHIFT(a->width, desc->log2_chroma_w) : a->width;
    for (int y = 0; y < rows; ++y)
      if (memcmp(a->data[plane] + y * a->linesize[plane], b->data[plane] + y * b->linesize[plane],
                 bytes) != 0)
        return false;
  }
  return true;
}

// The whole-row path a hook that names its area takes gives the very samples of the pixel by
// pixel path that compares with an untouched copy, when every pixel of the area changed:
// random pictures and areas, odd edges, every chroma layout and both ranges.
TEST(YuvSpliceTest, AreaPathMatchesThePixelByPixelPath) {
  std::mt19937 random(11);
  const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
                                   AV_PIX_FMT_YUV410P};
  const QSize sizes[] = {{64, 48}, {67, 33}, {1, 1}, {2, 3}, {129, 7}};
  std::vector<std::pair<int, int>> spans;
  int checked = 0;
  for (const AVPixelFormat format : formats) {
    for (const QSize size : sizes) {
      for (const bool fullRange : {false, true}) {
        for (int trial = 0; trial < 6; ++trial) {
          SCOPED_TRACE(::testing::Message()
                       << av_get_pix_fmt_name(format) << " " << size.width() << "x" << size.height()
                       << (fullRange ? " full" : " studio") << " #" << trial);
          // Four bytes per pixel, rounded up to a multiple of 64: a row 67 wide needs 268 bytes
          // and is stored in 320.
          const int w = size.width(), h = size.height(), line = (w * 4 + 63) / 64 * 64;
          std::vector<uint8_t> picture(size_t(line) * h), untouched(size_t(line) * h);
          for (auto &byte : picture) byte = uint8_t(random());
          // Extreme colours as well, for the clamps.
          for (int i = 0; i < w * h / 8; ++i)
            reinterpret_cast<uint32_t *>(picture.data())[random() % (size_t(line) / 4 * h)] =
                random() % 2 ? 0xFFFFFFFFu : 0xFF000000u;
          // The area starts inside the picture, is at least 1 by 1 and reaches at most the right
          // and bottom edges; a 1x1 picture always gets the area (0,0,1,1).
          const int left = int(random() % w), top = int(random() % h);
          const QRect area(left, top, 1 + int(random() % (w - left)),
                           1 + int(random() % (h - top)));
          untouched = picture;
          for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
              untouched[size_t(y) * line + 4 * x] ^= 1; // every pixel of area differs
          const Frame base = RandomFrame(format, w, h, random);
          // The clones share the base's buffers; make_writable gives each its own copy, so neither
          // splice alters the base or the other clone.
          Frame byArea(av_frame_clone(base.get())), byPixel(av_frame_clone(base.get()));
          ASSERT_GE(av_frame_make_writable(byArea.get()), 0);
          ASSERT_GE(av_frame_make_writable(byPixel.get()), 0);
          // Both matrices, by turns.
          const YuvMatrixKind kind = trial % 2 ? YuvMatrixKind::Bt709 : YuvMatrixKind::Bt601;
          SpliceChangedPixels(picture.data(), nullptr, area, line, byArea.get(), fullRange, kind,
                              spans);
          SpliceChangedPixels(picture.data(), untouched.data(), area, line, byPixel.get(),
                              fullRange, kind, spans);
          ASSERT_TRUE(SamePlanes(byArea.get(), byPixel.get()));
          // Fails only when splicing left the frame as it was over an area of more than 8 pixels;
          // a small area may convert to the samples already there.
          EXPECT_FALSE(SamePlanes(byArea.get(), base.get()) && area.width() * area.height() > 8);
          ++checked;
        }
      }
    }
  }
  // 4 formats x 5 sizes x 2 ranges x 6 trials = 240, so no combination was skipped.
  EXPECT_EQ(checked, 4 * 5 * 2 * 6);
}

// Known colours land on the samples the conversion back expects, in both ranges and matrices.
TEST(YuvSpliceTest, PinnedColours) {
  struct Case {
    uint32_t bgra;
    bool fullRange;
    uint8_t y, u, v;
    YuvMatrixKind kind = YuvMatrixKind::Bt601;
  };
  const Case cases[] = {
      {0xFF000000, false, 16, 128, 128},
      {0xFFFFFFFF, false, 235, 128, 128},
      {0xFF000000, true, 0, 128, 128},
      {0xFFFFFFFF, true, 255, 128, 128},
      {0xFFFF0000, false, 81, 90, 240},
      {0xFFFF0000, true, 76, 85, 255},
      {0xFFFF0000, false, 63, 102, 240, YuvMatrixKind::Bt709},
      {0xFFFF0000, true, 54, 99, 255, YuvMatrixKind::Bt709},
      {0xFF00FF00, false, 173, 42, 26, YuvMatrixKind::Bt709},
  };
  std::vector<std::pair<int, int>> spans;
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.bgra << (c.fullRange ? " full" : "")
                                      << (c.kind == YuvMatrixKind::Bt709 ? " BT.709" : ""));
    const int w = 6, h = 4, line = 64;
    std::vector<uint32_t> picture(size_t(line / 4) * h, c.bgra);
    Frame f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    ASSERT_GE(av_frame_get_buffer(f.get(), 0), 0);
    SpliceChangedPixels(reinterpret_cast<const uint8_t *>(picture.data()), nullptr,
                        QRect(0, 0, w, h), line, f.get(), c.fullRange, c.kind, spans);
    // Row 3, column 5 is the last luma sample of the 6x4 frame, and row 1, column 2 the last
    // sample of the 3x2 chroma planes, so the far corner of the area is checked.
    EXPECT_EQ(f->data[0][f->linesize[0] * 3 + 5], c.y);
    EXPECT_EQ(f->data[1][f->linesize[1] + 2], c.u);
    EXPECT_EQ(f->data[2][f->linesize[2] + 2], c.v);
  }
}

} // namespace
} // namespace orv::test
