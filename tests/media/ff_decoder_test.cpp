/*
 * Checks TFFDecoder against what FFmpeg's libraries report directly and against its own probe
 * text. ReadWithLibraries opens a file with libavformat alone to get reference numbers. The tests
 * load clips made by MediaFixture, decode pictures in order, seek, copy pictures into a QImage,
 * and parse the text that GetFileInfoText builds. Decode, Seek and CopyPicture give nothing until
 * LoadFile succeeds, and return false again after CloseFile or a refused load. SetWorkBudget
 * limits a call by a count of steps rather than by time.
 */
#include "media/ff_decoder.h"
#include "media/media_fixture.h"
#include "media/probe_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orv::test {
namespace {

// What the libraries themselves report about a file, read without the decoder.
struct LibraryView {
  // Fields hold what libavformat reports: durations in microseconds and bit rates in bits a
  // second.
  int64_t durationUs = 0;
  int64_t videoBitRate = 0;
  int width = 0;
  int height = 0;
  AVRational fps{0, 1};
  QString videoCodec;
  // Audio fields start at -1, the same mark the decoder uses when there is no audio stream; a file
  // without audio keeps them.
  int channels = -1;
  int sampleRate = -1;
  int64_t audioBitRate = -1;
};

// Returns the defaults if the file cannot be opened. When a file has several streams of one kind,
// the last one read wins.
LibraryView ReadWithLibraries(const QString &path) {
  LibraryView view;
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
    return view;
  // Probes packets so that the bit rates and the average frame rate are filled in even for
  // containers whose headers lack them.
  avformat_find_stream_info(fmt, nullptr);
  view.durationUs = fmt->duration;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream *st = fmt->streams[i];
    const AVCodecParameters *par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      view.width = par->width;
      view.height = par->height;
      view.videoBitRate = par->bit_rate;
      view.fps = st->avg_frame_rate;
      view.videoCodec = QString::fromUtf8(avcodec_get_name(par->codec_id));
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      view.channels = par->ch_layout.nb_channels;
      view.sampleRate = par->sample_rate;
      view.audioBitRate = par->bit_rate;
    }
  }
  avformat_close_input(&fmt);
  return view;
}

using DecoderTest = MediaFixture;

TEST_F(DecoderTest, RecordsAndProbeTextAgreeWithTheLibraries) {
  ClipOptions opts;
  opts.durationSec = 2.0;
  opts.videoCodec = VideoEncoder();
  const QString path = Clip(QStringLiteral("clip.mp4"), opts);
  const LibraryView lib = ReadWithLibraries(path);

  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError().toStdString();
  EXPECT_EQ(decoder.FileStreamInfo().Duration, lib.durationUs);
  // Within 60 ms of the two seconds asked for.
  EXPECT_NEAR(decoder.FileStreamInfo().Duration, 2000000, 60000);
  const TVideoStreamInfo &video = decoder.VideoStreamInfo();
  EXPECT_EQ(video.Width, 320);
  EXPECT_EQ(video.Height, 240);
  EXPECT_EQ(video.BitRate, lib.videoBitRate);
  EXPECT_GT(video.BitRate, 0);
  // av_cmp_q compares the rates as values, so 25/1 and 50/2 count as equal.
  EXPECT_EQ(av_cmp_q(AVRational{video.FrameRateNum, video.FrameRateDen}, lib.fps), 0);
  EXPECT_FLOAT_EQ(video.DisplayAspectRatio, 4.0f / 3.0f);
  const TAudioStreamInfo &audio = decoder.AudioStreamInfo();
  EXPECT_EQ(audio.Channels, 2);
  EXPECT_EQ(audio.SampleRate, 44100);
  EXPECT_EQ(audio.BitRate, lib.audioBitRate);

  const QString text = decoder.GetFileInfoText();
  // Lines end with a carriage return alone, including the last one.
  EXPECT_TRUE(text.endsWith(QLatin1Char('\r')));
  EXPECT_FALSE(text.contains(QLatin1Char('\n')));
  const QStringList lines = text.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines[0], QStringLiteral("File Name: ") + path);
  const QString size = ProbeField(text, QStringLiteral("File Size: "), 51, ProbeStop::LineEnd);
  // The size is shown in KB with two decimals, as in "123.45 KB".
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d KB$")).match(size).hasMatch())
      << size.toStdString();
  const QRegularExpression duration(
      QStringLiteral("^Duration: (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d), start: -?\\d+\\.\\d{6}, "
                     "bitrate: (\\d+) kb/s$"));
  // The Duration line is searched for rather than taken from a fixed position.
  const int durationLine = static_cast<int>(lines.indexOf(QRegularExpression("^Duration: .*")));
  ASSERT_GE(durationLine, 0);
  const auto m = duration.match(lines[durationLine]);
  ASSERT_TRUE(m.hasMatch()) << lines[durationLine].toStdString();
  // Only seconds and milliseconds are read, since the clip is about two seconds long. For example,
  // "00:00:02.005" gives 2005.
  const int64_t textMs = m.captured(3).toLongLong() * 1000 + m.captured(4).toLongLong();
  // The library's microseconds rounded to the nearest millisecond: (2,005,499 + 500) / 1000 =
  // 2005.
  EXPECT_EQ(textMs, (lib.durationUs + 500) / 1000);
  // The shown kb/s is the file's bit rate divided by 1000 and truncated.
  EXPECT_EQ(m.captured(5).toLongLong(), decoder.FileStreamInfo().BitRate / 1000);
  EXPECT_EQ(ProbeCodecWord(text, QStringLiteral("Video: ")), lib.videoCodec);
  EXPECT_EQ(ProbeCodecWord(text, QStringLiteral("Audio: ")), QStringLiteral("aac"));
  // The profile follows the codec name only when the fixture's encoder made H.264.
  if (lib.videoCodec == QLatin1String("h264")) {
    EXPECT_TRUE(text.contains(QStringLiteral("Video: h264 (High)")));
  }
  EXPECT_TRUE(text.contains(QStringLiteral("44100 Hz, stereo, fltp")));
}

