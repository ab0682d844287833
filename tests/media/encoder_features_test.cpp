#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

#include "media/encoder_fixture.h"
#include "media/ff_decoder.h"
#include "media/hardware_encoders.h"
#include "media/wave_input.h"

namespace orv::test {
namespace {

class EncoderFeaturesTest : public EncoderFixture {
protected:
  QString Source(const QString &name = "source.mkv", ClipOptions opts = {}) {
    if (opts.videoCodec.isEmpty()) opts.videoCodec = "mpeg4";
    return Clip(name, opts);
  }

  // The picture the decoder shows at timeUs.
  static QImage PictureAt(const QString &path, int64_t timeUs) {
    TFFDecoder decoder;
    QImage picture;
    if (decoder.LoadFile(path) && decoder.Seek(timeUs) && decoder.Decode())
      decoder.CopyPicture(picture);
    return picture;
  }

  static bool IsRed(QRgb c) { return qRed(c) > 190 && qGreen(c) < 70 && qBlue(c) < 70; }

  void CheckHookedFrames(const QString &source, bool saysWhere);
};

TEST_F(EncoderFeaturesTest, HookPaintsIntoTheOutputAtItsTimeAndPlace) {
  ClipOptions opts;
  opts.durationSec = 1.0;
  const QString source = Source("source.mkv", opts);
  std::atomic<int> calls{0};
  std::atomic<bool> wrongFormat{false};
  std::atomic<int64_t> firstPts{-1};
  std::atomic<int64_t> lastPts{-1};
  std::atomic<bool> ptsBackwards{false};
  encoder_.OnVideoInputHook = [&](TVideoHookInfo &info) {
    if (info.Bitmap.format() != QImage::Format_ARGB32 || info.Bitmap.width() != 320)
      wrongFormat = true;
    if (info.PTS <= lastPts) ptsBackwards = true;
    if (firstPts < 0) firstPts = info.PTS;
    lastPts = info.PTS;
    ++calls;
    if (info.PTS >= 500000) {
      QPainter painter(&info.Bitmap);
      painter.fillRect(200, 40, 64, 48, Qt::red);
    }
  };
  const QString output = PathOf("hooked.avi");
  const TTerminateInfo end = Convert(source, output, " -b:v 4000k", true);
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  EXPECT_EQ(calls.load(), 25);
  EXPECT_FALSE(wrongFormat);
  EXPECT_FALSE(ptsBackwards);
  // Times count from the file's start, which the audio's priming puts a little before 0.
  EXPECT_GE(firstPts.load(), 0);
  EXPECT_LT(firstPts.load(), 40000);
  EXPECT_EQ(lastPts - firstPts, 24 * 40000);

  const QImage early = PictureAt(output, 200000);
  const QImage late = PictureAt(output, 800000);
  ASSERT_FALSE(early.isNull());
  ASSERT_FALSE(late.isNull());
  EXPECT_FALSE(IsRed(early.pixel(232, 64)));
  EXPECT_TRUE(IsRed(late.pixel(232, 64))) << std::hex << late.pixel(232, 64);
  EXPECT_FALSE(IsRed(late.pixel(100, 64))); // only where it was painted
  EXPECT_FALSE(IsRed(late.pixel(232, 150)));
}

// Only the pixels a hook draws on go back into the picture; every other pixel, and every frame
// it leaves alone, comes out as if there had been no hook (checked through a lossless encoder).
// Drawing must not reach the decoder's reference pictures either: the source has inter frames.
TEST_F(EncoderFeaturesTest, HookedFramesChangeOnlyWhereTheHookDrew) {
  for (const char *codec : {"mpeg4", "libx264"}) {
    SCOPED_TRACE(codec);
    if (!HasEncoder(codec)) continue;
    ClipOptions opts;
    opts.frames = 20;
    opts.gopSize = 10;
    opts.maxBFrames = 2; // pictures kept as references while later ones are shown
    opts.videoCodec = codec;
    const QString source = Source(QString("%1.mkv").arg(codec), opts);
    for (const bool saysWhere : {false, true}) {
      SCOPED_TRACE(saysWhere ? "the hook says where it drew" : "the hook does not say");
      CheckHookedFrames(source, saysWhere);
    }
  }
}

void EncoderFeaturesTest::CheckHookedFrames(const QString &source, bool saysWhere) {
  struct Band {
    int top, rows;
  };
  // An odd first row, a band at the bottom edge, and a single row at the top.
  const Band bands[] = {{101, 9}, {236, 4}, {0, 1}};
  encoder_.OnVideoInputHook = [&](TVideoHookInfo &info) {
    const int n = info.FrameNumber;
    if (saysWhere) info.ChangedArea = QRect();
    if (n % 2 == 1 || n / 2 >= 3) return; // frames 0, 2 and 4 only
    const Band band = bands[n / 2];
    for (int y = band.top; y < band.top + band.rows; ++y)
      for (int x = 40; x < 120; ++x) info.Bitmap.setPixel(x, y, qRgb(255, 0, 0));
    if (saysWhere) info.ChangedArea = QRect(40, band.top, 80, band.rows);
  };
  const QString base = QFileInfo(source).completeBaseName() + (saysWhere ? "-said" : "");
  const QString plain = PathOf(base + "-plain.mkv"), hooked = PathOf(base + "-hooked.mkv");
  ASSERT_TRUE(Convert(source, plain, " -c:v ffv1 -an").Completed);
  const TTerminateInfo end = Convert(source, hooked, " -c:v ffv1 -an", true);
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();

  TFFDecoder a, b;
  ASSERT_TRUE(a.LoadFile(plain));
  ASSERT_TRUE(b.LoadFile(hooked));
  int frame = 0;
  for (; a.Decode(); ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(b.Decode());
    QImage pa, pb;
    ASSERT_TRUE(a.CopyPicture(pa));
    ASSERT_TRUE(b.CopyPicture(pb));
    ASSERT_EQ(pa.size(), pb.size());
    const bool drawn = frame % 2 == 0 && frame / 2 < 3;
    // Rows that share chroma with a drawn row may change a little too.
    const int from = drawn ? bands[frame / 2].top / 2 * 2 : pa.height();
    const int to = drawn ? (bands[frame / 2].top + bands[frame / 2].rows + 1) / 2 * 2 : 0;
    if (drawn && bands[frame / 2].rows > 1) {
      const int middle = bands[frame / 2].top + bands[frame / 2].rows / 2;
      EXPECT_TRUE(IsRed(pb.pixel(80, middle))) << std::hex << pb.pixel(80, middle);
    }
    for (int y = 0; y < pa.height(); ++y) {
      if (y >= from && y < to) {
        // Drawn rows: the pixels beside the drawing are left alone too. The decoder's
        // chroma may reach a pixel further.
        for (int x : {0, 37, 122, 319}) EXPECT_EQ(pa.pixel(x, y), pb.pixel(x, y)) << x << ", " << y;
        continue;
      }
      ASSERT_EQ(0, std::memcmp(pa.constScanLine(y), pb.constScanLine(y), pa.bytesPerLine()))
          << "row " << y << " changed";
    }
  }
  EXPECT_EQ(frame, 20);
}

// What the hook draws comes out in its colours, whatever the range of the decoded pictures.
TEST_F(EncoderFeaturesTest, HookedColoursSurviveStudioAndFullRangeSources) {
  const struct {
    const char *codec;
  } sources[] = {{"mpeg4"}, {"mjpeg"}}; // studio range and full range 4:2:0
  const QRgb colours[] = {qRgb(200, 100, 50), qRgb(16, 240, 128), qRgb(255, 255, 255),
                          qRgb(0, 0, 0)};
  for (const auto &src : sources) {
    SCOPED_TRACE(src.codec);
    ClipOptions opts;
    opts.frames = 4;
    opts.videoCodec = src.codec;
    const QString source = Source(QString("%1.avi").arg(src.codec), opts);
    encoder_.OnVideoInputHook = [&](TVideoHookInfo &info) {
      QPainter painter(&info.Bitmap);
      for (int i = 0; i < 4; ++i) painter.fillRect(20 + 60 * i, 100, 40, 40, QColor(colours[i]));
    };
    const QString output = PathOf(QString("%1.mkv").arg(src.codec));
    ASSERT_TRUE(Convert(source, output, " -c:v ffv1 -an", true).Completed);
    TFFDecoder decoder;
    QImage picture;
    ASSERT_TRUE(decoder.LoadFile(output) && decoder.Decode() && decoder.CopyPicture(picture));
    for (int i = 0; i < 4; ++i) {
      const QRgb got = picture.pixel(40 + 60 * i, 120), want = colours[i];
      EXPECT_NEAR(qRed(got), qRed(want), 4) << i;
      EXPECT_NEAR(qGreen(got), qGreen(want), 4) << i;
      EXPECT_NEAR(qBlue(got), qBlue(want), 4) << i;
    }
  }
}

// Pictures the output rate drops are not drawn on, but every picture that comes out was: the
// hook writes each picture's number into it, and the output must show only numbers it drew,
// in order. Rates up (repeats), down (drops) and unchanged.
TEST_F(EncoderFeaturesTest, OnlyPicturesTheOutputRateKeepsAreHooked) {
  ClipOptions opts;
  opts.fpsNum = 30;
  opts.durationSec = 2.0;
  opts.audio = false;
  const QString source = Source("thirty.mkv", opts);
  struct RateCase {
    const char *text;
    int minHooks, maxHooks; // of the 60 pictures
  };
  const RateCase cases[] = {
      {" -r 23.976", 47, 50}, {" -r 10", 19, 22}, {" -r 50", 60, 60}, {"", 60, 60}};
  int n = 0;
  for (const RateCase &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> hooked; // picture numbers, on the decoding thread only until joined
    encoder_.OnVideoInputHook = [&](TVideoHookInfo &info) {
      hooked.push_back(info.FrameNumber);
      // The number as the grey of a flat block, its complement beside it: greys come back
      // through 4:2:0 within a level or two, and the pair tells a drawn picture.
      const int grey = info.FrameNumber * 4;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
          const int level = x < 16 ? grey : 255 - grey;
          info.Bitmap.setPixel(x, y, qRgb(level, level, level));
        }
      info.ChangedArea = QRect(0, 0, 32, 16);
    };
    const QString output = PathOf(QStringLiteral("gated%1.mkv").arg(n++));
    const TTerminateInfo end = Convert(source, output, QString(c.text) + " -c:v ffv1", true);
    ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
    EXPECT_GE(int(hooked.size()), c.minHooks);
    EXPECT_LE(int(hooked.size()), c.maxHooks);
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(output));
    int last = -1, pictures = 0;
    for (; decoder.Decode(); ++pictures) {
      QImage picture;
      ASSERT_TRUE(decoder.CopyPicture(picture));
      const QRgb a = picture.pixel(8, 8), b = picture.pixel(24, 8);
      const int number = (qGreen(a) + 2) / 4;
      EXPECT_NEAR(qGreen(a) + qGreen(b), 255, 5) << "picture " << pictures << " was not drawn";
      EXPECT_NEAR(qRed(a), qBlue(a), 4) << "picture " << pictures << " was not drawn";
      EXPECT_TRUE(std::find(hooked.begin(), hooked.end(), number) != hooked.end())
          << "picture " << pictures << " shows " << number << ", which was not drawn";
      EXPECT_GE(number, last) << pictures;
      last = number;
    }
    EXPECT_GE(pictures, c.minHooks);
  }
}

