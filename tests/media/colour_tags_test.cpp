/*
 * Checks that every conversion writes 8-bit 4:2:0 H.264 High video whose colour tags are set,
 * across sources of several sizes, tags, depths and ranges. For each case, ffmpeg first encodes a
 * short test pattern into an MKV source. That source is then converted twice, once with a video
 * input hook painting on each picture and once without. ReadTags reads the output's video stream
 * parameters, and the test compares them with the values expected for that case.
 */
#include <QPainter>

#include "media/encoder_fixture.h"
#include "support/ffmpeg_tool.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace orv::test {
namespace {

// What the output's video stream says of its pixels.
struct Tags {
  // Defaults are the unknown values, so an unopenable file or one without video gives Tags that
  // fail the checks below.
  AVPixelFormat format = AV_PIX_FMT_NONE;
  AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  int profile = FF_PROFILE_UNKNOWN;
};

Tags ReadTags(const QString &file) {
  Tags t;
  AVFormatContext *fmt = nullptr;
  // On failure fmt stays null, so there is nothing to close.
  if (avformat_open_input(&fmt, file.toUtf8().constData(), nullptr, nullptr) < 0) return t;
  if (avformat_find_stream_info(fmt, nullptr) >= 0) {
    // A negative result means the file has no video stream, and t keeps its defaults.
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v >= 0) {
      const AVCodecParameters *par = fmt->streams[v]->codecpar;
      t = {AVPixelFormat(par->format), par->color_space, par->color_primaries, par->color_trc,
           par->color_range,           par->profile};
    }
  }
  // Reached whether or not probing succeeded, so the input is always closed once opened.
  avformat_close_input(&fmt);
  return t;
}

using ColourTagsTest = EncoderFixture;

// Every output states its colours: the source's tags, or what players assume for its size,
// and is 8-bit 4:2:0 whatever the source's depth and subsampling.
TEST_F(ColourTagsTest, EveryOutputStatesItsColoursIn8Bit420) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "pixel work on the test's own thread: the run under the address sanitizer "
                  "covers it, and under the thread sanitizer it outlasts its time limits";
#endif
  // Untagged sources expect the tags that fit their frame height: 720 gives BT.709, 480 gives
  // SMPTE 170M and 576 gives BT.470BG. Tagged sources keep their tags, and yuvj420p expects full
  // (JPEG) range.
  const struct {
    const char *name;
    const char *size;
    QStringList encode;
    AVColorSpace space;
    AVColorPrimaries primaries;
    AVColorRange range;
  } cases[] = {
      {"untagged HD",
       "1280x720",
       {"-pix_fmt", "yuv420p"},
       AVCOL_SPC_BT709,
       AVCOL_PRI_BT709,
       AVCOL_RANGE_MPEG},
      {"untagged NTSC",
       "720x480",
       {"-pix_fmt", "yuv420p"},
       AVCOL_SPC_SMPTE170M,
       AVCOL_PRI_SMPTE170M,
       AVCOL_RANGE_MPEG},
      {"untagged PAL",
       "720x576",
       {"-pix_fmt", "yuv420p"},
       AVCOL_SPC_BT470BG,
       AVCOL_PRI_BT470BG,
       AVCOL_RANGE_MPEG},
      {"SD tagged BT.709",
       "640x360",
       {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
        "bt709"},
       AVCOL_SPC_BT709,
       AVCOL_PRI_BT709,
       AVCOL_RANGE_MPEG},
      {"10-bit 4:2:2",
       "640x360",
       {"-pix_fmt", "yuv422p10le"},
       AVCOL_SPC_SMPTE170M,
       AVCOL_PRI_SMPTE170M,
       AVCOL_RANGE_MPEG},
      {"full range",
       "640x360",
       {"-pix_fmt", "yuvj420p"},
       AVCOL_SPC_SMPTE170M,
       AVCOL_PRI_SMPTE170M,
       AVCOL_RANGE_JPEG},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // For example, "untagged HD" becomes untagged_HD.mkv.
    const QString source = PathOf(QString(c.name).replace(' ', '_') + ".mkv");
    QString error;
    // 0.2 s at 25 frames a second makes a 5-frame source.
    ASSERT_TRUE(RunFfmpegTool(
        QStringList{"-f", "lavfi", "-i", QString("testsrc2=s=%1:r=25:d=0.2").arg(c.size)} +
            c.encode + QStringList{"-c:v", "libx264", source},
        &error))
        << error.toStdString();
    // The hook is installed in both passes; the last argument to Convert decides whether it is
    // used.
    for (const bool hook : {false, true}) {
      SCOPED_TRACE(hook ? "hooked" : "not hooked");
      encoder_.OnVideoInputHook = [](TVideoHookInfo &info) {
        QPainter(&info.Bitmap).fillRect(4, 4, 16, 16, Qt::red);
      };
      const QString output = PathOf(QString("%1_%2.mp4").arg(c.name).arg(hook).replace(' ', '_'));
      ASSERT_TRUE(Convert(source, output, " -c:v libx264 -an", hook).Completed);
      const Tags t = ReadTags(output);
      // Both limited- and full-range 8-bit 4:2:0 formats pass, since the full-range case may be
      // written as yuvj420p.
      EXPECT_TRUE(t.format == AV_PIX_FMT_YUV420P || t.format == AV_PIX_FMT_YUVJ420P)
          << av_get_pix_fmt_name(t.format);
      EXPECT_EQ(t.profile, FF_PROFILE_H264_HIGH);
      EXPECT_EQ(t.space, c.space) << av_color_space_name(t.space);
      EXPECT_EQ(t.primaries, c.primaries) << av_color_primaries_name(t.primaries);
      // Any stated transfer passes.
      EXPECT_NE(t.transfer, AVCOL_TRC_UNSPECIFIED);
      EXPECT_EQ(t.range, c.range) << av_color_range_name(t.range);
    }
  }
}

} // namespace
} // namespace orv::test
