// Makes test clips and prints the digest of every decoded picture of a file, for comparing
// the outputs of two builds frame by frame (scripts/compare-outputs).
//
//   orvanel-frame-tool clip OUT [--seconds S] [--frames N] [--size WxH] [--codec NAME]
//                           [--audio-codec NAME] [--channels N] [--no-audio]
//   orvanel-frame-tool digests FILE
//   orvanel-frame-tool sound FILE
//   orvanel-frame-tool picture FILE INDEX OUT.png
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "support/clip_maker.h"

namespace {

int Usage() {
  std::fputs("usage: orvanel-frame-tool clip OUT [--seconds S] [--frames N] [--size WxH] "
             "[--codec NAME] [--audio-codec NAME] [--channels N] [--no-audio]\n"
             "       orvanel-frame-tool digests FILE\n"
             "       orvanel-frame-tool sound FILE\n"
             "       orvanel-frame-tool picture FILE INDEX OUT.png\n",
             stderr);
  return 2;
}

int MakeClip(const QStringList &args) {
  if (args.isEmpty()) return Usage();
  orv::test::ClipOptions opts;
  for (int i = 1; i < args.size(); ++i) {
    const QString &a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--seconds" && hasValue) {
      opts.durationSec = args[++i].toDouble();
    } else if (a == "--size" && hasValue) {
      const QStringList wh = args[++i].split('x');
      if (wh.size() != 2) return Usage();
      opts.width = wh[0].toInt();
      opts.height = wh[1].toInt();
    } else if (a == "--frames" && hasValue) {
      opts.frames = args[++i].toInt();
    } else if (a == "--codec" && hasValue) {
      opts.videoCodec = args[++i];
    } else if (a == "--audio-codec" && hasValue) {
      opts.audioCodec = args[++i];
    } else if (a == "--channels" && hasValue) {
      opts.channels = args[++i].toInt();
    } else if (a == "--no-audio") {
      opts.audio = false;
    } else {
      return Usage();
    }
  }
  QString error;
  if (!orv::test::MakeClip(args[0], opts, &error)) {
    std::fprintf(stderr, "orvanel-frame-tool: %s\n", qPrintable(error));
    return 1;
  }
  return 0;
}

// One line per decoded picture: its index and the MD5 of its RGB24 pixels; with pictureIndex
// set, that picture is written to pictureFile instead.
int Digests(const QString &file, int pictureIndex = -1, const QString &pictureFile = {}) {
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, QFile::encodeName(file).constData(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(fmt, nullptr) < 0) {
    std::fprintf(stderr, "orvanel-frame-tool: cannot open %s\n", qPrintable(file));
    return 1;
  }
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) {
    avformat_close_input(&fmt);
    std::fprintf(stderr, "orvanel-frame-tool: no video in %s\n", qPrintable(file));
    return 1;
  }
  const AVCodecParameters *par = fmt->streams[stream]->codecpar;
  AVCodecContext *dec = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
  avcodec_parameters_to_context(dec, par);
  dec->thread_count = 1;
  avcodec_open2(dec, dec->codec, nullptr);
  AVPacket *pkt = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  SwsContext *sws = nullptr;
  int index = 0;
  const auto drain = [&] {
    while (avcodec_receive_frame(dec, frame) == 0) {
      sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                 nullptr, nullptr);
      QByteArray rgb(frame->width * frame->height * 3, '\0');
      uint8_t *dst[1] = {reinterpret_cast<uint8_t *>(rgb.data())};
      const int pitch[1] = {frame->width * 3};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, pitch);
      if (index == pictureIndex)
        QImage(reinterpret_cast<const uchar *>(rgb.constData()), frame->width, frame->height,
               pitch[0], QImage::Format_RGB888)
            .save(pictureFile);
      if (pictureIndex >= 0) {
        ++index;
        continue;
      }
      std::printf("%d %s\n", index++,
                  QCryptographicHash::hash(rgb, QCryptographicHash::Md5).toHex().constData());
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0) drain();
    av_packet_unref(pkt);
  }
  avcodec_send_packet(dec, nullptr);
  drain();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return index > 0 ? 0 : 1;
}

// One line per packet of the first sound stream: its time and the MD5 of its bytes. The
// encoders are deterministic, so the same samples in give the same lines; nothing for a file
// without sound.
int SoundDigests(const QString &file) {
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, QFile::encodeName(file).constData(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(fmt, nullptr) < 0) {
    std::fprintf(stderr, "orvanel-frame-tool: cannot open %s\n", qPrintable(file));
    return 1;
  }
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVPacket *pkt = av_packet_alloc();
  while (stream >= 0 && av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == stream)
      std::printf(
          "%lld %s\n", static_cast<long long>(pkt->pts),
          QCryptographicHash::hash(QByteArrayView(pkt->data, pkt->size), QCryptographicHash::Md5)
              .toHex()
              .constData());
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  const QStringList args = app.arguments().mid(1);
  if (args.size() >= 2 && args[0] == "clip") return MakeClip(args.mid(1));
  if (args.size() == 2 && args[0] == "digests") return Digests(args[1]);
  if (args.size() == 2 && args[0] == "sound") return SoundDigests(args[1]);
  if (args.size() == 4 && args[0] == "picture") return Digests(args[1], args[2].toInt(), args[3]);
  return Usage();
}
