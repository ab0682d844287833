#include "media/transcode_output.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include "media/av_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

void FilterGraphFreer::operator()(AVFilterGraph *graph) const {
  avfilter_graph_free(&graph);
}

void OutputContextCloser::operator()(AVFormatContext *ctx) const {
  if (!ctx) return;
  if (ctx->flags & AVFMT_FLAG_CUSTOM_IO) {
    if (ctx->pb) av_freep(&ctx->pb->buffer);
    avio_context_free(&ctx->pb);
  } else if (ctx->oformat && !(ctx->oformat->flags & AVFMT_NOFILE)) {
    avio_closep(&ctx->pb);
  }
  avformat_free_context(ctx);
}

namespace {

// A dry run writes its header here and forgets it. Seekable, as some muxers insist.
int DiscardWrite(void *, uint8_t *, int size) {
  return size;
}
int64_t DiscardSeek(void *, int64_t offset, int whence) {
  return whence == AVSEEK_SIZE ? -1 : offset;
}

// A real run writes through the descriptor of its exclusively created temporary, so that
// nothing ever opens the file again by name.
int FdWrite(void *opaque, uint8_t *buffer, int size) {
  const int fd = *static_cast<const int *>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, buffer + done, size_t(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    done += int(n);
  }
  return size;
}
int64_t FdSeek(void *opaque, int64_t offset, int whence) {
  const int fd = *static_cast<const int *>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  const off_t at = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

// A second, reading view of the output, for a muxer that reads back what it wrote (MP4's
// faststart pass). It keeps its own position: the writing context's is left alone.
struct ReadBack {
  int fd = -1;
  int64_t position = 0;
};
int ReadBackRead(void *opaque, uint8_t *buffer, int size) {
  auto *r = static_cast<ReadBack *>(opaque);
  for (;;) {
    const ssize_t n = ::pread(r->fd, buffer, size_t(size), off_t(r->position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    r->position += n;
    return int(n);
  }
}
int64_t ReadBackSeek(void *opaque, int64_t offset, int whence) {
  auto *r = static_cast<ReadBack *>(opaque);
  struct stat st;
  if (fstat(r->fd, &st) != 0) return AVERROR(errno);
  switch (whence & ~AVSEEK_FORCE) {
  case AVSEEK_SIZE:
    return int64_t(st.st_size);
  case SEEK_SET:
    r->position = offset;
    break;
  case SEEK_CUR:
    r->position += offset;
    break;
  case SEEK_END:
    r->position = int64_t(st.st_size) + offset;
    break;
  default:
    return AVERROR(EINVAL);
  }
  return r->position;
}

// The muxer may open its own output again for reading, and nothing else: never by name.
int OpenOwnOutput(AVFormatContext *s, AVIOContext **pb, const char *url, int flags,
                  AVDictionary **) {
  const int *fd = static_cast<const int *>(s->opaque);
  if (!fd || *fd < 0 || flags != AVIO_FLAG_READ || !s->url || std::strcmp(url, s->url) != 0)
    return AVERROR(EPERM);
  constexpr int kBufferSize = 64 * 1024;
  auto *reader = new ReadBack{*fd, 0};
  auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
  *pb = buffer ? avio_alloc_context(buffer, kBufferSize, 0, reader, &ReadBackRead, nullptr,
                                    &ReadBackSeek)
               : nullptr;
  if (!*pb) {
    av_free(buffer);
    delete reader;
    return AVERROR(ENOMEM);
  }
  return 0;
}
int CloseOwnOutput(AVFormatContext *, AVIOContext *pb) {
  if (!pb) return 0;
  delete static_cast<ReadBack *>(pb->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  return 0;
}

// A buffered IO context over callbacks; freed by OutputContextCloser.
AVIOContext *CallbackIo(void *opaque, int (*write)(void *, uint8_t *, int),
                        int64_t (*seek)(void *, int64_t, int)) {
  constexpr int kBufferSize = 64 * 1024;
  auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
  AVIOContext *io =
      buffer ? avio_alloc_context(buffer, kBufferSize, 1, opaque, nullptr, write, seek) : nullptr;
  if (!io) av_free(buffer);
  return io;
}

// RV10 numbers a picture's blocks of 16x16 pixels in 12 bits.
bool FitsRealVideo10(int width, int height) {
  return int64_t((width + 15) / 16) * ((height + 15) / 16) < 4096;
}

// The RealMedia muxer refuses packets over 64 KiB. A rate-control buffer below that, filled
// up again before every frame, makes the encoder encode a frame that would not fit once more
// at a higher quantiser. A bit rate that frames of that size cannot carry is lowered to what
// they can.
constexpr int kRealVideoFrameBits = 60 * 1024 * 8;

void LimitRealVideoFrames(AVCodecContext *enc, AVRational rate) {
  const double fps = std::max(1.0, av_q2d(rate));
  const int buffer = enc->rc_buffer_size > 0 ? std::min(enc->rc_buffer_size, kRealVideoFrameBits)
                                             : kRealVideoFrameBits;
  enc->rc_buffer_size = buffer;
  enc->rc_initial_buffer_occupancy = buffer;
  const auto carried = int64_t(0.75 * buffer * fps);
  if (enc->bit_rate > carried) enc->bit_rate = carried;
  enc->rc_max_rate = std::max<int64_t>(enc->rc_max_rate, int64_t(buffer * fps));
  if (enc->rc_min_rate > enc->bit_rate) enc->rc_min_rate = 0;
}

// A container whose sound has no times of its own: it plays from the first sample stored, so
// an encoder's priming delay cannot be skipped on playback.
bool StoresPrimingDelay(const AVOutputFormat *format) {
  return std::strcmp(format->name, "avi") != 0;
}

// Encoders tried, in order, when a container's own default cannot be encoded here.
const char *const kVideoFallbacks[] = {"libx264", "mpeg4", "mpeg2video", "h263", nullptr};
const char *const kAudioFallbacks[] = {"aac", "libmp3lame", "ac3", "mp2", "pcm_s16le", nullptr};

QString LayoutText(const AVChannelLayout &layout) {
  char buf[128] = {};
  av_channel_layout_describe(&layout, buf, sizeof buf);
  return QString::fromLatin1(buf);
}

// The rate closest to the wanted one among those the encoder takes (all when it lists none).
int ChooseSampleRate(const AVCodec *codec, int wanted) {
  if (!codec->supported_samplerates) return wanted;
  int best = codec->supported_samplerates[0];
  for (const int *r = codec->supported_samplerates; *r; ++r) {
    if (*r == wanted) return wanted;
    if (std::abs(*r - wanted) < std::abs(best - wanted)) best = *r;
  }
  return best;
}

// The wanted channel count if the encoder takes it; else the most channels it takes up to
// that count (5.1 into a stereo-only encoder becomes stereo), else its smallest layout.
void ChooseLayout(const AVCodec *codec, int wanted, AVChannelLayout &out) {
  av_channel_layout_uninit(&out);
  if (!codec->ch_layouts) {
    av_channel_layout_default(&out, wanted);
    return;
  }
  const AVChannelLayout *best = nullptr;
  const AVChannelLayout *smallest = nullptr;
  for (const AVChannelLayout *l = codec->ch_layouts; l->nb_channels; ++l) {
    if (!smallest || l->nb_channels < smallest->nb_channels) smallest = l;
    if (l->nb_channels <= wanted && (!best || l->nb_channels > best->nb_channels)) best = l;
  }
  av_channel_layout_copy(&out, best ? best : smallest);
}

AVSampleFormat ChooseSampleFormat(const AVCodec *codec, const QString &wantedName,
                                  AVSampleFormat input) {
  const AVSampleFormat wanted =
      wantedName.isEmpty() ? input : av_get_sample_fmt(wantedName.toUtf8().constData());
  if (!codec->sample_fmts) return wanted;
  for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == wanted) return wanted;
  // The same layout of samples in another width beats a change of layout.
  for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (av_sample_fmt_is_planar(*f) == av_sample_fmt_is_planar(wanted)) return *f;
  return codec->sample_fmts[0];
}

} // namespace

OutputWriter::~OutputWriter() {
  muxer_.reset(); // before the temporary's descriptor closes
}

bool OutputWriter::ChooseFormat(QString &error) {
  const QByteArray name = job_.FormatName.toUtf8();
  const QByteArray file = QFile::encodeName(fileName_);
  format_ = av_guess_format(name.isEmpty() ? nullptr : name.constData(), file.constData(), nullptr);
  if (!format_) {
    error = name.isEmpty()
                ? QStringLiteral("Unable to find a suitable output format for '%1'").arg(fileName_)
                : QStringLiteral("Requested output format '%1' is not a suitable "
                                 "output format")
                      .arg(job_.FormatName);
    return false;
  }
  return true;
}

const AVCodec *OutputWriter::ChooseEncoder(bool video, QString &error) const {
  const QString &name = video ? job_.VideoCodec : job_.AudioCodec;
  const AVMediaType type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
  // A stream encoded although the job copies (a further sound track the container cannot
  // take as it is) gets the container's encoder.
  if (!name.isEmpty() && name != u"copy") {
    const AVCodec *codec = avcodec_find_encoder_by_name(name.toUtf8().constData());
    if (!codec) {
      error = QStringLiteral("Unknown encoder '%1'").arg(name);
      return nullptr;
    }
    if (codec->type != type) {
      error = QStringLiteral("Encoder '%1' is not an encoder of %2")
                  .arg(name, video ? "video" : "audio");
      return nullptr;
    }
    return codec;
  }
  const AVCodecID id =
      av_guess_codec(format_, nullptr, QFile::encodeName(fileName_).constData(), nullptr, type);
  if (id == AV_CODEC_ID_NONE) return nullptr;
  if (const AVCodec *codec = avcodec_find_encoder(id)) return codec;
  // The container's default has no encoder in these libraries (AMR-NB for 3GP): take the
  // best one the container accepts instead of failing.
  for (const char *const *n = video ? kVideoFallbacks : kAudioFallbacks; *n; ++n) {
    const AVCodec *codec = avcodec_find_encoder_by_name(*n);
    if (codec && avformat_query_codec(format_, codec->id, FF_COMPLIANCE_NORMAL) == 1) return codec;
  }
  error = QStringLiteral("No %1 encoder for the container '%2'")
              .arg(video ? "video" : "audio", format_->name);
  return nullptr;
}

bool OutputWriter::BuildGraph(Stream &out, const char *source, const char *sink,
                              const QString &sourceArgs, const QString &chain, QString &error) {
  out.graph.reset(avfilter_graph_alloc());
  if (!out.graph) {
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  // The command-line tool's default for scalers made inside the graph.
  out.graph->scale_sws_opts = av_strdup("flags=bicubic");
  int rc = avfilter_graph_create_filter(&out.source, avfilter_get_by_name(source), "in",
                                        sourceArgs.toUtf8().constData(), nullptr, out.graph.get());
  if (rc >= 0)
    rc = avfilter_graph_create_filter(&out.sink, avfilter_get_by_name(sink), "out", nullptr,
                                      nullptr, out.graph.get());
  if (rc < 0) {
    error = QStringLiteral("Cannot set up the filters: %1").arg(AvError(rc));
    return false;
  }
  AVFilterInOut *outputs = avfilter_inout_alloc();
  AVFilterInOut *inputs = avfilter_inout_alloc();
  if (!outputs || !inputs) {
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  outputs->name = av_strdup("in");
  outputs->filter_ctx = out.source;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = out.sink;
  rc = avfilter_graph_parse_ptr(out.graph.get(), chain.toUtf8().constData(), &inputs, &outputs,
                                nullptr);
  avfilter_inout_free(&outputs);
  avfilter_inout_free(&inputs);
  if (rc < 0) {
    error = QStringLiteral("Invalid filter chain '%1': %2").arg(chain, AvError(rc));
    return false;
  }
  for (unsigned i = 0; out.device && i < out.graph->nb_filters; ++i) {
    AVFilterContext *filter = out.graph->filters[i];
    if (std::strcmp(filter->filter->name, "hwupload") == 0)
      filter->hw_device_ctx = av_buffer_ref(out.device.get());
  }
  rc = avfilter_graph_config(out.graph.get(), nullptr);
  if (rc < 0) {
    error = QStringLiteral("Cannot configure the filters '%1': %2").arg(chain, AvError(rc));
    return false;
  }
  return true;
}

int OutputWriter::ThreadCount() const {
  // A dry run only checks that the encoder opens: one thread spares a batch the set-up of many
  // for every file it queues.
  if (dryRun_) return 1;
  // Without -threads, as many as the codec finds useful, as the command-line tool does: the
  // library's own default is one thread.
  return job_.Threads >= 0 ? job_.Threads : 0;
}

namespace {

bool IsFullRangeFormat(AVPixelFormat format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
         format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
         format == AV_PIX_FMT_YUVJ411P;
}

// Written on every output, so that every player shows the same colours. The pictures keep the
// source's matrix through the hook (its way to BGRA and back uses one matrix both ways) and
// the filters, so the source's tags describe them; a source that states none gets what players
// assume for its size.
void SetColourTags(const StreamLink &link, AVCodecContext &enc) {
  const AVCodecParameters *in = link.InParameters.get();
  const bool hd = link.Height > 576 || link.Width > 1024;
  const bool pal = !hd && link.Height == 576;
  enc.colorspace = in && in->color_space != AVCOL_SPC_UNSPECIFIED ? in->color_space
                   : hd                                           ? AVCOL_SPC_BT709
                   : pal                                          ? AVCOL_SPC_BT470BG
                                                                  : AVCOL_SPC_SMPTE170M;
  enc.color_primaries = in && in->color_primaries != AVCOL_PRI_UNSPECIFIED ? in->color_primaries
                        : hd                                               ? AVCOL_PRI_BT709
                        : pal                                              ? AVCOL_PRI_BT470BG
                                                                           : AVCOL_PRI_SMPTE170M;
  enc.color_trc = in && in->color_trc != AVCOL_TRC_UNSPECIFIED ? in->color_trc
                  : hd                                         ? AVCOL_TRC_BT709
                                                               : AVCOL_TRC_SMPTE170M;
  // The range the encoder's pictures are in: a full-range format says so; the filters turn a
  // full-range format into a studio one, and BGRA always becomes studio range; otherwise the
  // decoder's pictures pass with the range they had.
  if (IsFullRangeFormat(enc.pix_fmt))
    enc.color_range = AVCOL_RANGE_JPEG;
  else if (link.VideoFormat == AV_PIX_FMT_BGRA || IsFullRangeFormat(link.DecodedFormat))
    enc.color_range = AVCOL_RANGE_MPEG;
  else
    enc.color_range =
        in && in->color_range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

} // namespace

bool OutputWriter::OpenVideo(StreamLink &link, Stream &out, const AVCodec *codec, QString &error) {
  // Output rate: -r, else the input's; always constant, so that variable-rate sources suit
  // every container, and one the encoder takes.
  AVRational rate{job_.FrameRateNum, job_.FrameRateDen};
  if (rate.num <= 0 || rate.den <= 0) {
    rate = link.InFrameRate;
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 240 || av_q2d(rate) < 1)
      rate = AVRational{25, 1};
  }
  if (codec->supported_framerates)
    rate = codec->supported_framerates[av_find_nearest_q_idx(rate, codec->supported_framerates)];
  av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
  link.KeptRate = job_.VideoFilters.trimmed().isEmpty() ? rate : AVRational{0, 1};

  const HardwareEncoding hardware = HardwareEncodingOf(QString::fromLatin1(codec->name));
  if (hardware.Device != AV_HWDEVICE_TYPE_NONE) {
    out.device = OpenHardwareDevice(QString::fromLatin1(codec->name), error);
    if (!out.device) return false;
  }

  AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
  if (hardware.UploadsPictures) {
    pixFmt = AV_PIX_FMT_NV12; // what the devices take in, uploaded at the end of the filters
  } else if (!job_.PixelFormat.isEmpty()) {
    pixFmt = av_get_pix_fmt(job_.PixelFormat.toUtf8().constData());
    if (pixFmt == AV_PIX_FMT_NONE) {
      error = QStringLiteral("Unknown pixel format '%1'").arg(job_.PixelFormat);
      return false;
    }
  } else if (codec->pix_fmts) {
    // 8-bit 4:2:0 wherever the encoder has it: what every player and device these formats
    // promise decodes (a 4:2:2 or 10-bit source would otherwise make High 4:2:2 or High 10
    // H.264). A full-range source keeps its range where the encoder takes it. Else chosen
    // against the decoder's format, not the hook's BGRA, so that a hook does not turn 4:2:0
    // video into 4:4:4.
    const AVPixelFormat wanted =
        link.DecodedFormat == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    for (const AVPixelFormat *f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
      if (*f == wanted) pixFmt = wanted;
    if (pixFmt == AV_PIX_FMT_NONE)
      pixFmt = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, link.DecodedFormat, 0, nullptr);
  } else {
    pixFmt = link.DecodedFormat;
  }

  QStringList chain;
  if (!job_.VideoFilters.trimmed().isEmpty()) chain << job_.VideoFilters;
  if (job_.Width > 0) chain << QStringLiteral("scale=%1:%2").arg(job_.Width).arg(job_.Height);
  chain << QStringLiteral("fps=%1/%2").arg(rate.num).arg(rate.den);
  if (job_.DurationUs > 0) chain << QStringLiteral("trim=duration=%1us").arg(job_.DurationUs);
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(pixFmt);
  const bool wholeMacroblocks =
      codec && (codec->id == AV_CODEC_ID_RV10 || codec->id == AV_CODEC_ID_RV20);
  if (wholeMacroblocks) // RealVideo encoders take only sizes in whole 16-pixel blocks
    chain << QStringLiteral("scale=trunc(iw/16)*16:trunc(ih/16)*16");
  else if (desc && (desc->log2_chroma_w || desc->log2_chroma_h))
    chain << QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2"); // subsampled: even sizes
  chain << QStringLiteral("format=pix_fmts=%1").arg(av_get_pix_fmt_name(pixFmt));
  if (hardware.UploadsPictures) chain << QStringLiteral("hwupload");
  const AVRational sar = link.SampleAspect.num > 0 ? link.SampleAspect : AVRational{1, 1};
  const QString args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:"
                                      "pixel_aspect=%6/%7")
                           .arg(link.Width)
                           .arg(link.Height)
                           .arg(int(link.VideoFormat))
                           .arg(link.InTimeBase.num)
                           .arg(link.InTimeBase.den)
                           .arg(sar.num)
                           .arg(sar.den);
  if (!BuildGraph(out, "buffer", "buffersink", args, chain.join(u','), error)) return false;
  if (codec->id == AV_CODEC_ID_RV10 &&
      !FitsRealVideo10(av_buffersink_get_w(out.sink), av_buffersink_get_h(out.sink))) {
    // The container's default cannot code pictures this large; its other codec can.
    const AVCodec *rv20 = avcodec_find_encoder(AV_CODEC_ID_RV20);
    if (!job_.VideoCodec.isEmpty() || !rv20) {
      error = QStringLiteral("The video encoder '%1' takes pictures of fewer than 4096 blocks of "
                             "16x16 pixels, not %2x%3: choose RV20 or a smaller frame size")
                  .arg(codec->name)
                  .arg(av_buffersink_get_w(out.sink))
                  .arg(av_buffersink_get_h(out.sink));
      return false;
    }
    codec = rv20;
  }

  AVCodecContext *enc = avcodec_alloc_context3(codec);
  out.codec.reset(enc);
  if (!enc) {
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  enc->width = av_buffersink_get_w(out.sink);
  enc->height = av_buffersink_get_h(out.sink);
  enc->pix_fmt = AVPixelFormat(av_buffersink_get_format(out.sink));
  if (AVBufferRef *frames = av_buffersink_get_hw_frames_ctx(out.sink)) {
    enc->hw_frames_ctx = av_buffer_ref(frames);
    if (!enc->hw_frames_ctx) {
      error = AvError(AVERROR(ENOMEM));
      return false;
    }
  }
  enc->time_base = av_inv_q(rate);
  enc->framerate = rate;
  if (job_.AspectNum > 0)
    enc->sample_aspect_ratio =
        av_mul_q(AVRational{job_.AspectNum, job_.AspectDen}, AVRational{enc->height, enc->width});
  else
    enc->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(out.sink);
  if (job_.VideoBitRate >= 0) enc->bit_rate = job_.VideoBitRate;
  if (job_.VideoMaxRate >= 0) enc->rc_max_rate = job_.VideoMaxRate;
  if (job_.VideoMinRate >= 0) enc->rc_min_rate = job_.VideoMinRate;
  if (job_.VideoBufferSize >= 0) enc->rc_buffer_size = int(job_.VideoBufferSize);
  if (job_.GopSize >= 0) enc->gop_size = job_.GopSize;
  if (job_.QScale >= 0) {
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = int(std::lround(FF_QP2LAMBDA * job_.QScale));
  }
  SetColourTags(link, *enc);
  enc->thread_count = ThreadCount();
  if (job_.VideoStrict != INT_MIN) enc->strict_std_compliance = job_.VideoStrict;
  if (wholeMacroblocks) LimitRealVideoFrames(enc, rate);
  if (format_->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary *settings = nullptr;
  for (const auto &[name, value] : job_.VideoCodecOptions)
    av_dict_set(&settings, name.toUtf8().constData(), value.toUtf8().constData(), 0);
  int rc = avcodec_open2(enc, codec, &settings);
  // A setting the encoder does not have would be ignored in silence.
  const AVDictionaryEntry *unused = av_dict_get(settings, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  const QString unusedName = unused ? QString::fromUtf8(unused->key) : QString();
  av_dict_free(&settings);
  if (rc >= 0 && !unusedName.isEmpty()) {
    error =
        QStringLiteral("The video encoder '%1' has no setting '%2'").arg(codec->name, unusedName);
    return false;
  }
  if (rc < 0) {
    error = QStringLiteral("Cannot open the video encoder '%1' at %2x%3: %4")
                .arg(codec->name)
                .arg(enc->width)
                .arg(enc->height)
                .arg(AvError(rc));
    return false;
  }
  rc = avcodec_parameters_from_context(out.stream->codecpar, enc);
  if (rc < 0) {
    error = AvError(rc);
    return false;
  }
  if (job_.VideoTag) out.stream->codecpar->codec_tag = job_.VideoTag;
  out.stream->time_base = enc->time_base;
  out.stream->avg_frame_rate = rate;
  out.stream->r_frame_rate = rate;
  out.stream->sample_aspect_ratio = enc->sample_aspect_ratio;
  return true;
}

bool OutputWriter::OpenAudio(StreamLink &link, Stream &out, const AVCodec *codec, QString &error) {
  const int sampleRate =
      ChooseSampleRate(codec, job_.SampleRate > 0 ? job_.SampleRate : link.SampleRate);
  AVChannelLayout layout{};
  ChooseLayout(codec, job_.Channels > 0 ? job_.Channels : link.Layout.nb_channels, layout);
  const QString layoutText = LayoutText(layout);
  const AVSampleFormat sampleFmt = ChooseSampleFormat(codec, job_.SampleFormat, link.SampleFormat);
  if (sampleFmt == AV_SAMPLE_FMT_NONE) {
    av_channel_layout_uninit(&layout);
    error = QStringLiteral("Unknown sample format '%1'").arg(job_.SampleFormat);
    return false;
  }

  AVCodecContext *enc = avcodec_alloc_context3(codec);
  out.codec.reset(enc);
  if (!enc) {
    av_channel_layout_uninit(&layout);
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  enc->sample_rate = sampleRate;
  enc->sample_fmt = sampleFmt;
  av_channel_layout_copy(&enc->ch_layout, &layout);
  av_channel_layout_uninit(&layout);
  enc->time_base = AVRational{1, sampleRate};
  if (job_.AudioBitRate >= 0) enc->bit_rate = job_.AudioBitRate;
  if (job_.AudioStrict != INT_MIN) enc->strict_std_compliance = job_.AudioStrict;
  enc->thread_count = ThreadCount();
  if (format_->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(enc, codec, nullptr);
  if (rc < 0) {
    error = QStringLiteral("Cannot open the audio encoder '%1' (%2 Hz, %3): %4")
                .arg(codec->name)
                .arg(sampleRate)
                .arg(layoutText, AvError(rc));
    return false;
  }

  QStringList chain;
  if (job_.Volume != 256) chain << QStringLiteral("volume=%1").arg(job_.Volume / 256.0, 0, 'f', 6);
  if (job_.DurationUs > 0) chain << QStringLiteral("atrim=duration=%1us").arg(job_.DurationUs);
  chain << QStringLiteral("aformat=sample_fmts=%1:sample_rates=%2:channel_layouts=%3")
               .arg(av_get_sample_fmt_name(sampleFmt))
               .arg(sampleRate)
               .arg(layoutText);
  // The encoder's output begins with its priming samples. Where the container cannot say to
  // skip them, the sound would play that much late; the first samples give way to them
  // instead, so that every later sample plays at its time.
  if (enc->initial_padding > 0 && !StoresPrimingDelay(format_))
    chain << QStringLiteral("atrim=start_sample=%1").arg(enc->initial_padding);
  const QString args = QStringLiteral("time_base=%1/%2:sample_rate=%3:sample_fmt=%4:"
                                      "channel_layout=%5")
                           .arg(link.InTimeBase.num)
                           .arg(link.InTimeBase.den)
                           .arg(link.SampleRate)
                           .arg(av_get_sample_fmt_name(link.SampleFormat))
                           .arg(LayoutText(link.Layout));
  if (!BuildGraph(out, "abuffer", "abuffersink", args, chain.join(u','), error)) return false;
  // Encoders with a fixed frame size get exactly that many samples a frame.
  if (!(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && enc->frame_size > 0)
    av_buffersink_set_frame_size(out.sink, enc->frame_size);
  rc = avcodec_parameters_from_context(out.stream->codecpar, enc);
  if (rc < 0) {
    error = AvError(rc);
    return false;
  }
  out.stream->time_base = enc->time_base;
  return true;
}

bool OutputWriter::OpenCopy(StreamLink &link, Stream &out, QString &error) {
  const AVCodecParameters *in = link.InParameters.get();
  AVCodecParameters *par = out.stream->codecpar;
  int rc = avcodec_parameters_copy(par, in);
  if (rc < 0) {
    error = AvError(rc);
    return false;
  }
  // The input's tag stays only where the container knows it for this codec.
  unsigned tag = 0;
  if (!format_->codec_tag || av_codec_get_id(format_->codec_tag, in->codec_tag) == in->codec_id ||
      !av_codec_get_tag2(format_->codec_tag, in->codec_id, &tag))
    par->codec_tag = in->codec_tag;
  else
    par->codec_tag = 0;
  if (link.IsVideo && job_.VideoTag) par->codec_tag = job_.VideoTag;
  out.stream->time_base = link.InTimeBase;
  if (link.IsVideo) {
    out.stream->avg_frame_rate = link.InFrameRate;
    out.stream->sample_aspect_ratio = link.SampleAspect;
    if (link.DisplayMatrix) {
      uint8_t *matrix = av_stream_new_side_data(out.stream, AV_PKT_DATA_DISPLAYMATRIX,
                                                sizeof *link.DisplayMatrix);
      if (!matrix) {
        error = AvError(AVERROR(ENOMEM));
        return false;
      }
      std::memcpy(matrix, link.DisplayMatrix->data(), sizeof *link.DisplayMatrix);
    }
  }
  return true;
}

bool OutputWriter::OpenSubtitle(StreamLink &link, Stream &out, QString &error) {
  if (link.SubtitleEncoder.isEmpty()) return OpenCopy(link, out, error);
  const AVCodecParameters *in = link.InParameters.get();
  const AVCodec *decoder = avcodec_find_decoder(in->codec_id);
  const AVCodec *encoder = avcodec_find_encoder_by_name(link.SubtitleEncoder.constData());
  if (!decoder || !encoder) {
    error = QStringLiteral("Cannot convert the %1 subtitles into %2: no %3 here")
                .arg(avcodec_get_name(in->codec_id), QString::fromLatin1(link.SubtitleEncoder),
                     decoder ? "encoder" : "decoder");
    return false;
  }
  AVCodecContext *dec = avcodec_alloc_context3(decoder);
  out.subtitleDecoder.reset(dec);
  AVCodecContext *enc = avcodec_alloc_context3(encoder);
  out.codec.reset(enc);
  if (!dec || !enc) {
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  int rc = avcodec_parameters_to_context(dec, in);
  if (rc >= 0) {
    dec->pkt_timebase = link.InTimeBase;
    rc = avcodec_open2(dec, decoder, nullptr);
  }
  if (rc < 0) {
    error =
        QStringLiteral("Cannot open the %1 subtitle decoder: %2").arg(decoder->name, AvError(rc));
    return false;
  }
  // The styles of text cues travel as the decoder's header; the encoders read them from it.
  if (dec->subtitle_header && dec->subtitle_header_size > 0) {
    enc->subtitle_header = static_cast<uint8_t *>(av_mallocz(dec->subtitle_header_size + 1));
    if (!enc->subtitle_header) {
      error = AvError(AVERROR(ENOMEM));
      return false;
    }
    std::memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
    enc->subtitle_header_size = dec->subtitle_header_size;
  }
  // Text sizes are scaled to the picture's height.
  for (const Stream &other : streams_)
    if (other.stream && other.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      enc->width = other.stream->codecpar->width;
      enc->height = other.stream->codecpar->height;
      break;
    }
  enc->time_base = AVRational{1, 1000};
  if (format_->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  rc = avcodec_open2(enc, encoder, nullptr);
  if (rc >= 0) rc = avcodec_parameters_from_context(out.stream->codecpar, enc);
  if (rc < 0) {
    error =
        QStringLiteral("Cannot open the %1 subtitle encoder: %2").arg(encoder->name, AvError(rc));
    return false;
  }
  out.stream->time_base = enc->time_base;
  return true;
}

void OutputWriter::TagStreams() {
  // A kind with a single stream, or none marked default, has its first stream as default.
  bool hasDefault[AVMEDIA_TYPE_NB] = {};
  for (size_t i = 0; i < streams_.size(); ++i) {
    const int type = streams_[i].stream->codecpar->codec_type;
    if (type >= 0 && (*links_)[i]->Default) hasDefault[type] = true;
  }
  bool marked[AVMEDIA_TYPE_NB] = {};
  for (size_t i = 0; i < streams_.size(); ++i) {
    const StreamLink &link = *(*links_)[i];
    AVStream *st = streams_[i].stream;
    const int type = st->codecpar->codec_type;
    if (!link.Language.isEmpty()) av_dict_set(&st->metadata, "language", link.Language, 0);
    if (!link.Title.isEmpty()) av_dict_set(&st->metadata, "title", link.Title, 0);
    if (!link.Timecode.isEmpty()) av_dict_set(&st->metadata, "timecode", link.Timecode, 0);
    if (type < 0) continue;
    const bool isDefault = hasDefault[type] ? link.Default : !marked[type];
    st->disposition = isDefault ? AV_DISPOSITION_DEFAULT : 0;
    marked[type] = marked[type] || isDefault;
  }
}

bool OutputWriter::Open(StreamLinks &links, bool dryRun, QString &error) {
  links_ = &links;
  dryRun_ = dryRun;
  filtered_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!filtered_ || !packet_) {
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  if (!format_ && !ChooseFormat(error)) return false;
  AVFormatContext *oc = nullptr;
  int rc = avformat_alloc_output_context2(&oc, format_, nullptr,
                                          QFile::encodeName(fileName_).constData());
  if (rc < 0) {
    error = QStringLiteral("Cannot create the output '%1': %2").arg(fileName_, AvError(rc));
    return false;
  }
  muxer_.reset(oc);
  oc->max_delay = 700000; // the command-line tool's default muxing delay
  if (job_.PacketSize > 0) oc->packet_size = unsigned(job_.PacketSize);

  streams_.clear();
  streams_.resize(links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    StreamLink &link = *links[i];
    Stream &out = streams_[i];
    out.stream = avformat_new_stream(oc, nullptr);
    if (!out.stream) {
      error = AvError(AVERROR(ENOMEM));
      return false;
    }
    bool ok = false;
    if (link.IsSubtitle) {
      ok = OpenSubtitle(link, out, error);
    } else if (link.Copy) {
      ok = OpenCopy(link, out, error);
    } else {
      const AVCodec *codec = ChooseEncoder(link.IsVideo, error);
      if (!codec) {
        if (error.isEmpty())
          error = QStringLiteral("The container '%1' holds no %2")
                      .arg(format_->name, link.IsVideo ? "video" : "audio");
        return false;
      }
      ok = link.IsVideo ? OpenVideo(link, out, codec, error) : OpenAudio(link, out, codec, error);
    }
    if (!ok) return false;
    if (avformat_query_codec(format_, out.stream->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0) {
      error = QStringLiteral("The container '%1' cannot hold %2 %3")
                  .arg(format_->name,
                       link.IsVideo      ? "video"
                       : link.IsSubtitle ? "subtitles"
                                         : "audio",
                       avcodec_get_name(out.stream->codecpar->codec_id));
      return false;
    }
  }
  TagStreams();

  AVDictionary *options = nullptr;
  if (job_.MuxRate > 0) av_dict_set_int(&options, "muxrate", job_.MuxRate, 0);
  if (job_.MuxPreloadUs > 0) av_dict_set_int(&options, "preload", job_.MuxPreloadUs, 0);
  if (dryRun || !(format_->flags & AVFMT_NOFILE)) {
    if (!dryRun && !part_.Create(fileName_, job_.Overwrite, error)) {
      writeError_ = AVERROR(part_.LastErrno());
      av_dict_free(&options);
      return false;
    }
    fd_ = part_.Fd();
    oc->pb = dryRun ? CallbackIo(nullptr, &DiscardWrite, &DiscardSeek)
                    : CallbackIo(&fd_, &FdWrite, &FdSeek);
    if (!oc->pb) {
      av_dict_free(&options);
      error = AvError(AVERROR(ENOMEM));
      return false;
    }
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (!dryRun) {
      oc->opaque = &fd_;
      oc->io_open = &OpenOwnOutput;
      oc->io_close2 = &CloseOwnOutput;
    }
  }
  for (const auto &[name, value] : job_.MuxerOptions)
    av_dict_set(&options, name.toUtf8().constData(), value.toUtf8().constData(), 0);
  rc = avformat_write_header(oc, &options);
  av_dict_free(&options);
  if (rc < 0) {
    writeError_ = rc;
    error = QStringLiteral("Cannot write the header of '%1': %2").arg(fileName_, AvError(rc));
    return false;
  }
  headerWritten_ = true;
  return true;
}

bool OutputWriter::Write(AVPacket *packet, QString &error) {
  ++streams_[packet->stream_index].packets; // streams were made in link order
  const int rc = av_interleaved_write_frame(muxer_.get(), packet);
  if (rc < 0) {
    writeError_ = rc;
    error = QStringLiteral("Cannot write to '%1': %2").arg(fileName_, AvError(rc));
    return false;
  }
  return true;
}

bool OutputWriter::Encode(int linkIndex, AVFrame *frame, QString &error) {
  Stream &out = streams_[linkIndex];
  AVCodecContext *enc = out.codec.get();
  int rc = avcodec_send_frame(enc, frame);
  if (rc < 0 && rc != AVERROR_EOF) {
    error = QStringLiteral("Encoding '%1' failed: %2").arg(fileName_, AvError(rc));
    return false;
  }
  for (;;) {
    rc = avcodec_receive_packet(enc, packet_.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) {
      error = QStringLiteral("Encoding '%1' failed: %2").arg(fileName_, AvError(rc));
      return false;
    }
    packet_->stream_index = out.stream->index;
    av_packet_rescale_ts(packet_.get(), enc->time_base, out.stream->time_base);
    if (!Write(packet_.get(), error)) return false;
  }
}

bool OutputWriter::Filter(int linkIndex, AVFrame *frame, QString &error) {
  Stream &out = streams_[linkIndex];
  StreamLink &link = *(*links_)[linkIndex];
  if (frame && frame->pts != AV_NOPTS_VALUE) {
    // Where this frame ends, so that the end of the stream can be told at the right time and
    // the last picture keeps its full length.
    int64_t end = frame->pts + FrameLengthIn(link, *frame);
    if (link.EndPts != AV_NOPTS_VALUE && end > link.EndPts)
      end = std::max(frame->pts + 1, link.EndPts);
    out.endPts = std::max(out.endPts == AV_NOPTS_VALUE ? INT64_MIN : out.endPts, end);
  }
  int rc = frame ? av_buffersrc_add_frame_flags(out.source, frame, 0)
                 : av_buffersrc_close(out.source, out.endPts == AV_NOPTS_VALUE ? 0 : out.endPts, 0);
  if (rc < 0 && rc != AVERROR_EOF) {
    error = QStringLiteral("Filtering '%1' failed: %2").arg(fileName_, AvError(rc));
    return false;
  }
  AVCodecContext *enc = out.codec.get();
  const AVRational sinkTb = av_buffersink_get_time_base(out.sink);
  for (;;) {
    rc = av_buffersink_get_frame(out.sink, filtered_.get());
    if (rc == AVERROR(EAGAIN)) return true;
    if (rc == AVERROR_EOF) {
      // The graph is done (the end of input, or -t reached): flush the encoder.
      if (!out.ended) {
        out.ended = true;
        link.Finished = true;
        return Encode(linkIndex, nullptr, error);
      }
      return true;
    }
    if (rc < 0) {
      error = QStringLiteral("Filtering '%1' failed: %2").arg(fileName_, AvError(rc));
      return false;
    }
    AVFrame *f = filtered_.get();
    if (link.IsVideo) {
      if (f->pts != AV_NOPTS_VALUE) f->pts = av_rescale_q(f->pts, sinkTb, enc->time_base);
      f->pict_type = AV_PICTURE_TYPE_NONE;
      f->sample_aspect_ratio = enc->sample_aspect_ratio;
    } else {
      if (out.nextPts == AV_NOPTS_VALUE)
        out.nextPts = f->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(f->pts, sinkTb, enc->time_base);
      f->pts = out.nextPts;
      out.nextPts += f->nb_samples;
    }
    if (f->pts != AV_NOPTS_VALUE)
      positionUs_ = std::max(positionUs_, av_rescale_q(f->pts, enc->time_base, AV_TIME_BASE_Q));
    ++framesWritten_;
    const bool ok = Encode(linkIndex, f, error);
    av_frame_unref(f);
    if (!ok) return false;
  }
}

bool OutputWriter::WriteCopy(int linkIndex, AVPacket *packet, QString &error) {
  Stream &out = streams_[linkIndex];
  StreamLink &link = *(*links_)[linkIndex];
  if (packet->pts != AV_NOPTS_VALUE) packet->pts -= link.InStartPts;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts -= link.InStartPts;
  const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (ts != AV_NOPTS_VALUE) {
    const int64_t us = av_rescale_q(ts, link.InTimeBase, AV_TIME_BASE_Q);
    if (job_.DurationUs > 0 && us >= job_.DurationUs) {
      out.ended = true;
      link.Finished = true;
      return true;
    }
    positionUs_ = std::max(positionUs_, us);
    // The last packet lasts no further than the input's stated length.
    if (link.EndPts != AV_NOPTS_VALUE && packet->duration > 0 &&
        ts + packet->duration > link.EndPts)
      packet->duration = std::max<int64_t>(1, link.EndPts - ts);
  }
  av_packet_rescale_ts(packet, link.InTimeBase, out.stream->time_base);
  // A copied stream keeps the source's times, faults included; the muxer refuses times that
  // run backwards, so they are put back in order as the command-line tool does.
  if (packet->dts != AV_NOPTS_VALUE && out.lastDts != AV_NOPTS_VALUE) {
    const int64_t least = out.lastDts + ((format_->flags & AVFMT_TS_NONSTRICT) ? 0 : 1);
    if (packet->dts < least) {
      if (packet->pts != AV_NOPTS_VALUE && packet->pts >= packet->dts)
        packet->pts = std::max(packet->pts, least);
      packet->dts = least;
      ++out.timesMended;
    }
  }
  if (packet->dts != AV_NOPTS_VALUE) out.lastDts = packet->dts;
  packet->stream_index = out.stream->index;
  packet->pos = -1;
  ++framesWritten_;
  return Write(packet, error);
}

bool OutputWriter::WriteSubtitle(int linkIndex, AVPacket *packet, QString &error) {
  Stream &out = streams_[linkIndex];
  const StreamLink &link = *(*links_)[linkIndex];
  AVSubtitle cue{};
  int got = 0;
  // A cue that does not decode is left out; the others still come.
  if (avcodec_decode_subtitle2(out.subtitleDecoder.get(), &cue, &got, packet) < 0 || !got)
    return true;
  const auto freeCue = qScopeGuard([&cue] { avsubtitle_free(&cue); });
  if (cue.pts == AV_NOPTS_VALUE || cue.num_rects == 0) return true;
  constexpr AVRational kMs{1, 1000};
  const int64_t startUs = cue.pts - av_rescale_q(link.InStartPts, link.InTimeBase, AV_TIME_BASE_Q) +
                          av_rescale_q(cue.start_display_time, kMs, AV_TIME_BASE_Q);
  if (job_.DurationUs > 0 && startUs >= job_.DurationUs) return true;
  uint32_t lengthMs = cue.end_display_time > cue.start_display_time
                          ? cue.end_display_time - cue.start_display_time
                          : 0;
  if (job_.DurationUs > 0)
    lengthMs = uint32_t(std::min<int64_t>(lengthMs, (job_.DurationUs - startUs) / 1000));
  cue.pts = startUs;
  cue.start_display_time = 0;
  cue.end_display_time = lengthMs;
  constexpr int kMaxCueBytes = 1 << 20;
  if (subtitleBuffer_.empty()) subtitleBuffer_.resize(kMaxCueBytes);
  const int size =
      avcodec_encode_subtitle(out.codec.get(), subtitleBuffer_.data(), kMaxCueBytes, &cue);
  if (size < 0) {
    error =
        QStringLiteral("Encoding the subtitles of '%1' failed: %2").arg(fileName_, AvError(size));
    return false;
  }
  if (size == 0) return true;
  AVPacket *pkt = packet_.get();
  av_packet_unref(pkt);
  const int rc = av_new_packet(pkt, size);
  if (rc < 0) {
    error = AvError(rc);
    return false;
  }
  std::memcpy(pkt->data, subtitleBuffer_.data(), size_t(size));
  pkt->pts = av_rescale_q(startUs, AV_TIME_BASE_Q, out.stream->time_base);
  // Cues that overlap still go in the order the muxer needs.
  if (out.lastDts != AV_NOPTS_VALUE && pkt->pts <= out.lastDts) pkt->pts = out.lastDts + 1;
  pkt->dts = pkt->pts;
  pkt->duration = av_rescale_q(lengthMs, kMs, out.stream->time_base);
  pkt->stream_index = out.stream->index;
  out.lastDts = pkt->dts;
  positionUs_ = std::max(positionUs_, startUs);
  const bool ok = Write(pkt, error);
  av_packet_unref(pkt);
  return ok;
}

bool OutputWriter::EndStream(int linkIndex, QString &error) {
  Stream &out = streams_[linkIndex];
  if (out.ended) return true;
  if (!out.codec || out.subtitleDecoder) {
    out.ended = true;
    (*links_)[linkIndex]->Finished = true;
    return true;
  }
  return Filter(linkIndex, nullptr, error);
}

bool OutputWriter::Run(TBoundedQueue<QueueItem> &queue, const Progress &progress, QString &error) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kProgressInterval = std::chrono::milliseconds(500);
  auto nextProgress = Clock::now() + kProgressInterval;
  bool ok = true;
  for (;;) {
    const bool allEnded =
        std::all_of(streams_.begin(), streams_.end(), [](const Stream &s) { return s.ended; });
    if (allEnded) break;
    std::optional<QueueItem> item = queue.Pop();
    if (!item) break;
    if (!control_->WaitWhilePaused()) break;
    const int link = item->Link;
    if (item->End)
      ok = EndStream(link, error);
    else if (streams_[link].ended)
      continue;
    else if (item->Packet && streams_[link].subtitleDecoder)
      ok = WriteSubtitle(link, item->Packet.get(), error);
    else if (item->Packet)
      ok = WriteCopy(link, item->Packet.get(), error);
    else
      ok = Filter(link, item->Frame.get(), error);
    if (!ok) break;
    if (progress && Clock::now() >= nextProgress) {
      progress(positionUs_);
      nextProgress = Clock::now() + kProgressInterval;
    }
  }
  // Tell the decoding side that nothing more is taken.
  queue.Close();
  for (const auto &link : *links_) link->Finished = true;
  if (!ok) return false;
  if (control_->StopRequested()) return true; // what it wrote is thrown away
  const int rc = av_write_trailer(muxer_.get());
  if (rc < 0) {
    writeError_ = rc;
    error = QStringLiteral("Cannot finish '%1': %2").arg(fileName_, AvError(rc));
    return false;
  }
  if (muxer_->pb && muxer_->pb->error < 0) {
    writeError_ = muxer_->pb->error;
    error = QStringLiteral("Cannot write to '%1': %2").arg(fileName_, AvError(muxer_->pb->error));
    return false;
  }
  if (progress) progress(positionUs_);
  return true;
}

QString OutputWriter::Publish(bool overwrite,
                              const std::function<QString(const QString &)> &nextName,
                              QString &error) {
  muxer_.reset(); // everything buffered is written by now: the trailer flushed it
  fd_ = -1;
  if (part_.Fd() < 0) {
    // A muxer that writes no file of its own has nothing to publish.
    return fileName_;
  }
  QString published = part_.Publish(fileName_, overwrite, nextName, error);
  if (published.isEmpty() && part_.LastErrno() != 0) writeError_ = AVERROR(part_.LastErrno());
  return published;
}

} // namespace orv
