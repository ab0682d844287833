/*
 * Checks the source probe against real clips made by the fixture, by MakeTurnedClip and by the
 * ffmpeg tool. ProbeSource must fill a SourceRecord with texts, sizes, codecs and a 100 x 80
 * thumbnail, leave the decoder closed, and sort files that are not videos into distinct results.
 * The later tests call the field rules directly on probe text or on images: the bit-rate window,
 * the audio and frame-rate texts, the duration, size and single-picture checks, and thumbnail
 * fitting. This pins down their ranges and roundings without decoding.
 */
#include "media/ff_decoder.h"
#include "media/media_fixture.h"
#include "media/probe_text.h"
#include "sources/source_probe.h"
#include "support/ffmpeg_tool.h"
#include "support/turned_clip.h"

#include <QRegularExpression>

namespace orv::test {
namespace {

using SourceProbeTest = MediaFixture;

TEST_F(SourceProbeTest, VideoWithSoundFillsEveryField) {
  ClipOptions opts;
  opts.durationSec = 2.0;
  opts.videoCodec = VideoEncoder();
  // The long folder path with spaces forces the display name to be shortened; the checks below
  // want at most 45 characters, ending in '/../clip.mp4'.
  const QString path =
      Clip(QStringLiteral("a rather long folder name/with some more/clip.mp4"), opts);
  TFFDecoder decoder;
  SourceRecord item;
  // Selected starts at 1 so the check below shows that the probe resets it to 0.
  item.Selected = 1;
  ASSERT_EQ(ProbeSource(decoder, path, item), ProbeResult::Accepted);
  // The probe must leave the decoder it was handed closed again.
  EXPECT_FALSE(decoder.IsOpen());
  EXPECT_EQ(item.Selected, 0);
  EXPECT_EQ(item.FileName, path);
  EXPECT_LE(item.DisplayName.size(), 45);
  EXPECT_TRUE(item.DisplayName.endsWith(QStringLiteral("/../clip.mp4")));
  EXPECT_EQ(item.DurationText, QStringLiteral("00:00:02"));
  // The size text is a number with exactly two decimals followed by ' KB'.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d KB$")).match(item.SizeText).hasMatch())
      << item.SizeText.toStdString();
  // The stream codec follows the encoder the fixture picked: h264 for libx264, mpeg4 otherwise.
  EXPECT_EQ(item.VideoCodec, VideoEncoder() == QLatin1String("libx264") ? "h264" : "mpeg4");
  EXPECT_EQ(item.AudioCodec, QStringLiteral("aac"));
  EXPECT_EQ(item.Width, 320);
  EXPECT_EQ(item.Height, 240);
  // Duration is in microseconds: 2 s is 2000000, with 60 ms of slack for container rounding.
  EXPECT_NEAR(item.Duration, 2000000, 60000);
  EXPECT_FLOAT_EQ(item.AspectRatio, 4.0f / 3.0f);
  EXPECT_EQ(item.AudioChannels, 2);
  EXPECT_EQ(item.FrameRateText, QStringLiteral("25"));
  const int videoKbps = item.VideoBitRate.toInt();
  // Either the default of 1000 or a measured rate inside the 200..5000 kb/s window that
  // SourceVideoBitRate keeps.
  EXPECT_TRUE(videoKbps == 1000 || (videoKbps >= 200 && videoKbps <= 5000));
  bool ok = false;
  EXPECT_NEAR(item.AudioBitRate.toDouble(&ok), 128.0, 40.0) << item.AudioBitRate.toStdString();
  EXPECT_TRUE(ok);

  // The thumbnail has the fixed size of 100 x 80 whatever the picture's shape.
  ASSERT_EQ(item.Thumbnail.size(), QSize(100, 80));
  // 4:3 fills the width: 100 x 75 centred, black bands of 2 and 3 rows.
  EXPECT_EQ(item.Thumbnail.pixelColor(50, 0), QColor(Qt::black));
  EXPECT_EQ(item.Thumbnail.pixelColor(50, 79), QColor(Qt::black));
  // The middle row belongs to the picture, so it is not black.
  EXPECT_NE(item.Thumbnail.pixelColor(50, 40), QColor(Qt::black));

  // The command line leaves the thumbnail out and nothing else.
  SourceRecord bare;
  // ThumbnailMode::Skip must leave the thumbnail null but give every other field the same value as
  // the full probe.
  ASSERT_EQ(ProbeSource(decoder, path, bare, ThumbnailMode::Skip), ProbeResult::Accepted);
  EXPECT_FALSE(decoder.IsOpen());
  EXPECT_TRUE(bare.Thumbnail.isNull());
  bare.Thumbnail = item.Thumbnail;
  // Each text field of the bare probe is compared with its counterpart from the full probe.
  for (const auto &[a, b] : {std::pair{bare.DisplayName, item.DisplayName},
                             {bare.DurationText, item.DurationText},
                             {bare.SizeText, item.SizeText},
                             {bare.FrameRateText, item.FrameRateText},
                             {bare.VideoBitRate, item.VideoBitRate},
                             {bare.AudioBitRate, item.AudioBitRate},
                             {bare.VideoCodec, item.VideoCodec},
                             {bare.AudioCodec, item.AudioCodec}})
    EXPECT_EQ(a, b);
  EXPECT_EQ(bare.Duration, item.Duration);
  EXPECT_EQ(bare.Width, item.Width);
  EXPECT_EQ(bare.AudioChannels, item.AudioChannels);
}

TEST_F(SourceProbeTest, TurnedClipsAreListedUprightWithUprightThumbnails) {
  for (const ClipTurn &turn : kClipTurns) {
    SCOPED_TRACE(turn.name);
    // Each turn from kClipTurns gets its own clip, named after it.
    const QString path = PathOf(QString::fromLatin1(turn.name) + ".mp4");
    QString error;
    ASSERT_TRUE(MakeTurnedClip(path, turn, 1.0, &error)) << error.toStdString();
    TFFDecoder decoder;
    SourceRecord item;
    ASSERT_EQ(ProbeSource(decoder, path, item), ProbeResult::Accepted);
    // The record reports the upright size, with the stored turn undone, so portrait clips read 180
    // x 320.
    const QSize shown = turn.portrait ? QSize(180, 320) : QSize(320, 180);
    EXPECT_EQ(QSize(item.Width, item.Height), shown);
    EXPECT_NEAR(item.AspectRatio, double(shown.width()) / shown.height(), 0.01);
    // The picture lies fitted in the middle of the thumbnail; blown up again, its corners show.
    const QSize fitted = shown.scaled(100, 80, Qt::KeepAspectRatio);
    // Cutting that rectangle out and scaling it back to the shown size lets MarkerOnlyAt test the
    // marker's corner at full size.
    const QImage picture =
        item.Thumbnail
            .copy(QRect(QPoint((100 - fitted.width()) / 2, (80 - fitted.height()) / 2), fitted))
            .scaled(shown)
            .convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(MarkerOnlyAt(picture, turn.marker));
  }
}

TEST_F(SourceProbeTest, ThumbnailIsThePictureAtATenthOfTheFile) {
  // Luma ramps with the frame index, so the picture at 10 % differs from the first one.
  ClipOptions opts;
  // A 100 x 80 picture fills the thumbnail without scaling, so the thumbnail can be compared pixel
  // for pixel with a decoded frame.
  opts.width = 100;
  opts.height = 80;
  opts.frames = 50;
  opts.audio = false;
  opts.videoBitRate = 2000000;
  // 50 frames at the 25 fps the first test reads as the default last 2 s, so a tenth of the file
  // is 200000 microseconds, the seek used below.
  const QString path = Clip(QStringLiteral("ramp.avi"), opts);
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(path));
  QImage first;
  QImage tenth;
  // Decode(-1) followed by CopyPicture takes the frame at the current position: first the opening
  // frame, then the frame found after seeking to 0.2 s.
  ASSERT_TRUE(decoder.Decode(-1) && decoder.CopyPicture(first));
  ASSERT_TRUE(decoder.Seek(200000) && decoder.Decode(-1) && decoder.CopyPicture(tenth));
  // ProbeSource is given this same decoder object, so it is closed first.
  decoder.CloseFile();

