/*
 * Runs the encoder's task queue through EncoderFixture and checks both the records it sends back
 * and the files it leaves. Tasks are queued with Add, or with AddTask followed by SetOutput, and
 * started with StartTask. Progress records are collected in the fixture's progress_ list and end
 * records in its ends_ list; the tests read them after RunToEnd returns or after turning the event
 * loop with Spin. ClearTasks and RemoveTask are refused while a run is working, so each test
 * finishes or stops its run before clearing the queue. The tests cover order, pause and resume,
 * stop, memory use, odd and damaged inputs, unwritable targets, outputs that are inputs, and
 * thread priority.
 */
#include <QElapsedTimer>

#include <unistd.h>

#include "media/encoder_fixture.h"
#include "platform/thread_priority.h"
#include "support/full_folder.h"

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the heap belongs to the sanitizer, so its own count of live bytes is read
// in place of glibc's malloc statistics.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace orv::test {
namespace {

// Returns the bytes currently allocated: the sanitizer's count, or mallinfo2's uordblks, which is
// glibc's total of bytes in allocated blocks. Only the difference between two readings in the same
// process means anything.
size_t BytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

class EncoderTasksTest : public EncoderFixture {
protected:
  // Clips that ask for no video codec get mpeg4, so every source has a set video codec unless the
  // caller chose otherwise.
  QString Source(const QString &name, ClipOptions opts = {}) {
    if (opts.videoCodec.isEmpty()) opts.videoCodec = "mpeg4";
    return Clip(name, opts);
  }
  // An intra-only clip remuxed with its pictures 40 ms apart for the first 12, then 80 ms.
  QString VariableRateClip() {
    ClipOptions opts;
    opts.audio = false;
    // Every picture is a key frame, so each packet decodes on its own and can be given any
    // timestamp without breaking decoding.
    opts.gopSize = 1;
    const QString cfr = Source("cfr.mkv", opts);
    const QString vfr = PathOf("vfr.mkv");
    AVFormatContext *in = nullptr;
    AVFormatContext *out = nullptr;
    // Returns an empty string on failure; the caller asserts it is not empty.
    if (avformat_open_input(&in, QFile::encodeName(cfr).constData(), nullptr, nullptr) < 0)
      return {};
    // Reads stream parameters before they are copied into the output stream.
    avformat_find_stream_info(in, nullptr);
    avformat_alloc_output_context2(&out, nullptr, nullptr, QFile::encodeName(vfr).constData());
    AVStream *st = avformat_new_stream(out, nullptr);
    avcodec_parameters_copy(st->codecpar, in->streams[0]->codecpar);
    // The source's codec tag is cleared so the muxer chooses a tag valid for its own container.
    st->codecpar->codec_tag = 0;
    // Asks for a millisecond time base. The muxer may change it when writing the header, which is
    // why each timestamp is rescaled into st->time_base after that.
    st->time_base = AVRational{1, 1000};
    bool ok = avio_open(&out->pb, QFile::encodeName(vfr).constData(), AVIO_FLAG_WRITE) >= 0 &&
              avformat_write_header(out, nullptr) >= 0;
    AVPacket *pkt = av_packet_alloc();
    for (int64_t i = 0; ok && av_read_frame(in, pkt) >= 0; ++i) {
      // Worked example: pictures 0 to 11 sit at 0 to 440 ms, 40 ms apart. Picture 12 is at 440 +
      // 80 = 520 ms, and picture 24 is at 440 + 13 x 80 = 1480 ms.
      const int64_t ms = i < 12 ? i * 40 : 11 * 40 + (i - 11) * 80;
      pkt->pts = pkt->dts = av_rescale_q(ms, AVRational{1, 1000}, st->time_base);
      // A zero duration leaves the muxer to work out how long each picture lasts from the
      // timestamps.
      pkt->duration = 0;
      // The clip has no audio, so every packet is put on the one output stream.
      pkt->stream_index = 0;
      ok = av_interleaved_write_frame(out, pkt) >= 0;
    }
    av_packet_free(&pkt);
    // The trailer is written only when every packet went in; the contexts and the file handle are
    // released either way.
    if (ok) av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    return ok ? vfr : QString();
  }
  // Turns the event loop for a while.
  static void Spin(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
    }
  }
};

