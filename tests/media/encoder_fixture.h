#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include "media/ff_encoder.h"
#include "media/media_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orv::test {

// What the libraries read back from an output file.
struct OutputView {
  bool opened = false;
  QString format;
  QString videoCodec;
  QString audioCodec;
  int width = 0;
  int height = 0;
  double displayAspect = 0; // width/height times the sample aspect
  AVRational videoRate{0, 1};
  int videoPackets = 0;
  int audioPackets = 0;
  int channels = 0;
  int sampleRate = 0;
  uint32_t videoTag = 0;
  double durationSec = 0;
};

inline OutputView ReadOutput(const QString &path) {
  OutputView view;
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
    return view;
  view.opened = true;
  avformat_find_stream_info(fmt, nullptr);
  view.format = fmt->iformat->name;
  view.durationSec = fmt->duration > 0 ? fmt->duration / 1e6 : 0;
  int video = -1, audio = -1;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream *st = fmt->streams[i];
    const AVCodecParameters *par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) {
      video = int(i);
      view.videoCodec = avcodec_get_name(par->codec_id);
      view.width = par->width;
      view.height = par->height;
      view.videoTag = par->codec_tag;
      view.videoRate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
      const AVRational sar = st->sample_aspect_ratio.num    ? st->sample_aspect_ratio
                             : par->sample_aspect_ratio.num ? par->sample_aspect_ratio
                                                            : AVRational{1, 1};
      view.displayAspect = par->height ? double(par->width) / par->height * av_q2d(sar) : 0;
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && audio < 0) {
      audio = int(i);
      view.audioCodec = avcodec_get_name(par->codec_id);
      view.channels = par->ch_layout.nb_channels;
      view.sampleRate = par->sample_rate;
    }
  }
  AVPacket *pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == video) ++view.videoPackets;
    if (pkt->stream_index == audio) ++view.audioPackets;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return view;
}

// Runs an encoder's tasks with the event loop turning, as the program does, and records the
// events in the order they came.
class EncoderFixture : public MediaFixture {
protected:
  EncoderFixture() {
    encoder_.OnProgress = [this](const TProgressInfo &info) {
      progress_ << info;
      eventsOnMainThread_ &= QThread::currentThread() == qApp->thread();
    };
    encoder_.OnTerminate = [this](const TTerminateInfo &info) {
      ends_ << info;
      eventsOnMainThread_ &= QThread::currentThread() == qApp->thread();
    };
  }

  // Turns the event loop until the final record came, or the time is up.
  bool RunToEnd(int timeoutMs = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (!ends_.isEmpty() && ends_.last().TaskIndex == -1) return true;
      if (!encoder_.Working()) {
        QCoreApplication::processEvents();
        if (!ends_.isEmpty() && ends_.last().TaskIndex == -1) return true;
      }
      QThread::msleep(2);
    }
    return false;
  }

  // Adds one task of input and output text; the index, or -1 with the encoder's LastError.
  int Add(const QString &input, const QString &output, const QString &text, bool hook = false) {
    const int task = encoder_.AddTask(input, TInputOptions{input, QString(), nullptr});
    if (task < 0) return -1;
    TOutputOptions out;
    out.FileName = output;
    out.OptionText = text;
    out.VideoInputHook = hook;
    return encoder_.SetOutput(task, output, out) < 0 ? -1 : task;
  }

  // Converts input into output with the text; the task's termination record.
  // A task still running after timeoutMs is stopped, so that a runaway fails only its test.
  TTerminateInfo Convert(const QString &input, const QString &output, const QString &text,
                         bool hook = false, int timeoutMs = 120000) {
    ends_.clear();
    const int task = Add(input, output, text, hook);
    if (task < 0) {
      ADD_FAILURE() << "refused: " << encoder_.LastError().toStdString();
      return {};
    }
    EXPECT_TRUE(encoder_.StartTask());
    if (!RunToEnd(timeoutMs)) {
      ADD_FAILURE() << "still running after " << timeoutMs << " ms";
      encoder_.Stop();
      QCoreApplication::processEvents();
    }
    EXPECT_TRUE(encoder_.ClearTasks());
    for (const TTerminateInfo &end : ends_)
      if (end.TaskIndex == task) return end;
    ADD_FAILURE() << "no termination record";
    return {};
  }

  TFFEncoder encoder_;
  QList<TProgressInfo> progress_;
  QList<TTerminateInfo> ends_;
  bool eventsOnMainThread_ = true;
};

} // namespace orv::test
