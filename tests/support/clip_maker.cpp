/*
 * Writes small synthetic test clips with libavformat and libavcodec. ClipWriter takes the
 * container from the path, adds a video and/or audio encoder according to ClipOptions, then
 * produces frames in timestamp order, encodes them and muxes the packets. Video frames carry a
 * moving pattern or pseudo-random noise, and audio frames carry a 440 Hz sine. After the last
 * frame both encoders are flushed, then the trailer is written and the file closed. MakeClip runs
 * one writer, and ClipFrameCount turns a duration into a frame count.
 */
#include "support/clip_maker.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace orv::test {

namespace {

// Closes the file handle only when the muxer opened a real file (no AVFMT_NOFILE), then frees the
// context; a null context is ignored.
struct OutputCloser {
  void operator()(AVFormatContext *ctx) const {
    if (!ctx) return;
    if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
  }
};
// The FFmpeg free functions take a pointer to the pointer, so these deleters pass the address of
// their own copy.
struct CodecFreer {
  void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
struct FrameFreer {
  void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// Turns a negative FFmpeg error code into the library's message text.
QString ErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

// One encoded stream: its encoder, the muxer's stream, a reusable frame and two counters; a null
// codec means the track is unused.
struct Track {
  CodecPtr codec;
  AVStream *stream = nullptr;
  FramePtr frame;
  int64_t next = 0;  // pts of the next frame, in the codec's time base
  int64_t total = 0; // frames (video) or samples (audio) to write
};

// The output context, the tracks and the packet are members, so Fail can return at any step and
// the unique_ptr deleters release whatever was built.
class ClipWriter {
public:
  ClipWriter(const QString &path, const ClipOptions &opts) : path_(path), opts_(opts) {}

  // Both encoders are opened and their streams added before the file is opened and the header
  // written, because the header needs every stream's parameters.
  bool Run(QString &error) {
    AVFormatContext *raw = nullptr;
    const QByteArray name = QFile::encodeName(path_);
    int rc = avformat_alloc_output_context2(&raw, nullptr, nullptr, name.constData());
    if (rc < 0 || !raw) return Fail(error, QStringLiteral("no container for ") + path_, rc);
    out_.reset(raw);
    const QString suffix = QFileInfo(path_).suffix().toLower();

    if (opts_.video && !OpenVideo(error)) return false;
    if (opts_.audio && !OpenAudio(suffix, error)) return false;
    // Formats flagged AVFMT_NOFILE do their own I/O, so no file handle is opened for them.
    if (!(out_->oformat->flags & AVFMT_NOFILE)) {
      rc = avio_open(&out_->pb, name.constData(), AVIO_FLAG_WRITE);
      if (rc < 0) return Fail(error, QStringLiteral("cannot write"), rc);
    }
    rc = avformat_write_header(out_.get(), nullptr);
    if (rc < 0) return Fail(error, QStringLiteral("header"), rc);

    packet_.reset(av_packet_alloc());
    // Interleave by time so that the muxer never has to hold a whole stream back.
    for (;;) {
      const bool videoLeft = video_.codec && video_.next < video_.total;
      const bool audioLeft = audio_.codec && audio_.next < audio_.total;
      if (!videoLeft && !audioLeft) break;
      // When both tracks have frames left, the one whose next timestamp is earlier across the two
      // time bases goes first, and ties go to video. Example: video pts 3 at 1/25 s is 0.12 s, and
      // audio pts 4096 at 1/44100 s is about 0.093 s, so audio goes first.
      bool takeVideo = videoLeft;
      if (videoLeft && audioLeft)
        takeVideo = av_compare_ts(video_.next, video_.codec->time_base, audio_.next,
                                  audio_.codec->time_base) <= 0;
      if (takeVideo ? !WriteVideoFrame(error) : !WriteAudioFrame(error)) return false;
    }
    // Sending a null frame flushes each encoder, so delayed packets are written before the
    // trailer.
    for (Track *track : {&video_, &audio_})
      if (track->codec && !Encode(*track, nullptr, error)) return false;
    rc = av_write_trailer(out_.get());
    if (rc < 0) return Fail(error, QStringLiteral("trailer"), rc);
    // Resetting closes the file here, so it is complete when Run returns true.
    out_.reset();
    return true;
  }

private:
  // Appends the FFmpeg message only when rc is negative; it returns false every time, so callers
  // can return its result directly.
  static bool Fail(QString &error, const QString &what, int rc = 0) {
    error = rc < 0 ? what + QStringLiteral(": ") + ErrorText(rc) : what;
    return false;
  }

