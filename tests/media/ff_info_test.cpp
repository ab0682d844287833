/*
 * Checks that ReadVideoInfo fills a VideoInfoFacts record with text fields for a clip made by the
 * fixture, formats numbers in the locale it is given, and leaves the decoder closed. One test
 * compares every field of a clip with sound against a known modification time. Another shows that
 * a silent clip leaves the audio fields empty. A third shows that a removed file returns false and
 * keeps what the record held. The probe-text helpers ReadVideoInfo relies on, ProbeField,
 * ProbeCodecWord, ProbeBitRateField and PointDecimal, are checked on their own with a fixed text.
 */
#include "media/ff_decoder.h"
#include "media/ff_info.h"
#include "media/media_fixture.h"
#include "media/probe_text.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace orv::test {
namespace {

using VideoInfoTest = MediaFixture;

TEST_F(VideoInfoTest, FactsOfAVideoWithSound) {
  ClipOptions opts;
  opts.durationSec = 1.0;
  // The name holds a comma and spaces, and FileName must come back as exactly this name, with no
  // folder in front.
  const QString path = Clip(QStringLiteral("holiday, day 1.avi"), opts);
  const QDateTime written(QDate(2024, 5, 2), QTime(14, 3, 7));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A fixed modification time makes Date comparable exactly; the file closes at the end of the
    // block, before probing starts.
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
  }
  TFFDecoder decoder;
  VideoInfoFacts facts;
  // The C locale makes every decimal a point, so the strings below do not vary with the machine.
  ASSERT_TRUE(ReadVideoInfo(decoder, path, facts, QLocale::c()));
  // ReadVideoInfo closes the decoder it was given before returning.
  EXPECT_FALSE(decoder.IsOpen());
  EXPECT_EQ(facts.FileName, QStringLiteral("holiday, day 1.avi"));
  EXPECT_EQ(facts.Duration, QStringLiteral("00:00:01.000"));
  EXPECT_EQ(facts.Date, QStringLiteral("2024-05-02,14:03:07"));
  // The size depends on the encoder, so only its shape is checked: digits, two decimals and a KB
  // unit.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d KB$")).match(facts.FileSize).hasMatch())
      << facts.FileSize.toStdString();
  EXPECT_EQ(facts.VideoCodec, QStringLiteral("mpeg4"));
  EXPECT_EQ(facts.Resolution, QStringLiteral("320 X 240 pixels"));
  EXPECT_EQ(facts.FrameRate, QStringLiteral("25 fps"));
  EXPECT_EQ(facts.AudioCodec, QStringLiteral("pcm_s16le"));
  // Uncompressed 16-bit stereo at 44100 Hz is 44100 × 16 × 2 = 1,411,200 bit/s, shown as 1411.2
  // kbps.
  EXPECT_EQ(facts.AudioBitRate, QStringLiteral("1411.2 kbps"));
  EXPECT_EQ(facts.SampleRate, QStringLiteral("44100 Hz"));
  EXPECT_EQ(facts.Channels, QStringLiteral("2"));
  // The video stream's own rate wins over the overall one when it is plausible.
  TFFDecoder probe;
  ASSERT_TRUE(probe.LoadFile(path));
  const int64_t videoRate = probe.VideoStreamInfo().BitRate;
  // Only a rate above 1000 and below 5,000,000 bit/s is used, in whole kbps by integer division,
  // so 812,345 bit/s would give 812 kbps; otherwise the field must match the bitrate on the probe
  // text's Duration line.
  if (videoRate > 1000 && videoRate < 5000000) {
    EXPECT_EQ(facts.BitRate, QString::number(videoRate / 1000) + QStringLiteral(" kbps"));
  } else {
    EXPECT_EQ(facts.BitRate, ProbeBitRateField(probe.GetFileInfoText()));
  }
}