TEST_F(EncoderFeaturesTest, WithoutTheHookFlagTheHookIsNotCalled) {
  const QString source = Source();
  std::atomic<int> calls{0};
  encoder_.OnVideoInputHook = [&](TVideoHookInfo &) { ++calls; };
  const TTerminateInfo end = Convert(source, PathOf("plain.mp4"), "");
  EXPECT_TRUE(end.Completed) << end.ErrorText.toStdString();
  EXPECT_EQ(calls.load(), 0);
}

// The option builder's letterbox for 640 x 480 out of 1280 x 720, in small.
TEST_F(EncoderFeaturesTest, PadAndScaleChainAndAspect) {
  ClipOptions opts;
  opts.width = 320;
  opts.height = 180;
  const QString source = Source("wide.mkv", opts);
  const QString output = PathOf("boxed.avi");
  const TTerminateInfo end =
      Convert(source, output,
              " -b:v 500k -aspect 1.33333333333333 -vf \"pad=320:240:0:30:black,scale=160:120\"");
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  const OutputView view = ReadOutput(output);
  EXPECT_EQ(view.width, 160);
  EXPECT_EQ(view.height, 120);
  EXPECT_NEAR(view.displayAspect, 4.0 / 3.0, 0.01);
  const QImage picture = PictureAt(output, 400000);
  ASSERT_FALSE(picture.isNull());
  EXPECT_LT(qGray(picture.pixel(80, 3)), 30); // black bar at the top
}