  SourceRecord item;
  ASSERT_EQ(ProbeSource(decoder, path, item), ProbeResult::Accepted);
  const QImage thumb = item.Thumbnail.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(thumb.size(), QSize(100, 80));
  EXPECT_EQ(thumb, tenth.convertToFormat(QImage::Format_RGB32));
  EXPECT_NE(thumb, first.convertToFormat(QImage::Format_RGB32));
}

struct RateCase {
  int num;
  int den;
  const char *text;
};

TEST_F(SourceProbeTest, FrameRateTextsOfRealClips) {
  // Fractional rates keep up to three decimals: 30000/1001 is about 29.970 and prints '29.97', and
  // 24000/1001 prints '23.976'.
  const RateCase cases[] = {{25, 1, "25"}, {30000, 1001, "29.97"}, {24000, 1001, "23.976"}};
  for (const RateCase &c : cases) {
    ClipOptions opts;
    opts.width = 160;
    opts.height = 120;
    opts.fpsNum = c.num;
    opts.fpsDen = c.den;
    opts.frames = 12;
    opts.audio = false;
    SourceRecord item;
    TFFDecoder decoder;
    // Naming each file by its numerator keeps the cases' files apart.
    const QString path = Clip(QStringLiteral("rate%1.mp4").arg(c.num), opts);
    ASSERT_EQ(ProbeSource(decoder, path, item), ProbeResult::Accepted);
    EXPECT_EQ(item.FrameRateText, QString::fromLatin1(c.text));
  }
}

TEST_F(SourceProbeTest, SilentVideoHasNoAudioFacts) {
  ClipOptions opts;
  opts.audio = false;
  opts.frames = 10;
  SourceRecord item;
  TFFDecoder decoder;
  ASSERT_EQ(ProbeSource(decoder, Clip(QStringLiteral("silent.avi"), opts), item),
            ProbeResult::Accepted);
  // With no audio stream the channel count is -1 and the codec is empty, yet the audio bit rate
  // still reads the default '128', as SourceAudioBitRate(-1) does.
  EXPECT_EQ(item.AudioChannels, -1);
  EXPECT_EQ(item.AudioBitRate, QStringLiteral("128"));
  EXPECT_TRUE(item.AudioCodec.isEmpty());
}

TEST_F(SourceProbeTest, PcmSoundKeepsAPointInAnyLocale) {
  // The default locale is saved and restored so that the German setting, which prints a decimal
  // comma, cannot leak into later tests.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German));
  ClipOptions opts;
  opts.frames = 10;
  SourceRecord item;
  TFFDecoder decoder;
  const ProbeResult result = ProbeSource(decoder, Clip(QStringLiteral("pcm.avi"), opts), item);
  // The locale is restored before the asserts, because a failing ASSERT returns early and would
  // skip the restore.
  QLocale::setDefault(saved);
  ASSERT_EQ(result, ProbeResult::Accepted);
  // 1411200 b/s is 16 bits x 2 channels x 44100 Hz; '1411.2' shows a decimal point even under the
  // German locale.
  EXPECT_EQ(item.AudioBitRate, QStringLiteral("1411.2"));
  EXPECT_EQ(item.AudioCodec, QStringLiteral("pcm_s16le"));
}

TEST_F(SourceProbeTest, HighBitRateVideoReadsAsTheTopOfTheRange) {
  ClipOptions opts;
  // Noise at a high target rate pushes the stream above 5000 kb/s; the check below confirms this
  // before the probe is judged.
  opts.noise = true;
  opts.videoCodec = QStringLiteral("mpeg4");
  opts.videoBitRate = 8000000;
  opts.frames = 12;
  opts.audio = false;
  const QString path = Clip(QStringLiteral("busy.avi"), opts);
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(path));
  ASSERT_GT(decoder.FileStreamInfo().BitRate, 5000000) << "the clip is not busy enough";
  decoder.CloseFile();
  SourceRecord item;
  ASSERT_EQ(ProbeSource(decoder, path, item), ProbeResult::Accepted);
  // Rates above the window are capped at 5000 rather than falling back to 1000.
  EXPECT_EQ(item.VideoBitRate, QStringLiteral("5000"));
}