TEST_F(VideoInfoTest, SilentVideoLeavesTheAudioFieldsEmpty) {
  ClipOptions opts;
  opts.audio = false;
  // 30000/1001 is about 29.97 frames per second, which the German locale writes with a decimal
  // comma.
  opts.fpsNum = 30000;
  opts.fpsDen = 1001;
  opts.frames = 6;
  TFFDecoder decoder;
  VideoInfoFacts facts;
  ASSERT_TRUE(ReadVideoInfo(decoder, Clip(QStringLiteral("silent.mp4"), opts), facts,
                            QLocale(QLocale::German)));
  EXPECT_EQ(facts.FrameRate, QStringLiteral("29,97 fps"));
  EXPECT_TRUE(facts.AudioCodec.isEmpty());
  EXPECT_TRUE(facts.AudioBitRate.isEmpty());
  EXPECT_TRUE(facts.SampleRate.isEmpty());
  EXPECT_TRUE(facts.Channels.isEmpty());
}

TEST_F(VideoInfoTest, AFileThatIsGoneGivesNoFacts) {
  ClipOptions opts;
  opts.frames = 3;
  const QString path = Clip(QStringLiteral("gone.avi"), opts);
  ASSERT_TRUE(QFile::remove(path));
  TFFDecoder decoder;
  VideoInfoFacts facts;
  // A value set beforehand shows that a failed read leaves the record as it was.
  facts.FileName = QStringLiteral("kept");
  EXPECT_FALSE(ReadVideoInfo(decoder, path, facts));
  EXPECT_EQ(facts.FileName, QStringLiteral("kept"));
  EXPECT_FALSE(decoder.IsOpen());
}

TEST(ProbeTextTest, FieldsAreReadFromTheStartOfTheirLine) {
  const QString text =
      QStringLiteral("File Name: /v/Video: fake, Duration: 00:00:00.040.avi\r"
                     "File Size: 1.50 MB\r"
                     "Duration: 00:01:23.456, start: 0.000000, bitrate: 1234 kb/s\r"
                     "Video: h264 (High) (avc1 / 0x31637661), yuv420p, 1280x720, 25 fps\r"
                     "Audio: aac (LC), 44100 Hz, stereo, fltp, 128 kb/s\r");
  struct Case {
    const char *key;
    int maxScan;
    ProbeStop stop;
    const char *value;
  };
  // Each case reads after its key until the stop or maxScan characters. With 18, counted from the
  // start of the key, the 7-character "Video: " plus "h264 (High)" uses them all, so the value is
  // cut there. LineEnd keeps commas, and a key that starts no line gives an empty string.
  const Case cases[] = {
      {"Duration: ", 51, ProbeStop::CommaOrLineEnd, "00:01:23.456"},
      {"File Size: ", 51, ProbeStop::LineEnd, "1.50 MB"},
      {"Video: ", 51, ProbeStop::CommaOrLineEnd, "h264 (High) (avc1 / 0x31637661)"},
      {"Video: ", 18, ProbeStop::CommaOrLineEnd, "h264 (High)"}, // scan counts from the key
      {"Audio: ", 51, ProbeStop::LineEnd, "aac (LC), 44100 Hz, stereo, fltp, 128 kb/s"},
      {"Subtitle: ", 51, ProbeStop::LineEnd, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ProbeField(text, QString::fromLatin1(c.key), c.maxScan, c.stop),
              QString::fromLatin1(c.value))
        << c.key << c.maxScan;
  // The codec word is the first word after the key, ended by a space, a comma or the line end, as
  // the rawvideo case shows.
  EXPECT_EQ(ProbeCodecWord(text, QStringLiteral("Video: ")), QStringLiteral("h264"));
  EXPECT_EQ(ProbeCodecWord(text, QStringLiteral("Audio: ")), QStringLiteral("aac"));
  EXPECT_EQ(ProbeBitRateField(text), QStringLiteral("1234 kb/s"));
  EXPECT_EQ(ProbeCodecWord(QStringLiteral("Video: rawvideo\rAudio: x, y\r"), "Video: "),
            QStringLiteral("rawvideo"));
}

TEST(ProbeTextTest, PointDecimalIgnoresTheLocale) {
  // The default locale is saved and restored at the end. The checks are EXPECTs, which do not
  // return early, so the restore always runs.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(PointDecimal(127.5), QStringLiteral("127.5"));
  // A whole number is written without a trailing ".0".
  EXPECT_EQ(PointDecimal(128.0), QStringLiteral("128"));
  EXPECT_EQ(PointDecimal(-0.001), QStringLiteral("-0.001"));
  EXPECT_EQ(PointDecimal(1411.2), QStringLiteral("1411.2"));
  QLocale::setDefault(saved);
}

} // namespace
} // namespace orv::test