struct RateCase {
  const char *text;
  double seconds;
  double rate;
};

TEST_F(EncoderFeaturesTest, RateAndDurationOptions) {
  ClipOptions opts;
  opts.durationSec = 2.0;
  const QString source = Source("two.mkv", opts);
  const RateCase cases[] = {
      {" -r 10", 2.0, 10},
      {" -r 29.97", 2.0, 29.97},
      {" -t 1", 1.0, 25},
      {" -t 0.5 -r 12", 0.5, 12},
  };
  int n = 0;
  for (const RateCase &c : cases) {
    const QString output = PathOf(QStringLiteral("rate%1.mp4").arg(n++));
    const TTerminateInfo end = Convert(source, output, c.text);
    ASSERT_TRUE(end.Completed) << c.text << end.ErrorText.toStdString();
    const OutputView view = ReadOutput(output);
    EXPECT_NEAR(av_q2d(view.videoRate), c.rate, 0.01) << c.text;
    EXPECT_NEAR(view.videoPackets, c.seconds * c.rate, 1.0) << c.text;
    EXPECT_NEAR(view.durationSec, c.seconds, 0.1) << c.text;
  }
}

TEST_F(EncoderFeaturesTest, AudioOptions) {
  ClipOptions opts;
  opts.channels = 6;
  opts.sampleRate = 48000;
  opts.audioCodec = "ac3";
  const QString source = Source("surround.mkv", opts);

  // 5.1 into an encoder that takes at most stereo becomes stereo instead of failing.
  QString output = PathOf("stereo.mp3.avi");
  TTerminateInfo end = Convert(source, output, " -c:a libmp3lame");
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  OutputView view = ReadOutput(output);
  EXPECT_EQ(view.channels, 2);
  EXPECT_EQ(view.sampleRate, 48000);

  output = PathOf("mono.mp4");
  end = Convert(source, output, " -b:a 64k -ac 1 -ar 22050 -vol 150");
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  view = ReadOutput(output);
  EXPECT_EQ(view.channels, 1);
  EXPECT_EQ(view.sampleRate, 22050);
  EXPECT_EQ(view.audioCodec, "aac");

  output = PathOf("quiet.avi");
  end = Convert(source, output, " -an");
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  view = ReadOutput(output);
  EXPECT_TRUE(view.audioCodec.isEmpty());
  EXPECT_EQ(view.videoPackets, 25);
}