// Program streams and DV carry no stream bit rate: the file's overall rate counts, and a
// rich one reads as the top of the range rather than as unknown.
TEST_F(SourceProbeTest, FilesWithoutAStreamBitRateReadTheirOverallRate) {
  const struct {
    const char *name;
    QStringList encode;
  } cases[] = {
      {"program.mpg",
       {"-c:v", "mpeg2video", "-b:v", "6M", "-minrate", "6M", "-maxrate", "6M", "-bufsize", "2M",
        "-f", "vob"}},
      {"camera.dv", {"-c:v", "dvvideo", "-pix_fmt", "yuv420p"}},
  };
  for (const auto &c : cases) {
    const QString path = PathOf(QString::fromLatin1(c.name));
    QString error;
    // Each case encodes one second of a 720 x 576 test pattern with its own codec arguments, using
    // the external ffmpeg tool.
    ASSERT_TRUE(RunFfmpegTool(QStringList{"-f", "lavfi", "-i", "testsrc2=s=720x576:r=25:d=1"} +
                                  c.encode + QStringList{path},
                              &error))
        << error.toStdString();
    TFFDecoder decoder;
    SourceRecord item;
    ASSERT_EQ(ProbeSource(decoder, path, item, ThumbnailMode::Skip), ProbeResult::Accepted)
        << c.name;
    EXPECT_EQ(item.VideoBitRate, QStringLiteral("5000")) << c.name;
  }
}