TEST_F(DecoderTest, SilentVideoHasNoAudioNumbersAndNoAudioLine) {
  ClipOptions opts;
  opts.audio = false;
  opts.durationSec = 0.5;
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(Clip(QStringLiteral("silent.avi"), opts)));
  // -1 marks a missing stream, both as the index and in every audio number.
  EXPECT_EQ(decoder.AudioStreamIndex(), -1);
  EXPECT_EQ(decoder.AudioStreamInfo().BitRate, -1);
  EXPECT_EQ(decoder.AudioStreamInfo().Channels, -1);
  EXPECT_EQ(decoder.AudioStreamInfo().SampleRate, -1);
  EXPECT_EQ(ProbeKeyPosition(decoder.GetFileInfoText(), QStringLiteral("Audio: ")), -1);
}

TEST_F(DecoderTest, PcmAudioBitRateIsWorkedOutWhenTheContainerGivesNone) {
  ClipOptions opts;
  opts.durationSec = 0.5;
  opts.audioCodec = QStringLiteral("pcm_s16le");
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(Clip(QStringLiteral("pcm.mkv"), opts)));
  // Worked out as samples a second times bits per sample times channels: 44100 x 16 x 2 =
  // 1,411,200.
  EXPECT_EQ(decoder.AudioStreamInfo().BitRate, 44100 * 16 * 2);
}

TEST_F(DecoderTest, DecodesEveryPictureInOrderAndStopsAtTheEnd) {
  ClipOptions opts;
  opts.frames = 10;
  opts.audio = false;
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(Clip(QStringLiteral("ten.avi"), opts)));
  QImage picture;
  // Before the first decode there is no frame time and no picture to copy.
  EXPECT_EQ(decoder.FrameTime(), -1);
  EXPECT_FALSE(decoder.CopyPicture(picture));
  EXPECT_FALSE(decoder.Decode(decoder.VideoStreamIndex() + 1)) << "only the video stream";

  std::vector<int64_t> times;
  while (decoder.Decode(-1)) times.push_back(decoder.FrameTime());
  ASSERT_EQ(times.size(), 10u);
  // At 25 pictures a second they are 40,000 microseconds apart; picture 3 is at 120,000.
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], int64_t(i) * 40000) << i;
  EXPECT_TRUE(decoder.AtEnd());
  EXPECT_FALSE(decoder.Decode(-1));
  EXPECT_EQ(decoder.FrameTime(), 9 * 40000) << "the last picture stays";

  ASSERT_TRUE(decoder.CopyPicture(picture));
  EXPECT_EQ(picture.size(), QSize(320, 240));
  // The default copy is 32-bit ARGB with fully opaque pixels.
  EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(picture.pixel(5, 5)), 255);
  // The clip's luma is a diagonal ramp: the far corner is brighter than the near one.
  EXPECT_NE(qGray(picture.pixel(0, 0)), qGray(picture.pixel(100, 100)));

  // A hook depth of 24 bits changes the copy to 3-byte BGR at the same size.
  decoder.SetHookBitsPixel(24);
  ASSERT_TRUE(decoder.CopyPicture(picture));
  EXPECT_EQ(picture.format(), QImage::Format_BGR888);
  EXPECT_EQ(picture.size(), QSize(320, 240));

  // Closing brings back the state from before any load.
  decoder.CloseFile();
  EXPECT_FALSE(decoder.CopyPicture(picture));
  EXPECT_FALSE(decoder.Decode(-1));
  EXPECT_EQ(decoder.FrameTime(), -1);
}