// Decoded samples of the first audio stream, as floats in -1..1 (s16 output only).
double PeakOf(const QString &path) {
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
    return -1;
  avformat_find_stream_info(fmt, nullptr);
  const int audio = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  double peak = -1;
  if (audio >= 0) {
    const AVCodecParameters *par = fmt->streams[audio]->codecpar;
    AVCodecContext *dec = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(dec, par);
    avcodec_open2(dec, nullptr, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    peak = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == audio && avcodec_send_packet(dec, pkt) >= 0) {
        while (avcodec_receive_frame(dec, frame) >= 0) {
          const int n = frame->nb_samples * frame->ch_layout.nb_channels;
          if (frame->format == AV_SAMPLE_FMT_S16)
            for (int i = 0; i < n; ++i)
              peak = std::max(peak,
                              std::abs(reinterpret_cast<int16_t *>(frame->data[0])[i]) / 32768.0);
        }
      }
      av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
  }
  avformat_close_input(&fmt);
  return peak;
}

TEST_F(EncoderFeaturesTest, VolumeScalesBy256ths) {
  ClipOptions opts;
  opts.audioCodec = "pcm_s16le";
  const QString source = Source("tone.avi", opts);
  struct {
    const char *text;
    double ratio;
  } cases[] = {
      {" -c:a pcm_s16le", 1.0}, {" -c:a pcm_s16le -vol 128", 0.5}, {" -c:a pcm_s16le -vol 0", 0.0}};
  const double original = PeakOf(source);
  ASSERT_GT(original, 0.1);
  int n = 0;
  for (const auto &c : cases) {
    const QString output = PathOf(QStringLiteral("vol%1.avi").arg(n++));
    const TTerminateInfo end = Convert(source, output, c.text);
    ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
    EXPECT_NEAR(PeakOf(output), original * c.ratio, 0.01) << c.text;
  }
}