  bool OpenVideo(QString &error) {
    const AVCodec *encoder = nullptr;
    // A named codec must exist. Without a name, the container's default video encoder is tried,
    // then MPEG-4.
    if (!opts_.videoCodec.isEmpty())
      encoder = avcodec_find_encoder_by_name(opts_.videoCodec.toUtf8().constData());
    else
      encoder = avcodec_find_encoder(out_->oformat->video_codec);
    if (!encoder && opts_.videoCodec.isEmpty()) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) return Fail(error, QStringLiteral("no video encoder ") + opts_.videoCodec);
    video_.codec.reset(avcodec_alloc_context3(encoder));
    AVCodecContext *c = video_.codec.get();
    c->width = opts_.width;
    c->height = opts_.height;
    // The time base is the inverse of the frame rate, so pts advances by one per frame.
    c->time_base = AVRational{opts_.fpsDen, opts_.fpsNum};
    c->framerate = AVRational{opts_.fpsNum, opts_.fpsDen};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // Encoders that prefer full-range pictures (Motion JPEG) get the same planes as full range.
    for (const AVPixelFormat *f = encoder->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f) {
      if (*f == AV_PIX_FMT_YUV420P) break;
      if (*f == AV_PIX_FMT_YUVJ420P) {
        c->pix_fmt = AV_PIX_FMT_YUVJ420P;
        break;
      }
    }
    // Square pixels, so the display aspect follows width and height.
    c->sample_aspect_ratio = AVRational{1, 1};
    c->gop_size = opts_.gopSize;
    c->max_b_frames = opts_.maxBFrames;
    c->bit_rate = opts_.videoBitRate;
    c->thread_count = 1;
    if (QByteArray(encoder->name) == "libx264") {
      av_opt_set(c->priv_data, "preset", "veryfast", 0);
      av_opt_set(c->priv_data, "profile", "high", 0);
    }
    // Letting the quantiser go down to 1 allows noise frames to spend a high bit rate.
    if (opts_.noise) c->qmin = 1;
    // Containers that want codec headers up front get them as extradata.
    if (out_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(c, encoder, nullptr);
    if (rc < 0) return Fail(error, QStringLiteral("open video encoder"), rc);
    video_.stream = avformat_new_stream(out_.get(), nullptr);
    avcodec_parameters_from_context(video_.stream->codecpar, c);
    video_.stream->time_base = c->time_base;
    video_.stream->avg_frame_rate = c->framerate;
    // total counts frames and next is the pts of the next frame, both in units of one frame.
    video_.total = ClipFrameCount(opts_);
    video_.frame.reset(av_frame_alloc());
    video_.frame->format = c->pix_fmt;
    video_.frame->width = c->width;
    video_.frame->height = c->height;
    // Alignment 0 lets FFmpeg choose the buffer alignment.
    rc = av_frame_get_buffer(video_.frame.get(), 0);
    if (rc < 0) return Fail(error, QStringLiteral("video frame"), rc);
    return true;
  }

