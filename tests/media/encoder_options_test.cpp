/*
 * Checks the option-text parser against texts shaped like those the option builder writes.
 * SplitOptionText breaks a text into words, ParseOutputOptions fills an OutputJob, and
 * ParseInputOptions fills an InputJob; each returns false and sets an error string on refusal.
 * Every test starts from a fresh job. Error texts are compared exactly, so rewording a message in
 * the parser means updating the matching expectation here.
 */
#include <gtest/gtest.h>

#include "media/encoder_options.h"

namespace orv {
namespace {

TEST(EncoderOptionsTest, SplitsWordsAndKeepsQuotedChainsWhole) {
  QStringList words;
  QString error;
  // A leading space and a doubled space give no empty words. The double quotes are stripped, and
  // the comma-joined filter chain inside them stays one word.
  ASSERT_TRUE(SplitOptionText(R"( -b:v 2000k  -vf "pad=1280:960:0:120:black,scale=640:480" -sn)",
                              words, error));
  EXPECT_EQ(words,
            (QStringList{"-b:v", "2000k", "-vf", "pad=1280:960:0:120:black,scale=640:480", "-sn"}));
  // A quote that is never closed makes the whole text refused.
  EXPECT_FALSE(SplitOptionText(R"( -vf "scale=1:2)", words, error));
}

// Texts the option builder makes, and what they must come to.
TEST(EncoderOptionsTest, ReadsTheBuildersTexts) {
  OutputJob job;
  QString error;
  ASSERT_TRUE(ParseOutputOptions(" -vol 150 -qscale 6  -b:a 12.2k -ac 2 -ar 22050 -r 29.97 "
                                 "-c:a libmp3lame -astrict experimental -c:v mpeg4 -tag:v DIVX "
                                 "-vstrict unofficial -aspect 1.33333333333333 "
                                 "-vf \"pad=1280:960:0:120:black,scale=640:480\" -threads 4 -sn "
                                 "-map 0:0 -map 1:0 -t 3.5",
                                 job, error))
      << error.toStdString();
  EXPECT_EQ(job.Volume, 150);
  EXPECT_DOUBLE_EQ(job.QScale, 6.0);
  // "12.2k" scales by a thousand, not 1024: 12.2 x 1000 = 12200.
  EXPECT_EQ(job.AudioBitRate, 12200);
  EXPECT_EQ(job.Channels, 2);
  EXPECT_EQ(job.SampleRate, 22050);
  EXPECT_EQ(job.FrameRateNum, 30000); // the NTSC rate's short name means the exact rate
  EXPECT_EQ(job.FrameRateDen, 1001);
  EXPECT_EQ(job.AudioCodec, "libmp3lame");
  // The word "experimental" after -astrict is stored as the number -2.
  EXPECT_EQ(job.AudioStrict, -2);
  EXPECT_EQ(job.VideoCodec, "mpeg4");
  EXPECT_EQ(job.VideoTag, 0x58564944u); // 'D','I','V','X' in memory order
  // The word "unofficial" after -vstrict is stored as -1.
  EXPECT_EQ(job.VideoStrict, -1);
  // A decimal aspect is turned into a fraction, so only the ratio is checked, to within 1e-3.
  // 1.33333333333333 cannot be held exactly as a small fraction.
  EXPECT_NEAR(double(job.AspectNum) / job.AspectDen, 4.0 / 3.0, 1e-3);
  EXPECT_EQ(job.VideoFilters, "pad=1280:960:0:120:black,scale=640:480");
  EXPECT_EQ(job.Threads, 4);
  EXPECT_TRUE(job.NoSubtitles);
  // Each -map adds one entry in the order given; the second is "1:0", giving input 1 and stream 0.
  ASSERT_EQ(job.Maps.size(), 2);
  EXPECT_EQ(job.Maps[1].Input, 1);
  EXPECT_EQ(job.Maps[1].Stream, 0);
  // -t takes seconds and is stored in microseconds: 3.5 x 1,000,000 = 3,500,000.
  EXPECT_EQ(job.DurationUs, 3500000);
}

TEST(EncoderOptionsTest, TargetsSetTheDiscPresetsAndLaterOptionsWin) {
  OutputJob job;
  QString error;
  // -b:v comes before -target here and is overridden by it. -ac and -aspect come after it and are
  // kept.
  ASSERT_TRUE(ParseOutputOptions(" -b:v 1000k -target ntsc-dvd -ac 2 -aspect 16:9", job, error));
  EXPECT_EQ(job.FormatName, "dvd");
  EXPECT_EQ(job.VideoCodec, "mpeg2video");
  EXPECT_EQ(job.AudioCodec, "ac3");
  EXPECT_EQ(job.Width, 720);
  EXPECT_EQ(job.Height, 480);
  EXPECT_EQ(job.FrameRateNum, 30000);
  EXPECT_EQ(job.FrameRateDen, 1001);
  EXPECT_EQ(job.VideoBitRate, 6000000); // the preset replaces what came before it
  EXPECT_EQ(job.SampleRate, 48000);
  // Checked by cross-multiplying, so any fraction equal to 16:9, such as 32:18, passes.
  EXPECT_EQ(job.AspectNum * 9, job.AspectDen * 16);

  OutputJob vcd;
  ASSERT_TRUE(ParseOutputOptions(" -target pal-vcd -b:a 128k", vcd, error));
  EXPECT_EQ(vcd.FormatName, "vcd");
  EXPECT_EQ(vcd.Width, 352);
  EXPECT_EQ(vcd.Height, 288);
  EXPECT_EQ(vcd.FrameRateNum, 25);
  EXPECT_EQ(vcd.VideoMaxRate, 1150000);
  // An audio rate given after the target replaces the preset's audio rate.
  EXPECT_EQ(vcd.AudioBitRate, 128000);
  EXPECT_EQ(vcd.PacketSize, 2324);
}

struct BadText {
  const char *text;
  const char *error;
};

// Each text is parsed into a fresh job, must be refused, and must set exactly the listed message.
// The cases cover an unknown option, a missing argument, bad or out-of-range values, and a bare
// word that is not an option.
TEST(EncoderOptionsTest, RefusesWhatItDoesNotUnderstand) {
  const BadText cases[] = {
      {" -foo 1", "Unrecognized option 'foo'"},
      {" -b:v", "Missing argument for option 'b:v'"},
      {" -b:v fast", "Invalid value 'fast' for option 'b:v'"},
      {" -r 0", "Invalid value '0' for option 'r'"},
      {" -aspect wide", "Invalid value 'wide' for option 'aspect'"},
      {" -target secam-vcd", "Invalid value 'secam-vcd' for option 'target'"},
      {" -map 2:0", "Invalid value '2:0' for option 'map'"},
      {" -t -1", "Invalid value '-1' for option 't'"},
      {" -tag:v DIVXX", "Invalid value 'DIVXX' for option 'tag:v'"},
      {" -vstrict sloppy", "Invalid value 'sloppy' for option 'vstrict'"},
      {" stray", "Unable to understand 'stray' in the option text"},
  };
  for (const BadText &c : cases) {
    OutputJob job;
    QString error;
    EXPECT_FALSE(ParseOutputOptions(c.text, job, error)) << c.text;
    EXPECT_EQ(error.toStdString(), c.error) << c.text;
  }
}

TEST(EncoderOptionsTest, InputTextsAreTheWaveInputOrNothing) {
  InputJob wave;
  QString error;
  // The only accepted input form names waveinput together with its rate, channel count and 16-bit
  // signed sample format.
  ASSERT_TRUE(ParseInputOptions("-f waveinput -ar 44100 -ac 2 -sample_fmt s16", wave, error));
  EXPECT_TRUE(wave.WaveInput);
  EXPECT_EQ(wave.SampleRate, 44100);
  EXPECT_EQ(wave.Channels, 2);

  InputJob file;
  // An empty text is accepted and means an ordinary file input.
  EXPECT_TRUE(ParseInputOptions("", file, error));
  EXPECT_FALSE(file.WaveInput);
  // Input options are refused unless -f waveinput is given.
  EXPECT_FALSE(ParseInputOptions("-ar 44100", file, error));
  // With waveinput, any sample format other than s16 is refused.
  EXPECT_FALSE(ParseInputOptions("-f waveinput -sample_fmt flt", file, error));
  EXPECT_FALSE(ParseInputOptions("-ss 10", file, error));
  // The error string holds the message from the last refused call.
  EXPECT_EQ(error, "Unrecognized option 'ss'");
}

} // namespace
} // namespace orv
