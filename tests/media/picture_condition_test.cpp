/*
 * Checks how conversions, the decoder and the player treat colour and interlacing. Each test
 * builds a small clip with the ffmpeg tool, converts it through the fixture's Convert, and
 * measures the result as a mean RGB over a fixed area or as a row-difference ratio. ToolPicture
 * has the ffmpeg tool render one frame to raw RGB, which gives a reference made outside the code
 * under test. ReadTags reads a stream's pixel format, colour and field tags through libavformat.
 * The colour tests compare the output, the decoder's still and the player's screen frame with an
 * expected green, and the interlace test uses Combing to tell woven frames from whole ones.
 */
#include <QPainter>
#include <QTest>
#include <cmath>

#include "media/encoder_fixture.h"
#include "media/ff_decoder.h"
#include "media/ff_player.h"
#include "support/ffmpeg_tool.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace orv::test {
namespace {

struct Rgb {
  // The -1 defaults lie outside the 0..255 range that Mean's averages take.
  double r = -1, g = -1, b = -1;
};

std::ostream &operator<<(std::ostream &os, const Rgb &c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Compares channel by channel. With tolerance 6, (8,198,0) is near (10,195,3), but not near
// (8,205,0), since 7 > 6.
bool Near(const Rgb &a, const Rgb &b, double tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// The bounds are inclusive because QRect's bottom() is top()+height()-1. The centre area
// (150,110,20,20) covers x 150..169 and y 110..129, 400 pixels. An empty area gives n of zero and
// NaN channels, which Near never accepts.
Rgb Mean(const QImage &picture, const QRect &area) {
  Rgb sum{0, 0, 0};
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = picture.pixel(x, y);
      sum.r += qRed(p);
      sum.g += qGreen(p);
      sum.b += qBlue(p);
    }
  const double n = double(area.width()) * area.height();
  return {sum.r / n, sum.g / n, sum.b / n};
}

// What the output's video stream says of its pixels.
struct Tags {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVFieldOrder fields = AV_FIELD_UNKNOWN;
};

// A file that cannot be opened, or that has no video stream, gives the default Tags, so each check
// for a specific format or tag fails instead of reading a null stream.
Tags ReadTags(const QString &file) {
  Tags t;
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, QFile::encodeName(file).constData(), nullptr, nullptr) < 0)
    return t;
  if (avformat_find_stream_info(fmt, nullptr) >= 0) {
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v >= 0) {
      const AVCodecParameters *par = fmt->streams[v]->codecpar;
      t = {AVPixelFormat(par->format), par->color_space, par->color_primaries, par->color_trc,
           par->field_order};
    }
  }
  // Reached on every path once the open has succeeded, including when stream info or the video
  // stream is missing.
  avformat_close_input(&fmt);
  return t;
}