TEST_F(EncoderTasksTest, TasksRunInOrderAndAFailureDoesNotStopTheNext) {
  const QString good = Source("good.mkv");
  // Random bytes that no demuxer will accept as a video file.
  const QString bad = Bytes("bad.mkv", RandomBytes(4000));
  const QString broken = Source("broken.mkv");
  // Add returns the new task's index in the queue, starting at 0.
  ASSERT_EQ(Add(good, PathOf("one.avi"), ""), 0);
  // Accepted at set-up, then gone when its turn comes.
  ASSERT_EQ(Add(broken, PathOf("two.avi"), ""), 1);
  ASSERT_TRUE(QFile::remove(broken));
  // The file is replaced only after its task was accepted, so the failure shows up when the task
  // runs rather than at set-up.
  ASSERT_TRUE(QFile::copy(bad, broken));
  ASSERT_EQ(Add(good, PathOf("three.avi"), ""), 2);
  EXPECT_EQ(encoder_.TaskCount(), 3);
  EXPECT_EQ(encoder_.GetOutputOptions(2).FileName, PathOf("three.avi"));

  ASSERT_TRUE(encoder_.StartTask());
  EXPECT_TRUE(encoder_.Working());
  EXPECT_FALSE(encoder_.ClearTasks()); // refused while working
  EXPECT_FALSE(encoder_.RemoveTask(0));
  ASSERT_TRUE(RunToEnd());
  EXPECT_FALSE(encoder_.Working());
  EXPECT_TRUE(eventsOnMainThread_);

  QList<int> order;
  for (const TTerminateInfo &end : ends_) order << end.TaskIndex;
  // After the three task records comes one more with TaskIndex -1, which ends the whole run.
  EXPECT_EQ(order, (QList<int>{0, 1, 2, -1}));
  EXPECT_TRUE(ends_[0].Completed);
  EXPECT_TRUE(ends_[1].Failed);
  EXPECT_FALSE(ends_[1].Completed);
  EXPECT_TRUE(ends_[1].ErrorText.contains("broken.mkv")) << ends_[1].ErrorText.toStdString();
  EXPECT_FALSE(QFileInfo::exists(PathOf("two.avi"))); // a failed output is not left behind
  EXPECT_TRUE(ends_[2].Completed);
  // The run's own end record reports completion even though task 1 failed.
  EXPECT_TRUE(ends_[3].Completed);
  EXPECT_FALSE(ends_[3].Failed);
  EXPECT_TRUE(ends_[3].ErrorText.isEmpty());

  // Progress records come before their task's end, with position and length in microseconds.
  ASSERT_FALSE(progress_.isEmpty());
  for (const TProgressInfo &p : progress_) {
    // The -1 index is only for end records: every progress record belongs to a task.
    EXPECT_GE(p.TaskIndex, 0);
    EXPECT_LE(p.MediaPosition, p.MediaLength);
  }
  // The source is one second long, so its length reads 1,000,000 microseconds, give or take 50 ms.
  EXPECT_NEAR(double(progress_.first().MediaLength), 1e6, 5e4);
  EXPECT_TRUE(encoder_.ClearTasks());
  EXPECT_EQ(encoder_.TaskCount(), 0);
}

TEST_F(EncoderTasksTest, PauseHoldsTheTaskAndResumeFinishesIt) {
  ClipOptions opts;
  opts.durationSec = 2.0;
  const QString source = Source("long.mkv", opts);
  std::atomic<int> frames{0};
  encoder_.OnVideoInputHook = [&](TVideoHookInfo &) { ++frames; };
  ASSERT_EQ(Add(source, PathOf("paused.mp4"), "", true), 0);
  encoder_.Pause(); // before the start: nothing to pause
  ASSERT_TRUE(encoder_.StartTask());
  // Waits until at least three pictures have reached the hook, for at most 5000 turns of about 5
  // ms or more each.
  for (int i = 0; frames < 3 && i < 5000; ++i) Spin(5);
  encoder_.Pause();
  EXPECT_TRUE(encoder_.Paused());
  // A picture already on its way may still reach the hook, later on a loaded machine: wait
  // until the count has stood still for a while (at most 5 s), then it must stay.
  int held = frames;
  for (int still = 0, i = 0; still < 3 && i < 50; ++i) {
    Spin(100);
    still = frames == held ? still + 1 : 0;
    held = frames;
  }
  // A further 600 ms after the count settled, so a paused encoder that kept going would be caught.
  Spin(600);
  EXPECT_EQ(frames.load(), held); // nothing moves while paused
  EXPECT_TRUE(encoder_.Working());
  encoder_.Resume();
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(ends_.first().Completed) << ends_.first().ErrorText.toStdString();
  // A 2 s source at 25 pictures a second gives 50. Each picture reaches the hook exactly once, and
  // the output holds all 50 despite the pause.
  EXPECT_EQ(frames.load(), 50);
  EXPECT_EQ(ReadOutput(PathOf("paused.mp4")).videoPackets, 50);
  // Positions never go backwards, not even across the pause.
  for (int i = 1; i < progress_.size(); ++i)
    EXPECT_GE(progress_[i].MediaPosition, progress_[i - 1].MediaPosition);
}

