/*
 * Checks BuildOutputOptions end to end. Each case turns a template's JSON "output" object into
 * OutputChoices through OutputChoiceState, pairs it with a SourceRecord, and compares the whole
 * option text, the output path and VideoInputHook with exact strings. A BatchOutputNames set goes
 * into every build and collects the names it hands out, so later builds sharing it skip those
 * names. OutputNameTest uses a temporary folder to show that names on disk, links and hidden part
 * files are skipped too. NextOutputName is checked alone for its numbering rule, and
 * BuildInputOptions for naming only the source file.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "output/option_builder.h"
#include "output/output_choices.h"
#include "platform/native_name.h"

namespace orv {
namespace {

// A 1280 x 720 H.264 clip with AAC stereo at 128 kbit/s and 25 frames per second.
SourceRecord H264Clip() {
  // AspectRatio stays at -1, and the bit rates are text in kbit/s. Rows below change single fields
  // of this record through With, so every expected string starts from these values.
  SourceRecord source;
  source.FileName = "/videos/clip.mp4";
  source.DisplayName = source.FileName;
  source.FrameRateText = "25";
  source.VideoBitRate = "1000";
  source.AudioBitRate = "128";
  source.AudioChannels = 2;
  source.AspectRatio = -1.0f;
  source.AudioCodec = "aac";
  source.VideoCodec = "h264";
  source.Width = 1280;
  source.Height = 720;
  return source;
}

// The same shape of clip as an MPEG-4 Part 2 AVI with MP3 audio.
SourceRecord Mpeg4AviClip() {
  // Copies H264Clip and swaps only the file and the codecs, so size, rates and channels stay the
  // same. With the default AVI output this source matches its container, and the rows show its
  // streams can then be copied.
  SourceRecord source = H264Clip();
  source.FileName = source.DisplayName = "/videos/clip.avi";
  source.VideoCodec = "mpeg4";
  source.AudioCodec = "mp3";
  return source;
}

// Applies the JSON over a fresh OutputChoiceState, so keys left out keep the state's start values;
// "{}" yields the defaults, whose container is AVI in the rows below. A failed SetOutputChoices
// only records a failure and the build still runs. Malformed JSON makes QJsonDocument::fromJson
// return a null document whose object() is empty, so the row would run on the defaults. The folder
// is set after the choices, so any folder in the JSON is overwritten.
OutputChoices ChoicesFrom(const char *outputJson, const QString &folder) {
  OutputChoiceState state;
  const QJsonObject output = QJsonDocument::fromJson(outputJson).object();
  const QString error = SetOutputChoices(state, output);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  state.SetOutputFolder(folder);
  return state.Choices();
}

// One parameter row. The source is built per test through a function, and pictureChanged is both
// passed to BuildOutputOptions and expected back as VideoInputHook.
struct BuildCase {
  const char *name;
  const char *output; // the "output" object of a template
  std::function<SourceRecord()> source;
  bool pictureChanged;
  // The exact option text. Every option carries its own leading space, so the text starts with a
  // space.
  const char *options;
  const char *fileName; // inside the output folder
};

class BuildOutputOptionsTest : public ::testing::TestWithParam<BuildCase> {};

// Each row gets its own QTemporaryDir and BatchOutputNames, so no name is taken yet and the plain
// "_(new)" name is expected. The processor count is 4, which is why libx264 rows end with -threads
// 4.
TEST_P(BuildOutputOptionsTest, GivesTheWholeOptionTextAndName) {
  const BuildCase &c = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  BatchOutputNames names;
  const SourceRecord source = c.source();
  const BuiltOutput built =
      BuildOutputOptions(ChoicesFrom(c.output, folder.path()), source, c.pictureChanged, names, 4);
  EXPECT_EQ(built.OptionText.toStdString(), c.options);
  // QTemporaryDir::path() has no trailing separator, so one "/" is put before the expected name.
  EXPECT_EQ(built.FileName.toStdString(), (folder.path() + "/" + c.fileName).toStdString());
  EXPECT_EQ(built.VideoInputHook, c.pictureChanged);
}

// Takes the record by value, so the change applies to a copy and the base record from the helper
// stays untouched for other rows.
SourceRecord With(SourceRecord source, const std::function<void(SourceRecord &)> &change) {
  change(source);
  return source;
}

// Outside the disc rows, options come in this order: -an or -vol, then -b:v or -qscale, -b:a, -ac,
// -ar, -r, -c:a with -astrict, -c:v with its companions, -aspect and -vf, and -sn last. The worked
// example: the 4:3 height for width 1280 is 960, the bar is (960 - 720) / 2 = 120, and 640 / 480
// is printed with fourteen decimals. An H.264 source encoded for AVI has its rate doubled, 1000k
// to 2000k.
const BuildCase kCases[] = {
    // The example the output profile is documented with: letterboxed to 4:3, then scaled.
    {"WorkedExampleAvi640x480", R"({"cboFrameSize": "640x480"})", H264Clip, true,
     R"( -b:v 2000k -b:a 128k -ac 2 -r 25 -aspect 1.33333333333333 -vf "pad=1280:960:0:120:black,scale=640:480")",
     "clip_(new).avi"},

    // Nothing changes: both streams are copied.
    {"NothingChangedAviToAviCopiesBoth", "{}", Mpeg4AviClip, false,
     " -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy -c:v copy", "clip_(new).avi"},
    {"NothingChangedMp4CopiesThroughCodecContainers", R"({"ComboBox_format": ".mp4"})", H264Clip,
     false, " -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy -c:v copy", "clip_(new).mp4"},
    {"NothingChangedMkvStillEncodesVideo", R"({"ComboBox_format": ".mkv"})",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.FileName = "/videos/clip.mkv"; }); },
     false, " -b:v 1000k -b:a 256k -ac 2 -r 25 -c:a copy -c:v libx264 -threads 4",
     "clip_(new).mkv"},
    {"Ac3SourceCopiedIntoMp4", R"({"ComboBox_format": ".mp4"})",
     [] {
       // An AC-3 track from a Matroska file is still copied into MP4, and the H.264 video is
       // copied too because the picture does not change. Both rates stay at the source's 1000k and
       // 128k.
       return With(H264Clip(), [](SourceRecord &s) {
         s.FileName = "/videos/clip.mkv";
         s.AudioCodec = "ac3";
       });
     },
     false, " -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy -c:v copy", "clip_(new).mp4"},
    {"WatermarksStopTheVideoCopy", "{}", Mpeg4AviClip, true,
     " -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy", "clip_(new).avi"},
    {"ChosenEncoderMatchingTheSourceCopies", R"({"Video_Encoder": "H264"})", H264Clip, false,
     " -b:v 1000k -b:a 128k -ac 2 -r 25 -c:v copy", "clip_(new).avi"},

    // Channels.
    {"MonoBecomesStereo", "{}",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.AudioChannels = 1; }); }, false,
     " -b:v 2000k -b:a 128k -ac 2 -r 25", "clip_(new).avi"},
    {"NoAudioStillAsksForStereo", "{}",
     [] {
       // A channel count of -1 with an empty codec is the clip without sound. The text still asks
       // for -ac 2 with the fitted -b:a 128k, and the video is doubled as for any H.264 source
       // going into AVI.
       return With(H264Clip(), [](SourceRecord &s) {
         s.AudioChannels = -1;
         s.AudioCodec.clear();
       });
     },
     true, " -b:v 2000k -b:a 128k -ac 2 -r 25", "clip_(new).avi"},
    {"SixChannelsIntoMp4KeepSurroundAsAac", R"({"ComboBox_format": ".mp4"})",
     [] {
       // Six AC-3 channels at 384k into MP4 keep their surround as AAC, and the audio rate comes
       // out at 256k. The MPEG-4 Part 2 video going into this H.264 container is halved, 1000k to
       // 500k.
       return With(Mpeg4AviClip(), [](SourceRecord &s) {
         s.AudioChannels = 6;
         s.AudioCodec = "ac3";
         s.AudioBitRate = "384";
       });
     },
     true, " -b:v 500k -b:a 256k -ac 6 -r 25 -c:a aac -astrict experimental", "clip_(new).mp4"},
    {"SixChannelsIntoMovWithAc3", R"({"ComboBox_format": ".mov", "Audio_Encoder": "AC3"})",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.AudioChannels = 6; }); }, true,
     " -b:v 1000k -b:a 128k -ac 6 -r 25 -c:a ac3", "clip_(new).mov"},
    {"SixChannelsIntoAviMixDownToStereo", "{}",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.AudioChannels = 6; }); }, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 25", "clip_(new).avi"},
    // The surround rule looks at the container's own default before Matroska's AC-3 applies.
    {"SixChannelsIntoMkvMixDownToStereoAc3", R"({"ComboBox_format": ".mkv"})",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.AudioChannels = 6; }); }, true,
     " -b:v 1000k -b:a 256k -ac 2 -r 25 -c:a ac3 -c:v libx264 -threads 4", "clip_(new).mkv"},
    {"SurroundChosenForStereoSource",
     R"({"ComboBox_format": ".mp4", "grpAudioChannels": "5.1 Channel Surround"})", H264Clip, true,
     " -b:v 1000k -b:a 128k -ac 6 -r 25 -c:a aac -astrict experimental", "clip_(new).mp4"},
    {"MonoChosen", R"({"grpAudioChannels": "Mono"})", H264Clip, true,
     " -b:v 2000k -b:a 128k -ac 1 -r 25", "clip_(new).avi"},

    // Frame rates.
    {"SixtyFpsIsKept", "{}",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.FrameRateText = "60"; }); }, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 60", "clip_(new).avi"},
    {"SixtyFpsIntoMpgIsCappedAtNtscRate", R"({"ComboBox_format": ".mpg"})",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.FrameRateText = "60"; }); }, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 29.97", "clip_(new).mpg"},
    {"ThirtyFpsIsKept", "{}",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.FrameRateText = "30"; }); }, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 30", "clip_(new).avi"},
    {"TwelveFpsIsKept", "{}",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.FrameRateText = "12"; }); }, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 12", "clip_(new).avi"},
    {"NtscRateTextIsKept", "{}",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.FrameRateText = "29.97"; }); }, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 29.97", "clip_(new).avi"},
    {"UnreadableRateTakesFilmRate", "{}",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.FrameRateText = ""; }); }, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 23.976", "clip_(new).avi"},
    // Modern formats: by quality, the rate kept exactly, the sound copied where it fits.
    {"H264SameQuality", R"({"ComboBox_format": "mp4-h264"})", H264Clip, true,
     " -ac 2 -r 25 -c:a copy -c:v libx264 -crf 18 -movflags +faststart", "clip_(new).mp4"},
    {"HevcTaggedForEveryPlayer", R"({"ComboBox_format": "mp4-h265", "AudioVolume": "150"})",
     H264Clip, true,
     " -vol 150 -b:a 128k -ac 2 -r 25 -c:a aac -astrict experimental -c:v libx265 -crf 22 "
     "-tag:v hvc1 -movflags +faststart",
     "clip_(new).mp4"},
    {"Vp9LeavesTheRateOpen", R"({"ComboBox_format": "webm-vp9"})", H264Clip, true,
     " -b:v 0k -b:a 128k -ac 2 -r 25 -c:a libopus -c:v libvpx-vp9 -crf 24 -deadline good "
     "-cpu-used 4 -row-mt 1",
     "clip_(new).webm"},
    {"Vp9WithAChosenRate", R"({"ComboBox_format": "webm-vp9", "VideoBitrate": "3000"})", H264Clip,
     true,
     " -b:v 3000k -b:a 128k -ac 2 -r 25 -c:a libopus -c:v libvpx-vp9 -deadline good -cpu-used 4 "
     "-row-mt 1",
     "clip_(new).webm"},
    // A hardware encoder: its own quality setting instead of a CRF, the rate left open.
    {"H264OnVaapi", R"({"ComboBox_format": "mp4-h264", "Video_Encoder": "VAAPI"})", H264Clip, true,
     " -b:v 0k -ac 2 -r 25 -c:a copy -c:v h264_vaapi -rc_mode CQP -qp 20 -movflags +faststart",
     "clip_(new).mp4"},
    {"HevcOnNvencWithAChosenRate",
     R"({"ComboBox_format": "mp4-h265", "Video_Encoder": "NVENC", "VideoBitrate": "8000"})",
     H264Clip, true,
     " -b:v 8000k -ac 2 -r 25 -c:a copy -c:v hevc_nvenc -tag:v hvc1 -movflags +faststart",
     "clip_(new).mp4"},
    {"ProResForEditing", R"({"ComboBox_format": "mov-prores", "grpFrameRate": "59.94"})", H264Clip,
     true, " -ac 2 -r 59.94 -c:a pcm_s16le -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le",
     "clip_(new).mov"},
    {"MpgWithTwelveChosenIsRaised", R"({"ComboBox_format": ".mpg", "grpFrameRate": "12"})",
     H264Clip, true, " -b:v 2000k -b:a 128k -ac 2 -r 23.97", "clip_(new).mpg"},
    {"MpgWithThirtyChosenIsLowered", R"({"ComboBox_format": ".mpg", "grpFrameRate": "30"})",
     H264Clip, true, " -b:v 2000k -b:a 128k -ac 2 -r 29.97", "clip_(new).mpg"},
    {"ChosenRateStopsTheVideoCopy", R"({"grpFrameRate": "15"})", Mpeg4AviClip, false,
     " -b:v 1000k -b:a 128k -ac 2 -r 15 -c:a copy", "clip_(new).avi"},

    // Disc formats.
    {"VcdPal", R"({"ComboBox_format": ".vcd", "Norm": "PAL"})",
     [] {
       // A 720x576 source with AspectRatio 0 takes its disc aspect from its size: 720 / 576 =
       // 1.25. The -target preset stands in for -b:a, -r and the codec options, so none appear,
       // and the name gains "_pal_vcd" after the "_(new)" marker.
       return With(H264Clip(), [](SourceRecord &s) {
         s.FileName = "/videos/clip.mpg";
         s.VideoCodec = "mpeg2video";
         s.AudioCodec = "mp2";
         s.Width = 720;
         s.Height = 576;
         s.AspectRatio = 0.0f;
       });
     },
     true, " -b:v 1000k -target pal-vcd -aspect 1.25 -ac 2", "clip_(new)_pal_vcd.mpg"},
    {"DvdNtscWithChosenAspect", R"({"ComboBox_format": ".dvd", "grpAspectRatio": "16:9"})",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.AspectRatio = 1.75f; }); }, true,
     " -b:v 1000k -target ntsc-dvd -ac 2 -aspect 16:9", "clip_(new)_ntsc_dvd.mpg"},
    {"DvdUsesTheSourceDisplayAspect", R"({"ComboBox_format": ".dvd"})",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.AspectRatio = 1.75f; }); }, true,
     " -b:v 1000k -target ntsc-dvd -aspect 1.75 -ac 2", "clip_(new)_ntsc_dvd.mpg"},

    // 3GP: fixed narrow-band audio, and its default size letterboxed (163 cut to 162).
    {"ThreeGp", R"({"ComboBox_format": ".3gp"})", H264Clip, false,
     R"( -b:v 1000k -b:a 12.2k -ac 1 -ar 8000 -r 25 -aspect 1.22222222222222 -vf "pad=1280:1044:0:162:black,scale=176:144")",
     "clip_(new).3gp"},

    // Padding.
    {"FourThreeIntoWidescreenIsPillarboxed", R"({"cboFrameSize": "1280x720"})",
     [] {
       // 4:3 into 16:9: the 16:9 width for height 480 is 853.33, taken as 853. The bar (853 - 640)
       // / 2 = 106.5 becomes 106, and the padded width is 640 + 2 x 106 = 852. The audio stays
       // copied, but the filtered video is encoded.
       return With(Mpeg4AviClip(), [](SourceRecord &s) {
         s.Width = 640;
         s.Height = 480;
       });
     },
     false,
     R"( -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy -aspect 1.77777777777778 -vf "pad=852:480:106:0:black,scale=1280:720")",
     "clip_(new).avi"},
    {"SameShapeIsOnlyScaled", R"({"cboFrameSize": "1280x720"})",
     [] {
       // A 1920x1080 source already has the chosen 16:9 shape, so no bars are needed and only the
       // scale filter remains.
       return With(Mpeg4AviClip(), [](SourceRecord &s) {
         s.Width = 1920;
         s.Height = 1080;
       });
     },
     false,
     R"( -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy -aspect 1.77777777777778 -vf "scale=1280:720")",
     "clip_(new).avi"},
    {"SquareSourceIsPillarboxed", R"({"cboFrameSize": "640x480"})",
     [] {
       // A square 480x480 source in 4:3 needs width 480 x 4 / 3 = 640. Each bar is (640 - 480) / 2
       // = 80, so no rounding is involved.
       return With(Mpeg4AviClip(), [](SourceRecord &s) {
         s.Width = 480;
         s.Height = 480;
       });
     },
     true,
     R"( -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy -aspect 1.33333333333333 -vf "pad=640:480:80:0:black,scale=640:480")",
     "clip_(new).avi"},
    // 1.25 x 402 = 502.5 rounds to 502, so the margin is (502 - 299) / 2 = 101, cut to 100.
    {"PortraitPadRoundsHalvesToEven", R"({"cboFrameSize": "720x576"})",
     [] {
       // The padded width is rebuilt from the even bar, 299 + 2 x 100 = 499, rather than taken as
       // 502.
       return With(Mpeg4AviClip(), [](SourceRecord &s) {
         s.Width = 299;
         s.Height = 402;
       });
     },
     true,
     R"( -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy -aspect 1.25 -vf "pad=499:402:100:0:black,scale=720:576")",
     "clip_(new).avi"},
    // The scale filter stays, so the video is encoded: a copied stream cannot be filtered.
    {"ChosenSizeEqualToSourceIsEncoded", R"({"cboFrameSize": "1280x720"})", Mpeg4AviClip, false,
     R"( -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy -aspect 1.77777777777778 -vf "scale=1280:720")",
     "clip_(new).avi"},
    {"ChosenSizeEqualToSourceIsEncodedInTheSameContainer",
     R"({"ComboBox_format": ".mp4", "cboFrameSize": "1280x720"})", H264Clip, false,
     R"( -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy -aspect 1.77777777777778 -vf "scale=1280:720")",
     "clip_(new).mp4"},

    // Volume.
    {"VolumeZeroRemovesAudio", R"({"AudioVolume": "0"})", H264Clip, true,
     " -an -b:v 2000k -b:a 128k -ac 2 -r 25", "clip_(new).avi"},
    {"Volume150", R"({"AudioVolume": "150"})", H264Clip, true,
     " -vol 150 -b:v 2000k -b:a 128k -ac 2 -r 25", "clip_(new).avi"},
    {"VolumeZeroIgnoredWhenAudioIsCopied", R"({"AudioVolume": "0"})", Mpeg4AviClip, true,
     " -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy", "clip_(new).avi"},
    {"Volume150IgnoredWhenAudioIsCopied", R"({"AudioVolume": "150"})", Mpeg4AviClip, true,
     " -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a copy", "clip_(new).avi"},

    // A fractional source audio rate leaves all audio options out, chosen ones too.
    {"FractionalAudioRateDropsAudioOptions",
     R"({"Audio_Encoder": "MP3", "Audio_SampleRate": "44100", "grpAudioChannels": "Stereo",
         "AudioBitrate": "192"})",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.AudioBitRate = "125.6"; }); }, true,
     " -b:v 2000k -r 25", "clip_(new).avi"},

    // Video bit rate.
    {"VbrQscaleKeepsItsTrailingSpace", R"({"VBR_CHECK": true, "VideoBitrate": "3000"})", H264Clip,
     true, " -qscale 6  -b:a 128k -ac 2 -r 25", "clip_(new).avi"},
    {"ChosenVideoRate", R"({"VideoBitrate": "3000"})", Mpeg4AviClip, false,
     " -b:v 3000k -b:a 128k -ac 2 -r 25 -c:a copy", "clip_(new).avi"},
    {"H264SourceIntoAviH264KeepsRate", R"({"Video_Encoder": "H264"})", H264Clip, true,
     " -b:v 1000k -b:a 128k -ac 2 -r 25 -c:v libx264 -threads 4", "clip_(new).avi"},
    {"H264SourceIntoMpgDoubles", R"({"ComboBox_format": ".mpg"})", H264Clip, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 25", "clip_(new).mpg"},
    {"AvcSourceIntoFlvKeepsRateAndForces44100", R"({"ComboBox_format": ".flv"})",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.VideoCodec = "avc1"; }); }, true,
     " -b:v 1000k -b:a 128k -ac 2 -ar 44100 -r 25", "clip_(new).flv"},
    {"OtherSourceIntoH264OutputHalves", R"({"ComboBox_format": ".mov"})", Mpeg4AviClip, true,
     " -b:v 500k -b:a 128k -ac 2 -r 25 -c:a aac -astrict experimental", "clip_(new).mov"},
    {"UnreadableSourceRateCountsAs1000", R"({"ComboBox_format": ".mov"})",
     [] { return With(Mpeg4AviClip(), [](SourceRecord &s) { s.VideoBitRate = "n/a"; }); }, true,
     " -b:v 500k -b:a 128k -ac 2 -r 25 -c:a aac -astrict experimental", "clip_(new).mov"},
    {"RealMediaSourceQuadruples", "{}",
     [] {
       // A .rmvb file counts as RealMedia, whose rate is quadrupled into AVI, 1000k to 4000k. No
       // copy option appears for either stream here.
       return With(Mpeg4AviClip(), [](SourceRecord &s) {
         s.FileName = "/videos/clip.rmvb";
         s.VideoCodec = "rv40";
         s.AudioCodec = "cook";
       });
     },
     true, " -b:v 4000k -b:a 128k -ac 2 -r 25", "clip_(new).avi"},
    // A long name whose shortened display text lost its extension still counts as RealMedia.
    {"RealMediaSourceIntoH264OutputDoubles", R"({"ComboBox_format": ".mp4"})",
     [] {
       // The display text ends in ".." with no extension, yet the rate is still doubled into MP4,
       // 1000k to 2000k. The output name is built from the full FileName, not from the shortened
       // display text.
       return With(Mpeg4AviClip(), [](SourceRecord &s) {
         s.FileName = "/videos/a_very_long_name_of_a_clip_from_an_old_archive.rm";
         s.DisplayName = "/videos/a_very_long_name_of_a_clip_from_an_ol..";
         s.VideoCodec = "rv40";
         s.AudioCodec = "cook";
       });
     },
     true, " -b:v 2000k -b:a 128k -ac 2 -r 25 -c:a aac -astrict experimental",
     "a_very_long_name_of_a_clip_from_an_old_archive_(new).mp4"},

    // Audio bit rate limits by container.
    {"SmartFitLimitsLowSourceRate", "{}",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.AudioBitRate = "32"; }); }, true,
     " -b:v 2000k -b:a 64k -ac 2 -r 25", "clip_(new).avi"},
    {"SmartFitLimitsHighSourceRate", "{}",
     [] { return With(H264Clip(), [](SourceRecord &s) { s.AudioBitRate = "320"; }); }, true,
     " -b:v 2000k -b:a 256k -ac 2 -r 25", "clip_(new).avi"},
    {"ChosenAudioRateBelowAviMinimum", R"({"AudioBitrate": "16"})", H264Clip, true,
     " -b:v 2000k -b:a 64k -ac 2 -r 25", "clip_(new).avi"},
    {"ChosenAudioRateAboveMpgMaximum", R"({"ComboBox_format": ".mpg", "AudioBitrate": "256"})",
     H264Clip, true, " -b:v 2000k -b:a 192k -ac 2 -r 25", "clip_(new).mpg"},
    {"ChosenAudioRateBelowMpgMinimum", R"({"ComboBox_format": ".mpg", "AudioBitrate": "96"})",
     H264Clip, true, " -b:v 2000k -b:a 128k -ac 2 -r 25", "clip_(new).mpg"},
    {"ChosenAudioRateAboveMkvMaximum", R"({"ComboBox_format": ".mkv", "AudioBitrate": "320"})",
     H264Clip, true, " -b:v 1000k -b:a 256k -ac 2 -r 25 -c:a ac3 -c:v libx264 -threads 4",
     "clip_(new).mkv"},

    // Encoders and container rules.
    {"DivXCompanions", R"({"Video_Encoder": "DivX"})", H264Clip, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 25 -c:v mpeg4 -tag:v DIVX -vstrict unofficial",
     "clip_(new).avi"},
    {"XviDIsLibxvid", R"({"Video_Encoder": "XviD"})", H264Clip, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 25 -c:v libxvid", "clip_(new).avi"},
    {"Mp3IsLibmp3lame", R"({"ComboBox_format": ".mov", "Audio_Encoder": "MP3"})", H264Clip, true,
     " -b:v 1000k -b:a 128k -ac 2 -r 25 -c:a libmp3lame", "clip_(new).mov"},
    {"WmvDefaults", R"({"ComboBox_format": ".wmv"})", H264Clip, true,
     " -b:v 2000k -b:a 128k -ac 2 -r 25 -c:a wmav2 -c:v wmv2", "clip_(new).wmv"},
    {"WmvChosenEncoders", R"({"ComboBox_format": ".wmv", "Video_Encoder": "WMV1",
         "Audio_Encoder": "WMAV1"})",
     H264Clip, true, " -b:v 2000k -b:a 128k -ac 2 -r 25 -c:a wmav1 -c:v wmv1", "clip_(new).wmv"},
    {"SwfKeeps22050", R"({"ComboBox_format": ".swf", "Audio_SampleRate": "22050"})", H264Clip, true,
     " -b:v 1000k -b:a 128k -ac 2 -ar 22050 -r 25", "clip_(new).swf"},
    {"FlvReplaces48000", R"({"ComboBox_format": ".flv", "Audio_SampleRate": "48000"})", H264Clip,
     true, " -b:v 1000k -b:a 128k -ac 2 -ar 44100 -r 25", "clip_(new).flv"},
    {"RealMediaAndSubtitlesOff", R"({"ComboBox_format": ".rm", "text_check": false})", H264Clip,
     true, " -b:v 1000k -b:a 128k -ac 2 -r 25 -sn", "clip_(new).rm"},
};

// The name generator makes each row's name the gtest parameter name, so every name must be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BuildOutputOptionsTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each test gets one temporary folder, used as the output folder or, in the original-folder tests,
// as the source folder.
class OutputNameTest : public ::testing::Test {
protected:
  // ASSERT in SetUp stops the test when the folder could not be made, before any name is built
  // from it.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString &name) const { return dir_.path() + "/" + name; }
  // Creates an empty file, which QFile closes when it leaves scope, so the name is taken on disk
  // before any build runs.
  void Touch(const QString &name) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // Builds with pictureChanged true and four processors and keeps only the path. The default
  // OutputChoices give an AVI name, as the expectations show.
  QString NameFor(const QString &sourceFile, const OutputChoices &choices,
                  BatchOutputNames &names) const {
    SourceRecord source = H264Clip();
    source.FileName = sourceFile;
    return BuildOutputOptions(choices, source, true, names, 4).FileName;
  }
  QTemporaryDir dir_;
};

// Both "_(new)" and "_(new_1)" exist on disk, so the numbering goes on to 2.
TEST_F(OutputNameTest, SkipsNamesOnDisk) {
  Touch("clip_(new).avi");
  Touch("clip_(new_1).avi");
  OutputChoices choices;
  choices.OutputFolder = dir_.path();
  BatchOutputNames names;
  EXPECT_EQ(NameFor("/videos/clip.mp4", choices, names), Path("clip_(new_2).avi"));
}

// A link under a name holds it even when it leads nowhere, and so does another run's output
// still being written; the next name by the rule is taken.
TEST_F(OutputNameTest, SkipsLinksAndOutputsOtherRunsAreWriting) {
  // QFile::link makes a link that points to a path that does not exist; the name still counts as
  // taken.
  ASSERT_TRUE(QFile::link(Path("gone/target.avi"), Path("clip_(new).avi")));
  // A hidden ".part" file that starts with the next candidate name holds "_(new_1)" as another
  // run's output being written.
  Touch(".clip_(new_1).avi.orvanel-elsewhere-42-0badcafe.part");
  OutputChoices choices;
  choices.OutputFolder = dir_.path();
  BatchOutputNames names;
  EXPECT_EQ(NameFor("/videos/clip.mp4", choices, names), Path("clip_(new_2).avi"));
}

// Each row maps a name to the next one by the rule, or to an empty string when the file part has
// no "_(new)" or numbered "_(new_N)" marker.
TEST(NextOutputName, FollowsTheNumberingRule) {
  const struct {
    const char *name;
    const char *next;
  } cases[] = {
      {"/out/clip_(new).avi", "/out/clip_(new_1).avi"},
      {"/out/clip_(new_1).avi", "/out/clip_(new_2).avi"},
      {"/out/clip_(new_9).avi", "/out/clip_(new_10).avi"},
      {"/out/clip_(new)_pal_vcd.mpg", "/out/clip_(new_1)_pal_vcd.mpg"},
      {"/out/a_(new)_(new).avi", "/out/a_(new)_(new_1).avi"},
      {"/out/clip.avi", ""},
      {"/out/clip_(new_x).avi", ""},
      {"/out_(new)/clip.avi", ""},
  };
  // Only the last marker is numbered, text after it such as "_pal_vcd" is kept, and a marker that
  // appears only in the folder name gives no next name.
  for (const auto &c : cases) EXPECT_EQ(NextOutputName(c.name).toStdString(), c.next) << c.name;
  // A name that keeps bytes which are not UTF-8 is numbered all the same.
  EXPECT_EQ(NativeName(NextOutputName(NameFromNative("/out/caf\xe9 \xff_(new_3).avi"))),
            "/out/caf\xe9 \xff_(new_4).avi");
}

// One BatchOutputNames is shared by four builds. Sources from other folders or with other
// extensions still share the stem "clip", so names handed out earlier push later ones to _(new_1)
// and _(new_2). The set ends up holding all four names.
TEST_F(OutputNameTest, SkipsNamesHandedOutInTheBatch) {
  OutputChoices choices;
  choices.OutputFolder = dir_.path() + "/"; // a trailing separator is not doubled
  BatchOutputNames names;
  EXPECT_EQ(NameFor("/videos/clip.mp4", choices, names), Path("clip_(new).avi"));
  EXPECT_EQ(NameFor("/videos/clip.mov", choices, names), Path("clip_(new_1).avi"));
  EXPECT_EQ(NameFor("/other/clip.avi", choices, names), Path("clip_(new_2).avi"));
  EXPECT_EQ(NameFor("/videos/other.avi", choices, names), Path("other_(new).avi"));
  EXPECT_EQ(names.size(), 4);
}

// With ToNewFolder false the name is built beside the source. "clip_(new).avi" already exists, so
// the first build gets _(new_1). The second gets _(new_2) only through the batch set, since
// nothing is written to disk.
TEST_F(OutputNameTest, OriginalFolderUsesTheSourcePath) {
  Touch("clip.mp4");
  Touch("clip.mkv");
  Touch("clip_(new).avi");
  OutputChoices choices;
  choices.ToNewFolder = false;
  choices.OutputFolder = "/nowhere"; // not used
  BatchOutputNames names;
  EXPECT_EQ(NameFor(Path("clip.mp4"), choices, names), Path("clip_(new_1).avi"));
  EXPECT_EQ(NameFor(Path("clip.mkv"), choices, names), Path("clip_(new_2).avi"));
}

// A dot in a folder name does not start an extension. "v1.0/clip" keeps its whole file name, and
// "my.clip.mp4" loses only ".mp4".
TEST_F(OutputNameTest, OnlyTheLastDotOfTheFileNameStartsTheExtension) {
  OutputChoices choices;
  choices.ToNewFolder = false;
  BatchOutputNames names;
  EXPECT_EQ(NameFor(Path("v1.0/clip"), choices, names), Path("v1.0/clip_(new).avi"));
  EXPECT_EQ(NameFor(Path("v1.0/my.clip.mp4"), choices, names), Path("v1.0/my.clip_(new).avi"));
}

// With one processor no -threads option is added. With two, the libx264 option carries the count.
TEST(BuildOutputOptions, ThreadsOnlyWithMoreThanOneProcessor) {
  OutputChoices choices;
  choices.Format = 4; // MKV
  choices.OutputFolder = "/out";
  const SourceRecord source = H264Clip();
  BatchOutputNames names;
  EXPECT_FALSE(BuildOutputOptions(choices, source, true, names, 1).OptionText.contains("-threads"));
  EXPECT_TRUE(BuildOutputOptions(choices, source, true, names, 2)
                  .OptionText.endsWith(" -c:v libx264 -threads 2"));
}

// The input side names only the source file; none of the probed values become input options.
TEST(BuildInputOptions, TakesTheSourceFileAndNoOptions) {
  const BuiltInput input = BuildInputOptions(H264Clip());
  EXPECT_EQ(input.FileName, "/videos/clip.mp4");
  EXPECT_TRUE(input.OptionText.isEmpty());
}

} // namespace
} // namespace orv