class PictureConditionTest : public EncoderFixture {
protected:
  // One picture of file as the ffmpeg tool shows it in RGB (after filters, when given), read
  // as it wrote it.
  QImage ToolPicture(const QString &file, const QString &filters, int frame = 0) {
    // Numbering each raw file keeps two pictures taken in one test from overwriting each other.
    const QString raw = PathOf(QStringLiteral("picture%1.rgb").arg(++pictures_));
    // The comma inside eq() is escaped, because an unescaped comma would split the filter chain at
    // that point.
    QString chain = QStringLiteral("select=eq(n\\,%1)").arg(frame);
    if (!filters.isEmpty()) chain += u',' + filters;
    // rgb24 is applied last, so the raw file holds exactly 3 bytes per pixel, in the layout
    // Format_RGB888 reads.
    chain += QStringLiteral(",format=rgb24");
    QString error;
    if (!RunFfmpegTool({"-i", file, "-vf", chain, "-frames:v", "1", "-f", "rawvideo", raw},
                       &error)) {
      ADD_FAILURE() << error.toStdString();
      return {};
    }
    // The expected size comes from the file's own video stream, not from the filters. A filter
    // that changes the size therefore fails the byte check: 320x240 must give 230400 bytes.
    const QByteArray bytes = ReadAll(raw);
    AVFormatContext *fmt = nullptr;
    QSize size;
    if (avformat_open_input(&fmt, QFile::encodeName(file).constData(), nullptr, nullptr) >= 0) {
      if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (v >= 0)
          size = QSize(fmt->streams[v]->codecpar->width, fmt->streams[v]->codecpar->height);
      }
      avformat_close_input(&fmt);
    }
    if (size.isEmpty() || bytes.size() != size.width() * size.height() * 3) {
      ADD_FAILURE() << "the tool's picture of " << file.toStdString() << " has " << bytes.size()
                    << " bytes";
      return {};
    }
    // copy() is needed because this QImage only wraps the buffer of bytes, which is freed on
    // return.
    return QImage(reinterpret_cast<const uchar *>(bytes.constData()), size.width(), size.height(),
                  size.width() * 3, QImage::Format_RGB888)
        .copy();
  }

  // The output path goes last, after the caller's options, as the tool expects. A failed run is a
  // non-fatal expectation, and the path is returned anyway.
  QString Made(const QString &name, const QStringList &args) {
    const QString path = PathOf(name);
    QString error;
    EXPECT_TRUE(RunFfmpegTool(args + QStringList{path}, &error)) << error.toStdString();
    return path;
  }

  int pictures_ = 0;
};