struct SeekCase {
  const char *file;
  const char *codec; // empty: the fixture's choice
  int fpsNum;
  int fpsDen;
  // B-frames make decode order differ from display order. They are used only with the fixture's
  // encoder in MP4; the mpeg4 cases use none.
  int maxBFrames;
};

class DecoderSeekTest : public MediaFixture, public ::testing::WithParamInterface<SeekCase> {};

// After Seek the next picture is the first one at or after the time, and it is the same
// picture a decode from the start gives there.
TEST_P(DecoderSeekTest, NextPictureIsTheFirstAtOrAfterTheTime) {
  const SeekCase &c = GetParam();
  ClipOptions opts;
  opts.width = 160;
  opts.height = 120;
  opts.fpsNum = c.fpsNum;
  opts.fpsDen = c.fpsDen;
  opts.frames = 30;
  // Key frames are at most ten pictures apart, so most seek targets fall between key frames rather
  // than on them.
  opts.gopSize = 10;
  opts.maxBFrames = c.maxBFrames;
  // An empty codec uses the fixture's own choice, and the case is skipped when that encoder is
  // missing.
  opts.videoCodec = *c.codec ? QString::fromLatin1(c.codec) : VideoEncoder();
  if (!HasEncoder(opts.videoCodec.toLatin1().constData())) GTEST_SKIP() << c.codec;
  const QString path = Clip(QString::fromLatin1(c.file), opts);

  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(path));
  std::vector<int64_t> times;
  std::vector<QImage> pictures;
  QImage picture;
  while (decoder.Decode(-1)) {
    times.push_back(decoder.FrameTime());
    ASSERT_TRUE(decoder.CopyPicture(picture));
    pictures.push_back(picture);
  }
  ASSERT_EQ(times.size(), 30u);

  const int64_t step = times[1] - times[0];
  // Targets are: a picture's own time, 1 microsecond after it (giving the next picture), 1 before
  // it (giving itself), zero, halfway between pictures 3 and 4 (giving 4), the last picture, and
  // either side of picture 10. At 25 pictures a second, times[17] is 680,000, so 680,001 must give
  // picture 18 at 720,000.
  const std::vector<int64_t> targets = {times[17], times[17] + 1,       times[17] - 1,
                                        0,         times[3] + step / 2, times[29],
                                        times[10], times[9] + 1};
  for (int64_t target : targets) {
    ASSERT_TRUE(decoder.Seek(target)) << target;
    ASSERT_TRUE(decoder.Decode(-1)) << target;
    // The expected picture is the first whose time is not before the target.
    const auto expected = std::lower_bound(times.begin(), times.end(), target);
    ASSERT_NE(expected, times.end());
    EXPECT_EQ(decoder.FrameTime(), *expected) << "target " << target;
    ASSERT_TRUE(decoder.CopyPicture(picture));
    // The images are compared pixel for pixel, so a seek that showed a picture decoded from a
    // wrong reference would fail.
    EXPECT_EQ(picture, pictures[expected - times.begin()]) << "target " << target;
  }
  // Past the last picture there is nothing to give.
  ASSERT_TRUE(decoder.Seek(times.back() + 1));
  EXPECT_FALSE(decoder.Decode(-1));
  EXPECT_TRUE(decoder.AtEnd());
  // And the decoder recovers from there.
  ASSERT_TRUE(decoder.Seek(times[5]));
  ASSERT_TRUE(decoder.Decode(-1));
  EXPECT_EQ(decoder.FrameTime(), times[5]);
}

// The 30000/1001 and 24000/1001 rates give picture times that are not whole multiples of a
// microsecond, which tests the 1-microsecond targets against rounded times.
INSTANTIATE_TEST_SUITE_P(Containers, DecoderSeekTest,
                         ::testing::Values(SeekCase{"h.mp4", "", 25, 1, 2},
                                           SeekCase{"ntsc.mp4", "", 30000, 1001, 2},
                                           SeekCase{"p.avi", "mpeg4", 25, 1, 0},
                                           SeekCase{"film.mkv", "mpeg4", 24000, 1001, 0}));