  bool OpenAudio(const QString &suffix, QString &error) {
    // Without an explicit codec, AVI and WAV files get 16-bit PCM and every other suffix gets AAC.
    QString name = opts_.audioCodec;
    if (name.isEmpty())
      name = suffix == QLatin1String("avi") || suffix == QLatin1String("wav")
                 ? QStringLiteral("pcm_s16le")
                 : QStringLiteral("aac");
    const AVCodec *encoder = avcodec_find_encoder_by_name(name.toUtf8().constData());
    if (!encoder) return Fail(error, QStringLiteral("no audio encoder ") + name);
    audio_.codec.reset(avcodec_alloc_context3(encoder));
    AVCodecContext *c = audio_.codec.get();
    // The encoder's first listed sample format is used; WriteAudioFrame only fills float, 16-bit
    // and 32-bit samples, packed or planar.
    c->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->sample_rate = opts_.sampleRate;
    av_channel_layout_default(&c->ch_layout, opts_.channels);
    c->bit_rate = opts_.audioBitRate;
    // The audio time base is one sample, so pts counts samples.
    c->time_base = AVRational{1, opts_.sampleRate};
    if (out_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(c, encoder, nullptr);
    if (rc < 0) return Fail(error, QStringLiteral("open audio encoder"), rc);
    audio_.stream = avformat_new_stream(out_.get(), nullptr);
    avcodec_parameters_from_context(audio_.stream->codecpar, c);
    audio_.stream->time_base = c->time_base;
    // With video, audio lasts as long as the frames do (frames x fpsDen / fpsNum seconds), so 50
    // frames at 25/1 give 2.0 s. Without video, durationSec decides. The sample total is that time
    // multiplied by the sample rate and rounded.
    const double seconds =
        opts_.video ? static_cast<double>(ClipFrameCount(opts_)) * opts_.fpsDen / opts_.fpsNum
                    : opts_.durationSec;
    audio_.total = std::llround(seconds * opts_.sampleRate);
    audio_.frame.reset(av_frame_alloc());
    audio_.frame->format = c->sample_fmt;
    audio_.frame->sample_rate = c->sample_rate;
    av_channel_layout_copy(&audio_.frame->ch_layout, &c->ch_layout);
    // An encoder with a fixed frame size needs exactly that many samples per frame; one reporting
    // 0 gets 1024.
    audio_.frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    rc = av_frame_get_buffer(audio_.frame.get(), 0);
    if (rc < 0) return Fail(error, QStringLiteral("audio frame"), rc);
    return true;
  }

  bool WriteVideoFrame(QString &error) {
    AVFrame *f = video_.frame.get();
    // The encoder may still reference the last frame's buffers; make_writable copies them first if
    // so, before they are overwritten.
    av_frame_make_writable(f);
    const int64_t index = video_.next;
    for (int plane = 0; plane < 3; ++plane) {
      // 4:2:0 chroma planes are half size, rounded up: a width of 97 gives 49.
      const int w = plane ? (f->width + 1) / 2 : f->width;
      const int h = plane ? (f->height + 1) / 2 : f->height;
      for (int y = 0; y < h; ++y) {
        uint8_t *row = f->data[plane] + int64_t{y} * f->linesize[plane];
        for (int x = 0; x < w; ++x) {
          // Noise uses a linear congruential step and takes its top byte, so every clip gets the
          // same noise from seed 12345.
          if (opts_.noise) {
            seed_ = seed_ * 1664525u + 1013904223u;
            row[x] = static_cast<uint8_t>(seed_ >> 24);
          } else if (plane == 0) {
            // Luma is a diagonal ramp shifted by 3 per frame, wrapping at 256; the U plane drifts
            // with the frame and the V plane with the row.
            row[x] = static_cast<uint8_t>(x + y + index * 3);
          } else {
            row[x] = static_cast<uint8_t>(plane == 1 ? 128 + index % 64 : 128 - y % 64);
          }
        }
      }
    }
    // pts is the frame index in the 1/fps time base.
    f->pts = video_.next++;
    return Encode(video_, f, error);
  }

  bool WriteAudioFrame(QString &error) {
    AVFrame *f = audio_.frame.get();
    av_frame_make_writable(f);
    const AVCodecContext *c = audio_.codec.get();
    // The last frame may be partial: samples beyond the total are written as silence, but the full
    // frame is still sent.
    const int samples =
        static_cast<int>(std::min<int64_t>(f->nb_samples, audio_.total - audio_.next));
    const int channels = c->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(c->sample_fmt);
    const AVSampleFormat packed = av_get_packed_sample_fmt(c->sample_fmt);
    for (int i = 0; i < f->nb_samples; ++i) {
      const double t = static_cast<double>(audio_.next + i) / c->sample_rate;
      const double v = i < samples ? 0.3 * std::sin(2.0 * M_PI * 440.0 * t) : 0.0;
      for (int ch = 0; ch < channels; ++ch) {
        const int plane = planar ? ch : 0;
        // Planar formats keep one plane per channel, indexed by sample; packed formats interleave
        // the channels in plane 0.
        const int slot = planar ? i : i * channels + ch;
        // The packed variant of the format decides the sample type for both layouts.
        if (packed == AV_SAMPLE_FMT_FLT)
          reinterpret_cast<float *>(f->data[plane])[slot] = static_cast<float>(v);
        else if (packed == AV_SAMPLE_FMT_S16)
          reinterpret_cast<int16_t *>(f->data[plane])[slot] = static_cast<int16_t>(v * 32767);
        else if (packed == AV_SAMPLE_FMT_S32)
          reinterpret_cast<int32_t *>(f->data[plane])[slot] = static_cast<int32_t>(v * 2.1e9);
        else
          return Fail(error, QStringLiteral("unsupported sample format"));
      }
    }
    f->pts = audio_.next;
    // next advances by the full frame size even on a partial last frame, which ends the loop in
    // Run.
    audio_.next += f->nb_samples;
    return Encode(audio_, f, error);
  }

  // A null frame starts draining. The loop then writes packets until EAGAIN, when the encoder
  // needs more input, or EOF, when it is drained.
  bool Encode(Track &track, AVFrame *frame, QString &error) {
    int rc = avcodec_send_frame(track.codec.get(), frame);
    if (rc < 0) return Fail(error, QStringLiteral("encode"), rc);
    for (;;) {
      rc = avcodec_receive_packet(track.codec.get(), packet_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return Fail(error, QStringLiteral("encode"), rc);
      // Video packets without a duration get one frame in the codec time base before rescaling.
      if (track.codec->codec_type == AVMEDIA_TYPE_VIDEO && packet_->duration == 0)
        packet_->duration = 1;
      // Timestamps are converted from the codec time base to the stream's time base, which the
      // muxer may have changed when writing the header.
      av_packet_rescale_ts(packet_.get(), track.codec->time_base, track.stream->time_base);
      packet_->stream_index = track.stream->index;
      rc = av_interleaved_write_frame(out_.get(), packet_.get());
      if (rc < 0) return Fail(error, QStringLiteral("write"), rc);
    }
  }

  QString path_;
  ClipOptions opts_;
  OutputPtr out_;
  Track video_;
  Track audio_;
  PacketPtr packet_;
  uint32_t seed_ = 12345;
};

} // namespace

// An explicit non-negative frame count wins. Otherwise the duration times fpsNum / fpsDen is
// rounded: 0.5 s at 30000/1001 gives round(14.985) = 15.
int ClipFrameCount(const ClipOptions &opts) {
  if (opts.frames >= 0) return opts.frames;
  return static_cast<int>(std::llround(opts.durationSec * opts.fpsNum / opts.fpsDen));
}

// The writer's text is copied into error whenever error is non-null, success included.
bool MakeClip(const QString &path, const ClipOptions &opts, QString *error) {
  QString why;
  ClipWriter writer(path, opts);
  const bool ok = writer.Run(why);
  if (error) *error = why;
  return ok;
}

// Reports whether the linked libavcodec has an encoder of that name.
bool HasEncoder(const char *name) {
  return avcodec_find_encoder_by_name(name) != nullptr;
}

} // namespace orv::test