// How a player shows a wide-gamut or high-dynamic-range picture on an SDR screen: linear
// light, BT.709 primaries, highlights rolled off, BT.709 again.
const QString kSdrRendition =
    QStringLiteral("zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                   "tonemap=mobius:desat=0%1,zscale=t=bt709:m=bt709:r=tv,format=yuv420p");

// A green that lies inside BT.709, so that every rendition can show it.
constexpr const char *kGreen = "0x08C600";
// The same colour as kGreen, written as decimal channels.
const Rgb kGreenRgb{8, 198, 0};

struct SourceCase {
  const char *name;
  // Encoder options and colour tags that turn the lavfi green into this case's source.
  QStringList make;  // the ffmpeg tool's words between the lavfi source and the file
  // A filter chain applied by the tool to the source to give the expected look. If it is empty,
  // kGreenRgb is expected directly.
  QString rendition; // how it should look, by the tool; empty: as the original green
};

QList<SourceCase> SourceCases() {
  // Sets the primaries, transfer and matrix twice: in x265's own parameters and as the tool's
  // stream tags.
  const auto x265 = [](const char *trc, const char *prim, const char *matrix) {
    return QStringList{"-c:v",
                       "libx265",
                       "-x265-params",
                       QStringLiteral("log-level=error:colorprim=%1:transfer=%2:colormatrix=%3")
                           .arg(prim, trc, matrix),
                       "-color_primaries",
                       prim,
                       "-color_trc",
                       trc,
                       "-colorspace",
                       matrix};
  };
  // Converts the full-range BT.709 RGB source into the target transfer, primaries and matrix at
  // limited range, as 10-bit 4:2:0.
  const auto into = [](const char *trc, const char *prim, const char *matrix) {
    return QStringLiteral("format=gbrp,zscale=tin=bt709:pin=bt709:rin=pc:npl=100:t=%1:p=%2:"
                          "m=%3:r=tv,format=yuv420p10le")
        .arg(trc, prim, matrix);
  };
  // HLG fills kSdrRendition's %1 with :peak=10, while PQ leaves it empty. BT.2020 SDR only needs a
  // conversion to BT.709, and the last two cases are expected to look like the plain green.
  return {
      {"HLG",
       QStringList{"-vf", into("arib-std-b67", "bt2020", "bt2020nc")} +
           x265("arib-std-b67", "bt2020", "bt2020nc"),
       kSdrRendition.arg(":peak=10")},
      {"PQ",
       QStringList{"-vf", into("smpte2084", "bt2020", "bt2020nc")} +
           x265("smpte2084", "bt2020", "bt2020nc"),
       kSdrRendition.arg(QString())},
      {"BT.2020 SDR",
       QStringList{"-vf", into("bt2020-10", "bt2020", "bt2020nc")} +
           x265("bt2020-10", "bt2020", "bt2020nc"),
       QStringLiteral("zscale=p=bt709:t=bt709:m=bt709:r=tv,format=yuv420p")},
      {"10-bit BT.709",
       QStringList{"-vf", into("bt709", "bt709", "bt709")} + x265("bt709", "bt709", "bt709"),
       QString()},
      {"full range",
       {"-vf", "scale=out_range=pc:out_color_matrix=bt709,format=yuvj420p", "-c:v", "libx264",
        "-color_range", "pc", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace",
        "bt709"},
       QString()},
  };
}

// An 8-bit output shows a wide-gamut or HDR source as a player shows it on an SDR screen, is
// tagged BT.709, and a watermark drawn in pure red stays pure red; the decoder's pictures
// (thumbnails, the editors) and the player's show the same.
TEST_F(PictureConditionTest, EightBitOutputsShowTheSourceAsAnSdrScreenDoes) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "pixel work on the test's own thread: the run under the address sanitizer "
                  "covers it, and under the thread sanitizer it outlasts its time limits";
#endif
  if (!HasEncoder("libx265") || !HasEncoder("libx264")) GTEST_SKIP() << "no libx265 or libx264";
  // Paints a pure red 64x64 square at the top-left of every input picture. The mark area
  // (16,16,32,32) lies inside that square, and the centre area lies well away from it.
  encoder_.OnVideoInputHook = [](TVideoHookInfo &info) {
    QPainter(&info.Bitmap).fillRect(0, 0, 64, 64, QColor(255, 0, 0));
  };
  const QRect centre(150, 110, 20, 20), mark(16, 16, 32, 32);
  for (const SourceCase &c : SourceCases()) {
    SCOPED_TRACE(c.name);
    const QString source = Made(
        QString(c.name).replace(' ', '_') + ".mkv",
        QStringList{"-f", "lavfi", "-i", QStringLiteral("color=c=%1:s=320x240:d=0.4").arg(kGreen)} +
            c.make);
    // For cases with a rendition, the expected colour is the tool's own rendering of the source,
    // measured over the same centre area.
    const Rgb expected =
        c.rendition.isEmpty() ? kGreenRgb : Mean(ToolPicture(source, c.rendition), centre);
    SCOPED_TRACE(::testing::Message() << "expected " << expected);

    // Spaces in the case name become underscores in file names, here and for the source.
    const QString output = PathOf(QString(c.name).replace(' ', '_') + " out.mp4");
    ASSERT_TRUE(Convert(source, output, " -c:v libx264 -an", true).Completed);
    const Tags t = ReadTags(output);
    // Either limited-range or full-range 8-bit 4:2:0 counts as 8-bit output.
    EXPECT_TRUE(t.format == AV_PIX_FMT_YUV420P || t.format == AV_PIX_FMT_YUVJ420P)
        << av_get_pix_fmt_name(t.format);
    EXPECT_EQ(t.space, AVCOL_SPC_BT709) << av_color_space_name(t.space);
    EXPECT_EQ(t.primaries, AVCOL_PRI_BT709) << av_color_primaries_name(t.primaries);
    EXPECT_EQ(t.transfer, AVCOL_TRC_BT709) << av_color_transfer_name(t.transfer);
    const QImage shown = ToolPicture(output, QString());
    ASSERT_FALSE(shown.isNull());
    // The tolerance of 6 per channel applies to every colour check in this test.
    EXPECT_PRED3(Near, Mean(shown, centre), expected, 6.0) << Mean(shown, centre);
    EXPECT_PRED3(Near, Mean(shown, mark), (Rgb{255, 0, 0}), 6.0) << Mean(shown, mark);

    TFFDecoder decoder;
    QImage still;
    ASSERT_TRUE(decoder.LoadFile(source) && decoder.Decode(-1) && decoder.CopyPicture(still));
    // The decoder reads the source directly, so this checks its own colour conversion against the
    // same expected colour.
    EXPECT_PRED3(Near, Mean(still, centre), expected, 6.0) << "decoder " << Mean(still, centre);

    TFFPlayer player;
    int frames = 0;
    QObject::connect(&player, &TFFPlayer::FrameShown, [&] { ++frames; });
    player.Open(source);
    // Waits up to 20000 ms for at least one FrameShown signal.
    QTRY_VERIFY_WITH_TIMEOUT(frames >= 1, 20000);
    player.Pause();
    const QImage screen = player.ScreenFrame();
    player.Stop();
    ASSERT_FALSE(screen.isNull());
    EXPECT_PRED3(Near, Mean(screen, centre), expected, 6.0) << "player " << Mean(screen, centre);
  }
}