TEST_F(DecoderTest, BrokenFilesAreRefusedOrEndCleanly) {
  ClipOptions opts;
  opts.durationSec = 1.0;
  const QString good = Clip(QStringLiteral("good.mp4"), opts);
  const QByteArray goodBytes = ReadAll(good);
  const QString goodAvi = Clip(QStringLiteral("good.avi"), opts);
  const QByteArray aviBytes = ReadAll(goodAvi);
  QImage png(32, 32, QImage::Format_RGB32);
  png.fill(Qt::red);
  // A PNG file with a video name, which the libraries open as a single picture.
  ASSERT_TRUE(png.save(PathOf(QStringLiteral("picture.avi")), "PNG"));
  // A named pipe that nothing writes to; it must be refused rather than read.
  ASSERT_EQ(mkfifo(QFile::encodeName(PathOf(QStringLiteral("pipe.mp4"))).constData(), 0600), 0);

  struct Case {
    QString path;
    bool opens;
  };
  QByteArray damaged = aviBytes;
  // Noise a third of the file long, written over the file starting a third of the way in.
  const QByteArray noise = RandomBytes(static_cast<int>(damaged.size() / 3));
  damaged.replace(damaged.size() / 3, noise.size(), noise);
  const std::vector<Case> cases = {
      {Bytes(QStringLiteral("empty.mp4"), {}), false},
      {Bytes(QStringLiteral("noise.mp4"), RandomBytes(200000)), false},
      // The index of an MP4 is written last: without it nothing can be read.
      {Bytes(QStringLiteral("cut.mp4"), goodBytes.left(goodBytes.size() / 2)), false},
      {PathOf(QStringLiteral("missing.mp4")), false},
      {dir_.path(), false},
      {PathOf(QStringLiteral("pipe.mp4")), false},
      {Bytes(QStringLiteral("cut.avi"), aviBytes.left(aviBytes.size() * 2 / 3)), true},
      {Bytes(QStringLiteral("damaged.avi"), damaged), true},
      {PathOf(QStringLiteral("picture.avi")), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    TFFDecoder decoder;
    ASSERT_EQ(decoder.LoadFile(c.path), c.opens);
    // A refused file leaves an error, no probe text, and nothing to decode or seek.
    if (!c.opens) {
      EXPECT_FALSE(decoder.LastError().isEmpty());
      EXPECT_TRUE(decoder.GetFileInfoText().isEmpty());
      EXPECT_FALSE(decoder.Decode(-1));
      EXPECT_FALSE(decoder.Seek(0));
      continue;
    }
    int pictures = 0;
    while (decoder.Decode(-1) && pictures < 1000) ++pictures;
    EXPECT_GT(pictures, 0);
    EXPECT_LT(pictures, 1000);
    EXPECT_TRUE(decoder.AtEnd());
    QImage picture;
    EXPECT_TRUE(decoder.CopyPicture(picture));
    // Seeking and decoding after the end are not checked; they only have to return.
    decoder.Seek(0);
    decoder.Decode(-1);
  }
}

TEST_F(DecoderTest, AudioOnlyFileOpensWithoutVideo) {
  ClipOptions opts;
  opts.video = false;
  opts.durationSec = 0.5;
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(Clip(QStringLiteral("sound.m4a"), opts)));
  EXPECT_EQ(decoder.VideoStreamIndex(), -1);
  EXPECT_EQ(decoder.AudioStreamInfo().Channels, 2);
  EXPECT_EQ(ProbeKeyPosition(decoder.GetFileInfoText(), QStringLiteral("Video: ")), -1);
  // With no video stream there is nothing to decode, seek or copy.
  EXPECT_FALSE(decoder.Decode(-1));
  EXPECT_FALSE(decoder.Seek(0));
  QImage picture;
  EXPECT_FALSE(decoder.CopyPicture(picture));
}

TEST_F(DecoderTest, OddCharactersInThePathAreTakenLiterally) {
  ClipOptions opts;
  opts.frames = 3;
  opts.audio = false;
  const QString names[] = {QStringLiteral("with space.avi"), QStringLiteral("quote \" ' .avi"),
                           QStringLiteral("hash #1?.avi"),   QStringLiteral("Ünïcødé 视频.avi"),
                           QStringLiteral("http:colon.avi"), QStringLiteral("comma, x.avi")};
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString path = Clip(name, opts);
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError().toStdString();
    // The name appears in the first line exactly as given.
    EXPECT_TRUE(decoder.GetFileInfoText().startsWith(QStringLiteral("File Name: ") + path +
                                                     QLatin1Char('\r')));
    EXPECT_TRUE(decoder.Decode(-1));
  }
}