TEST_F(EncoderTasksTest, StopEndsTheRunRemovesThePartialOutputAndFreesAll) {
  ClipOptions opts;
  opts.durationSec = 2.0;
  const QString source = Source("long.mkv", opts);
  std::atomic<int> frames{0};
  encoder_.OnVideoInputHook = [&](TVideoHookInfo &) { ++frames; };
  ASSERT_EQ(Add(source, PathOf("stopped.avi"), "", true), 0);
  ASSERT_EQ(Add(source, PathOf("never.avi"), "", true), 1);
  ASSERT_TRUE(encoder_.StartTask());
  // Waits for five pictures, for at most 10000 turns, so the first task is stopped in the middle.
  for (int i = 0; frames < 5 && i < 10000; ++i) Spin(2);
  encoder_.Pause(); // a paused task stops as well
  encoder_.Stop();
  // Working is expected to be false as soon as Stop returns, before any event has been handled.
  EXPECT_FALSE(encoder_.Working());
  Spin(100);
  // Only the stopped task ends. There is no record for task 1 and no -1 record for the run.
  ASSERT_EQ(ends_.size(), 1);
  EXPECT_EQ(ends_[0].TaskIndex, 0);
  // Neither completed nor failed is how a stop appears in an end record.
  EXPECT_FALSE(ends_[0].Completed);
  EXPECT_FALSE(ends_[0].Failed);
  // Nothing half-written is left, under the final name or a temporary one.
  EXPECT_FALSE(QFileInfo::exists(PathOf("stopped.avi")));
  EXPECT_FALSE(QFileInfo::exists(PathOf("never.avi")));
  // Hidden files are listed as well, so a leftover dot-named temporary would show up next to the
  // source.
  EXPECT_EQ(QDir(PathOf("")).entryList(QDir::Files | QDir::Hidden), QStringList{"long.mkv"});
  EXPECT_TRUE(encoder_.ClearTasks());
}

TEST_F(EncoderTasksTest, MemoryInUseStaysFlatOverManyTasks) {
  ClipOptions opts;
  opts.width = 160;
  opts.height = 120;
  opts.durationSec = 0.2;
  const QString source = Source("tiny.mkv", opts);
  encoder_.OnVideoInputHook = [](TVideoHookInfo &) {};
  // Queues count tasks with the fourth argument alternating between true and false, runs them to
  // the end, then stops and clears so the next batch starts from an empty queue.
  const auto batch = [&](int count, int first) {
    ends_.clear();
    for (int i = 0; i < count; ++i)
      ASSERT_GE(Add(source, PathOf(QStringLiteral("m%1.mp4").arg(first + i)), "", i % 2 == 0), 0);
    ASSERT_TRUE(encoder_.StartTask());
    ASSERT_TRUE(RunToEnd());
    encoder_.Stop();
    ASSERT_TRUE(encoder_.ClearTasks());
    for (const TTerminateInfo &end : ends_) EXPECT_TRUE(end.Completed);
  };
  batch(2, 0); // warms the libraries' one-time tables
  const size_t afterTwo = BytesInUse();
  batch(20, 100);
  const size_t afterTwenty = BytesInUse();
  // The twenty-task batch may leave under 2 MiB more in use than the two-task batch. For example,
  // a leak of about 100 KiB per task would add about 2 MiB and fail here.
  EXPECT_LT(double(afterTwenty), double(afterTwo) + 2.0 * 1024 * 1024)
      << afterTwo << " then " << afterTwenty;
}

