/*
 * Converts one shared one-second MPEG-4 Matroska clip into each listed output and checks what
 * comes out. SetUpTestSuite makes the source once in a suite-wide temporary folder. Each
 * parameterized case converts that source with its option text, reads the output back, and
 * compares it with the case's expectations: codec names, picture size, picture count, whether
 * audio is present and, when set, the video tag. TearDownTestSuite deletes the folder together
 * with the source.
 */
#include "media/encoder_fixture.h"

namespace orv::test {
namespace {

// One conversion and what the output must hold. Sizes of 0 mean the source's 320 x 240.
struct FormatCase {
  const char *name;
  const char *suffix;
  const char *text;
  const char *videoCodec; // as the libraries name the codec; empty when no video is expected
  const char *audioCodec;
  int width = 0;
  int height = 0;
  const char *encoder = nullptr; // skipped when the libraries lack it
  uint32_t videoTag = 0;         // checked when set
};

class EncoderFormatsTest : public EncoderFixture, public ::testing::WithParamInterface<FormatCase> {
protected:
  // Runs once before all cases, so every conversion reads the same source clip and no case pays to
  // make its own.
  static void SetUpTestSuite() {
    s_dir = new QTemporaryDir;
    ClipOptions opts;
    opts.durationSec = 1.0;
    opts.videoCodec = "mpeg4";
    s_source = s_dir->filePath("source.mkv");
    QString error;
    ASSERT_TRUE(MakeClip(s_source, opts, &error)) << error.toStdString();
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  // Owned by the suite: created in SetUpTestSuite, deleted and reset to null in TearDownTestSuite.
  static inline QTemporaryDir *s_dir = nullptr;
  static inline QString s_source;
};

// Every container of the twelve formats with its default codecs, then each codec the formats
// offer once. 25 pictures a second for 1 s: 25 pictures out, give or take the encoder's
// rounding at the end.
const FormatCase kFormats[] = {
    {"Avi", ".avi", "", "mpeg4", "mp3"},
    {"Mpg", ".mpg", "", "mpeg1video", "mp2"},
    {"Mp4", ".mp4", "", "h264", "aac"},
    {"Wmv", ".wmv", "", "msmpeg4v3", "wmav2"},
    {"Mkv", ".mkv", "", "h264", "vorbis"},
    {"Mov", ".mov", "", "h264", "aac"},
    {"Rm", ".rm", "", "rv10", "ac3"},
    {"ThreeGp", ".3gp", " -b:a 12.2k -ac 1 -ar 8000 -aspect 1.22222222222222 -vf \"scale=176:144\"",
     "h263", "aac", 176, 144},
    {"Flv", ".flv", " -ar 44100", "flv1", "mp3"},
    {"Swf", ".swf", " -ar 44100", "flv1", "mp3"},
    {"Vcd", "_ntsc_vcd.mpg", " -b:v 1000k -target ntsc-vcd -aspect 1.33333333333333 -ac 2",
     "mpeg1video", "mp2", 352, 240},
    {"Dvd", "_pal_dvd.mpg", " -target pal-dvd -aspect 1.33333333333333 -ac 2", "mpeg2video", "ac3",
     720, 576},
    {"AviXvid", ".avi", " -b:v 2000k -c:v libxvid", "mpeg4", "mp3", 0, 0, "libxvid"},
    {"AviDivx", ".avi", " -c:v mpeg4 -tag:v DIVX -vstrict unofficial", "mpeg4", "mp3", 0, 0,
     nullptr, MKTAG('D', 'I', 'V', 'X')},
    {"AviH264", ".avi", " -c:v libx264 -threads 2", "h264", "mp3", 0, 0, "libx264"},
    {"MpgMpeg2", ".mpg", " -r 29.97 -c:v mpeg2video", "mpeg2video", "mp2"},
    {"Mp4Mpeg4Ac3", ".mp4", " -c:a ac3 -c:v mpeg4", "mpeg4", "ac3"},
    {"Mp4Mp3", ".mp4", " -c:a libmp3lame", "h264", "mp3"},
    {"MovMpeg4", ".mov", " -c:a aac -astrict experimental -c:v mpeg4", "mpeg4", "aac"},
    {"WmvOne", ".wmv", " -c:a wmav1 -c:v wmv1", "wmv1", "wmav1"},
    {"WmvTwo", ".wmv", " -c:a wmav2 -c:v wmv2", "wmv2", "wmav2"},
    {"MkvAc3Six", ".mkv", " -ac 6 -c:a ac3 -c:v libx264", "h264", "ac3"},
    {"MkvFlac", ".mkv", " -c:a flac", "h264", "flac"},
    {"RmRv20", ".rm", " -c:v rv20", "rv20", "ac3"},
    {"FlvAac", ".flv", " -ar 44100 -c:a aac", "flv1", "aac"},
};

TEST_P(EncoderFormatsTest, ConvertsWithTheCodecsAsked) {
  const FormatCase &c = GetParam();
  // Cases that name an optional encoder, such as libxvid or libx264, are skipped rather than
  // failed when the libraries lack it; cases with a null encoder always run.
  if (c.encoder && !HasEncoder(c.encoder)) GTEST_SKIP() << c.encoder << " missing";
  // The suffix is appended whole, so the Vcd case writes to "out_ntsc_vcd.mpg" and the AviXvid
  // case writes to "out.avi".
  const QString output = PathOf(QStringLiteral("out") + c.suffix);
  const TTerminateInfo end = Convert(s_source, output, c.text);
  // Asserted rather than expected, so a failed conversion never goes on to read an output that is
  // missing or half-written.
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  EXPECT_FALSE(end.Failed);

  const OutputView view = ReadOutput(output);
  ASSERT_TRUE(view.opened);
  EXPECT_EQ(view.videoCodec.toStdString(), c.videoCodec);
  EXPECT_EQ(view.audioCodec.toStdString(), c.audioCodec);
  // A zero size in the case means the output keeps the source's picture size; ThreeGp instead
  // expects the 176 x 144 its scale filter sets.
  EXPECT_EQ(view.width, c.width ? c.width : 320);
  EXPECT_EQ(view.height, c.height ? c.height : 240);
  // Falls back to 25 when the output reports no usable rate. For example, the NTSC rate 29.97
  // rounds to 30, so a one-second output passes with 29 to 31 video packets.
  const double rate = av_q2d(view.videoRate) > 0 ? av_q2d(view.videoRate) : 25.0;
  EXPECT_NEAR(view.videoPackets, std::round(rate), 1.0) << "pictures for 1 s at " << rate;
  EXPECT_GT(view.audioPackets, 0);
  EXPECT_GT(view.channels, 0);
  // Only the AviDivx case sets a tag; a zero tag skips this check.
  if (c.videoTag) {
    EXPECT_EQ(view.videoTag, c.videoTag);
  }
}

// The case name becomes the test's suffix, as in
// Formats/EncoderFormatsTest.ConvertsWithTheCodecsAsked/Mp4. GoogleTest needs these names to be
// unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, EncoderFormatsTest, ::testing::ValuesIn(kFormats),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace orv::test
