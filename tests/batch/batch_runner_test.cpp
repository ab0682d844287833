#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "batch/batch_model.h"
#include "batch/batch_runner.h"
#include "core/app_state.h"
#include "media/ff_decoder.h"
#include "media/ff_encoder.h"
#include "platform/native_name.h"
#include "sources/source_probe.h"
#include "support/batch_wait.h"
#include "support/clip_maker.h"
#include "support/ffmpeg_tool.h"

namespace orv {
namespace {

// A source record as probing would fill it for a clip made by MakeClip.
SourceRecord *SourceFor(const QString &file, const test::ClipOptions &clip) {
  auto *item = new SourceRecord;
  item->FileName = file;
  item->DisplayName = QFileInfo(file).fileName();
  item->FrameRateText = QString::number(clip.fpsNum / clip.fpsDen);
  item->VideoBitRate = "300";
  item->AudioBitRate = "128";
  item->AudioChannels = clip.audio ? clip.channels : -1;
  item->VideoCodec = "mpeg4";
  item->AudioCodec = clip.audio ? "aac" : "";
  item->Width = clip.width;
  item->Height = clip.height;
  item->Duration = int64_t(clip.frames) * 1000000 * clip.fpsDen / clip.fpsNum;
  return item;
}

// The 16-bit PCM samples of a file's first sound stream, as stored (no decoder: the test
// outputs keep their sound as PCM); empty when the file or its sound cannot be read.
struct Sound {
  int channels = 0, sampleRate = 0;
  std::vector<int16_t> samples;
};

Sound ReadPcmSound(const QString &path) {
  Sound sound;
  AVFormatContext *raw = nullptr;
  const QByteArray name = QFile::encodeName(path);
  if (avformat_open_input(&raw, name.constData(), nullptr, nullptr) < 0) return sound;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> ctx(
      raw, [](AVFormatContext *c) { avformat_close_input(&c); });
  if (avformat_find_stream_info(ctx.get(), nullptr) < 0) return sound;
  const int stream = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) return sound;
  const AVCodecParameters *par = ctx->streams[stream]->codecpar;
  if (par->codec_id != AV_CODEC_ID_PCM_S16LE) return sound;
  sound.channels = par->ch_layout.nb_channels;
  sound.sampleRate = par->sample_rate;
  AVPacket *packet = av_packet_alloc();
  while (av_read_frame(ctx.get(), packet) >= 0) {
    if (packet->stream_index == stream) {
      const auto *data = reinterpret_cast<const int16_t *>(packet->data);
      sound.samples.insert(sound.samples.end(), data, data + packet->size / 2);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return sound;
}

class BatchRunnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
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
  // What the builder would make of an MPEG-4 AVI that copies the source's sound.
  static ConversionJob Job(const QString &audioCodec = "copy") {
    ConversionJob job;
    job.VideoCodec = "mpeg4";
    job.AudioCodec = audioCodec;
    return job;
  }

  QTemporaryDir dir;
  QString outFolder;
  AppState state;
};

TEST_F(BatchRunnerTest, EachRefusalHasItsMessageAndOnlyThatTaskIsTakenOut) {
  const QString good = MakeSource("good.avi", true);
  TFFEncoder encoder;
  ASSERT_GE(AddSourceTask(encoder, Input(good), Job(), outFolder + "first.avi", nullptr).TaskIndex,
            0);

  // Silence without its adapter: the encoder refuses the second input.
  TInputOptions noAdapter;
  noAdapter.FileName = "silent track";
  noAdapter.OptionText = SilentTracks::kOptionText;
  struct Case {
    const char *what;
    QString input;
    const TInputOptions *second;
    QString output;
    QString prefix;
  };
  const Case cases[] = {
      {"missing source", dir.path() + "/gone.avi", nullptr, outFolder + "a.avi",
       "File open error: "},
      {"second input refused", good, &noAdapter, outFolder + "b.avi", "Cannot do convert, Error: "},
      {"output folder missing", good, nullptr, dir.path() + "/nowhere/c.avi",
       "Cannot do Run, error: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const SourceTaskResult result =
        AddSourceTask(encoder, Input(c.input), Job(), c.output, c.second);
    EXPECT_EQ(result.TaskIndex, -1);
    EXPECT_TRUE(result.Message.startsWith(c.prefix)) << result.Message.toStdString();
    EXPECT_GT(result.Message.size(), c.prefix.size()) << "the encoder's reason follows";
    EXPECT_EQ(encoder.TaskCount(), 1) << "the task queued before stays, the refused one goes";
  }
}

// The silence lasts the source's duration plus two seconds, to the sample, and every sample
// is 1; the data ends there, or after its buffer limit whatever the length.
// The counts a damaged task's text gives, one line per input, whatever bytes the names hold.
TEST(DamagedFrames, AddsTheCountOfEveryLine) {
  const QString odd = NameFromNative("/v/caf\xe9 \xff.avi");
  const struct {
    const char *what;
    QString text;
    int frames;
  } cases[] = {
      {"one input",
       "'/v/a.avi' is damaged: converted 5.2 of 10.0 s, 12 damaged frames; output kept", 12},
      {"two inputs",
       "'/v/a.avi' is damaged: converted 5.2 s, 3 damaged frames\n'/v/b.wav' is damaged: "
       "converted 1.0 s, 40 damaged frames",
       43},
      {"a name that is not UTF-8",
       "'" + odd + "' is damaged: converted 5.2 of 10.0 s, 7 damaged frames; output kept", 7},
      {"no count", "'/v/a.avi' is damaged: converted 5.2 s", 0},
      {"a number not after a comma", "'/v/a.avi' is damaged: 12 damaged frames", 0},
      {"a word that goes on", "'/v/a.avi' is damaged: converted 1 s, 5 damaged framesets", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(DamagedFrames(c.text), c.frames) << c.what;
}

TEST(SilentTracks, LengthAndSamples) {
  EXPECT_EQ(SilentTracks::SampleFrames(500000), 110250);    // 2.5 s
  EXPECT_EQ(SilentTracks::SampleFrames(61040000), 2780064); // 63.04 s
  EXPECT_EQ(SilentTracks::SampleFrames(-2000000), 0);

  const int perBuffer = TWaveInputAdapter::kFramesPerBuffer;
  std::vector<int16_t> buffer(perBuffer * 2, 0);
  const int size = int(buffer.size() * 2);
  auto *bytes = reinterpret_cast<uint8_t *>(buffer.data());
  struct Case {
    const char *what;
    int64_t count, total;
    int bytes;
  } cases[] = {
      {"a whole buffer", 0, 10 * perBuffer, size},
      {"the last, shorter buffer", 2, 2 * perBuffer + 100, 100 * 4},
      {"past the end", 3, 3 * perBuffer, -1},
      {"at the buffer limit", SilentTracks::kMaxBuffers, int64_t(1) << 40, size},
      {"past the buffer limit", SilentTracks::kMaxBuffers + 1, int64_t(1) << 40, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(buffer.begin(), buffer.end(), int16_t(0));
    EXPECT_EQ(SilentTracks::Fill(bytes, size, c.count, 2, c.total), c.bytes);
    if (c.bytes > 0) {
      const auto filled = buffer.begin() + c.bytes / 2;
      EXPECT_TRUE(std::all_of(buffer.begin(), filled, [](int16_t v) { return v == 1; }));
      EXPECT_TRUE(std::all_of(filled, buffer.end(), [](int16_t v) { return v == 0; }));
    }
  }
}

// A source without sound gets the generated silence as its track: stereo 44100 Hz samples of
// value 1 that end with the picture. Nothing is written anywhere but the output.
TEST_F(BatchRunnerTest, ASilentSourceGetsGeneratedSilenceThatEndsWithThePicture) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QByteArray oldTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temp.path()));
  const QString source = MakeSource("quiet.avi", false);
  TFFEncoder encoder;
  SilentTracks silence;
  const TInputOptions track = silence.Make(state.SourceList[0]->Duration);
  const SourceTaskResult task =
      AddSourceTask(encoder, Input(source), Job("pcm_s16le"), outFolder + "quiet.avi", &track);
  ASSERT_GE(task.TaskIndex, 0) << task.Message.toStdString();
  const QString text = encoder.GetOutputOptions(task.TaskIndex).OptionText;
  EXPECT_FALSE(text.contains("-c:a copy")) << text.toStdString();
  EXPECT_TRUE(text.endsWith(" -map 0:0 -map 1:0 -shortest")) << text.toStdString();
  QEventLoop loop;
  TTerminateInfo end;
  encoder.OnTerminate = [&](const TTerminateInfo &info) {
    if (info.TaskIndex >= 0) end = info;
    if (info.TaskIndex < 0) loop.quit();
  };
  ASSERT_TRUE(encoder.StartTask());
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  qputenv("TMPDIR", oldTemp);
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();

  const Sound sound = ReadPcmSound(end.FileName);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.sampleRate, 44100);
  ASSERT_FALSE(sound.samples.empty());
  EXPECT_TRUE(
      std::all_of(sound.samples.begin(), sound.samples.end(), [](int16_t v) { return v == 1; }));
  // Five pictures at 25 fps, the last at 0.16 s: the silence ends within a buffer of it.
  const double seconds = double(sound.samples.size()) / 2 / 44100;
  EXPECT_GE(seconds, 0.16);
  EXPECT_LT(seconds, 0.2 + 2.0 * TWaveInputAdapter::kFramesPerBuffer / 44100);
  EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      << "nothing of the run in the temporary folder";
}

// Silent sources whose first stream is not the picture: a timecode track, or a still picture
// such as a cover. The silent track goes beside the picture stream the probe found, so neither
// file is refused and neither output shows the still.
TEST_F(BatchRunnerTest, ASilentSourceKeepsItsPictureStreamWhateverComesFirst) {
  const auto tool = [](const QStringList &args) {
    QString error;
    EXPECT_TRUE(test::RunFfmpegTool(args, &error)) << error.toStdString();
  };
  const QString plain = dir.filePath("plain.mov"), still = dir.filePath("still.png");
  tool({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mpeg4",
        "-timecode", "01:00:00:00", plain});
  tool({"-f", "lavfi", "-i", "color=red:size=64x64", "-frames:v", "1", still});
  const struct {
    const char *name;
    QStringList args; // the file made from the plain clip and the still
    int pictureStream;
  } cases[] = {
      {"timecode_first.mov", {"-i", plain, "-map", "0:d", "-map", "0:v", "-c", "copy"}, 1},
      {"still_first.mkv",
       {"-i", plain, "-i", still, "-map", "1", "-map", "0:v", "-c", "copy", "-disposition:0",
        "attached_pic"},
       1},
  };
  for (const auto &c : cases) {
    const QString path = dir.filePath(c.name);
    tool(c.args + QStringList{path});
    auto *item = new SourceRecord;
    TFFDecoder probe;
    ASSERT_EQ(ProbeSource(probe, path, *item, ThumbnailMode::Skip), ProbeResult::Accepted)
        << c.name;
    EXPECT_EQ(item->VideoStreamIndex, c.pictureStream) << c.name;
    EXPECT_LT(item->AudioChannels, 1) << c.name << " has no sound, so it gets a silent track";
    state.SourceList.append(item);
  }

  BatchRunner runner(state);
  OutputChoices choices;
  choices.OutputFolder = outFolder;
  const test::BatchRun run = test::RunBatch(runner, choices);
  ASSERT_FALSE(run.TimedOut);
  ASSERT_EQ(run.Files.size(), 2);
  for (const FileOutcome &file : run.Files) {
    const auto &c = cases[file.Row];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileStatusName(file.Status).toStdString(), "converted") << file.Text.toStdString();
    if (file.Status != FileStatus::Converted) continue;
    const int task = runner.Model().Entry(file.Row).TaskIndex;
    const QString text = runner.Encoder().GetOutputOptions(task).OptionText;
    EXPECT_TRUE(text.endsWith(QString(" -map 0:%1 -map 1:0 -shortest").arg(c.pictureStream)))
        << text.toStdString();
    TFFDecoder out;
    EXPECT_TRUE(out.LoadFile(file.OutputFile));
    EXPECT_EQ(out.VideoStreamInfo().Width, 160) << "the clip's pictures, not the still";
    EXPECT_EQ(out.VideoStreamInfo().Height, 120);
    EXPECT_NEAR(double(out.FileStreamInfo().Duration), 1e6, 1.5e5);
    int pictures = 0;
    while (out.Decode(-1)) ++pictures;
    EXPECT_EQ(pictures, 25);
    EXPECT_GE(out.AudioStreamIndex(), 0) << "the silent track";
  }
}

// Queuing: a refused source is told and left out, a silent source gets the silence, the model
// follows every entry, and the batch converts what was queued.
TEST_F(BatchRunnerTest, ABatchTellsEachFileAndConvertsWhatWasQueued) {
  MakeSource("a.avi", true);
  const QString gone = MakeSource("b.avi", true);
  MakeSource("c.avi", false);
  ASSERT_TRUE(QFile::remove(gone)); // deleted after it was added

  BatchRunner runner(state);
  BatchModel &model = runner.Model();
  OutputChoices choices;
  choices.OutputFolder = outFolder;
  QList<int> gauge;
  runner.OnQueueProgress = [&](int percent) { gauge << percent; };
  // Every state an entry passes through, in order.
  QList<QStringList> passed(3);
  QObject::connect(&model, &BatchModel::EntryChanged,
                   [&](int row) { passed[row] << StateName(model.Entry(row).State); });
  QList<TTerminateInfo> records;
  runner.OnRecord = [&](const TTerminateInfo &info) { records << info; };
  const test::BatchRun run = test::RunBatch(runner, choices);
  ASSERT_FALSE(run.TimedOut);

  EXPECT_EQ(run.Queued.Added, 2);
  EXPECT_EQ(run.Queued.Refused, 1);
  EXPECT_FALSE(run.Queued.Cancelled);
  EXPECT_TRUE(run.Queued.Started);
  EXPECT_EQ(gauge, (QList<int>{0, 0, 33, 66}));
  EXPECT_TRUE(state.BatchInterrupted) << "no completion action after a refused file";

  ASSERT_EQ(run.Files.size(), 3);
  const FileOutcome &refused = run.Files[0];
  EXPECT_EQ(refused.Row, 1);
  EXPECT_EQ(refused.Status, FileStatus::Failed);
  EXPECT_TRUE(refused.RefusedWhenQueued);
  EXPECT_TRUE(refused.Text.startsWith("File open error: ")) << refused.Text.toStdString();
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    const FileOutcome &file = run.Files[i];
    EXPECT_EQ(file.Status, FileStatus::Converted) << file.Text.toStdString();
    EXPECT_EQ(file.SourceFile, state.SourceList[file.Row]->FileName);
    EXPECT_TRUE(QFileInfo(file.OutputFile).isFile()) << file.OutputFile.toStdString();
  }
  EXPECT_EQ(run.Files[1].OutputFile, outFolder + "a_(new).avi");
  EXPECT_EQ(run.Files[2].OutputFile, outFolder + "c_(new).avi");