// Every packet of the first stream of each kind, as bytes.
QList<QByteArray> PacketsOf(const QString &path, AVMediaType type) {
  QList<QByteArray> packets;
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
    return packets;
  avformat_find_stream_info(fmt, nullptr);
  const int stream = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
  AVPacket *pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == stream)
      packets << QByteArray(reinterpret_cast<const char *>(pkt->data), pkt->size);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return packets;
}

TEST_F(EncoderFeaturesTest, StreamCopyKeepsPacketsBitIdentical) {
  const QString source = Source("copy.mkv");
  const QString output = PathOf("copied.mkv");
  const TTerminateInfo end = Convert(source, output, " -b:v 1000k -c:a copy -c:v copy");
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  EXPECT_EQ(PacketsOf(output, AVMEDIA_TYPE_VIDEO), PacketsOf(source, AVMEDIA_TYPE_VIDEO));
  EXPECT_EQ(PacketsOf(output, AVMEDIA_TYPE_AUDIO), PacketsOf(source, AVMEDIA_TYPE_AUDIO));
  EXPECT_FALSE(PacketsOf(output, AVMEDIA_TYPE_VIDEO).isEmpty());
}

TEST_F(EncoderFeaturesTest, CopiedVideoCannotBeHooked) {
  const QString source = Source();
  EXPECT_LT(Add(source, PathOf("x.mkv"), " -c:v copy", true), 0);
  EXPECT_TRUE(encoder_.LastError().contains("hook")) << encoder_.LastError().toStdString();
}

