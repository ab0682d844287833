/*
 * Checks each option rule on its own. In parses a template's "output" JSON over the start values,
 * applies an optional change to a base clip, and builds a RuleInput with MakeRuleInput. Each table
 * then reads one plan or string from AudioRule, BitRateRule, FrameRateRule, SizeRule or
 * VideoCodecRule. KeptFrameRate is fed probe rates directly. FormatRule and EncoderNameRule write
 * into a ConversionJob whose OptionText is compared, so only the options that a rule adds show up.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

#include "output/option_rules.h"

namespace orv {
namespace {

// A 1280 x 720 H.264 clip in MP4 with AAC stereo at 128 kbit/s and 25 frames
// per second.
SourceRecord Clip() {
  // Bit rates are kbit/s text here, while the plans give bit/s, as 128 becomes 128000. AspectRatio
  // is left at the record's default.
  SourceRecord source;
  source.FileName = source.DisplayName = "/videos/clip.mp4";
  source.FrameRateText = "25";
  source.VideoBitRate = "1000";
  source.AudioBitRate = "128";
  source.AudioChannels = 2;
  source.AudioCodec = "aac";
  source.VideoCodec = "h264";
  source.Width = 1280;
  source.Height = 720;
  return source;
}

using SourceChange = std::function<void(SourceRecord &)>;

// The same shape of clip as an MPEG-4 Part 2 AVI with MP3 audio.
void Mpeg4Avi(SourceRecord &s) {
  // Changes the file, display name and codecs together so the clip matches the default AVI
  // container, the case where streams can be copied.
  s.FileName = s.DisplayName = "/videos/clip.avi";
  s.VideoCodec = "mpeg4";
  s.AudioCodec = "mp3";
}

// The choices of a template's "output" object over the window's start values.
RuleInput In(const char *outputJson, const SourceChange &change = {}) {
  // An empty SourceChange leaves the clip as it is. Bad JSON yields an empty object, so such a row
  // would quietly test the defaults.
  OutputChoiceState state;
  const QString error = SetOutputChoices(state, QJsonDocument::fromJson(outputJson).object());
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  SourceRecord source = Clip();
  if (change) change(source);
  return MakeRuleInput(state.Choices(), source);
}

// Expected AudioPlan fields. In these rows -1 appears where nothing was chosen, such as the sample
// rate or the volume. An empty codec marks encoding with the container's default.
struct AudioCase {
  const char *name;
  const char *output;
  SourceChange source;
  int channels;
  int sampleRate;
  const char *codec;
  bool noAudio;
  int volume;
};

TEST(AudioRule, ChannelsEncoderCopyRateAndLevel) {
  // A profile after the codec name does not stop a copy. A chosen sample rate or bit rate does,
  // and only then does a chosen volume apply. Surround mixes down to stereo with MP3 or with AVI's
  // default encoder, but six channels stay with AC-3 in MOV.
  const AudioCase cases[] = {
      {"AacIntoAviIsEncodedByTheDefault", "{}", {}, 2, -1, "", false, -1},
      {"ProfileInTheCodecNameStillCopies", R"({"ComboBox_format": ".mp4"})",
       [](SourceRecord &s) { s.AudioCodec = "aac (LC)"; }, 2, -1, "copy", false, -1},
      {"SameContainerCopiesAnyCodec", "{}",
       [](SourceRecord &s) {
         Mpeg4Avi(s);
         s.AudioCodec = "pcm_s16le";
       },
       2, -1, "copy", false, -1},
      {"ChosenEncoderMatchingTheSourceCopies", R"({"Audio_Encoder": "MP3"})", Mpeg4Avi, 2, -1,
       "copy", false, -1},
      {"ChosenSampleRateStopsTheCopy", R"({"Audio_SampleRate": "22050"})", Mpeg4Avi, 2, 22050, "",
       false, -1},
      {"ChosenBitRateStopsTheCopyAndTheLevelApplies",
       R"({"AudioBitrate": "192", "AudioVolume": "50"})", Mpeg4Avi, 2, -1, "", false, 50},
      {"MatroskaTakesAc3", R"({"ComboBox_format": ".mkv"})", {}, 2, -1, "ac3", false, -1},
      {"SurroundWithMp3ChosenMixesToStereo",
       R"({"ComboBox_format": ".mp4", "grpAudioChannels": "5.1 Channel Surround",
           "Audio_Encoder": "MP3"})",
       {},
       2,
       -1,
       "mp3",
       false,
       -1},
      {"SurroundIntoAviDefaultMixesToStereo",
       R"({"grpAudioChannels": "5.1 Channel Surround"})",
       {},
       2,
       -1,
       "",
       false,
       -1},
      {"SixKeptChannelsWithAc3ChosenInMov",
       R"({"ComboBox_format": ".mov", "Audio_Encoder": "AC3"})",
       [](SourceRecord &s) { s.AudioChannels = 6; }, 6, -1, "ac3", false, -1},
      {"MonoChosenForSurroundSource", R"({"grpAudioChannels": "Mono"})",
       [](SourceRecord &s) { s.AudioChannels = 6; }, 1, -1, "", false, -1},
      {"MuteWhenEncoded", R"({"AudioVolume": "0"})", {}, 2, -1, "", true, -1},
  };
  // The loop does not stop at the first mismatch; the name streamed after each EXPECT says which
  // row failed.
  for (const AudioCase &c : cases) {
    const AudioPlan plan = AudioRule(In(c.output, c.source));
    EXPECT_EQ(plan.Channels, c.channels) << c.name;
    EXPECT_EQ(plan.SampleRate, c.sampleRate) << c.name;
    EXPECT_EQ(plan.Codec.toStdString(), c.codec) << c.name;
    EXPECT_EQ(plan.NoAudio, c.noAudio) << c.name;
    EXPECT_EQ(plan.Volume, c.volume) << c.name;
  }
}

// Rates are in bit/s. A rate of -1 means the option is left out, and a qscale of -1 means no
// -qscale.
struct BitRateCase {
  const char *name;
  const char *output;
  SourceChange source;
  double qscale;
  int64_t video;
  int64_t audio;
};

TEST(BitRateRule, VideoRateFitsSourceAndOutputCodecsAudioRateTheContainer) {
  // The video rate is the source's times a factor set by the source and output codecs: H.264 into
  // MP4 is kept, into WMV doubled, MPEG-4 Part 2 into an H.264 output halved, and HEVC into MP4
  // doubled from 5000k to 10000k. Audio is fitted to the container: MPG's smart fit is 128k and
  // Matroska's 256k, and 3GP and disc formats set their own.
  const BitRateCase cases[] = {
      {"VbrWinsOverAChosenRate",
       R"({"VBR_CHECK": true, "VideoBitrate": "3000"})",
       {},
       6,
       -1,
       128000},
      {"H264IntoMp4Keeps", R"({"ComboBox_format": ".mp4"})", {}, -1, 1000000, 128000},
      {"H264IntoWmvDoubles", R"({"ComboBox_format": ".wmv"})", {}, -1, 2000000, 128000},
      {"OtherIntoMkvHalves", R"({"ComboBox_format": ".mkv"})", Mpeg4Avi, -1, 500000, 256000},
      {"OtherIntoAviWithH264ChosenHalves", R"({"Video_Encoder": "H264"})", Mpeg4Avi, -1, 500000,
       128000},
      {"RealMediaIntoMkvDoubles", R"({"ComboBox_format": ".mkv"})",
       [](SourceRecord &s) {
         // The extension here is the upper-case ".RM", yet it still marks RealMedia, and into
         // Matroska the rate doubles.
         Mpeg4Avi(s);
         s.FileName = "/videos/clip.RM";
       },
       -1, 2000000, 256000},
      // Codecs newer than H.264 need fewer bits for the same picture: their rate grows.
      {"HevcIntoMp4Doubles", R"({"ComboBox_format": ".mp4"})",
       [](SourceRecord &s) { s.VideoCodec = "hevc", s.VideoBitRate = "5000"; }, -1, 10000000,
       128000},
      {"Vp9IntoAviQuadruples", "{}", [](SourceRecord &s) { s.VideoCodec = "vp9"; }, -1, 4000000,
       128000},
      {"Av1IntoMkvDoubles", R"({"ComboBox_format": ".mkv"})",
       [](SourceRecord &s) { s.VideoCodec = "av1"; }, -1, 2000000, 256000},
      {"MpgSmartFitIs128", R"({"ComboBox_format": ".mpg"})",
       [](SourceRecord &s) { s.AudioBitRate = "320"; }, -1, 2000000, 128000},
      {"MkvSmartFitIs256", R"({"ComboBox_format": ".mkv"})",
       [](SourceRecord &s) { s.AudioBitRate = "96"; }, -1, 1000000, 256000},
      {"ChosenAudioRateInRange", R"({"AudioBitrate": "160"})", {}, -1, 2000000, 160000},
      {"FractionalSourceAudioRateLeavesItOut", "{}",
       [](SourceRecord &s) { s.AudioBitRate = "125.6"; }, -1, 2000000, -1},
      {"ThreeGpSetsItsOwnAudioRate", R"({"ComboBox_format": ".3gp"})", {}, -1, 1000000, -1},
      {"DiscPresetSetsItsOwnAudioRate", R"({"ComboBox_format": ".dvd"})", {}, -1, 1000000, -1},
  };
  for (const BitRateCase &c : cases) {
    const BitRatePlan plan = BitRateRule(In(c.output, c.source));
    EXPECT_EQ(plan.QScale, c.qscale) << c.name;
    EXPECT_EQ(plan.VideoBitRate, c.video) << c.name;
    EXPECT_EQ(plan.AudioBitRate, c.audio) << c.name;
  }
}

// Rates stay text, so a source spelling such as "25.000" is kept. MPG holds both source and chosen
// rates between 23.97 and 29.97. Other formats keep any readable rate and turn an unreadable one
// into 23.976, and a disc preset gives no rate at all.
TEST(FrameRateRule, KeepsTheSpellingWithinEachFormatsRange) {
  const struct {
    const char *name;
    const char *output;
    const char *sourceRate;
    const char *rate;
  } cases[] = {
      {"DiscPresetHasItsOwn", R"({"ComboBox_format": ".dvd"})", "25", ""},
      {"MpgKeepsTheSourceSpellingInRange", R"({"ComboBox_format": ".mpg"})", "25.000", "25.000"},
      {"MpgRaisesASlowSource", R"({"ComboBox_format": ".mpg"})", "15", "23.97"},
      {"MpgRaisesAnUnreadableSource", R"({"ComboBox_format": ".mpg"})", "", "23.97"},
      {"MpgLowersSixty", R"({"ComboBox_format": ".mpg"})", "60", "29.97"},
      {"MpgKeepsAChosenRateInRange", R"({"ComboBox_format": ".mpg", "grpFrameRate": "25"})", "60",
       "25"},
      {"MpgLowersAChosenSixty", R"({"ComboBox_format": ".mpg", "grpFrameRate": "60"})", "25",
       "29.97"},
      {"ASlowRateIsKept", "{}", "11.99", "11.99"},
      {"JustUnderThirtyIsKept", "{}", "29.99", "29.99"},
      {"SixtyIsKept", "{}", "60", "60"},
      {"AnUnreadableRateBecomesFilmRate", "{}", "", "23.976"},
      {"AChosenRateIsTakenAsItIs", R"({"grpFrameRate": "30"})", "60", "30"},
      {"AChosenFiftyNineIsTakenAsItIs", R"({"grpFrameRate": "59.94"})", "25", "59.94"},
      // H.263 for the phones of its day keeps the old window.
      {"ThreeGpLowersSixtyToFilmRate", R"({"ComboBox_format": ".3gp"})", "60", "23.976"},
      {"ThreeGpKeepsTwentyFive", R"({"ComboBox_format": ".3gp"})", "25", "25"},
  };
  for (const auto &c : cases) {
    // Only the source rate text changes per row; everything else comes from Clip.
    const RuleInput in = In(c.output, [&](SourceRecord &s) { s.FrameRateText = c.sourceRate; });
    EXPECT_EQ(FrameRateRule(in).toStdString(), c.rate) << c.name;
  }
}

// The rate "Keep Original" keeps, from the average and base rates the probe reads.
TEST(KeptFrameRate, StandardRatesByNameOthersExactlyVariableRatesRoundedUp) {
  // num/den is the average rate and baseNum/baseDen the base rate. Standard rates come out by
  // name, and an odd fraction such as 1000/37 stays exact. A base twice the average gives the
  // frame rate, as 25 over 50 gives 25. A base far above the average gives a variable rate rounded
  // up to the next standard one, as 27 gives 30 and 24.5 gives 25. A rate equal to its 90000 base
  // gives none.
  const struct {
    const char *name;
    int num, den, baseNum, baseDen;
    const char *kept; // nullptr: none
  } cases[] = {
      {"Film", 24000, 1001, 24000, 1001, "23.976"},
      {"NtscFromAHundredthsBase", 2997, 100, 30000, 1001, "29.97"},
      {"Thirty", 30, 1, 30, 1, "30"},
      {"Fifty", 50, 1, 50, 1, "50"},
      {"NtscSixty", 60000, 1001, 60000, 1001, "59.94"},
      {"Sixty", 60, 1, 60, 1, "60"},
      {"HighSpeed", 120, 1, 120, 1, "120"},
      {"InterlacedStatesItsFieldRate", 25, 1, 50, 1, "25"},
      {"InterlacedNtsc", 30000, 1001, 60000, 1001, "29.97"},
      {"ScreenRecordingAtFive", 5, 1, 5, 1, "5"},
      {"HalfFrames", 25, 2, 25, 2, "12.5"},
      {"OddFractionStaysExact", 1000, 37, 1000, 37, "1000/37"},
      {"NoBaseIsConstant", 15, 1, 0, 0, "15"},
      {"PhoneJitterBelowThirty", 29970, 1000, 30, 1, "30"},
      {"PhoneJitterAboveThirty", 30040, 1000, 90000, 1, "30"},
      {"VariableNearSixty", 59800, 1000, 90000, 1, "60"},
      {"VariableCountedOverAShortClip", 1800, 59, 120, 1, "30"},
      {"VariableBetweenRatesGoesUp", 27, 1, 90000, 1, "30"},
      {"VariableHalfwayGoesUp", 49, 2, 90000, 1, "25"},
      {"VariableAtTwentyFiveStays", 25, 1, 90000, 1, "25"},
      {"TimeBaseIsNoRate", 90000, 1, 90000, 1, nullptr},
      {"Unknown", 0, 0, 0, 0, nullptr},
  };
  for (const auto &c : cases) {
    SourceRecord source;
    source.FrameRateNum = c.num, source.FrameRateDen = c.den;
    source.BaseRateNum = c.baseNum, source.BaseRateDen = c.baseDen;
    // An empty optional means no kept rate; value_or prints "(none)" so a missing rate shows in
    // the failure text.
    const std::optional<QString> kept = KeptFrameRate(source);
    if (!c.kept)
      EXPECT_FALSE(kept) << c.name << ": " << kept.value_or("").toStdString();
    else
      EXPECT_EQ(kept.value_or("(none)").toStdString(), c.kept) << c.name;
  }
}

// Bars follow the source's shape: 480x640 into 4:3 needs width 640 x 4 / 3 = 853.33, and the bar
// (853 - 480) / 2 = 186.5 becomes 186, so the padded width is 480 + 372 = 852. A 642x480 source
// would need bars of only 0.75 pixels, so it is just scaled. A chosen size overrides a chosen
// aspect, and any scale filter makes SameSize false.
TEST(SizeRule, BarsKeepTheSourcesShapeThenTheSizeIsScaled) {
  const struct {
    const char *name;
    const char *output;
    int width, height; // the source's
    const char *filters;
    const char *aspect;
    bool sameSize;
  } cases[] = {
      {"KeptSize", "{}", 1280, 720, "", "", true},
      {"ChosenAspectAlone", R"({"grpAspectRatio": "16:9"})", 1280, 720, "", "16:9", true},
      {"ChosenSizeOverridesTheChosenAspect",
       R"({"cboFrameSize": "640x480", "grpAspectRatio": "16:9"})", 1280, 720,
       "pad=1280:960:0:120:black,scale=640:480", "1.33333333333333", false},
      {"UnknownSourceSizeIsOnlyScaled", R"({"cboFrameSize": "640x480"})", 0, 0, "scale=640:480",
       "1.33333333333333", false},
      {"BarsUnderTwoPixelsAreLeftOut", R"({"cboFrameSize": "640x480"})", 642, 480, "scale=640:480",
       "1.33333333333333", false},
      {"PortraitIntoLandscapeIsPillarboxed", R"({"cboFrameSize": "640x480"})", 480, 640,
       "pad=852:640:186:0:black,scale=640:480", "1.33333333333333", false},
      {"DiscSizeIsThePresets", R"({"ComboBox_format": ".vcd"})", 1280, 720, "", "", true},
      // A copied stream could not be scaled: the video is encoded.
      {"SourcesOwnSizeIsStillScaled", R"({"cboFrameSize": "1280x720"})", 1280, 720,
       "scale=1280:720", "1.77777777777778", false},
  };
  for (const auto &c : cases) {
    const RuleInput in = In(c.output, [&](SourceRecord &s) {
      s.Width = c.width;
      s.Height = c.height;
    });
    const SizePlan plan = SizeRule(in);
    // Filters are joined with commas, in the same form as the -vf text the builder writes.
    EXPECT_EQ(plan.Filters.join(u',').toStdString(), c.filters) << c.name;
    EXPECT_EQ(plan.Aspect.toStdString(), c.aspect) << c.name;
    EXPECT_EQ(plan.SameSize, c.sameSize) << c.name;
  }
}

// "copy" comes back only when the picture and size stay as they are and no rate is chosen, and the
// source container or codec fits the output. A chosen encoder that differs from the source codec
// comes back in lower case, even within the same container.
TEST(VideoCodecRule, CopiesOnlyPicturesThatStayAsTheyAre) {
  const struct {
    const char *name;
    const char *output;
    SourceChange source;
    bool pictureChanged;
    bool sameSize;
    const char *codec;
  } cases[] = {
      {"ContainersOwnCodecIsCopied", "{}",
       [](SourceRecord &s) {
         // An MPEG-4 Part 2 stream from a Matroska file is copied into AVI although the containers
         // differ.
         Mpeg4Avi(s);
         s.FileName = "/videos/clip.mkv";
       },
       false, true, "copy"},
      {"ProfileInTheCodecNameStillCopies", R"({"ComboBox_format": ".mp4"})",
       [](SourceRecord &s) { s.VideoCodec = "h264 (High)"; }, false, true, "copy"},
      {"SameContainerCopiesAnyCodec", "{}",
       [](SourceRecord &s) {
         Mpeg4Avi(s);
         s.VideoCodec = "msmpeg4v2";
       },
       false, true, "copy"},
      {"AChosenSizeEncodes", "{}", Mpeg4Avi, false, false, ""},
      {"AChosenRateEncodes", R"({"grpFrameRate": "25"})", Mpeg4Avi, false, true, ""},
      {"AWatermarkEncodes", "{}", Mpeg4Avi, true, true, ""},
      {"ChosenEncoderInLowerCase", R"({"Video_Encoder": "XviD"})", {}, true, true, "xvid"},
      {"ChosenEncoderInTheSameContainerIsNotCopied", R"({"Video_Encoder": "DivX"})", Mpeg4Avi,
       false, true, "divx"},
  };
  for (const auto &c : cases) {
    // pictureChanged and sameSize are passed straight in, not derived from the choices.
    EXPECT_EQ(VideoCodecRule(In(c.output, c.source), c.pictureChanged, c.sameSize).toStdString(),
              c.codec)
        << c.name;
  }
}

// The rules that follow the audio and video choices are seen through the text
// of the job.
TEST(FormatRule, EachContainersDemands) {
  const struct {
    const char *name;
    const char *output;
    SourceChange source;
    std::function<void(ConversionJob &)> before;
    // The before hook sets job fields as earlier rules would; FormatRule then adds or replaces
    // what the container demands. FLV forces 44100 while SWF keeps a rate already set. MP4 turns
    // MP3 into AAC but keeps a copy, and WMV fills only the missing codecs. Matroska replaces a
    // copied video with libx264, and 3GP forces narrow-band mono over any channel count.
    const char *text;
  } cases[] = {
      {"FlashTakesAFixedSampleRate", R"({"ComboBox_format": ".flv"})", {}, {}, " -ar 44100"},
      {"ShockwaveKeeps11025",
       R"({"ComboBox_format": ".swf"})",
       {},
       [](ConversionJob &j) { j.SampleRate = 11025; },
       " -ar 11025"},
      {"Mp4EncodesAacEvenWithMp3Chosen",
       R"({"ComboBox_format": ".mp4", "Audio_Encoder": "MP3"})",
       {},
       [](ConversionJob &j) { j.AudioCodec = "mp3"; },
       " -c:a aac"},
      {"Mp4KeepsACopy",
       R"({"ComboBox_format": ".mp4"})",
       {},
       [](ConversionJob &j) { j.AudioCodec = "copy"; },
       " -c:a copy"},
      {"MovKeepsAChosenEncoder",
       R"({"ComboBox_format": ".mov", "Audio_Encoder": "MP3"})",
       {},
       [](ConversionJob &j) { j.AudioCodec = "mp3"; },
       " -c:a mp3"},
      {"WmvFillsOnlyWhatIsMissing",
       R"({"ComboBox_format": ".wmv"})",
       {},
       [](ConversionJob &j) { j.VideoCodec = "copy"; },
       " -c:a wmav2 -c:v copy"},
      {"MatroskaAlwaysEncodesH264",
       R"({"ComboBox_format": ".mkv"})",
       {},
       [](ConversionJob &j) { j.VideoCodec = "copy"; },
       " -c:v libx264"},
      {"ThreeGpNarrowBand",
       R"({"ComboBox_format": ".3gp"})",
       {},
       [](ConversionJob &j) { j.Channels = 6; },
       " -b:a 12.2k -ac 1 -ar 8000"},
      {"FractionalRateLeavesTheSoundToTheEncoder",
       R"({"ComboBox_format": ".3gp"})",
       [](SourceRecord &s) { s.AudioBitRate = "125.6"; },
       {},
       " -b:a 12.2k"},
      {"DiscWithoutAnyShapeGivesNoAspect",
       R"({"ComboBox_format": ".vcd", "Norm": "NTSC"})",
       [](SourceRecord &s) {
         // With neither size nor aspect known, the disc gets its -target alone.
         s.Width = s.Height = 0;
         s.AspectRatio = -1;
       },
       {},
       " -target ntsc-vcd"},
      {"DiscTakesTheSizesShape",
       R"({"ComboBox_format": ".dvd", "Norm": "PAL"})",
       [](SourceRecord &s) { s.AspectRatio = 0; },
       {},
       " -target pal-dvd -aspect 1.77777777777778"},
  };
  for (const auto &c : cases) {
    // A fresh job, so the compared text holds only what the before hook and FormatRule set.
    ConversionJob job;
    if (c.before) c.before(job);
    FormatRule(In(c.output, c.source), job);
    EXPECT_EQ(job.OptionText().toStdString(), c.text) << c.name;
  }
}

TEST(EncoderNameRule, LibraryNamesStrictFlagAndThreads) {
  const struct {
    const char *audio;
    const char *video;
    int processors;
    // mp3 becomes libmp3lame, xvid becomes libxvid, and x264 and h264 become libx264. divx becomes
    // mpeg4 with the DIVX tag and the unofficial strict flag, and aac gets the experimental flag.
    // In these rows only libx264 gets -threads, and only with more than one processor.
    const char *text;
  } cases[] = {
      {"mp3", "xvid", 4, " -c:a libmp3lame -c:v libxvid"},
      {"aac", "copy", 4, " -c:a aac -astrict experimental -c:v copy"},
      {"", "x264", 4, " -c:v libx264 -threads 4"},
      {"", "h264", 1, " -c:v libx264"},
      {"copy", "divx", 4, " -c:a copy -c:v mpeg4 -tag:v DIVX -vstrict unofficial"},
  };
  for (const auto &c : cases) {
    ConversionJob job;
    job.AudioCodec = c.audio;
    job.VideoCodec = c.video;
    EncoderNameRule(c.processors, job);
    EXPECT_EQ(job.OptionText().toStdString(), c.text) << c.audio << " " << c.video;
  }
}

} // namespace
} // namespace orv