// Odd inputs of the kinds a batch meets.
TEST_F(EncoderTasksTest, OddInputsConvert) {
  ClipOptions odd;
  // Odd sizes that many encoders cannot take as they are.
  odd.width = 853;
  odd.height = 481;
  odd.durationSec = 0.4;
  odd.videoCodec = "mpeg4";
  const QString oddSource = Source("odd.mkv", odd);
  TTerminateInfo end = Convert(oddSource, PathOf("odd.avi"), "");
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  OutputView view = ReadOutput(PathOf("odd.avi"));
  // The output is brought to even sizes. A width of at least 852 means at most one column was
  // dropped, not that the picture was scaled down.
  EXPECT_EQ(view.width % 2, 0);
  EXPECT_EQ(view.height % 2, 0);
  EXPECT_GE(view.width, 852);

  ClipOptions noVideo;
  noVideo.video = false;
  noVideo.audioCodec = "pcm_s16le";
  // A WAV file with no video stream.
  const QString audioOnly = Source("audio.wav", noVideo);
  end = Convert(audioOnly, PathOf("audio.mp4"), " -b:a 128k");
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  view = ReadOutput(PathOf("audio.mp4"));
  EXPECT_TRUE(view.videoCodec.isEmpty());
  // An MP4 output with no codec named gets AAC audio and no video stream at all.
  EXPECT_EQ(view.audioCodec, "aac");

  // Variable frame rate: pictures 40 ms apart, then 80 ms apart, into a container that
  // needs a constant rate.
  const QString vfr = VariableRateClip();
  ASSERT_FALSE(vfr.isEmpty());
  end = Convert(vfr, PathOf("vfr.avi"), "");
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  view = ReadOutput(PathOf("vfr.avi"));
  EXPECT_NEAR(view.videoPackets, 38, 2); // about 1.5 s at 25 a second, from 25 pictures
  // The output has a constant 25 pictures a second, so the 80 ms gaps are filled with repeated
  // pictures.
  EXPECT_NEAR(av_q2d(view.videoRate), 25.0, 0.01);
}

TEST_F(EncoderTasksTest, DamagedInputIsSkippedOverOrFailsCleanly) {
  ClipOptions opts;
  opts.durationSec = 2.0;
  const QString source = Source("whole.avi", opts);
  QByteArray bytes = ReadAll(source);
  // Noise over a stretch in the middle and the last quarter cut off.
  const QByteArray noise = RandomBytes(bytes.size() / 10);
  bytes.replace(bytes.size() / 3, noise.size(), noise);
  bytes.truncate(bytes.size() * 3 / 4);
  const QString damaged = Bytes("damaged.avi", bytes);
  const TTerminateInfo end = Convert(damaged, PathOf("repaired.mp4"), "");
  EXPECT_FALSE(end.Completed) << "a damaged source is never reported as converted whole";
  // A damaged end keeps a partial output, which must hold some but not all of the 50 source
  // pictures.
  if (end.Damaged) {
    const OutputView view = ReadOutput(PathOf("repaired.mp4"));
    EXPECT_GT(view.videoPackets, 10);
    EXPECT_LT(view.videoPackets, 50);
    EXPECT_TRUE(end.ErrorText.contains("converted")) << end.ErrorText.toStdString();
  } else {
    // Otherwise the task must fail and give a reason.
    EXPECT_TRUE(end.Failed);
    EXPECT_FALSE(end.ErrorText.isEmpty());
  }
}

