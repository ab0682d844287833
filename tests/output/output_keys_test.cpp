/*
 * Checks the readable output keys: the fixed key table and its tie to control names, format lookup
 * by key or entry, SetReadableOutputChoices reading an object of readable names and typed values,
 * the allowed values offered per format, and the round trip through ReadableOutputObject. Values
 * are checked against the lists of whichever format the object names, with the format applied
 * before the other keys. SetOutputChoices with an OutputKeyForm takes control names, readable keys
 * or either, and the form it reads decides whether a missing folder keeps the state's new-folder
 * choice.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "output/output_choices.h"
#include "output/output_keys.h"
#include "output/profiles.h"

namespace orv {
namespace {

QJsonObject Object(const char *json) {
  return QJsonDocument::fromJson(json).object();
}

QString ApplyReadable(OutputChoiceState &state, const char *json) {
  return SetReadableOutputChoices(state, Object(json));
}

// Keys come out in window order, each found again by OutputKeyNamed and each carrying a valid
// control name; the list-typed keys match ChoiceList in count, and readable names and control
// names are never taken for each other.
TEST(OutputKeys, EveryChoiceOfTheWindowHasOneKeyAndItsOldControlName) {
  QStringList names;
  int lists = 0;
  for (const OutputKeyInfo &key : OutputKeys()) {
    names << key.name;
    EXPECT_EQ(OutputKeyNamed(key.name), &key);
    EXPECT_TRUE(IsOutputControlName(key.controlName)) << key.name;
    if (key.type == OutputKeyType::List) {
      ++lists;
      EXPECT_EQ(ControlName(key.list), key.controlName) << key.name;
    }
  }
  EXPECT_EQ(names, (QStringList{"format", "folder", "frameSize", "videoBitrate", "vbr",
                                "videoEncoder", "frameRate", "aspect", "norm", "audioCodec",
                                "audioBitrate", "sampleRate", "channels", "volume", "subtitles"}));
  EXPECT_EQ(lists, kChoiceListCount);
  EXPECT_EQ(OutputKeyNamed("cboFrameSize"), nullptr);
  EXPECT_TRUE(IsOutputControlName("RadioButton1"));
  EXPECT_FALSE(IsOutputControlName("frameSize"));
}

// FindFormatNamed accepts an optional leading dot and any case for keys, so ".MKV" gives 4 where
// FindFormat would miss a changed case; partial keys, an empty name or a bare dot find nothing.
TEST(OutputKeys, FormatsAreFoundByKeyWithOrWithoutTheDotAndByEntry) {
  const struct {
    const char *name;
    std::optional<int> format;
  } cases[] = {
      {".mp4", 2},
      {"mp4", 2},
      {"MP4", 2},
      {".MKV", 4},
      {"dvd", kFormatDvd},
      {"AVI  (*.avi) Audio Video Interleaved", 0},
      {"webm", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"mp", std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(FindFormatNamed(c.name), c.format) << c.name;
}

TEST(SetReadableOutputChoices, SetsEveryChoiceByWhatItMeans) {
  OutputChoiceState state;
  // The setup folder is set first to show that a "folder" key replaces it and turns ToNewFolder
  // on.
  state.SetOutputFolder("/from/setup");
  // Numeric JSON values name the entry with the same text: 23.97 picks frame rate index 4 and
  // 48000 picks sample rate index 5.
  const QString error = ApplyReadable(state, R"({
    "audioCodec": "AC3", "format": "mp4", "folder": "/elsewhere", "frameSize": "1280x720",
    "videoBitrate": "1500", "vbr": true, "videoEncoder": "H264", "frameRate": 23.97,
    "aspect": "16:9", "norm": "PAL", "audioBitrate": "192", "sampleRate": 48000,
    "channels": "Mono", "volume": "150", "subtitles": false})");
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  const OutputChoices &c = state.Choices();
  EXPECT_EQ(c.Format, 2);
  // The format went first although it comes after audioCodec: AC3 is index 2 of MP4's list.
  EXPECT_EQ(c.AudioEncoder, (ListChoice{2, "AC3"}));
  EXPECT_EQ(c.FrameSize, (ListChoice{15, "1280x720"}));
  EXPECT_EQ(c.VideoBitrate, (ListChoice{10, "1500"}));
  EXPECT_EQ(c.VideoEncoder, (ListChoice{2, "H264"}));
  EXPECT_EQ(c.FrameRate, (ListChoice{4, "23.97"})) << "a number names the entry of its text";
  EXPECT_EQ(c.AspectRatio, (ListChoice{2, "16:9"}));
  EXPECT_EQ(c.Norm, (ListChoice{1, "PAL"}));
  EXPECT_EQ(c.AudioBitrate, (ListChoice{8, "192"}));
  EXPECT_EQ(c.AudioSampleRate, (ListChoice{5, "48000"}));
  EXPECT_EQ(c.AudioChannels, (ListChoice{1, "Mono"}));
  EXPECT_EQ(c.AudioVolume, (ListChoice{5, "150"}));
  EXPECT_TRUE(c.VBR);
  EXPECT_FALSE(c.Subtitles);
  EXPECT_TRUE(c.ToNewFolder);
  EXPECT_EQ(c.OutputFolder, "/elsewhere");
}

// A missing or null folder keeps the setup folder and leaves outputs beside their sources; any
// string, even an empty one, becomes the folder and turns ToNewFolder on.
TEST(SetReadableOutputChoices, TheFolderKeyChoosesWhereOutputsGo) {
  const struct {
    const char *json;
    bool toNewFolder;
    const char *folder;
  } cases[] = {
      {R"({})", false, "/from/setup"},
      {R"({"folder": null})", false, "/from/setup"},
      {R"({"folder": "out"})", true, "out"},
      {R"({"folder": ""})", true, ""},
  };
  for (const auto &c : cases) {
    OutputChoiceState state;
    state.SetOutputFolder("/from/setup");
    ASSERT_TRUE(ApplyReadable(state, c.json).isEmpty()) << c.json;
    EXPECT_EQ(state.Choices().ToNewFolder, c.toNewFolder) << c.json;
    EXPECT_EQ(state.Choices().OutputFolder, c.folder) << c.json;
  }
}

// Unlike the control-name path, naming ".avi" here keeps the start lists, so FLAC passes; messages
// list the accepted entries and, once a format is named, its key, and values that are neither
// strings nor numbers get the generic "this value" message.
TEST(SetReadableOutputChoices, ValuesAreCheckedAgainstTheFormatsLists) {
  const struct {
    const char *json;
    const char *error; // null: accepted; else the start of the message
  } cases[] = {
      // The start format keeps the lists the window starts with; others refill them.
      {R"({"format": ".avi", "audioCodec": "FLAC"})", nullptr},
      {R"({"audioCodec": "FLAC"})", nullptr},
      {R"({"format": ".mp4", "audioCodec": "FLAC"})",
       R"(output.audioCodec: "FLAC" is not one of "Auto", "AAC", "AC3", "MP3" (format ".mp4"))"},
      {R"({"format": "3gp", "frameSize": "176x144"})", nullptr},
      {R"({"format": "3gp", "frameSize": "640x480"})",
       R"(output.frameSize: "640x480" is not one of "128x96", "176x144", "352x288", "704x576" (format ".3gp"))"},
      {R"({"frameSize": "999x1"})",
       R"(output.frameSize: "999x1" is not one of "Keep Original", "128x96", "160x120")"},
      {R"({"format": "vcd", "norm": "Auto"})",
       R"(output.norm: "Auto" is not one of "PAL", "NTSC" (format ".vcd"))"},
      {R"({"volume": "keep original"})", R"(output.volume: "keep original" is not one of)"},
      {R"({"sampleRate": 48001})", R"(output.sampleRate: "48001" is not one of)"},
      {R"({"channels": true})", "output.channels: this value is not one of"},
      {R"({"format": ".webm"})",
       R"(output.format: unknown format ".webm"; the formats are ".avi", ".mpg", ".mp4")"},
      {R"({"format": 3})", "output.format: unknown format value; the formats are"},
      {R"({"vbr": "yes"})", "output.vbr: expected true or false"},
      {R"({"subtitles": 1})", "output.subtitles: expected true or false"},
      {R"({"folder": 7})", "output.folder: expected a folder"},
      {R"({"frameRates": "25"})",
       R"(output.frameRates: unknown key; the keys are "format", "folder", "frameSize")"},
      {R"({"format": ".mp4", "cboFrameSize": "640x480"})",
       R"(output.cboFrameSize: unknown key (a control name of version 1; this one is now "frameSize"); the keys are "format")"},
      {R"({"RadioButton2": true})",
       R"(output.RadioButton2: unknown key (a control name of version 1; give "folder")"},
  };
  // A null expected error means the object must be accepted with an empty message; otherwise only
  // the message's start is compared.
  for (const auto &c : cases) {
    OutputChoiceState state;
    const std::string error = ApplyReadable(state, c.json).toStdString();
    if (!c.error) {
      EXPECT_EQ(error, "") << c.json;
      continue;
    }
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.json << "\n  gave: " << error;
  }
}

// What `options --list` shows is exactly what a template may say.
TEST(AllowedValuesForFormat, ListsWhatTheCheckAcceptsWithTheDefaults) {
  // Each listed value is spliced raw into JSON, so values are already JSON literals (quoted
  // strings, bare numbers and booleans); each must be accepted alone with its format, the default
  // must be one of them, and a list key must reject a made-up entry, while folder keys list
  // nothing.
  for (int format = 0; format < kFormatCount; ++format) {
    const QString key = OutputFormats()[format].Key;
    const QList<AllowedOutputValues> allowed = AllowedValuesForFormat(format);
    ASSERT_EQ(allowed.size(), qsizetype(OutputKeys().size()));
    for (const AllowedOutputValues &a : allowed) {
      const QString name = QLatin1String(a.key->name);
      const std::string label = (key + " " + name).toStdString();
      if (a.key->type == OutputKeyType::Folder) {
        EXPECT_TRUE(a.values.isEmpty()) << label;
        continue;
      }
      EXPECT_TRUE(a.values.contains(a.defaultValue)) << label;
      for (const QString &value : a.values) {
        const QJsonObject one =
            QJsonDocument::fromJson(
                QString(R"({"format": "%1", "%2": %3})").arg(key, name, value).toUtf8())
                .object();
        OutputChoiceState state;
        EXPECT_EQ(SetReadableOutputChoices(state, one), "") << label << " " << value.toStdString();
      }
      if (a.key->type == OutputKeyType::List) {
        OutputChoiceState state;
        const QJsonObject other{{"format", key}, {name, "Not an entry"}};
        EXPECT_NE(SetReadableOutputChoices(state, other), "") << label;
      }
    }
  }
  // Refilled lists and their selections.
  const auto find = [](const QList<AllowedOutputValues> &all, const char *name) {
    for (const AllowedOutputValues &a : all)
      if (a.key->name == QLatin1String(name)) return a;
    return AllowedOutputValues{};
  };
  // For 3GP the frame size list holds its four sizes with "176x144" as default, the same entry a
  // 3GP pick selects, and the format key offers only ".3gp".
  const QList<AllowedOutputValues> threeGp = AllowedValuesForFormat(7);
  EXPECT_EQ(find(threeGp, "frameSize").values,
            (QStringList{R"("128x96")", R"("176x144")", R"("352x288")", R"("704x576")"}));
  EXPECT_EQ(find(threeGp, "frameSize").defaultValue, R"("176x144")");
  EXPECT_EQ(find(threeGp, "format").values, QStringList{R"(".3gp")"});
  // DVD defaults its norm to NTSC from a list without Auto, and the checks default to the start
  // values: subtitles on, VBR off.
  const QList<AllowedOutputValues> dvd = AllowedValuesForFormat(kFormatDvd);
  EXPECT_EQ(find(dvd, "norm").values, (QStringList{R"("PAL")", R"("NTSC")"}));
  EXPECT_EQ(find(dvd, "norm").defaultValue, R"("NTSC")");
  EXPECT_EQ(find(dvd, "subtitles").defaultValue, "true");
  EXPECT_EQ(find(dvd, "vbr").defaultValue, "false");
  EXPECT_EQ(find(AllowedValuesForFormat(0), "audioCodec").values.size(), 5)
      << "the start format keeps the start lists";
}

// For every format and both folder choices, the last entry of each list is chosen and the checks
// are flipped, then written with ReadableOutputObject and read into a fresh state; "folder" is
// written only for a new folder, so the reading state gets the same setup folder for OutputFolder
// to match.
TEST(ReadableOutputObject, ReadsBackAsTheSameChoicesInEveryFormat) {
  for (int format = 0; format < kFormatCount; ++format) {
    for (bool toNewFolder : {false, true}) {
      // StateForFormat gives a state whose lists already belong to the format, so each last()
      // comes from that format's lists.
      OutputChoiceState state = StateForFormat(format);
      // The last entry of every list, the checks turned over.
      for (ChoiceList list : AllChoiceLists())
        ASSERT_TRUE(state.Select(list, state.Entries(list).last()));
      state.SetVBR(true);
      state.SetSubtitles(false);
      state.SetToNewFolder(toNewFolder);
      state.SetOutputFolder("/videos/out");
      const QJsonObject object = ReadableOutputObject(state.Choices());
      EXPECT_EQ(object.contains("folder"), toNewFolder);

      OutputChoiceState back;
      back.SetOutputFolder("/videos/out");
      ASSERT_EQ(SetOutputChoices(back, object), "") << format;
      const OutputChoices &want = state.Choices(), &got = back.Choices();
      EXPECT_EQ(got.Format, want.Format);
      for (ChoiceList list : AllChoiceLists())
        EXPECT_EQ(got.At(list), want.At(list)) << format << " " << ControlName(list).toStdString();
      EXPECT_EQ(got.VBR, want.VBR);
      EXPECT_EQ(got.Subtitles, want.Subtitles);
      EXPECT_EQ(got.ToNewFolder, want.ToNewFolder);
      EXPECT_EQ(got.OutputFolder, want.OutputFolder);
    }
  }
}

// Either form does not mix names: an object holding the readable "format" is read as readable
// keys, so "Edit1" beside it is rejected with a hint to "folder".
TEST(SetOutputChoices, TakesTheFormTheKeysShow) {
  const struct {
    const char *json;
    OutputKeyForm form;
    const char *error; // null: accepted
    bool toNewFolder;
  } cases[] = {
      // Control names, as version 1 files have them: the window's start folder choice holds.
      {R"({"cboFrameSize": "640x480"})", OutputKeyForm::Either, nullptr, true},
      {R"({})", OutputKeyForm::Either, nullptr, true},
      // Readable keys: without "folder" the outputs go beside their sources.
      {R"({"frameSize": "640x480"})", OutputKeyForm::Either, nullptr, false},
      {R"({"frameSize": "640x480"})", OutputKeyForm::ControlNames,
       "output.frameSize: unknown control", true},
      {R"({"cboFrameSize": "640x480"})", OutputKeyForm::Readable,
       "output.cboFrameSize: unknown key", true},
      {R"({"format": "mp4", "Edit1": "/x"})", OutputKeyForm::Either,
       R"(output.Edit1: unknown key (a control name of version 1; this one is now "folder"))",
       true},
  };
  for (const auto &c : cases) {
    OutputChoiceState state;
    const std::string error = SetOutputChoices(state, Object(c.json), c.form).toStdString();
    if (c.error) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.json << "\n  gave: " << error;
      continue;
    }
    EXPECT_EQ(error, "") << c.json;
    // An empty object changes no list, so the frame size stays at its start entry "Keep Original".
    EXPECT_EQ(state.Choices().FrameSize.Entry,
              QString(Object(c.json).isEmpty() ? "Keep Original" : "640x480"));
    EXPECT_EQ(state.Choices().ToNewFolder, c.toNewFolder) << c.json;
  }
}

} // namespace
} // namespace orv