TEST_F(SourceProbeTest, FilesThatAreNoVideoAreRejected) {
  // One frame, sound only, and a full 25-frame clip whose bytes are cut short further down.
  ClipOptions one;
  one.frames = 1;
  one.audio = false;
  ClipOptions sound;
  sound.video = false;
  sound.durationSec = 0.5;
  ClipOptions full;
  full.frames = 25;
  const QString good = Clip(QStringLiteral("good.mp4"), full);
  const QByteArray goodBytes = ReadAll(good);
  QImage png(64, 48, QImage::Format_RGB32);
  png.fill(Qt::blue);
  // A PNG saved under an .avi name must still be recognised as a single picture.
  ASSERT_TRUE(png.save(PathOf(QStringLiteral("still.avi")), "PNG"));
  ASSERT_TRUE(png.save(PathOf(QStringLiteral("still.jpg")), "JPEG"));

  struct Case {
    QString path;
    ProbeResult result;
  };
  // Single frames and stills count as SinglePicture, sound-only files as NoVideo, and empty,
  // random, truncated or absent files as CannotOpen.
  const Case cases[] = {
      {Clip(QStringLiteral("one.mp4"), one), ProbeResult::SinglePicture},
      {Clip(QStringLiteral("one.avi"), one), ProbeResult::SinglePicture},
      {PathOf(QStringLiteral("still.avi")), ProbeResult::SinglePicture},
      {PathOf(QStringLiteral("still.jpg")), ProbeResult::SinglePicture},
      {Clip(QStringLiteral("sound.m4a"), sound), ProbeResult::NoVideo},
      {Clip(QStringLiteral("sound.wav"), sound), ProbeResult::NoVideo},
      {Bytes(QStringLiteral("empty.avi"), {}), ProbeResult::CannotOpen},
      {Bytes(QStringLiteral("noise.mp4"), RandomBytes(100000)), ProbeResult::CannotOpen},
      {Bytes(QStringLiteral("cut.mp4"), goodBytes.left(goodBytes.size() - 300)),
       ProbeResult::CannotOpen},
      {PathOf(QStringLiteral("nothing here.mp4")), ProbeResult::CannotOpen},
  };
  for (const Case &c : cases) {
    TFFDecoder decoder;
    // A budget other than the default lets the test check that the probe leaves it unchanged.
    decoder.SetWorkBudget(9000);
    SourceRecord item;
    // A rejected file must leave the record as it was.
    item.FileName = QStringLiteral("untouched");
    EXPECT_EQ(ProbeSource(decoder, c.path, item), c.result) << c.path.toStdString();
    EXPECT_EQ(item.FileName, QStringLiteral("untouched"));
    EXPECT_FALSE(decoder.IsOpen());
    EXPECT_EQ(decoder.WorkBudget(), 9000) << "the probe keeps the decoder's own budget";
  }
}