  const TOutputOptions withAudio = runner.Encoder().GetOutputOptions(0);
  EXPECT_FALSE(withAudio.OptionText.contains("-map"));
  const TOutputOptions silent = runner.Encoder().GetOutputOptions(1);
  EXPECT_FALSE(silent.OptionText.contains("-c:a copy"));
  EXPECT_TRUE(silent.OptionText.endsWith(" -map 0:0 -map 1:0 -shortest"))
      << silent.OptionText.toStdString();

  EXPECT_EQ(passed[0], (QStringList{"Probing", "Queued"}));
  EXPECT_EQ(passed[1], (QStringList{"Probing", "Failed"}));
  EXPECT_EQ(passed[2], (QStringList{"Probing", "Queued"}));
  EXPECT_EQ(model.Entry(1).Message, refused.Text);
  EXPECT_EQ(model.Entry(1).TaskIndex, -1);
  EXPECT_EQ(model.Entry(2).TaskIndex, 1) << "the refused task's index went to the next";
  ASSERT_FALSE(records.isEmpty());
  EXPECT_EQ(records.last().TaskIndex, -1) << "the closing record reaches the window's events";
  EXPECT_FALSE(runner.Active());
}

// A stop while queuing ends it: what was queued is cleared, every file is told skipped.
TEST_F(BatchRunnerTest, AStopWhileQueuingSkipsEveryFile) {
  MakeSource("a.avi", true);
  MakeSource("b.avi", true);
  BatchRunner runner(state);
  OutputChoices choices;
  choices.OutputFolder = outFolder;
  // Stopped once the first source is queued.
  runner.OnQueueProgress = [&](int) {
    if (runner.Model().Entry(0).TaskIndex >= 0) runner.Stop();
  };
  const test::BatchRun run = test::RunBatch(runner, choices);
  EXPECT_TRUE(run.Queued.Cancelled);
  EXPECT_FALSE(run.Queued.Started);
  EXPECT_EQ(run.Queued.Added, 1);
  EXPECT_EQ(runner.Encoder().TaskCount(), 0) << "nothing queued is left to run";
  ASSERT_EQ(run.Files.size(), 2);
  for (const FileOutcome &file : run.Files) EXPECT_EQ(file.Status, FileStatus::Skipped);
  ASSERT_EQ(runner.Model().Count(), 2);
  for (const BatchEntry &entry : runner.Model().Entries())
    EXPECT_EQ(entry.State, BatchEntryState::Skipped);
  EXPECT_TRUE(QDir(outFolder).isEmpty());
}

