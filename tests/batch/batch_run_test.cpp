/*
 * Tests the queuing layer on real clips in a temporary folder. SourceFor fills a source record the
 * way probing would, MakeSource writes the clip and appends that record to state.SourceList, and
 * ReadWave parses a RIFF wave to check what SilentTrackWriter wrote. The cases cover
 * AddSourceTask's refusals, the silent wave's length and samples, a wait that sleeps rather than
 * spins, the writer's buffer limit, and QueueSources both run to the end and cancelled.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "batch/batch_model.h"
#include "batch/batch_run.h"
#include "batch/silent_track_writer.h"
#include "core/app_state.h"
#include "media/ff_encoder.h"
#include "support/clip_maker.h"

namespace orv {
namespace {

// A source record as probing would fill it for a clip made by MakeClip.
TList_item *SourceFor(const QString &file, const test::ClipOptions &clip) {
  auto *item = new TList_item;
  item->FileName = file;
  item->DisplayName = QFileInfo(file).fileName();
  item->FrameRateText = QString::number(clip.fpsNum / clip.fpsDen);
  item->VideoBitRate = "300";
  item->AudioBitRate = "128";
  // -1 channels marks a source without sound, which is what makes queuing give it a silent wave.
  item->AudioChannels = clip.audio ? clip.channels : -1;
  item->VideoCodec = "mpeg4";
  item->AudioCodec = clip.audio ? "aac" : "";
  item->Width = clip.width;
  item->Height = clip.height;
  // Duration in microseconds from the frame count. The 64-bit cast comes first so that frames ×
  // 1000000 cannot overflow an int; 5 frames at 25 fps give 200000.
  item->Duration = int64_t(clip.frames) * 1000000 * clip.fpsDen / clip.fpsNum;
  return item;
}

// The format, sample values and frame count of a PCM wave file.
struct WaveFacts {
  int channels = 0, sampleRate = 0, bits = 0;
  int64_t frames = 0;
  // True only when the data chunk holds at least one sample and every 16-bit sample is 1.
  bool allOne = false;
};

WaveFacts ReadWave(const QString &path) {
  WaveFacts facts;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return facts;
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return facts;
  // Walks the chunks, each a 4-byte id, a 4-byte little-endian size, then the body; the loop needs
  // 8 header bytes left to read one.
  for (qsizetype at = 12; at + 8 <= bytes.size();) {
    const QByteArray id = bytes.mid(at, 4);
    const auto size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
    const char *body = bytes.constData() + at + 8;
    if (id == "fmt ") {
      // In the fmt body, channels sit at offset 2, the sample rate at 4 and bits per sample at 14.
      facts.channels = qFromLittleEndian<quint16>(body + 2);
      facts.sampleRate = int(qFromLittleEndian<quint32>(body + 4));
      facts.bits = qFromLittleEndian<quint16>(body + 14);
    } else if (id == "data") {
      // The declared size is clamped to the bytes the file really holds, then halved into a count
      // of 16-bit samples.
      const qsizetype n = std::min<qsizetype>(size, bytes.size() - at - 8) / 2;
      facts.allOne = n > 0;
      for (qsizetype i = 0; i < n && facts.allOne; ++i)
        facts.allOne = qFromLittleEndian<qint16>(body + 2 * i) == 1;
      // Frames are samples per channel, so 220500 stereo samples give 110250. A data chunk met
      // before fmt leaves frames at 0.
      if (facts.channels > 0) facts.frames = n / facts.channels;
    }
    // Chunk bodies are padded to an even length, so an odd size skips one more byte.
    at += 8 + size + (size & 1);
  }
  return facts;
}

class BatchRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Both folders end in a slash because names are appended to them directly, as
    // SilentWaveFile("/u/", 3) giving "/u/temp3.wav" shows.
    state.folders.userFolder = dir.path() + "/";
    state.folders.programFolder = dir.path() + "/";
    QDir(dir.path()).mkdir("out");
    outFolder = dir.path() + "/out/";
  }
  QString MakeSource(const QString &name, bool audio) {
    test::ClipOptions clip;
    clip.width = 64;
    clip.height = 48;
    clip.frames = 5;
    clip.audio = audio;
    const QString path = dir.path() + "/" + name;
    QString error;
    EXPECT_TRUE(test::MakeClip(path, clip, &error)) << error.toStdString();
    state.SourceList.append(SourceFor(path, clip));
    return path;
  }
  TInputOptions Input(const QString &file) {
    TInputOptions input;
    input.FileName = file;
    return input;
  }
  // The default option text copies the source's sound; a silent source's task must not keep that,
  // as the queuing test checks.
  TOutputOptions Output(const QString &file, const QString &text = " -c:v mpeg4 -c:a copy") {
    TOutputOptions output;
    output.FileName = file;
    output.OptionText = text;
    return output;
  }

  QTemporaryDir dir;
  QString outFolder;
  AppState state;
};

TEST_F(BatchRunTest, EachRefusalHasItsMessageAndOnlyThatTaskIsTakenOut) {
  const QString good = MakeSource("good.avi", true);
  TFFEncoder encoder;
  // An empty second input means none. This first task must survive every refusal that follows it.
  ASSERT_GE(AddSourceTask(encoder, Input(good), Output(outFolder + "first.avi"), {}).TaskIndex, 0);

  struct Case {
    const char *what;
    QString input, second, output;
    QString prefix;
  };
  // The prefix tells which stage refused: opening the source, adding the second input, or setting
  // up the output.
  const Case cases[] = {
      {"missing source", dir.path() + "/gone.avi", {}, outFolder + "a.avi", "File open error: "},
      {"missing second input", good, dir.path() + "/no.wav", outFolder + "b.avi",
       "Cannot do convert, Error: "},
      {"output folder missing", good, {}, dir.path() + "/nowhere/c.avi", "Cannot do Run, error: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const SourceTaskResult result =
        AddSourceTask(encoder, Input(c.input), Output(c.output), c.second);
    EXPECT_EQ(result.TaskIndex, -1);
    EXPECT_TRUE(result.Message.startsWith(c.prefix)) << result.Message.toStdString();
    EXPECT_GT(result.Message.size(), c.prefix.size()) << "the encoder's reason follows";
    EXPECT_EQ(encoder.TaskCount(), 1) << "the task queued before stays, the refused one goes";
  }
}

TEST_F(BatchRunTest, SilentWaveIsValueOneStereoForTheDurationPlusTwoSeconds) {
  // Two seconds are added to the microsecond duration: 500000 µs is 0.5 s, giving 2.5, and
  // 61040000 µs is 61.04 s, giving 63.04.
  EXPECT_EQ(SilentWaveSeconds(500000), "2.5");
  EXPECT_EQ(SilentWaveSeconds(61040000), "63.04");
  EXPECT_EQ(SilentWaveFile("/u/", 3), "/u/temp3.wav");

  SilentTrackWriter writer(state);
  const QString file = SilentWaveFile(state.folders.userFolder, 0);
  // A leftover file at the wave's path must be replaced. Its text has no RIFF header, so if it
  // were left in place ReadWave would return zeroed facts.
  QFile stale(file);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("an earlier batch's wave");
  stale.close();

  ASSERT_TRUE(writer.MakeSilentWave(file, SilentWaveSeconds(500000)));
  EXPECT_TRUE(state.SilentAudioBusy);
  EXPECT_TRUE(writer.WaitUntilWritten());
  EXPECT_FALSE(state.SilentAudioBusy);
  EXPECT_FALSE(writer.LastWaveFailed());

  const WaveFacts wave = ReadWave(file);
  EXPECT_EQ(wave.channels, 2);
  EXPECT_EQ(wave.sampleRate, 44100);
  EXPECT_EQ(wave.bits, 16);
  EXPECT_TRUE(wave.allOne);
  // 2.5 s at 44100 Hz is 110250 frames, and 1024 frames of slack are allowed.
  EXPECT_NEAR(double(wave.frames), 2.5 * 44100, 1024) << "within one buffer of -t";

  // A wave that cannot be written leaves no file behind to pass for it.
  EXPECT_FALSE(writer.MakeSilentWave(dir.path() + "/nowhere/temp1.wav", "1"));
  EXPECT_FALSE(state.SilentAudioBusy);
}

// The queue waits on the main thread while the writer works on another: a wait that spins
// takes a core from the writer and from everything else a batch runs.
TEST_F(BatchRunTest, WaitingForAWaveLeavesTheProcessorToTheWriter) {
  SilentTrackWriter writer(state);
  const QString file = SilentWaveFile(state.folders.userFolder, 0);
  const auto threadCpuNs = [] {
    timespec t{};
    // Measures the CPU time of the calling thread only, so the writer's work on its own thread is
    // not counted against the wait.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  ASSERT_TRUE(writer.MakeSilentWave(file, "120"));
  QElapsedTimer wall;
  wall.start();
  const int64_t cpuBefore = threadCpuNs();
  EXPECT_TRUE(writer.WaitUntilWritten());
  const int64_t cpuNs = threadCpuNs() - cpuBefore;
  const int64_t wallNs = wall.nsecsElapsed();
  EXPECT_FALSE(writer.LastWaveFailed());
  // A spinning wait uses about all of the time it waits; a sleeping one next to nothing.
  if (wallNs > 20000000) {
    EXPECT_LT(cpuNs, wallNs / 2) << "waited " << wallNs / 1000000 << " ms, busy " << cpuNs / 1000000
                                 << " ms";
  }
}

TEST_F(BatchRunTest, WaveDataEndsAfterItsBufferLimit) {
  // One adapter buffer of stereo 16-bit samples: kFramesPerBuffer × 2 values, and twice that in
  // bytes.
  std::vector<int16_t> buffer(TWaveInputAdapter::kFramesPerBuffer * 2, 0);
  const int size = int(buffer.size() * 2);
  auto *bytes = reinterpret_cast<uint8_t *>(buffer.data());
  // Buffer number kMaxBuffers is still filled with value 1 and returns the full size; one past it
  // returns -1 and the data ends.
  EXPECT_EQ(SilentTrackWriter::ReadWaveData(bytes, size, SilentTrackWriter::kMaxBuffers, 2), size);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int16_t s) { return s == 1; }));
  EXPECT_EQ(SilentTrackWriter::ReadWaveData(bytes, size, SilentTrackWriter::kMaxBuffers + 1, 2),
            -1);
}

TEST_F(BatchRunTest, QueueingSkipsARefusedSourceAndGivesSilentSourcesTheWave) {
  MakeSource("a.avi", true);
  const QString gone = MakeSource("b.avi", true);
  MakeSource("c.avi", false);
  // b.avi keeps its record but its file is gone, so its task is refused when the source is opened.
  ASSERT_TRUE(QFile::remove(gone)); // deleted after it was added

  TFFEncoder encoder;
  SilentTrackWriter writer(state);
  OutputChoices choices;
  choices.OutputFolder = outFolder;
  QList<int> gauge;
  QStringList errors;
  BatchQueueHooks hooks;
  // The gauge gets an opening 0, then row × 100 / 3 for rows 0 to 2: 0, 33 and 66.
  hooks.SetGauge = [&](int percent) { gauge << percent; };
  hooks.ShowError = [&](const QString &, const QString &message) { errors << message; };
  BatchModel model;
  // Every state an entry passes through, in order.
  QList<QStringList> passed(3);
  // Only EntryChanged is heard, not the reset, so these lists lack the opening Queued that
  // StatePaths records.
  QObject::connect(&model, &BatchModel::EntryChanged,
                   [&](int row) { passed[row] << StateName(model.Entry(row).State); });
  const BatchQueueResult result = QueueSources(state, encoder, writer, choices, model, hooks);

  EXPECT_EQ(result.Added, 2);
  EXPECT_EQ(result.Refused, 1);
  EXPECT_FALSE(result.Cancelled);
  EXPECT_EQ(gauge, (QList<int>{0, 0, 33, 66}));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("File open error: ")) << errors[0].toStdString();
  EXPECT_TRUE(state.BatchInterrupted) << "no completion action after a refused file";

  ASSERT_EQ(encoder.TaskCount(), 2);
  const TOutputOptions withAudio = encoder.GetOutputOptions(0);
  // Each output is the source's base name with _(new) added, placed in the output folder.
  EXPECT_EQ(withAudio.FileName, outFolder + "a_(new).avi");
  EXPECT_FALSE(withAudio.OptionText.contains("-map"));
  const TOutputOptions silent = encoder.GetOutputOptions(1);
  EXPECT_EQ(silent.FileName, outFolder + "c_(new).avi");
  EXPECT_FALSE(silent.OptionText.contains("-c:a copy"));
  // The output takes input 0's picture stream and input 1's sound and ends with the shorter of the
  // two, so the wave's two extra seconds are dropped.
  EXPECT_TRUE(silent.OptionText.endsWith(" -map 0:0 -map 1:0 -shortest"))
      << silent.OptionText.toStdString();
  // The wave lives in this run's own folder, readable by nobody else, never the user folder.
  const QString waves = writer.WaveFolder();
  EXPECT_TRUE(waves.startsWith(QDir::tempPath())) << waves.toStdString();
  // Waves are named by row: temp2 for c.avi, and none for a.avi, which has sound.
  EXPECT_TRUE(QFileInfo::exists(waves + "temp2.wav"));
  EXPECT_FALSE(QFileInfo::exists(waves + "temp0.wav"));
  EXPECT_FALSE(QFileInfo::exists(state.folders.userFolder + "temp2.wav"));
  struct stat st = {};
  ASSERT_EQ(stat(QFile::encodeName(waves).constData(), &st), 0);
  // Only the owner may read, write or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  writer.RemoveWaves();
  EXPECT_FALSE(QFileInfo::exists(waves));

  EXPECT_EQ(passed[0], (QStringList{"Probing", "Queued"}));
  EXPECT_EQ(passed[1], (QStringList{"Probing", "Failed"}));
  EXPECT_EQ(passed[2], (QStringList{"WritingSilence", "Probing", "Queued"}));
  EXPECT_EQ(model.Entry(1).Message, errors[0]);
  EXPECT_EQ(model.Entry(1).TaskIndex, -1);
  EXPECT_EQ(model.Entry(2).TaskIndex, 1) << "the refused task's index went to the next";
  EXPECT_EQ(model.Entry(2).OutputFile, silent.FileName);
  EXPECT_EQ(model.Entry(0).SourceFile, state.SourceList[0]->FileName);
}

// A cancel hook that always answers yes lets one source be queued. It then ends the queuing and
// marks every row Skipped, the queued one included.
TEST_F(BatchRunTest, ACancelEndsTheQueueing) {
  MakeSource("a.avi", true);
  MakeSource("b.avi", true);
  TFFEncoder encoder;
  SilentTrackWriter writer(state);
  OutputChoices choices;
  choices.OutputFolder = outFolder;
  BatchQueueHooks hooks;
  hooks.Cancelled = [] { return true; };
  BatchModel model;
  const BatchQueueResult result = QueueSources(state, encoder, writer, choices, model, hooks);
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(result.Added, 1);
  ASSERT_EQ(model.Count(), 2);
  for (const BatchEntry &entry : model.Entries())
    EXPECT_EQ(entry.State, BatchEntryState::Skipped) << "nothing queued will run";
}

} // namespace
} // namespace orv