TEST_F(SourceProbeTest, ShortVideosAndOddNamesAreAccepted) {
  ClipOptions slow; // one picture shown for a fifth of a second is still a video
  slow.frames = 1;
  slow.fpsNum = 5;
  slow.audio = false;
  ClipOptions two;
  two.frames = 2;
  // Names with spaces, quotes, a hash and non-ASCII letters must reach FileName unchanged.
  const QString paths[] = {Clip(QStringLiteral("slow.avi"), slow),
                           Clip(QStringLiteral("two frames.mp4"), two),
                           Clip(QStringLiteral("it's \"mine\" #2.avi"), two),
                           Clip(QStringLiteral("Ferien – Größe 视频.mkv"), two)};
  for (const QString &path : paths) {
    TFFDecoder decoder;
    SourceRecord item;
    ASSERT_EQ(ProbeSource(decoder, path, item), ProbeResult::Accepted) << path.toStdString();
    EXPECT_EQ(item.FileName, path);
    EXPECT_EQ(item.Thumbnail.size(), QSize(100, 80));
    EXPECT_NE(item.Thumbnail.pixelColor(50, 40), QColor(Qt::black)) << path.toStdString();
  }
}

TEST(SourceFieldRulesTest, VideoBitRateWindow) {
  struct Case {
    const char *overall;
    int64_t stream;
    const char *expected;
  };
  // A stream rate above 1000 b/s wins and is truncated to kb/s, so 4999999 gives 4999. At 1000 b/s
  // or below, the overall 'bitrate:' text counts instead, so 1000 b/s still reads the overall 300.
  // The result keeps 200..5000 and caps higher values at 5000. Lower or unreadable values become
  // 1000: 1001 b/s is 1 kb/s, hence 1000.
  const Case cases[] = {
      {"1234 kb/s", 0, "1234"},       {"1234 kb/s", 300000, "300"},
      {"9000 kb/s", 8000000, "5000"}, // a good source takes the top, not the default
      {"9000 kb/s", 4999999, "4999"}, {"300 kb/s", 1000, "300"},
      {"300 kb/s", 1001, "1000"}, // 1 kb/s is below 200
      {"200 kb/s", 0, "200"},         {"199 kb/s", 0, "1000"},
      {"5000 kb/s", 0, "5000"},       {"5001 kb/s", 0, "5000"},
      {"28800 kb/s", 0, "5000"},      {"N/A", 0, "1000"},
      {"N/A", 250000, "250"},
  };
  for (const Case &c : cases) {
    // The text imitates probe output, with lines separated by carriage returns.
    const QString text = QStringLiteral("File Name: /x.avi\rDuration: 00:00:10.000, start: "
                                        "0.000000, bitrate: ") +
                         QString::fromLatin1(c.overall) + QLatin1Char('\r');
    EXPECT_EQ(SourceVideoBitRate(text, c.stream), QString::fromLatin1(c.expected))
        << c.overall << " " << c.stream;
  }
}

