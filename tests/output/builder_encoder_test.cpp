#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/batch_runner.h"
#include "core/app_state.h"
#include "media/ff_decoder.h"
#include "media/ff_encoder.h"
#include "output/option_rules.h"
#include "output/output_choices.h"
#include "output/profiles.h"
#include "sources/source_probe.h"
#include "support/batch_wait.h"
#include "support/clip_maker.h"

namespace orv {
namespace {

// The option builder's texts, for every format, go through the real encoder: what the output
// window would queue must convert, with a silent track for a source that has none.
class BuilderEncoderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_dir = new QTemporaryDir;
    test::ClipOptions clip;
    // RealVideo takes only sizes in whole macroblocks.
    clip.width = 176;
    clip.height = 144;
    clip.durationSec = 0.6;
    QString error;
    ASSERT_TRUE(test::MakeClip(s_dir->filePath("sound.mp4"), clip, &error)) << error.toStdString();
    clip.audio = false;
    ASSERT_TRUE(test::MakeClip(s_dir->filePath("silent.avi"), clip, &error)) << error.toStdString();
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    state.folders.userFolder = work.path() + "/";
    state.folders.programFolder = work.path() + "/";
    QDir(work.path()).mkdir("out");
  }

  // Converts one source with the choices; returns the output file, or an error text.
  struct Outcome {
    QString file, error;
  };
  Outcome Convert(const QString &source, OutputChoices choices) {
    choices.OutputFolder = work.path() + "/out/";
    choices.ToNewFolder = true;
    TFFDecoder probe;
    auto *item = new SourceRecord;
    if (ProbeSource(probe, source, *item) != ProbeResult::Accepted) {
      delete item;
      return {{}, "probe failed"};
    }
    state.ReleaseSources();
    state.SourceList.append(item);
    BatchRunner runner(state);
    const test::BatchRun run = test::RunBatch(runner, choices);
    if (run.TimedOut) return {{}, "timed out"};
    if (run.Files.size() != 1) return {{}, "no end told"};
    const FileOutcome &file = run.Files.first();
    if (file.Status != FileStatus::Converted)
      return {{}, FileStatusName(file.Status) + ": " + file.Text};
    return {file.OutputFile, {}};
  }

  static inline QTemporaryDir *s_dir = nullptr;
  QTemporaryDir work;
  AppState state;
};

TEST_F(BuilderEncoderTest, EveryFormatConvertsWithAndWithoutSourceAudio) {
  for (int format = 0; format < kFormatCount; ++format) {
    for (const char *name : {"sound.mp4", "silent.avi"}) {
      for (bool otherChoices : {false, true}) {
        OutputChoiceState choices;
        choices.SelectFormat(format);
        if (otherChoices) {
          // Another size, the most channels and a louder track, where the format offers them
          // (a volume of 0 would drop the sound altogether).
          choices.Select(ChoiceList::FrameSize, "640x480");
          const QStringList channels = choices.Entries(ChoiceList::AudioChannels);
          if (channels.size() > 1) choices.Select(ChoiceList::AudioChannels, channels.last());
          choices.Select(ChoiceList::AudioVolume, "150");
        }
        const QString label = QString("%1 %2%3").arg(OutputFormats()[format].Key, name,
                                                     otherChoices ? " other choices" : "");
        const Outcome outcome = Convert(s_dir->filePath(name), choices.Choices());
        ASSERT_TRUE(outcome.error.isEmpty())
            << label.toStdString() << ": " << outcome.error.toStdString();
        TFFDecoder out;
        ASSERT_TRUE(out.LoadFile(outcome.file)) << label.toStdString();
        EXPECT_GE(out.VideoStreamIndex(), 0) << label.toStdString();
        EXPECT_GT(out.AudioStreamInfo().Channels, 0)
            << label.toStdString() << ": the output has sound, from the source or the silent track";
        EXPECT_TRUE(out.Decode(-1)) << label.toStdString();
      }
    }
  }
}

// Nothing drawn and the source's own frame size chosen: the stream that would otherwise be
// copied is scaled, so it is encoded rather than refused.
TEST_F(BuilderEncoderTest, TheSourcesOwnSizeChosenConverts) {
  for (const char *name : {"sound.mp4", "silent.avi"}) {
    SCOPED_TRACE(name);
    const QString key = FileExtension(QString::fromLatin1(name));
    int format = 0;
    while (format < kFormatCount && OutputFormats()[format].Key != key) ++format;
    ASSERT_LT(format, kFormatCount);
    OutputChoiceState choices;
    choices.SelectFormat(format);
    choices.Select(ChoiceList::FrameSize, "176x144");
    const Outcome outcome = Convert(s_dir->filePath(name), choices.Choices());
    ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    TFFDecoder out;
    ASSERT_TRUE(out.LoadFile(outcome.file));
    EXPECT_EQ(out.VideoStreamInfo().Width, 176);
    EXPECT_EQ(out.VideoStreamInfo().Height, 144);
    EXPECT_TRUE(out.Decode(-1));
  }
}

} // namespace
} // namespace orv