// An output that keeps 10 bits (ProRes) keeps the source's colours and tags, HDR included,
// and what the hook draws keeps its colours in the source's matrix.
TEST_F(PictureConditionTest, ADeepOutputKeepsTheSourcesColours) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "pixel work on the test's own thread: the run under the address sanitizer "
                  "covers it, and under the thread sanitizer it outlasts its time limits";
#endif
  if (!HasEncoder("libx265") || !HasEncoder("prores_ks")) GTEST_SKIP() << "no libx265 or ProRes";
  encoder_.OnVideoInputHook = [](TVideoHookInfo &info) {
    QPainter(&info.Bitmap).fillRect(0, 0, 64, 64, QColor(255, 0, 0));
  };
  const QRect centre(150, 110, 20, 20), mark(16, 16, 32, 32);
  for (const SourceCase &c : SourceCases()) {
    // Only the HLG case and the 10-bit BT.709 case are run through ProRes.
    if (QByteArray(c.name) != "HLG" && QByteArray(c.name) != "10-bit BT.709") continue;
    SCOPED_TRACE(c.name);
    const QString source = Made(
        QString(c.name).replace(' ', '_') + ".mkv",
        QStringList{"-f", "lavfi", "-i", QStringLiteral("color=c=%1:s=320x240:d=0.4").arg(kGreen)} +
            c.make);
    const QString output = PathOf(QString(c.name).replace(' ', '_') + " out.mov");
    ASSERT_TRUE(
        Convert(source, output, " -c:v prores_ks -pix_fmt yuv422p10le -an", true).Completed);
    // The output's tags are checked against the source's rather than fixed values, so HDR tags
    // must come through unchanged.
    const Tags in = ReadTags(source), out = ReadTags(output);
    EXPECT_EQ(out.format, AV_PIX_FMT_YUV422P10LE) << av_get_pix_fmt_name(out.format);
    EXPECT_EQ(out.space, in.space) << av_color_space_name(out.space);
    EXPECT_EQ(out.primaries, in.primaries) << av_color_primaries_name(out.primaries);
    EXPECT_EQ(out.transfer, in.transfer) << av_color_transfer_name(out.transfer);
    const QImage before = ToolPicture(source, QString()), after = ToolPicture(output, QString());
    ASSERT_FALSE(before.isNull() || after.isNull());
    // Both pictures come from the tool with no filters, so the tool's own conversion to RGB is the
    // reference.
    EXPECT_PRED3(Near, Mean(after, centre), Mean(before, centre), 6.0) << Mean(after, centre);
    EXPECT_PRED3(Near, Mean(after, mark), (Rgb{255, 0, 0}), 6.0) << Mean(after, mark);
  }
}