TEST(SourceFieldRulesTest, AudioAndFrameRateTexts) {
  // Audio rates in b/s are divided by 1000 and printed without trailing zeros; -1, meaning
  // unknown, gives the default 128.
  EXPECT_EQ(SourceAudioBitRate(-1), QStringLiteral("128"));
  EXPECT_EQ(SourceAudioBitRate(128000), QStringLiteral("128"));
  EXPECT_EQ(SourceAudioBitRate(127500), QStringLiteral("127.5"));
  EXPECT_EQ(SourceAudioBitRate(1411200), QStringLiteral("1411.2"));

  // Frame rates divide num by den, round to three decimals and drop trailing zeros, so 1/3 gives
  // 0.333 and 50/2 gives 25; a zero numerator or denominator gives '0'.
  const RateCase rates[] = {{25, 1, "25"},
                            {30000, 1001, "29.97"},
                            {24000, 1001, "23.976"},
                            {2997, 100, "29.97"},
                            {50, 2, "25"},
                            {1, 3, "0.333"},
                            {0, 1, "0"},
                            {25, 0, "0"}};
  for (const RateCase &c : rates)
    EXPECT_EQ(SourceFrameRateText(c.num, c.den), QString::fromLatin1(c.text))
        << c.num << "/" << c.den;
}

TEST(SourceFieldRulesTest, DurationSizeAndSinglePicture) {
  // The file-name line contains a false 'Duration: 00:00:00.040', so the parsers must ignore it
  // and take the later duration line.
  const QString text = QStringLiteral("File Name: /Duration: 00:00:00.040\rFile Size: 1.5 kb\r"
                                      "Duration: 01:02:03.456, start: 0.000000, bitrate: N/A\r");
  // The duration text drops the fraction: 01:02:03.456 reads 01:02:03.
  EXPECT_EQ(SourceDurationText(text), QStringLiteral("01:02:03"));
  // The size unit is upper-cased: '1.5 kb' reads '1.5 KB'.
  EXPECT_EQ(SourceSizeText(text), QStringLiteral("1.5 KB"));
  EXPECT_FALSE(IsSinglePictureDuration(text)) << "only the duration line counts";
  // Exactly 0.040 s, one frame at 25 fps, marks a single picture; 0.080 s does not.
  EXPECT_TRUE(IsSinglePictureDuration(QStringLiteral("Duration: 00:00:00.040, start: 0\r")));
  EXPECT_FALSE(IsSinglePictureDuration(QStringLiteral("Duration: 00:00:00.080, start: 0\r")));
  // An unknown duration reads as zero rather than failing.
  EXPECT_EQ(SourceDurationText(QStringLiteral("Duration: N/A, start: 0\r")),
            QStringLiteral("00:00:00"));
}

TEST(SourceFieldRulesTest, ThumbnailFitting) {
  struct Case {
    QSize picture;
    QSize shown;
  };
  // Each picture is fitted inside 100 x 80 with its aspect kept. 1920 x 1080 becomes 100 x 56, 240
  // x 320 becomes 60 x 80 and 1000 x 80 becomes 100 x 8, while 64 x 48 keeps its size.
  const Case cases[] = {{{1920, 1080}, {100, 56}},
                        {{320, 240}, {100, 75}},
                        {{240, 320}, {60, 80}},
                        {{64, 48}, {64, 48}}, // never enlarged
                        {{1000, 80}, {100, 8}}};
  for (const Case &c : cases) {
    // A white picture on the black background lets the test measure the fitted rectangle by
    // scanning for bright pixels.
    QImage picture(c.picture, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    const QImage thumb = FitThumbnail(picture);
    ASSERT_EQ(thumb.size(), QSize(100, 80));
    // The thumbnail is a 24-bit image whatever format the input has.
    EXPECT_EQ(thumb.depth(), 24);
    int minX = 100, maxX = -1, minY = 80, maxY = -1;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x)
        if (qGray(thumb.pixel(x, y)) > 128) {
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
    EXPECT_EQ(QSize(maxX - minX + 1, maxY - minY + 1), c.shown) << c.picture.width();
    // The fitted picture is centred with its offset rounded down, so 100 x 75 starts at row 2.
    EXPECT_EQ(minX, (100 - c.shown.width()) / 2);
    EXPECT_EQ(minY, (80 - c.shown.height()) / 2);
  }
  // An empty image yields a black thumbnail of the full size instead of failing.
  const QImage none = FitThumbnail(QImage());
  EXPECT_EQ(none.size(), QSize(100, 80));
  EXPECT_EQ(none.pixelColor(50, 40), QColor(Qt::black));
}

} // namespace
} // namespace orv::test
