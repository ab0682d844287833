/*
 * Checks ConversionJob, the typed form of one output's options, against the option text it
 * renders. OptionText must keep fixed spellings, and AddSilentInput must change the text as the
 * older text edit did. ToOutputJob must equal what ParseOutputOptions reads from OptionText for
 * every format, list entry and kind of source. Values the media layer cannot take leave
 * ToOutputJob empty and go to the parser, which refuses them. OutputOptions bundles the file name,
 * text, job and input hook. Sources are built from Clip by small edits through With, and choices
 * from JSON through ChoicesFrom.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

#include "media/encoder_options.h"
#include "output/conversion_job.h"
#include "output/option_builder.h"
#include "output/output_choices.h"

namespace orv {
namespace {

// A 1280 x 720 H.264 clip in MP4 with AAC stereo at 128 kbit/s and 25 frames
// per second.
SourceRecord Clip() {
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

// Takes the record by value, so each variant edits its own copy and the base helpers stay as they
// are.
SourceRecord With(SourceRecord source, const std::function<void(SourceRecord &)> &change) {
  change(source);
  return source;
}

SourceRecord Mpeg4Avi() {
  return With(Clip(), [](SourceRecord &s) {
    s.FileName = s.DisplayName = "/videos/clip.avi";
    s.VideoCodec = "mpeg4";
    s.AudioCodec = "mp3";
  });
}

// What the probe gives for a clip without sound.
SourceRecord Silent() {
  return With(Clip(), [](SourceRecord &s) {
    s.AudioChannels = -1;
    s.AudioBitRate.clear();
    s.AudioCodec.clear();
  });
}

// Fills an OutputChoiceState from JSON keyed by control names, and "{}" keeps every default. A
// parse error fails the test, but the choices are still returned. The output folder is fixed to
// /out.
OutputChoices ChoicesFrom(const char *outputJson) {
  OutputChoiceState state;
  const QString error = SetOutputChoices(state, QJsonDocument::fromJson(outputJson).object());
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  state.SetOutputFolder("/out");
  return state.Choices();
}

// Spellings the text has always had that the typed values alone would not
// suggest.
TEST(ConversionJobText, KeepsTheTextsSpellings) {
  const struct {
    const char *name;
    std::function<void(ConversionJob &)> set;
    const char *text;
  } cases[] = {
      {"Nothing", [](ConversionJob &) {}, ""},
      {"RatesInKbits",
       [](ConversionJob &j) {
         // Bits per second become kbit/s in the text: 1000000 gives 1000k and 12200 gives 12.2k.
         j.VideoBitRate = 1000000;
         j.AudioBitRate = 12200;
       },
       " -b:v 1000k -b:a 12.2k"},
      {"QuantiserKeepsItsTrailingSpace",
       [](ConversionJob &j) {
         j.QScale = 6;
         j.AudioBitRate = 128000;
       },
       " -qscale 6  -b:a 128k"},
      {"TargetAspectBeforeTheChannelsAndTheSizesAfter",
       [](ConversionJob &j) {
         // TargetAspect is written right after -target and Aspect after -ac, so the text carries
         // two -aspect options in that order.
         j.Target = DiscTarget{DiscNorm::Ntsc, DiscKind::Dvd};
         j.TargetAspect = "1.75";
         j.Channels = 2;
         j.Aspect = "1.33333333333333";
       },
       " -target ntsc-dvd -aspect 1.75 -ac 2 -aspect 1.33333333333333"},
      {"OneQuotedFilterChain",
       [](ConversionJob &j) {
         // The filters are joined by commas into one quoted -vf argument.
         j.VideoFilters = {"pad=1280:960:0:120:black", "scale=640:480"};
       },
       R"( -vf "pad=1280:960:0:120:black,scale=640:480")"},
      {"MapsByIndexAndByKind",
       [](ConversionJob &j) {
         j.NoSubtitles = true;
         // A map with index 0 renders as 0:0; one with index -1 and kind 'a' renders by kind as
         // 1:a.
         j.Maps = {StreamMap{0, 0, 0}, StreamMap{1, -1, 'a'}};
         j.Shortest = true;
       },
       " -sn -map 0:0 -map 1:a -shortest"},
  };
  for (const auto &c : cases) {
    ConversionJob job;
    c.set(job);
    EXPECT_EQ(job.OptionText().toStdString(), c.text) << c.name;
  }
}

// What queuing a task with a silent track has always done to the output's text, with the
// source's picture stream mapped.
QString SubstringEdit(QString text, int pictureStream) {
  // Removing "-c:a copy" keeps the spaces around it, which is why some expected texts below hold a
  // double space. Then come the maps of the source's picture stream and of stream 0 of the second
  // input, and -shortest.
  text.remove(QStringLiteral("-c:a copy"));
  return text + QString(" -map 0:%1 -map 1:0 -shortest").arg(pictureStream);
}

TEST(ConversionJobSilentInput, GivesTheTextTheEditOfTheTextGave) {
  const struct {
    const char *name;
    const char *output;
    std::function<SourceRecord()> source;
    bool pictureChanged;
    const char *text; // after the silent track was added
  } cases[] = {
      {"AviCopiedAudioIsDroppedLastInTheText", "{}", Mpeg4Avi, true,
       " -b:v 1000k -b:a 128k -ac 2 -r 25  -map 0:0 -map 1:0 -shortest"},
      {"AviEncodedAudioStays", "{}", Clip, true,
       " -b:v 2000k -b:a 128k -ac 2 -r 25 -map 0:0 -map 1:0 -shortest"},
      {"Mp4CopiedAudioIsDroppedBeforeTheVideoCopy", R"({"ComboBox_format": ".mp4"})", Clip, false,
       " -b:v 1000k -b:a 128k -ac 2 -r 25  -c:v copy -map 0:0 -map 1:0 "
       "-shortest"},
      {"Mp4EncodedAudioStays", R"({"ComboBox_format": ".mp4"})", Mpeg4Avi, true,
       " -b:v 500k -b:a 128k -ac 2 -r 25 -c:a aac -astrict experimental -map "
       "0:0 -map 1:0 "
       "-shortest"},
      {"Mp4SilentSourceMapsAfterTheSubtitles",
       R"({"ComboBox_format": ".mp4", "text_check": false})", Silent, true,
       " -b:v 1000k -r 25 -sn -map 0:0 -map 1:0 -shortest"},
      {"PictureStreamAfterATimecodeTrackIsMapped", "{}",
       [] { return With(Silent(), [](SourceRecord &s) { s.VideoStreamIndex = 1; }); }, true,
       " -b:v 2000k -r 25 -map 0:1 -map 1:0 -shortest"},
  };
  for (const auto &c : cases) {
    BatchOutputNames names;
    const SourceRecord source = c.source();
    const BuiltOutput built =
        BuildOutputOptions(ChoicesFrom(c.output), source, c.pictureChanged, names, 4);
    ConversionJob job = built.Job;
    // The silent file becomes the second input, after the source, which is why its stream maps as
    // 1:0.
    job.AddSilentInput("/tmp/silence_0.wav");
    // The first check ties the typed edit to the text edit for whatever the builder gives; the
    // second pins the exact result.
    EXPECT_EQ(job.OptionText().toStdString(),
              SubstringEdit(built.OptionText, source.VideoStreamIndex).toStdString())
        << c.name;
    EXPECT_EQ(job.OptionText().toStdString(), c.text) << c.name;
    EXPECT_EQ(job.InputFiles, QStringList({source.FileName, "/tmp/silence_0.wav"})) << c.name;
    // Once silence is added the audio is not copied, even in cases whose built text had "-c:a
    // copy".
    EXPECT_NE(job.AudioCodec, "copy") << c.name;
  }
}

// Sources that take the builder down its different paths.
QList<QPair<QString, SourceRecord>> Sources() {
  // Each source pushes the builder another way: other containers and codecs, six channels with a
  // set aspect, a fractional audio rate, no sound, an unknown aspect (0), and an unknown size and
  // frame rate (zeros and empty text).
  return {
      {"h264 mp4", Clip()},
      {"mpeg4 avi", Mpeg4Avi()},
      {"surround ac3 mkv", With(Clip(),
                                [](SourceRecord &s) {
                                  s.FileName = "/videos/clip.mkv";
                                  s.AudioChannels = 6;
                                  s.AudioCodec = "ac3";
                                  s.AudioBitRate = "384";
                                  s.AspectRatio = 1.75f;
                                })},
      {"fractional audio rate, 60 fps", With(Clip(),
                                             [](SourceRecord &s) {
                                               s.AudioBitRate = "125.6";
                                               s.FrameRateText = "60";
                                             })},
      {"silent rmvb 29.97", With(Silent(),
                                 [](SourceRecord &s) {
                                   s.FileName = "/videos/clip.rmvb";
                                   s.VideoCodec = "rv40";
                                   s.FrameRateText = "29.97";
                                   s.Width = 640;
                                   s.Height = 480;
                                 })},
      {"portrait of unknown shape", With(Mpeg4Avi(),
                                         [](SourceRecord &s) {
                                           s.Width = 299;
                                           s.Height = 402;
                                           s.AspectRatio = 0;
                                           s.FrameRateText = "12";
                                         })},
      {"unknown size and rate", With(Clip(),
                                     [](SourceRecord &s) {
                                       s.Width = s.Height = 0;
                                       s.FrameRateText.clear();
                                     })},
  };
}

// The typed job and its text are one job: parsing the text gives what the
// conversion gives, for every format, every entry of every list, the check
// boxes, each kind of source, with and without a watermark and a silent track.
TEST(ConversionJobEquivalence, TheTypedJobIsWhatItsTextParsesTo) {
  // For each format there are three kinds of choice set: the defaults, the defaults with VBR on
  // and subtitles off, and one set per entry of each list, changing that list alone from the
  // defaults.
  QList<QPair<QString, OutputChoices>> choiceSets;
  for (int format = 0; format < kFormatCount; ++format) {
    OutputChoiceState base;
    base.SelectFormat(format);
    const QString formatKey = OutputFormats()[format].Key;
    choiceSets.append({formatKey, base.Choices()});
    OutputChoiceState checks = base;
    checks.SetVBR(true);
    checks.SetSubtitles(false);
    choiceSets.append({formatKey + " VBR, no subtitles", checks.Choices()});
    for (ChoiceList list : AllChoiceLists()) {
      for (const QString &entry : base.Entries(list)) {
        OutputChoiceState state = base;
        state.Select(list, entry);
        choiceSets.append({formatKey + " " + ControlName(list) + "=" + entry, state.Choices()});
      }
    }
  }
  int compared = 0;
  for (const auto &[choicesLabel, choices] : choiceSets) {
    for (const auto &[sourceLabel, source] : Sources()) {
      for (bool pictureChanged : {false, true}) {
        for (bool silentTrack : {false, true}) {
          // Every choice set meets 7 sources x 2 picture states x 2 silent-track states, which
          // makes 28 jobs, each compared through its text.
          ConversionJob job = BuildConversionJob(choices, source, pictureChanged, 4);
          if (silentTrack) job.AddSilentInput("/tmp/silence_0.wav");
          const QString text = job.OptionText();
          const std::string label = (choicesLabel + ", " + sourceLabel + ", " + text).toStdString();
          OutputJob parsed;
          QString error;
          ASSERT_TRUE(ParseOutputOptions(text, parsed, error))
              << label << ": " << error.toStdString();
          // A built job must convert to a typed OutputJob and compare equal to what the parser
          // read.
          const std::optional<OutputJob> typed = job.ToOutputJob();
          ASSERT_TRUE(typed.has_value()) << label;
          EXPECT_TRUE(*typed == parsed) << label;
          ++compared;
        }
      }
    }
  }
  // A floor: at 28 comparisons per set it needs at least 179 choice sets (178 give only 4984), so
  // a shrunken format or list table shows up.
  EXPECT_GT(compared, 5000);
}

// Values kept as text that the media layer cannot read, and numbers outside
// what it takes, are left to the parser, which refuses them in its own words.
TEST(ConversionJobEquivalence, WhatTheParserRefusesIsLeftToIt) {
  // Each case sets one bad field. The typed conversion then yields nothing, OutputOptions carries
  // no Job, and the text still holds the value for ParseOutputOptions to refuse with the exact
  // message.
  const struct {
    const char *name;
    std::function<void(ConversionJob &)> set;
    const char *error;
  } cases[] = {
      {"FrameRate", [](ConversionJob &j) { j.FrameRate = "fast"; },
       "Invalid value 'fast' for option 'r'"},
      {"Aspect", [](ConversionJob &j) { j.Aspect = "wide"; },
       "Invalid value 'wide' for option 'aspect'"},
      {"TargetAspect", [](ConversionJob &j) { j.TargetAspect = "0"; },
       "Invalid value '0' for option 'aspect'"},
      {"Threads", [](ConversionJob &j) { j.Threads = 65; },
       "Invalid value '65' for option 'threads'"},
      {"Channels", [](ConversionJob &j) { j.Channels = 9; }, "Invalid value '9' for option 'ac'"},
      {"SampleRate", [](ConversionJob &j) { j.SampleRate = 500; },
       "Invalid value '500' for option 'ar'"},
      {"Volume", [](ConversionJob &j) { j.Volume = 70000; },
       "Invalid value '70000' for option 'vol'"},
  };
  for (const auto &c : cases) {
    ConversionJob job;
    // The bit rate gives the text a valid option beside the bad one.
    job.VideoBitRate = 1000000;
    c.set(job);
    EXPECT_FALSE(job.ToOutputJob().has_value()) << c.name;
    const TOutputOptions options = job.OutputOptions("/out/a.avi");
    EXPECT_FALSE(options.Job.has_value()) << c.name;
    OutputJob parsed;
    QString error;
    EXPECT_FALSE(ParseOutputOptions(options.OptionText, parsed, error)) << c.name;
    EXPECT_EQ(error.toStdString(), c.error) << c.name;
  }
}

// A 1280x720 source asked for 640x480 is padded by 120 rows top and bottom to 1280x960, a 4:3
// shape, then scaled. The options must carry the builder's file name and text unchanged, a hook
// and the typed job.
TEST(ConversionJobOutputOptions, CarriesTheTextTheJobAndTheHook) {
  BatchOutputNames names;
  const BuiltOutput built =
      BuildOutputOptions(ChoicesFrom(R"({"cboFrameSize": "640x480"})"), Clip(), true, names, 4);
  const TOutputOptions options = built.Job.OutputOptions(built.FileName);
  EXPECT_EQ(options.FileName, built.FileName);
  EXPECT_EQ(options.OptionText, built.OptionText);
  EXPECT_TRUE(options.VideoInputHook);
  ASSERT_TRUE(options.Job.has_value());
  EXPECT_EQ(options.Job->VideoFilters, "pad=1280:960:0:120:black,scale=640:480");
  EXPECT_EQ(options.Job->VideoBitRate, 2000000);
}

} // namespace
} // namespace orv