// The output window's way with a source without audio: a silent wave as second input, mapped.
TEST_F(EncoderFeaturesTest, MapsTheSilentWaveAsAudio) {
  ClipOptions opts;
  opts.audio = false;
  opts.durationSec = 1.0;
  const QString source = Source("mute.mkv", opts);

  // First the wave file itself, as the silent-track writer makes it.
  TWaveInputAdapter adapter;
  std::atomic<int64_t> buffers{0};
  adapter.OnReadWaveData = [&](uint8_t *buffer, int size, int64_t count, int channels) {
    if (count > 550000) return -1;
    auto *samples = reinterpret_cast<int16_t *>(buffer);
    for (int i = 0; i < size / 2 / channels * channels; ++i) samples[i] = 1;
    buffers = count + 1;
    return size;
  };
  const QString wave = PathOf("temp0.wav");
  TFFEncoder waveEncoder;
  bool waveDone = false;
  waveEncoder.OnTerminate = [&](const TTerminateInfo &info) {
    if (info.TaskIndex == -1) waveDone = true;
  };
  TInputOptions waveIn{QString(), "-f waveinput -ar 44100 -ac 2 -sample_fmt s16", &adapter};
  const int task = waveEncoder.AddTask(QString(), waveIn);
  ASSERT_GE(task, 0) << waveEncoder.LastError().toStdString();
  TOutputOptions waveOut;
  waveOut.OptionText = "-t 3";
  ASSERT_GE(waveEncoder.SetOutput(task, wave, waveOut), 0) << waveEncoder.LastError().toStdString();
  ASSERT_TRUE(waveEncoder.StartTask());
  QElapsedTimer clock;
  clock.start();
  while (!waveDone && clock.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(waveDone);
  const OutputView waveView = ReadOutput(wave);
  EXPECT_EQ(waveView.audioCodec, "pcm_s16le");
  EXPECT_EQ(waveView.channels, 2);
  EXPECT_NEAR(waveView.durationSec, 3.0, 0.03);
  EXPECT_NEAR(PeakOf(wave), 1 / 32768.0, 1e-9); // every sample is one step above zero
  // 3 s take 130 buffers; the reading stops once the encoding side has them, so at most a
  // queue's worth (8) and the buffers in hand on either side come on top.
  EXPECT_LE(buffers.load(), 130 + 8 + 3);

  // Then the task with the wave as second input.
  const int main = encoder_.AddTask(source, TInputOptions{source, QString(), nullptr});
  ASSERT_GE(main, 0);
  ASSERT_GE(encoder_.AddInput(main, wave, TInputOptions{wave, QString(), nullptr}), 0);
  TOutputOptions out;
  const QString output = PathOf("mapped.avi");
  out.OptionText = " -b:v 500k -b:a 128k -ac 2 -r 25 -map 0:0 -map 1:0";
  ASSERT_GE(encoder_.SetOutput(main, output, out), 0) << encoder_.LastError().toStdString();
  ASSERT_TRUE(encoder_.StartTask());
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(ends_.first().Completed) << ends_.first().ErrorText.toStdString();
  const OutputView view = ReadOutput(output);
  EXPECT_EQ(view.videoCodec, "mpeg4");
  EXPECT_EQ(view.audioCodec, "mp3");
  EXPECT_EQ(view.videoPackets, 25);

  // Nothing to draw: the video is copied and only the wave is encoded.
  ASSERT_TRUE(encoder_.ClearTasks());
  ends_.clear();
  const int copy = encoder_.AddTask(source, TInputOptions{source, QString(), nullptr});
  ASSERT_GE(encoder_.AddInput(copy, wave, TInputOptions{wave, QString(), nullptr}), 0);
  const QString copied = PathOf("mapped_copy.mkv");
  out.OptionText = " -b:a 128k -ac 2 -r 25 -c:v copy -map 0:0 -map 1:0";
  ASSERT_GE(encoder_.SetOutput(copy, copied, out), 0) << encoder_.LastError().toStdString();
  ASSERT_TRUE(encoder_.StartTask());
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(ends_.first().Completed) << ends_.first().ErrorText.toStdString();
  EXPECT_EQ(PacketsOf(copied, AVMEDIA_TYPE_VIDEO), PacketsOf(source, AVMEDIA_TYPE_VIDEO));
  EXPECT_GT(ReadOutput(copied).audioPackets, 0);

  // The wave outlasts the picture by 2 s; -shortest ends it with the picture.
  const double longSec = ReadOutput(output).durationSec;
  EXPECT_GT(longSec, 2.5) << "without -shortest the silence runs on";
  ASSERT_TRUE(encoder_.ClearTasks());
  ends_.clear();
  const int shortest = encoder_.AddTask(source, TInputOptions{source, QString(), nullptr});
  ASSERT_GE(encoder_.AddInput(shortest, wave, TInputOptions{wave, QString(), nullptr}), 0);
  const QString ended = PathOf("mapped_shortest.avi");
  out.OptionText = " -b:v 500k -b:a 128k -ac 2 -r 25 -map 0:0 -map 1:0 -shortest";
  ASSERT_GE(encoder_.SetOutput(shortest, ended, out), 0) << encoder_.LastError().toStdString();
  ASSERT_TRUE(encoder_.StartTask());
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(ends_.first().Completed) << ends_.first().ErrorText.toStdString();
  const OutputView endedView = ReadOutput(ended);
  EXPECT_EQ(endedView.videoPackets, 25);
  EXPECT_GT(endedView.audioPackets, 0);
  EXPECT_NEAR(endedView.durationSec, 1.0, 0.1) << "the sound ends with the picture";
}

TEST_F(EncoderFeaturesTest, RefusesAtSetUpWhatCannotRun) {
  const QString source = Source();
  struct {
    const char *name;
    const char *text;
    const char *error;
  } cases[] = {
      {"a.wmv", " -c:v wmv3", "Unknown encoder 'wmv3'"},
      {"b.avi", " -bogus 1", "Unrecognized option 'bogus'"},
      {"c.avi", " -c:v aac", "Encoder 'aac' is not an encoder of video"},
      {"d.avi", " -vf \"nosuchfilter=1\"", "Invalid filter chain 'nosuchfilter=1"},
      {"e.mp4", " -c:a wmav2", "cannot hold audio wmav2"},
      {"f.avi", " -map 0:7", "Stream map '0:7' matches no streams"},
      {"g.avi", " -map 1:0", "Invalid input file index in stream map '1:0'"},
      {"h.xyz", "", "Unable to find a suitable output format for"},
      {"i.avi", " -c:v copy -vf \"scale=160:120\"", "Filtering and stream copy cannot be used"},
      {"j.avi", " -c:a copy -vol 100", "Filtering and stream copy cannot be used"},
  };
  for (const auto &c : cases) {
    EXPECT_LT(Add(source, PathOf(c.name), c.text), 0) << c.text;
    EXPECT_TRUE(encoder_.LastError().contains(c.error)) << encoder_.LastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(PathOf(c.name))) << c.name;
  }
  EXPECT_LT(encoder_.AddTask(PathOf("missing.mp4"), {}), 0);
  EXPECT_TRUE(encoder_.LastError().contains("missing.mp4"));
}