TEST_F(DecoderTest, NoWorkLeftMeansNoProbe) {
  ClipOptions opts;
  opts.frames = 3;
  const QString path = Clip(QStringLiteral("short.avi"), opts);
  TFFDecoder decoder;
  // With no budget, the probe at load gives up, and the error says so.
  decoder.SetWorkBudget(0);
  EXPECT_FALSE(decoder.LoadFile(path));
  EXPECT_TRUE(decoder.LastError().startsWith(QStringLiteral("Gave up")))
      << decoder.LastError().toStdString();
  decoder.SetWorkBudget(TFFDecoder::kDefaultWorkBudget);
  ASSERT_TRUE(decoder.LoadFile(path));
  // The budget is lowered after a good load. Decode then stops without reaching the end, which
  // keeps a spent budget apart from the end of the file.
  decoder.SetWorkBudget(0);
  EXPECT_FALSE(decoder.Decode(-1)) << "reading stops when the budget is spent";
  EXPECT_FALSE(decoder.AtEnd());
}

// The budget counts work: the same file takes the same steps every time, so a budget that
// sufficed once always suffices, whatever else the machine is doing meanwhile.
TEST_F(DecoderTest, TheWorkACallTakesIsTheSameEveryTime) {
  ClipOptions opts;
  opts.durationSec = 2.0;
  // One key frame at most every 50 pictures covers the whole 2 s at 25 a second, so the seek to
  // 1.5 s has a long run of pictures to decode.
  opts.gopSize = 50;
  opts.videoCodec = VideoEncoder();
  const QString path = Clip(QStringLiteral("steps.mp4"), opts);
  // Records WorkDone after the load, after the first decode, and after a seek plus decode. A
  // shorter vector shows where the budget ran out.
  const auto steps = [&](int64_t budget) {
    TFFDecoder decoder;
    decoder.SetWorkBudget(budget);
    std::vector<int64_t> taken;
    if (!decoder.LoadFile(path)) return taken;
    taken.push_back(decoder.WorkDone());
    if (!decoder.Decode(-1)) return taken;
    taken.push_back(decoder.WorkDone());
    if (!decoder.Seek(1500000) || !decoder.Decode(-1)) return taken;
    taken.push_back(decoder.WorkDone());
    return taken;
  };
  const std::vector<int64_t> first = steps(TFFDecoder::kDefaultWorkBudget);
  ASSERT_EQ(first.size(), 3u);
  // Busy threads beside it change how long each step takes, not how many there are.
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  // Four threads spin on a counter to load the machine while the same steps run again.
  for (int i = 0; i < 4; ++i)
    busy.emplace_back([&stop] {
      // Volatile keeps the busy loop from being optimized away.
      volatile uint64_t x = 0;
      while (!stop) x = x + 1;
    });
  const std::vector<int64_t> loaded = steps(TFFDecoder::kDefaultWorkBudget);
  stop = true;
  for (std::thread &t : busy) t.join();
  EXPECT_EQ(loaded, first);
  // Exactly the most any call took is enough; one step less is not.
  const int64_t most = *std::max_element(first.begin(), first.end());
  EXPECT_EQ(steps(most).size(), 3u);
  EXPECT_LT(steps(most - 1).size(), 3u);
}

TEST_F(DecoderTest, ANameWithALineBreakCannotForgeProbeLines) {
  ClipOptions opts;
  opts.frames = 3;
  opts.audio = false;
  // The name holds carriage returns and a fake Duration line, shaped like the probe text's own
  // lines.
  const QString path = Clip(QStringLiteral("a\rDuration: 00:00:00.040\rb.avi"), opts);
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(path));
  const QString text = decoder.GetFileInfoText();
  // One Duration text comes from the name and one from the real line.
  EXPECT_EQ(text.count(QStringLiteral("Duration: ")), 2);
  // The real value must be found: 3 pictures x 40 ms = 120 ms, not the 40 ms written into the
  // name.
  EXPECT_EQ(ProbeField(text, QStringLiteral("Duration: "), 51, ProbeStop::CommaOrLineEnd),
            QStringLiteral("00:00:00.120"));
}

} // namespace
} // namespace orv::test