// How combed a picture is: the mean difference between neighbouring rows (one from each field)
// over that between rows two apart (one field). Well above 1 where the fields disagree.
double Combing(const QImage &picture) {
  // Only the green channel is compared. The loop stops where y+2 would leave the picture, so both
  // neighbours always exist.
  double next = 0, field = 0;
  for (int y = 0; y + 2 < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const int here = qGreen(picture.pixel(x, y));
      next += std::abs(here - qGreen(picture.pixel(x, y + 1)));
      field += std::abs(here - qGreen(picture.pixel(x, y + 2)));
    }
  // The max() keeps a flat picture from dividing by zero: such a picture gives 0/1 = 0.
  return next / std::max(1.0, field);
}

// An interlaced source converted at another size comes out progressive and not combed, and the
// decoder's pictures (thumbnails, the editors) and the player's are whole pictures too.
TEST_F(PictureConditionTest, InterlacedSourcesAreDeinterlacedBeforeDrawing) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "pixel work on the test's own thread: the run under the address sanitizer "
                  "covers it, and under the thread sanitizer it outlasts its time limits";
#endif
  // Stripes moving sideways 4 pixels a field, woven into interlaced frames.
  const QString source =
      Made("interlaced.mpg", {"-f", "lavfi", "-i",
                              "nullsrc=s=320x240:r=50:d=1,format=yuv420p,"
                              "geq=lum='if(lt(mod(X+T*200\\,64)\\,32)\\,235\\,16)':cb=128:cr=128",
                              "-vf", "interlace=scan=tff:lowpass=0", "-c:v", "mpeg2video", "-q:v",
                              "2", "-flags", "+ildct+ilme", "-top", "1"});
  // The source must be tagged top field first, or the rest of the test would not be measuring an
  // interlaced clip.
  ASSERT_EQ(ReadTags(source).fields, AV_FIELD_TT);
  // Measures frame 5, where the stripes have already moved.
  const double woven = Combing(ToolPicture(source, QString(), 5));
  // A measure above 3 shows that Combing can detect the weave at all before the conversion is
  // judged.
  ASSERT_GT(woven, 3) << "the measure sees the source's combs";

  encoder_.OnVideoInputHook = [](TVideoHookInfo &info) {
    QPainter(&info.Bitmap).fillRect(0, 0, 8, 8, Qt::red);
  };
  // Only the width changes: a new height blends the rows, which hides combs from the measure,
  // not from the eye.
  const QString output = PathOf("deinterlaced.mp4");
  ASSERT_TRUE(Convert(source, output, " -c:v mpeg4 -q:v 2 -s 480x240 -an", true).Completed);
  const Tags t = ReadTags(output);
  // A progressive tag or no tag at all both count as not interlaced.
  EXPECT_TRUE(t.fields == AV_FIELD_PROGRESSIVE || t.fields == AV_FIELD_UNKNOWN) << t.fields;
  const QImage shown = ToolPicture(output, QString(), 5);
  ASSERT_EQ(shown.size(), QSize(480, 240));
  // The limit of 1.3 lies well below the source's measure of over 3.
  EXPECT_LT(Combing(shown), 1.3) << "the source's " << woven;
  // The 50 fps nullsrc is woven into 25 frames per second, so a rate of 25/1 means each frame
  // became one picture and was not split into two.
  EXPECT_EQ(av_cmp_q(ReadOutput(output).videoRate, AVRational{25, 1}), 0)
      << "one picture per frame";

  TFFDecoder decoder;
  QImage still;
  ASSERT_TRUE(decoder.LoadFile(source) && decoder.Seek(200000) && decoder.Decode(-1) &&
              decoder.CopyPicture(still));
  EXPECT_LT(Combing(still), 1.3) << "decoder";

  TFFPlayer player;
  int frames = 0;
  QObject::connect(&player, &TFFPlayer::FrameShown, [&] { ++frames; });
  player.Open(source);
  // Waits for three frames so that the clip's first picture is not the only one shown.
  QTRY_VERIFY_WITH_TIMEOUT(frames >= 3, 20000);
  player.Pause();
  const QImage screen = player.ScreenFrame();
  player.Stop();
  ASSERT_FALSE(screen.isNull());
  EXPECT_LT(Combing(screen), 1.3) << "player";
}

} // namespace
} // namespace orv::test