TEST_F(EncoderTasksTest, UnwritablePlacesAreRefusedOrFailTheTask) {
  const QString source = Source("source.mkv");
  // A negative result means the output was refused when the task was added, with the reason kept
  // in LastError.
  EXPECT_LT(Add(source, PathOf("no/such/folder/out.avi"), ""), 0);
  EXPECT_TRUE(encoder_.LastError().contains("Cannot write")) << encoder_.LastError().toStdString();
  EXPECT_TRUE(encoder_.LastError().contains("No such file or directory"))
      << "the system's reason: " << encoder_.LastError().toStdString();
  ASSERT_TRUE(encoder_.ClearTasks()); // as the output window does after a refusal

  // A full disk: the task fails with the reason, and the device is left alone.
  if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const int task = encoder_.AddTask(source, {});
  ASSERT_GE(task, 0);
  TOutputOptions out;
  out.Overwrite = true;
  // The format is given outright, since the name /dev/full has no suffix to choose one from.
  out.OptionText = " -f avi";
  // SetOutput may also refuse the device at once; that passes too, as long as it gives a reason.
  if (encoder_.SetOutput(task, "/dev/full", out) < 0) {
    EXPECT_FALSE(encoder_.LastError().isEmpty());
    return;
  }
  ASSERT_TRUE(encoder_.StartTask());
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(ends_.first().Failed);
  EXPECT_TRUE(ends_.first().ErrorText.contains("No space left"))
      << ends_.first().ErrorText.toStdString();
  EXPECT_TRUE(QFileInfo::exists("/dev/full"));
  EXPECT_FALSE(QFileInfo("/dev/full").isFile()) << "still the device, never replaced by a file";
}

// A folder with no room left says so, not that something is missing.
TEST_F(EncoderTasksTest, AFullFolderIsRefusedWithTheSystemsReason) {
  const FullFolder full;
  // Skips the test when no full folder could be made here.
  FULL_FOLDER_OR_SKIP(full);
  // Refused already when the task is added, before any conversion starts.
  EXPECT_LT(Add(Source("source.mkv"), full.Path() + "/out.avi", ""), 0);
  EXPECT_TRUE(encoder_.LastError().contains("No space left on device"))
      << encoder_.LastError().toStdString();
}

// An output that is an input under another name (a link of either kind) is refused even where
// replacing is allowed; the input is left whole.
TEST_F(EncoderTasksTest, AnOutputThatIsAnInputUnderAnyNameIsRefused) {
  const QString source = Source("source.mkv");
  const QByteArray before = ReadAll(source);
  ASSERT_TRUE(QFile::link(source, PathOf("symbolic.mkv")));
  // A hard link shares the source's file, so it cannot be told apart by name or by resolving
  // links.
  ASSERT_EQ(::link(QFile::encodeName(source).constData(),
                   QFile::encodeName(PathOf("hard.mkv")).constData()),
            0);
  // The first name is the source itself; the other two reach it through links.
  for (const char *name : {"source.mkv", "symbolic.mkv", "hard.mkv"}) {
    SCOPED_TRACE(name);
    const int task = encoder_.AddTask(source, {});
    ASSERT_GE(task, 0);
    TOutputOptions out;
    // Replacing is allowed, so every refusal here comes from the output being the input, not from
    // the file already existing.
    out.Overwrite = true;
    out.OptionText = " -f matroska";
    EXPECT_LT(encoder_.SetOutput(task, PathOf(name), out), 0);
    EXPECT_TRUE(encoder_.LastError().contains("is the same as an input file"))
        << encoder_.LastError().toStdString();
    // The queue is cleared after each refusal so the next AddTask starts fresh.
    ASSERT_TRUE(encoder_.ClearTasks());
  }
  // The source's bytes are unchanged after all three refusals.
  EXPECT_EQ(ReadAll(source), before);
}

TEST_F(EncoderTasksTest, PriorityIsClampedAndTasksStillRunAtIdle) {
  encoder_.SetThreadPriority(9);
  // Values above 5 are clamped to 5.
  EXPECT_EQ(encoder_.ThreadPriority(), 5);
  encoder_.SetThreadPriority(0);
  EXPECT_EQ(encoder_.ThreadPriority(), 0);
  const QString source = Source("source.mkv");
  std::atomic<int> niceValue{-100};
  // The hook runs on the encoding thread, so this reads that thread's nice value. The start value
  // of -100 is not a real nice value, so it stays only if the hook never ran.
  encoder_.OnVideoInputHook = [&](TVideoHookInfo &) { niceValue = CurrentThreadNice(); };
  EXPECT_TRUE(Convert(source, PathOf("idle.avi"), "", true).Completed);
  // Priority 0 runs the task at nice 19, the lowest scheduling priority on Linux, and the
  // conversion still completes.
  EXPECT_EQ(niceValue.load(), 19);
}

} // namespace
} // namespace orv::test
