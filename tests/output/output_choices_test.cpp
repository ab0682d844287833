/*
 * Checks the format table and the output choice state: format keys derived from entry text, the
 * file suffix each format yields, how picking a format refills the dependent lists while keeping
 * choices the new lists still hold, and how SetOutputChoices reads a JSON object of control names
 * and entry texts. Each test builds a fresh OutputChoiceState, drives it through SelectFormat,
 * Select or SetOutputChoices, and compares Choices() and Entries() with expected index and text
 * pairs. Errors come back as a QString that is empty on success, and the message tests match only
 * its start.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "output/output_choices.h"
#include "output/profiles.h"

namespace orv {
namespace {

// Classic entries fill the first kClassicFormatCount slots and modern ones the rest; for a classic
// entry such as "DVD  (*.vob) Video object" the key is a dot plus the lowercased first word,
// giving ".dvd".
TEST(OutputFormats, KeysComeFromTheFirstWordOfEachEntry) {
  const QList<OutputFormat> &formats = OutputFormats();
  ASSERT_EQ(formats.size(), kFormatCount);
  for (int i = 0; i < kClassicFormatCount; ++i) {
    const OutputFormat &f = formats[i];
    EXPECT_EQ(f.Key, "." + f.Entry.section(u' ', 0, 0).toLower()) << f.Entry.toStdString();
    EXPECT_FALSE(IsModernFormat(f.Key));
  }
  for (int i = kClassicFormatCount; i < kFormatCount; ++i)
    EXPECT_TRUE(IsModernFormat(formats[i].Key)) << formats[i].Key.toStdString();
  EXPECT_EQ(formats.at(kFormatVcd).Key, ".vcd");
  EXPECT_EQ(formats.at(kFormatDvd).Key, ".dvd");
  // FindFormat accepts either a key or a whole entry text, and the match is case sensitive, so
  // ".AVI" finds nothing.
  EXPECT_EQ(FindFormat(".3gp"), 7);
  EXPECT_EQ(FindFormat("DVD  (*.vob) Video object"), kFormatDvd);
  EXPECT_EQ(FindFormat(".AVI"), std::nullopt);
}

// Disc formats fold the norm into the suffix ("PAL" with ".vcd" gives "_pal_vcd.mpg"), while
// modern keys such as "mp4-h265" map to their container's extension.
TEST(OutputSuffix, DiscFormatsNameTheNorm) {
  EXPECT_EQ(OutputSuffix(".avi", "Auto"), ".avi");
  EXPECT_EQ(OutputSuffix(".vcd", "PAL"), "_pal_vcd.mpg");
  EXPECT_EQ(OutputSuffix(".dvd", "NTSC"), "_ntsc_dvd.mpg");
  EXPECT_EQ(OutputSuffix("mp4-h265", "Auto"), ".mp4");
  EXPECT_EQ(OutputSuffix("webm-vp9", "Auto"), ".webm");
  EXPECT_EQ(OutputSuffix("mov-prores", "Auto"), ".mov");
}

// Between classic and modern formats the rate list's first entry changes ("Smart Fit", "Same
// Quality"); a chosen rate stays chosen, and a classic format change keeps the list alone.
TEST(OutputChoiceState, TheRateListFollowsTheFormatsFamilyAndKeepsAChosenRate) {
  // The sequence checks that a family switch replaces entry 0 of the rate list, and that a rate
  // picked from the shared entries ("8000") survives both a family switch and a switch within the
  // modern family.
  const int h265 = *FindFormat("mp4-h265"), mp4 = *FindFormat(".mp4");
  OutputChoiceState state;
  state.SelectFormat(h265);
  EXPECT_EQ(state.Entries(ChoiceList::VideoBitrate).first(), "Same Quality");
  EXPECT_EQ(state.Choices().VideoBitrate, (ListChoice{0, "Same Quality"}));
  EXPECT_TRUE(state.Entries(ChoiceList::FrameSize).contains("3840x2160"));
  ASSERT_TRUE(state.Select(ChoiceList::VideoBitrate, "8000"));
  state.SelectFormat(mp4);
  EXPECT_EQ(state.Entries(ChoiceList::VideoBitrate).first(), "Smart Fit");
  EXPECT_EQ(state.Choices().VideoBitrate.Entry, "8000");
  // 3840x2160 is offered only in the modern frame size list, so after the switch to classic MP4 it
  // is gone.
  EXPECT_FALSE(state.Entries(ChoiceList::FrameSize).contains("3840x2160"));
  state.SelectFormat(h265);
  state.SelectFormat(*FindFormat("webm-vp9"));
  EXPECT_EQ(state.Choices().VideoBitrate.Entry, "8000");
  // A family-specific first entry is not carried over: "Same Quality" falls back to index 0 of the
  // classic list, which is "Smart Fit".
  ASSERT_TRUE(state.Select(ChoiceList::VideoBitrate, "Same Quality"));
  state.SelectFormat(mp4);
  EXPECT_EQ(state.Choices().VideoBitrate, (ListChoice{0, "Smart Fit"}));
}

// Every ChoiceList's control name maps back to that list and none starts empty; an unknown name
// such as "cbofsize" finds nothing.
TEST(ChoiceLists, ControlNamesRoundTrip) {
  ASSERT_EQ(AllChoiceLists().size(), kChoiceListCount);
  for (ChoiceList list : AllChoiceLists()) {
    EXPECT_EQ(ChoiceListNamed(ControlName(list)), list);
    EXPECT_FALSE(StartEntries(list).isEmpty());
  }
  EXPECT_EQ(ChoiceListNamed("cbofsize"), std::nullopt);
  EXPECT_EQ(StartEntries(ChoiceList::AudioVolume).at(kVolumeMuteIndex), "0");
}

// A fresh state has format 0 with index 0 of every start list selected; of the checks, VBR starts
// off while subtitles and the new-folder choice start on.
TEST(OutputChoiceState, StartsWithAviAndTheStartLists) {
  const OutputChoiceState state;
  const OutputChoices &c = state.Choices();
  EXPECT_EQ(c.Format, 0);
  for (ChoiceList list : AllChoiceLists()) {
    EXPECT_EQ(c.At(list), (ListChoice{0, StartEntries(list).first()}));
    EXPECT_EQ(state.Entries(list), StartEntries(list));
  }
  // The start defaults of the struct itself are the same.
  const OutputChoices plain;
  for (ChoiceList list : AllChoiceLists()) EXPECT_EQ(plain.At(list), c.At(list));
  EXPECT_FALSE(c.VBR);
  EXPECT_TRUE(c.Subtitles);
  EXPECT_TRUE(c.ToNewFolder);
}

// Each case shows which lists a format refills and where their selection lands: format 1 moves the
// norm to "NTSC" at index 2, 3GP (7) picks "176x144" from only 4 frame sizes, and formats 10 and
// 11 drop "Auto" from the norm list and leave a single "Auto" frame size.
TEST(OutputChoiceState, PickingAFormatRefillsItsLists) {
  struct {
    int format;
    QStringList videoEncoders, audioEncoders, norms;
    ListChoice norm, frameSize, frameRate;
    qsizetype frameSizes;
  } const cases[] = {
      {0,
       {"Auto", "DivX", "XviD", "MPEG4", "H264"},
       {"Auto", "MP3"},
       {"Auto", "PAL", "NTSC"},
       {0, "Auto"},
       {0, "Keep Original"},
       {0, "Keep Original"},
       21},
      {1,
       {"Auto", "MPEG1VIDEO", "MPEG2VIDEO"},
       {"Auto"},
       {"Auto", "PAL", "NTSC"},
       {2, "NTSC"},
       {0, "Keep Original"},
       {0, "Keep Original"},
       21},
      {4,
       {"Auto", "H264", "AVC1"},
       {"Auto", "AAC", "AC3"},
       {"Auto", "PAL", "NTSC"},
       {0, "Auto"},
       {0, "Keep Original"},
       {0, "Keep Original"},
       21},
      {7,
       {"Auto", "H263"},
       {"Auto"},
       {"Auto", "PAL", "NTSC"},
       {0, "Auto"},
       {1, "176x144"},
       {0, "Keep Original"},
       4},
      {10, {"Auto"}, {"Auto"}, {"PAL", "NTSC"}, {1, "NTSC"}, {0, "Auto"}, {0, "Auto"}, 1},
      {11, {"Auto"}, {"Auto"}, {"PAL", "NTSC"}, {1, "NTSC"}, {0, "Auto"}, {0, "Auto"}, 1},
  };
  for (const auto &c : cases) {
    OutputChoiceState state;
    // Frame rate "30" is chosen first so each case shows the format pick resetting it to index 0,
    // format 0 included.
    ASSERT_TRUE(state.Select(ChoiceList::FrameRate, "30"));
    ASSERT_TRUE(state.Select(ChoiceList::AudioVolume, "50"));
    state.SelectFormat(c.format);
    EXPECT_EQ(state.Choices().Format, c.format);
    EXPECT_EQ(state.Entries(ChoiceList::VideoEncoder), c.videoEncoders) << c.format;
    EXPECT_EQ(state.Entries(ChoiceList::AudioEncoder), c.audioEncoders) << c.format;
    EXPECT_EQ(state.Entries(ChoiceList::Norm), c.norms) << c.format;
    EXPECT_EQ(state.Choices().Norm, c.norm) << c.format;
    EXPECT_EQ(state.Choices().FrameSize, c.frameSize) << c.format;
    EXPECT_EQ(state.Choices().FrameRate, c.frameRate) << c.format;
    EXPECT_EQ(state.Entries(ChoiceList::FrameSize).size(), c.frameSizes) << c.format;
    // Lists the format does not touch keep their selection.
    EXPECT_EQ(state.Choices().AudioVolume, (ListChoice{7, "50"})) << c.format;
  }
}

// Malformed JSON yields an empty object here rather than a parse error.
QString Apply(OutputChoiceState &state, const char *json) {
  return SetOutputChoices(state, QJsonDocument::fromJson(json).object());
}

// RadioButton1 true clears ToNewFolder, text_check false clears Subtitles and VBR_CHECK true sets
// VBR; volume "150" lands at index 5 of the start volume list.
TEST(SetOutputChoices, ReadsControlsByNameAndEntryText) {
  OutputChoiceState state;
  const QString error = Apply(state, R"({
    "Audio_Encoder": "AC3", "ComboBox_format": "MP4  (*.mp4) Optimized for portable device",
    "cboFrameSize": "1280x720", "VBR_CHECK": true, "text_check": false,
    "RadioButton1": true, "Edit1": "/elsewhere", "AudioVolume": "150"})");
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  const OutputChoices &c = state.Choices();
  EXPECT_EQ(c.Format, 2);
  // The format went first although it sorts after Audio_Encoder: AC3 is index 2 of MP4's list.
  EXPECT_EQ(c.AudioEncoder, (ListChoice{2, "AC3"}));
  EXPECT_EQ(c.FrameSize, (ListChoice{15, "1280x720"}));
  EXPECT_EQ(c.AudioVolume, (ListChoice{5, "150"}));
  EXPECT_TRUE(c.VBR);
  EXPECT_FALSE(c.Subtitles);
  EXPECT_FALSE(c.ToNewFolder);
  EXPECT_EQ(c.OutputFolder, "/elsewhere");
}

// With no format key the format stays 0 and its lists keep the start entries, so FLAC at index 3
// is accepted, although naming ".avi" would refill the audio list to "Auto" and "MP3".
TEST(SetOutputChoices, WithoutAFormatTheStartListsHold) {
  OutputChoiceState state;
  ASSERT_TRUE(Apply(state, R"({"Audio_Encoder": "FLAC", "Video_Encoder": "MPEG4"})").isEmpty());
  EXPECT_EQ(state.Choices().AudioEncoder, (ListChoice{3, "FLAC"}));
  EXPECT_EQ(state.Choices().VideoEncoder, (ListChoice{4, "MPEG4"}));
}

// ToNewFolder follows RadioButton2's value directly; the first apply turns it off so the second
// visibly turns it back on.
TEST(SetOutputChoices, RadioButton2SelectsTheNewFolder) {
  OutputChoiceState state;
  ASSERT_TRUE(Apply(state, R"({"RadioButton1": true})").isEmpty());
  ASSERT_TRUE(Apply(state, R"({"RadioButton2": true})").isEmpty());
  EXPECT_TRUE(state.Choices().ToNewFolder);
  ASSERT_TRUE(Apply(state, R"({"RadioButton2": false})").isEmpty());
  EXPECT_FALSE(state.Choices().ToNewFolder);
}

// Messages name the control under "output." and, for list errors, the format key; only each
// message's start is compared, so the entry lists that follow are not pinned down.
TEST(SetOutputChoices, NamesWhatIsWrong) {
  struct {
    const char *json;
    const char *error;
  } const cases[] = {
      {R"({"cboFrameSize": "641x480"})",
       R"(output.cboFrameSize: "641x480" is not an entry of the list for format ".avi"; the entries are )"},
      {R"({"ComboBox_format": ".avi", "Audio_Encoder": "FLAC"})",
       R"(output.Audio_Encoder: "FLAC" is not an entry of the list for format ".avi"; the entries are "Auto", "MP3")"},
      {R"({"ComboBox_format": ".3gp", "cboFrameSize": "640x480"})",
       R"(output.cboFrameSize: "640x480" is not an entry of the list for format ".3gp"; the entries are "128x96", "176x144", "352x288", "704x576")"},
      {R"({"ComboBox_format": ".webm"})", R"(output.ComboBox_format: unknown format ".webm")"},
      {R"({"ComboBox_format": 3})", "output.ComboBox_format: expected a format entry text or key"},
      {R"({"VideoBitrate": 1000})", "output.VideoBitrate: expected an entry text"},
      {R"({"VBR_CHECK": "yes"})", "output.VBR_CHECK: expected true or false"},
      {R"({"Edit1": false})", "output.Edit1: expected a folder"},
      {R"({"cboFrameRate": "25"})", "output.cboFrameRate: unknown control"},
      {R"({"RadioButton1": true, "RadioButton2": true})",
       "output.RadioButton1: exactly one of RadioButton1 and RadioButton2 is checked"},
      {R"({"AudioVolume": "keep original"})",
       R"(output.AudioVolume: "keep original" is not an entry)"},
  };
  for (const auto &c : cases) {
    OutputChoiceState state;
    const std::string error = Apply(state, c.json).toStdString();
    // rfind from position 0 can only match at the very start, so it returns 0 exactly when the
    // error begins with the expected text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.json << "\n  gave: " << error;
  }
}

} // namespace
} // namespace orv