// A stop while converting: a file converted before it stays converted, the one converting
// ends stopped with its partial output removed, the ones after it are skipped, and the batch
// is over at once.
TEST_F(BatchRunnerTest, AStopWhileConvertingStopsOneFileAndSkipsTheRest) {
  test::ClipOptions clip;
  clip.width = 320;
  clip.height = 240;
  clip.durationSec = 6;
  for (const char *name : {"long1.avi", "long2.avi", "long3.avi"}) {
    const QString path = dir.path() + "/" + name;
    ASSERT_TRUE(test::MakeClip(path, clip));
    state.SourceList.append(SourceFor(path, clip));
  }
  BatchRunner runner(state);
  OutputChoices choices;
  choices.OutputFolder = outFolder;
  int finished = 0;
  runner.OnProgress = [&](const TProgressInfo &) {
    if (runner.Encoder().Working()) runner.Stop();
  };
  QList<FileOutcome> files;
  runner.OnFileEnded = [&](const FileOutcome &outcome) { files << outcome; };
  QEventLoop loop;
  runner.OnFinished = [&] {
    ++finished;
    loop.quit();
  };
  ASSERT_TRUE(runner.Start(choices));
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  loop.exec();
  // Records the stop left in the queue must not tell a file twice.
  QCoreApplication::processEvents();
  EXPECT_EQ(finished, 1);
  ASSERT_EQ(files.size(), 3);
  // In order: converted ones, then the stopped one, then skipped ones.
  QStringList statuses, published;
  for (const FileOutcome &file : files) {
    statuses << FileStatusName(file.Status);
    if (file.Status == FileStatus::Converted) published << QFileInfo(file.OutputFile).fileName();
  }
  const QString order = statuses.join(' ');
  EXPECT_TRUE(QRegularExpression("^(converted )*stopped( skipped)*$").match(order).hasMatch())
      << order.toStdString();
  EXPECT_TRUE(state.BatchInterrupted);
  EXPECT_EQ(QDir(outFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            published)
      << "only converted outputs are left: the partial one is removed";
}

} // namespace
} // namespace orv