// A typed job is what the task is set up and run with; its text is then only shown.
TEST_F(EncoderFeaturesTest, TakesATypedJobInsteadOfItsText) {
  const QString source = Source();
  const auto setOutput = [&](const QString &name, const QString &text, const OutputJob &job) {
    const int task = encoder_.AddTask(source, TInputOptions{source, QString(), nullptr});
    TOutputOptions out;
    out.FileName = PathOf(name);
    out.OptionText = text;
    out.Job = job;
    return task >= 0 && encoder_.SetOutput(task, out.FileName, out) >= 0 ? task : -1;
  };

  OutputJob unknownEncoder;
  unknownEncoder.VideoCodec = "wmv3";
  EXPECT_LT(setOutput("a.wmv", "", unknownEncoder), 0) << "the job is checked, not the text";
  EXPECT_TRUE(encoder_.LastError().contains("Unknown encoder 'wmv3'"))
      << encoder_.LastError().toStdString();
  EXPECT_TRUE(encoder_.ClearTasks());

  // A task that names a hardware encoder whose device does not open fails when it is set up.
  OutputJob hardware;
  hardware.VideoCodec = "h264_vaapi";
  QString deviceError;
  if (!OpenHardwareDevice(hardware.VideoCodec, deviceError)) {
    EXPECT_LT(setOutput("hw.mp4", "", hardware), 0);
    EXPECT_TRUE(encoder_.LastError().contains("The hardware encoder VAAPI (h264_vaapi) cannot"))
        << encoder_.LastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(PathOf("hw.mp4")));
    EXPECT_TRUE(encoder_.ClearTasks());
  }

  OutputJob small;
  small.VideoFilters = "scale=160:120";
  small.NoAudio = true;
  ends_.clear();
  const int task = setOutput("small.avi", " -bogus 1", small);
  ASSERT_GE(task, 0) << encoder_.LastError().toStdString();
  EXPECT_EQ(encoder_.GetOutputOptions(task).OptionText, " -bogus 1");
  ASSERT_TRUE(encoder_.StartTask());
  ASSERT_TRUE(RunToEnd());
  ASSERT_FALSE(ends_.isEmpty());
  EXPECT_TRUE(ends_.first().Completed) << ends_.first().ErrorText.toStdString();
  const OutputView view = ReadOutput(PathOf("small.avi"));
  EXPECT_EQ(view.width, 160);
  EXPECT_EQ(view.height, 120);
  EXPECT_EQ(view.audioPackets, 0);
  EXPECT_GT(view.videoPackets, 0);
}

TEST_F(EncoderFeaturesTest, NeverOverwritesUnlessTold) {
  const QString source = Source();
  EXPECT_LT(Add(source, source, " -c:v copy -c:a copy"), 0);
  const QString taken = Bytes("taken.avi", "keep me");
  EXPECT_LT(Add(source, taken, ""), 0);
  EXPECT_TRUE(encoder_.LastError().contains("already exists"));
  EXPECT_EQ(ReadAll(taken), "keep me");
  const TTerminateInfo end = Convert(source, taken, " -y");
  EXPECT_TRUE(end.Completed) << end.ErrorText.toStdString();
  EXPECT_TRUE(ReadOutput(taken).opened);
}

} // namespace
} // namespace orv::test
