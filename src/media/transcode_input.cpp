#include "media/transcode_input.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "media/av_error.h"
#include "media/wave_input.h"
#include "media/yuv_splice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace orv {

void CodecParametersFreer::operator()(AVCodecParameters *par) const {
  avcodec_parameters_free(&par);
}

namespace {

Q_LOGGING_CATEGORY(lcReading, "orvanel.media.reading")

// A clock that jumps further than this between two packets of a stream has a fault, unless the
// container says its clock may restart (then it is re-based quietly, as the command-line tool
// does with its 10-second threshold).
constexpr int64_t kJumpUs = 10'000'000;
// Any other clock may pause, but not for this long (the command-line tool's 30 hours).
constexpr int64_t kWildJumpUs = 30LL * 3600 * 1'000'000;
// Decoded times may run past the input's stated length by a twentieth of it, and at least by
// this; what lies further is dropped and counted: the output is as long as the source says.
constexpr int64_t kStatedMarginUs = 500'000;
// A length measured from the times read may run past by itself, and at least by this.
constexpr int64_t kMeasuredMarginUs = 10'000'000;
// Damage lines logged per input; the rest is only counted.
constexpr int kLoggedDamage = 10;

QString Seconds(int64_t us) {
  return QString::number(double(us) / 1e6, 'f', 1);
}

// Planar YUV at 8 bits, where changed pixels can be written back one by one.
bool TakesBackPixels(AVPixelFormat format) {
  switch (format) {
  case AV_PIX_FMT_YUV420P:
  case AV_PIX_FMT_YUVJ420P:
  case AV_PIX_FMT_YUV422P:
  case AV_PIX_FMT_YUVJ422P:
  case AV_PIX_FMT_YUV444P:
  case AV_PIX_FMT_YUVJ444P:
    return true;
  default:
    return false;
  }
}

// The matrix the output states for the pictures (the source's, or what players assume for
// its size): the hook's pictures are made with it and go back with it, so that what the hook
// draws comes out in the colours it drew.
AVColorSpace StatedSpace(const StreamLink &link, const AVFrame &picture) {
  const AVColorSpace stated =
      link.InParameters ? link.InParameters->color_space : AVCOL_SPC_UNSPECIFIED;
  if (stated != AVCOL_SPC_UNSPECIFIED) return stated;
  if (picture.colorspace != AVCOL_SPC_UNSPECIFIED) return picture.colorspace;
  return link.Height > 576 || link.Width > 1024 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

bool FullRange(AVPixelFormat format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
         format == AV_PIX_FMT_YUVJ444P;
}

// Converting YUV to RGB with the stated matrix.
void UseStatedMatrix(SwsContext *sws, AVColorSpace space, bool fullRange) {
  sws_setColorspaceDetails(sws, sws_getCoefficients(space), fullRange,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
}

bool IsYuv(int format) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(format));
  return desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
}

} // namespace

InputReader::~InputReader() = default;

void InputReader::PoolFreer::operator()(AVBufferPool *pool) const {
  av_buffer_pool_uninit(&pool);
}

bool InputReader::Open(const QList<InputSpec> &inputs, QString &error) {
  inputs_.clear();
  for (const InputSpec &spec : inputs) {
    Input in;
    in.spec = spec;
    if (spec.Job.WaveInput) {
      if (!spec.Wave) {
        error = QStringLiteral("No wave-input adapter was given for -f waveinput");
        return false;
      }
      inputs_.push_back(std::move(in));
      continue;
    }
    MediaOpenOptions options;
    options.ForcedFormat = spec.Job.FormatName;
    options.Interrupted = [control = control_] { return control && control->StopRequested(); };
    MediaOpenError why;
    if (!in.file.Open(spec.FileName, options, why)) {
      switch (why.At) {
      case MediaOpenError::UnknownFormat:
        error = QStringLiteral("Unknown input format '%1'").arg(spec.Job.FormatName);
        break;
      case MediaOpenError::Probe:
        error =
            QStringLiteral("Cannot read the streams of '%1': %2").arg(spec.FileName, why.Reason);
        break;
      case MediaOpenError::NoMemory:
        error = why.Reason;
        break;
      default:
        error = QStringLiteral("Cannot open input file '%1': %2").arg(spec.FileName, why.Reason);
      }
      return false;
    }
    AVFormatContext *ctx = in.file.Format();
    in.startUs = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
    in.discontinuous = ctx->iformat->flags & AVFMT_TS_DISCONT;
    // The stream a conversion takes when no map names one (cover art included, unlike
    // MediaFile::VideoStream): its packets are the ones counted.
    const int pictures = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (pictures >= 0) {
      in.pictureStream = pictures;
      in.damage.statedPictures = std::max<int64_t>(0, ctx->streams[pictures]->nb_frames);
    }
    // Reading ahead for the stream parameters may already have met damage that the demuxer
    // skipped; those packets will not come again.
    const QStringList complaints = in.file.ProbeComplaints();
    inputs_.push_back(std::move(in));
    for (const QString &line : complaints) {
      ++inputs_.back().damage.damagedFrames;
      LogDamage(InputCount() - 1, line);
    }
    const int64_t trustedUs = TrustedDurationUs(InputCount() - 1);
    // A length the headers state is the length; one measured from the first and last times
    // read is only an estimate, so the bound there is wider.
    const bool stated =
        inputs_.back().file.Format()->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
    if (trustedUs > 0)
      inputs_.back().limitUs = trustedUs + (stated ? std::max(kStatedMarginUs, trustedUs / 20)
                                                   : std::max(kMeasuredMarginUs, trustedUs));
  }
  return true;
}

int64_t InputReader::DurationUs(int input) const {
  const AVFormatContext *ctx = inputs_[input].file.Format();
  return ctx && ctx->duration != AV_NOPTS_VALUE ? ctx->duration : -1;
}

int64_t InputReader::TrustedDurationUs(int input) const {
  const AVFormatContext *ctx = inputs_[input].file.Format();
  if (!ctx) return -1;
  int64_t us = ctx->duration > 0 && ctx->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE
                   ? ctx->duration
                   : -1;
  // What the streams' headers state. A header's frame count outlives a cut that left the
  // library measuring only what remains; it is taken at the stream's own rate, not at an
  // average the library may have drawn from the very timestamps that are broken. An MP4 or
  // MOV counts every stored picture, those its edit list leaves out too (a lossless trim
  // keeps the pictures before its start that the first shown one needs), and states the
  // edited length as its duration: there the count says nothing about the length.
  const bool editable = std::strstr(ctx->iformat->name, "mov") != nullptr;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream *st = ctx->streams[i];
    const AVMediaType type = st->codecpar->codec_type;
    if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) ||
        (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      continue;
    if (st->duration > 0 && st->time_base.num > 0 && st->time_base.den > 0)
      us = std::max(us, av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q));
    const AVRational rate = st->avg_frame_rate;
    const bool stated = rate.num > 0 && rate.den > 0 && st->r_frame_rate.num > 0 &&
                        st->r_frame_rate.den > 0 &&
                        std::abs(av_q2d(rate) / av_q2d(st->r_frame_rate) - 1) < 0.01;
    if (type == AVMEDIA_TYPE_VIDEO && st->nb_frames > 0 && stated && !editable)
      us = std::max(us, av_rescale_q(st->nb_frames, av_inv_q(rate), AV_TIME_BASE_Q));
  }
  return us;
}

void InputReader::LogDamage(int input, const QString &what) {
  Input &in = inputs_[input];
  if (in.logged > kLoggedDamage) return;
  if (++in.logged > kLoggedDamage)
    qCWarning(lcReading).noquote()
        << QStringLiteral("'%1': more damage; only counted from here").arg(in.spec.FileName);
  else
    qCWarning(lcReading).noquote()
        << QStringLiteral("'%1' at %2 s: %3").arg(in.spec.FileName, Seconds(in.clockUs), what);
}

bool InputReader::Prepare(StreamLinks &links, bool hook, bool dryRun, QString &error) {
  links_ = &links;
  hooked_ = hook;
  decoding_.clear();
  decoding_.resize(links.size());
  frame_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!frame_ || !packet_) {
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  for (size_t i = 0; i < links.size(); ++i) {
    StreamLink &link = *links[i];
    Input &in = inputs_[link.Input];
    if (in.spec.Job.WaveInput) {
      link.InTimeBase = AVRational{1, in.spec.Job.SampleRate};
      link.InStartPts = 0;
      link.SampleFormat = AV_SAMPLE_FMT_S16;
      link.SampleRate = in.spec.Job.SampleRate;
      av_channel_layout_default(&link.Layout, in.spec.Job.Channels);
      continue;
    }
    const AVStream *st = in.file.Format()->streams[link.InStream];
    link.InTimeBase = st->time_base;
    link.InStartPts = av_rescale_q(in.startUs, AV_TIME_BASE_Q, st->time_base);
    link.EndPts =
        in.limitUs >= 0 ? av_rescale_q(in.limitUs, AV_TIME_BASE_Q, st->time_base) : AV_NOPTS_VALUE;
    link.InParameters.reset(avcodec_parameters_alloc());
    if (!link.InParameters || avcodec_parameters_copy(link.InParameters.get(), st->codecpar) < 0) {
      error = AvError(AVERROR(ENOMEM));
      return false;
    }
    link.InFrameRate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    const AVCodecParameters *par = st->codecpar;
    const PictureTurn turn = link.IsVideo && !link.Copy ? StreamTurn(st) : PictureTurn{};
    if (link.IsVideo) {
      const QSize size = turn.Upright(QSize(par->width, par->height));
      link.Width = size.width();
      link.Height = size.height();
      link.SampleAspect =
          st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : par->sample_aspect_ratio;
      if (turn.Transposed) std::swap(link.SampleAspect.num, link.SampleAspect.den);
      if (link.Copy) link.DisplayMatrix = StreamDisplayMatrix(st);
    }
    if (link.Copy) {
      if (!dryRun && CarriesChecksums(par->codec_id)) OpenChecker(int(i), st);
      continue;
    }

    // A dry run opens the decoder with one thread: it only checks that it opens. Otherwise one
    // per core: decoding overlaps the encoding thread.
    DecoderOptions threads;
    threads.ThreadCount = dryRun ? 1 : 0;
    auto complaints = std::make_unique<DecoderComplaints>();
    threads.Complaints = complaints.get();
    DecoderOpenError why;
    CodecContextPtr ctx = OpenDecoder(st, threads, &why);
    if (!ctx) {
      if (why.At == DecoderOpenError::NoDecoder)
        error = QStringLiteral("No decoder for the %1 stream of '%2' (%3)")
                    .arg(link.IsVideo ? "video" : "audio", in.spec.FileName,
                         avcodec_get_name(par->codec_id));
      else if (why.At == DecoderOpenError::NoMemory)
        error = AvError(AVERROR(ENOMEM));
      else
        error = QStringLiteral("Cannot open the %1 decoder for '%2': %3")
                    .arg(avcodec_get_name(par->codec_id), in.spec.FileName, AvError(why.Code));
      return false;
    }
    if (link.IsVideo) {
      if (link.Width <= 0 || link.Height <= 0) {
        error = QStringLiteral("The video of '%1' has no frame size").arg(in.spec.FileName);
        return false;
      }
      link.DecodedFormat = par->format >= 0                  ? AVPixelFormat(par->format)
                           : ctx->pix_fmt != AV_PIX_FMT_NONE ? ctx->pix_fmt
                                                             : AV_PIX_FMT_YUV420P;
      Conditioning what = ConditioningOf(par, keepDeep_);
      what.EightBit = !keepDeep_; // written at 8 bits: drawn on and handed back at 8 bits
      QString missing;
      if ((what.ToSdr || what.Deinterlace) && !ConditioningFiltersPresent(&missing)) {
        error = QStringLiteral("The pictures of '%1' need the '%2' filter, which the libraries "
                               "lack")
                    .arg(in.spec.FileName, missing);
        return false;
      }
      decoding_[i].condition = std::make_unique<PictureConditioner>(par, st->time_base, what);
      link.DecodedFormat = decoding_[i].condition->OutputFormat(link.DecodedFormat);
      if (what.ToSdr) {
        // What the output is tagged with: the pictures are BT.709 SDR from here on.
        link.InParameters->color_primaries = AVCOL_PRI_BT709;
        link.InParameters->color_trc = AVCOL_TRC_BT709;
        link.InParameters->color_space = AVCOL_SPC_BT709;
        link.InParameters->color_range = AVCOL_RANGE_MPEG;
      }
      decoding_[i].upright.reset();
      if (!turn.IsNone()) {
        decoding_[i].upright.emplace(turn);
        link.DecodedFormat = decoding_[i].upright->OutputFormat(link.DecodedFormat);
      }
      link.HookPixels = hook && TakesBackPixels(link.DecodedFormat);
      link.VideoFormat = hook && !link.HookPixels ? AV_PIX_FMT_BGRA : link.DecodedFormat;
    } else {
      link.SampleFormat =
          ctx->sample_fmt != AV_SAMPLE_FMT_NONE ? ctx->sample_fmt : AVSampleFormat(par->format);
      link.SampleRate = par->sample_rate;
      if (par->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || par->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&link.Layout, std::max(1, par->ch_layout.nb_channels));
      else
        av_channel_layout_copy(&link.Layout, &par->ch_layout);
      if (link.SampleFormat == AV_SAMPLE_FMT_NONE || link.SampleRate <= 0) {
        error =
            QStringLiteral("The audio of '%1' has no sample format or rate").arg(in.spec.FileName);
        return false;
      }
    }
    decoding_[i].codec.reset(); // before the counter it logs to
    decoding_[i].complaints = std::move(complaints);
    decoding_[i].unseenComplaints = 0;
    decoding_[i].codec = std::move(ctx);
  }
  return true;
}

bool InputReader::CarriesChecksums(int codecId) {
  switch (codecId) {
  case AV_CODEC_ID_AC3:
  case AV_CODEC_ID_EAC3:
  case AV_CODEC_ID_MP2:
  case AV_CODEC_ID_MP3:
    return true;
  default:
    return false;
  }
}

void InputReader::OpenChecker(int linkIndex, const AVStream *stream) {
  // Copied sound is decoded only to check its frames' checksums: cheap beside the picture.
  Decoding &dec = decoding_[linkIndex];
  auto complaints = std::make_unique<DecoderComplaints>();
  DecoderOptions options;
  options.ThreadCount = 1;
  options.Complaints = complaints.get();
  options.ErrorRecognition = AV_EF_CRCCHECK | AV_EF_EXPLODE;
  CodecContextPtr checker = OpenDecoder(stream, options);
  if (!checker) return; // unchecked, as any copied stream
  dec.checker.reset();
  dec.checkerComplaints = std::move(complaints);
  dec.checker = std::move(checker);
}

bool InputReader::ChecksumFails(int linkIndex, const AVPacket *packet) {
  Decoding &dec = decoding_[linkIndex];
  AVCodecContext *ctx = dec.checker.get();
  int rc = avcodec_send_packet(ctx, packet);
  while (rc >= 0) {
    rc = avcodec_receive_frame(ctx, frame_.get());
    av_frame_unref(frame_.get());
  }
  const int64_t complaints = dec.checkerComplaints->Take();
  const QStringList lines = dec.checkerComplaints->TakeLines();
  if ((rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) || complaints > 0) {
    dec.checkFault = !lines.isEmpty() ? lines.first() : AvError(rc);
    return true;
  }
  return false;
}

bool InputReader::AllFinished() const {
  for (const auto &link : *links_)
    if (!link->Finished) return false;
  return true;
}

bool InputReader::Run(TBoundedQueue<QueueItem> &queue, QString &error) {
  for (size_t i = 0; i < links_->size(); ++i) {
    const StreamLink &link = *(*links_)[i];
    decoding_[i].gate.reset();
    decoding_[i].held.reset();
    if (link.IsVideo && hooked_ && decoding_[i].codec && link.KeptRate.num > 0)
      decoding_[i].gate.emplace(link.InTimeBase, link.KeptRate);
  }
  for (Input &in : inputs_) {
    if (in.spec.Wave) in.spec.Wave->Rewind();
  }
  while (!AllFinished()) {
    if (!control_->WaitWhilePaused()) return true;
    // The input that is furthest behind goes next, so that the muxer gets its streams in step
    // instead of buffering one of them whole.
    int next = -1;
    for (int i = 0; i < InputCount(); ++i) {
      if (inputs_[i].ended) continue;
      if (next < 0 || inputs_[i].clockUs < inputs_[next].clockUs) next = i;
    }
    if (next < 0) return true;
    const bool ok = inputs_[next].spec.Job.WaveInput ? ReadWave(next, queue, error)
                                                     : ReadFile(next, queue, error);
    if (!ok) return false;
    if (shortest_ && next == 0 && inputs_[0].ended) {
      // Read in step, the others stand within a packet of where the source ended.
      for (int i = 0; i < InputCount(); ++i)
        if (!inputs_[i].ended && !EndInput(i, queue, error)) return false;
    }
    if (hookStop_) {
      for (int i = 0; i < InputCount(); ++i)
        if (!inputs_[i].ended && !EndInput(i, queue, error)) return false;
    }
  }
  return true;
}

bool InputReader::ReadWave(int input, TBoundedQueue<QueueItem> &queue, QString &error) {
  Input &in = inputs_[input];
  int linkIndex = -1;
  for (size_t i = 0; i < links_->size(); ++i)
    if ((*links_)[i]->Input == input) linkIndex = static_cast<int>(i);
  if (linkIndex < 0) {
    in.ended = true;
    return true;
  }
  const int channels = in.spec.Job.Channels;
  FramePtr frame(av_frame_alloc());
  if (!frame) {
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  frame->format = AV_SAMPLE_FMT_S16;
  frame->sample_rate = in.spec.Job.SampleRate;
  frame->nb_samples = TWaveInputAdapter::kFramesPerBuffer;
  av_channel_layout_default(&frame->ch_layout, channels);
  if (av_frame_get_buffer(frame.get(), 0) < 0) {
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  const int bytes = in.spec.Wave->Read(frame->data[0], channels);
  if (bytes <= 0) return EndInput(input, queue, error);
  frame->nb_samples = bytes / (2 * channels);
  frame->pts = in.samples;
  // The time the buffer starts at, as a file's packets give theirs: generated samples are read
  // in step with the source exactly as the same samples from a file would be.
  in.clockUs = in.samples * 1000000 / in.spec.Job.SampleRate;
  in.samples += frame->nb_samples;
  QueueItem item;
  item.Link = linkIndex;
  item.Frame = std::move(frame);
  queue.Push(std::move(item));
  return true;
}

bool InputReader::ReadFile(int input, TBoundedQueue<QueueItem> &queue, QString &error) {
  Input &in = inputs_[input];
  AVPacket *pkt = packet_.get();
  // The demuxer skipped damaged data to find its way again, and said so. (The decoders' words
  // are not counted: their return codes are.)
  QStringList complaints;
  const int rc = in.file.ReadPacket(pkt, &complaints);
  for (const QString &line : complaints) {
    ++in.damage.damagedFrames;
    LogDamage(input, line);
  }
  if (rc == AVERROR(EAGAIN)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
  }
  if (rc < 0) {
    // A fault is not the end of the file: what was read still makes an output, but the task
    // must say that the rest is missing.
    if (rc != AVERROR_EOF && !control_->StopRequested()) {
      in.damage.readError =
          QStringLiteral("reading stopped at %1 s: %2").arg(Seconds(in.clockUs), AvError(rc));
      LogDamage(input, in.damage.readError);
    }
    in.damage.readToEnd = !control_->StopRequested();
    return EndInput(input, queue, error);
  }

  if (pkt->stream_index == in.pictureStream) ++in.damage.picturePackets;
  int linkIndex = -1;
  for (size_t i = 0; i < links_->size(); ++i) {
    const StreamLink &link = *(*links_)[i];
    if (link.Input == input && link.InStream == pkt->stream_index) linkIndex = static_cast<int>(i);
  }
  if (linkIndex < 0 || (*links_)[linkIndex]->Finished) {
    av_packet_unref(pkt);
    return true;
  }
  StreamLink &link = *(*links_)[linkIndex];
  MendTimes(linkIndex, pkt);
  const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (ts != AV_NOPTS_VALUE)
    in.clockUs = av_rescale_q(ts - link.InStartPts, link.InTimeBase, AV_TIME_BASE_Q);
  if (pkt->flags & AV_PKT_FLAG_CORRUPT) {
    ++in.damage.damagedFrames;
    LogDamage(input, QStringLiteral("damaged packet"));
  } else if (link.Copy && !decoding_[linkIndex].checker) {
    ++in.damage.goodFrames; // a copied packet is never decoded: whole is as good as it gets
  } else if (link.Copy && ChecksumFails(linkIndex, pkt)) {
    ++in.damage.damagedFrames;
    LogDamage(input,
              QStringLiteral("damaged sound frame: %1").arg(decoding_[linkIndex].checkFault));
  } else if (link.Copy) {
    ++in.damage.goodFrames;
  }

  if (link.Copy) {
    Decoding &dec = decoding_[linkIndex];
    if (in.limitUs >= 0 && ts != AV_NOPTS_VALUE && in.clockUs > in.limitUs) {
      ++in.damage.droppedFrames;
      av_packet_unref(pkt);
      return true;
    }
    // A muxer refuses decoding times that do not rise.
    if (pkt->dts != AV_NOPTS_VALUE && dec.lastCopyDts != AV_NOPTS_VALUE &&
        pkt->dts <= dec.lastCopyDts) {
      pkt->dts = dec.lastCopyDts + 1;
      if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts) pkt->pts = pkt->dts;
      ++in.damage.timeJumps;
      LogDamage(input, QStringLiteral("timestamps out of order"));
    }
    if (pkt->dts != AV_NOPTS_VALUE) dec.lastCopyDts = pkt->dts;
    if (ts != AV_NOPTS_VALUE) {
      const int64_t length = std::max<int64_t>(0, pkt->duration);
      in.damage.endUs = std::max(in.damage.endUs, av_rescale_q(ts + length - link.InStartPts,
                                                               link.InTimeBase, AV_TIME_BASE_Q));
    }
    QueueItem item;
    item.Link = linkIndex;
    item.Packet.reset(av_packet_alloc());
    if (!item.Packet) {
      error = AvError(AVERROR(ENOMEM));
      return false;
    }
    av_packet_move_ref(item.Packet.get(), pkt);
    queue.Push(std::move(item));
    return true;
  }
  const bool ok = Decode(linkIndex, pkt, queue, error);
  av_packet_unref(pkt);
  return ok;
}

void InputReader::MendTimes(int linkIndex, AVPacket *pkt) {
  const StreamLink &link = *(*links_)[linkIndex];
  Decoding &dec = decoding_[linkIndex];
  Input &in = inputs_[link.Input];
  const AVRational tb = link.InTimeBase;
  const auto toUs = [tb](int64_t t) { return av_rescale_q(t, tb, AV_TIME_BASE_Q); };
  const int64_t offset = av_rescale_q(in.offsetUs, AV_TIME_BASE_Q, tb);
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
  // A presentation time far from the packet's own decoding time is the wild one.
  if (pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE &&
      std::abs(toUs(pkt->pts - pkt->dts)) > kJumpUs) {
    pkt->pts = pkt->dts;
    ++in.damage.timeJumps;
    LogDamage(link.Input, QStringLiteral("presentation time far from the decoding time"));
  }
  int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (ts == AV_NOPTS_VALUE) return;
  if (dec.nextDts != AV_NOPTS_VALUE) {
    const int64_t deltaUs = toUs(ts - dec.nextDts);
    const int64_t atUs = toUs(ts - link.InStartPts);
    // A clock that may restart is re-based at every jump; any other may pause, but neither
    // runs backwards, nor pauses for hours, nor runs past the end of the file.
    // Subtitles are sparse: their gaps are no jumps.
    const bool jumped =
        !link.IsSubtitle && (in.discontinuous ? std::abs(deltaUs) > kJumpUs
                                              : deltaUs < -kJumpUs || deltaUs > kWildJumpUs ||
                                                    (in.limitUs >= 0 && atUs > in.limitUs));
    // A packet due where it is, only past the end, is not moved: it is dropped as such.
    if (jumped && ts != dec.nextDts) {
      const int64_t shift = dec.nextDts - ts;
      in.offsetUs += toUs(shift);
      if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += shift;
      if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += shift;
      ts += shift;
      if (!in.discontinuous) {
        ++in.damage.timeJumps;
        LogDamage(link.Input, QStringLiteral("timestamp jumped by %1 s").arg(Seconds(deltaUs)));
      }
    }
  }
  int64_t length = pkt->duration;
  if (length <= 0 && link.IsVideo) {
    const AVRational rate = link.InFrameRate.num > 0 ? link.InFrameRate : AVRational{25, 1};
    length = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), tb));
  }
  dec.nextDts = ts + std::max<int64_t>(0, length);
}

bool InputReader::EndInput(int input, TBoundedQueue<QueueItem> &queue, QString &error) {
  inputs_[input].ended = true;
  for (size_t i = 0; i < links_->size(); ++i) {
    if ((*links_)[i]->Input != input) continue;
    if (decoding_[i].codec && !Decode(static_cast<int>(i), nullptr, queue, error)) return false;
    Decoding &dec = decoding_[i];
    if (dec.held &&
        !Deliver(static_cast<int>(i), std::move(dec.held), dec.gate->End(), queue, error))
      return false;
    QueueItem item;
    item.Link = static_cast<int>(i);
    item.End = true;
    queue.Push(std::move(item));
  }
  return true;
}

bool InputReader::Decode(int linkIndex, const AVPacket *packet, TBoundedQueue<QueueItem> &queue,
                         QString &error) {
  Decoding &dec = decoding_[linkIndex];
  AVCodecContext *ctx = dec.codec.get();
  const int input = (*links_)[linkIndex]->Input;
  ReadDamage &damage = inputs_[input].damage;
  int rc = avcodec_send_packet(ctx, packet);
  if (rc == AVERROR(ENOMEM)) {
    error = AvError(rc);
    return false;
  }
  // A damaged packet is skipped: the decoder picks up again at the next good one. What it
  // logged about it is part of this one fault.
  if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
    ++damage.damagedFrames;
    dec.unseenComplaints = 0;
    dec.complaints->Take();
    dec.complaints->TakeLines();
    LogDamage(input, QStringLiteral("cannot decode: %1").arg(AvError(rc)));
    return true;
  }
  for (;;) {
    rc = avcodec_receive_frame(ctx, frame_.get());
    if (rc == AVERROR(EAGAIN)) return true;
    if (rc == AVERROR_EOF) {
      // Errors logged after the last picture came out still belong to the stream.
      if (dec.unseenComplaints + dec.complaints->Take() > 0) CountComplaints(linkIndex);
      return Condition(linkIndex, nullptr, queue, error);
    }
    if (rc == AVERROR(ENOMEM)) {
      error = AvError(rc);
      return false;
    }
    if (rc < 0) { // damaged data; the next packet may decode
      ++damage.damagedFrames;
      dec.unseenComplaints = 0;
      dec.complaints->Take();
      dec.complaints->TakeLines();
      LogDamage(input, QStringLiteral("cannot decode: %1").arg(AvError(rc)));
      return true;
    }
    // A decoder that conceals damage says so in its log rather than on the frame, and with
    // threads of its own its words may come a frame or two early or late: each is laid to the
    // next frame out, so the count can shift by a frame, never the verdict.
    dec.unseenComplaints += dec.complaints->Take();
    if (dec.unseenComplaints > 0) {
      CountComplaints(linkIndex);
    } else if (IsDamagedFrame(frame_.get())) {
      ++damage.damagedFrames;
      LogDamage(input, QStringLiteral("damaged picture"));
    } else {
      ++damage.goodFrames;
    }
    FramePtr frame(av_frame_alloc());
    if (!frame) {
      error = AvError(AVERROR(ENOMEM));
      return false;
    }
    av_frame_move_ref(frame.get(), frame_.get());
    if (!Condition(linkIndex, std::move(frame), queue, error)) return false;
    if (control_->StopRequested() || (*links_)[linkIndex]->Finished) return true;
  }
}

bool InputReader::Condition(int linkIndex, FramePtr frame, TBoundedQueue<QueueItem> &queue,
                            QString &error) {
  Decoding &dec = decoding_[linkIndex];
  const QString &file = inputs_[(*links_)[linkIndex]->Input].spec.FileName;
  if (!dec.condition) // sound
    return !frame || HandFrame(linkIndex, std::move(frame), queue, error);
  if (!dec.condition->Push(std::move(frame))) {
    error = QStringLiteral("Cannot prepare the pictures of '%1' for drawing: %2")
                .arg(file, dec.condition->Error());
    return false;
  }
  while (FramePtr ready = dec.condition->Take()) {
    if (dec.upright && !(ready = dec.upright->Upright(ready.get()))) {
      error = QStringLiteral("Cannot turn the pictures of '%1' upright").arg(file);
      return false;
    }
    if (!HandFrame(linkIndex, std::move(ready), queue, error)) return false;
    if (control_->StopRequested() || (*links_)[linkIndex]->Finished) return true;
  }
  return true;
}

void InputReader::CountComplaints(int linkIndex) {
  Decoding &dec = decoding_[linkIndex];
  const int input = (*links_)[linkIndex]->Input;
  ++inputs_[input].damage.damagedFrames;
  dec.unseenComplaints = 0;
  const QStringList lines = dec.complaints->TakeLines();
  LogDamage(
      input,
      lines.isEmpty()
          ? QStringLiteral("damaged %1").arg((*links_)[linkIndex]->IsVideo ? "picture" : "sound")
          : QStringLiteral("damaged: ") + lines.first());
}

void InputReader::SwrFreer::operator()(SwrContext *ctx) const {
  swr_free(&ctx);
}

bool InputReader::ConvertSound(int linkIndex, FramePtr &frame, QString &error) {
  const StreamLink &link = *(*links_)[linkIndex];
  Decoding &dec = decoding_[linkIndex];
  // The filter graph was built for the stream's first sound; a broadcast switching channels
  // or a damaged header changes it midway, which the graph refuses.
  const AVChannelLayout &in = frame->ch_layout;
  const uint64_t mask = in.order == AV_CHANNEL_ORDER_NATIVE ? in.u.mask : 0;
  if (!dec.swr || dec.swrRate != frame->sample_rate || dec.swrFormat != frame->format ||
      dec.swrChannels != in.nb_channels || dec.swrOrder != int(in.order) || dec.swrMask != mask) {
    SwrContext *raw = nullptr;
    // The 5.1 libraries take the layouts as non-const; they only read them.
    if (swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout *>(&link.Layout), link.SampleFormat,
                            link.SampleRate, &frame->ch_layout, AVSampleFormat(frame->format),
                            frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(raw) < 0) {
      swr_free(&raw);
      error =
          QStringLiteral("Cannot convert the sound of '%1'").arg(inputs_[link.Input].spec.FileName);
      return false;
    }
    dec.swr.reset(raw);
    dec.swrRate = frame->sample_rate;
    dec.swrFormat = frame->format;
    dec.swrChannels = in.nb_channels;
    dec.swrOrder = int(in.order);
    dec.swrMask = mask;
  }
  FramePtr out(av_frame_alloc());
  if (!out || av_channel_layout_copy(&out->ch_layout, &link.Layout) < 0) {
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  out->format = link.SampleFormat;
  out->sample_rate = link.SampleRate;
  out->nb_samples = swr_get_out_samples(dec.swr.get(), frame->nb_samples);
  if (out->nb_samples <= 0) {
    frame.reset();
    return true;
  }
  if (av_frame_get_buffer(out.get(), 0) < 0) {
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  const int made =
      swr_convert(dec.swr.get(), out->extended_data, out->nb_samples,
                  const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
  if (made <= 0) {
    frame.reset();
    return true;
  }
  out->nb_samples = made;
  out->pts = frame->pts;
  frame = std::move(out);
  return true;
}

bool InputReader::HandFrame(int linkIndex, FramePtr frame, TBoundedQueue<QueueItem> &queue,
                            QString &error) {
  StreamLink &link = *(*links_)[linkIndex];
  Decoding &dec = decoding_[linkIndex];
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  if (pts != AV_NOPTS_VALUE) {
    dec.lastPts = pts;
    frame->pts = pts - link.InStartPts;
  } else if (dec.lastPts != AV_NOPTS_VALUE && link.IsVideo) {
    // A picture without a time follows the last one by one frame.
    const AVRational rate = link.InFrameRate.num > 0 ? link.InFrameRate : AVRational{25, 1};
    dec.lastPts += std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), link.InTimeBase));
    frame->pts = dec.lastPts - link.InStartPts;
  }
  Input &in = inputs_[link.Input];
  if (frame->pts != AV_NOPTS_VALUE) {
    const int64_t length = FrameLengthIn(link, *frame);
    const int64_t atUs = av_rescale_q(frame->pts, link.InTimeBase, AV_TIME_BASE_Q);
    if (in.limitUs >= 0 && atUs > in.limitUs) {
      ++in.damage.droppedFrames;
      return true;
    }
    int64_t endUs = av_rescale_q(frame->pts + length, link.InTimeBase, AV_TIME_BASE_Q);
    if (in.limitUs >= 0) endUs = std::min(endUs, std::max(atUs, in.limitUs));
    in.damage.endUs = std::max(in.damage.endUs, endUs);
  }

  if (!link.IsVideo &&
      (frame->sample_rate != link.SampleRate || frame->format != link.SampleFormat ||
       av_channel_layout_compare(&frame->ch_layout, &link.Layout) != 0)) {
    if (!ConvertSound(linkIndex, frame, error)) return false;
    if (!frame) return true;
  }

  const bool toBgra = hooked_ && !link.HookPixels;
  if (link.IsVideo && (toBgra || frame->format != link.VideoFormat || frame->width != link.Width ||
                       frame->height != link.Height)) {
    FramePtr out(av_frame_alloc());
    if (!out) {
      error = AvError(AVERROR(ENOMEM));
      return false;
    }
    out->format = link.VideoFormat;
    out->width = link.Width;
    out->height = link.Height;
    if (link.VideoFormat == AV_PIX_FMT_BGRA) {
      if (!dec.pool) {
        dec.poolLineSize = FFALIGN(link.Width * 4, 64);
        dec.pool.reset(av_buffer_pool_init(dec.poolLineSize * link.Height, nullptr));
      }
      out->buf[0] = dec.pool ? av_buffer_pool_get(dec.pool.get()) : nullptr;
      if (out->buf[0]) {
        out->data[0] = out->buf[0]->data;
        out->linesize[0] = dec.poolLineSize;
        out->extended_data = out->data;
      }
    } else if (av_frame_get_buffer(out.get(), 0) >= 0) {
      out->extended_data = out->data;
    }
    if (!out->data[0]) {
      error = AvError(AVERROR(ENOMEM));
      return false;
    }
    // One conversion context per stream and task; it is rebuilt only if the source changes.
    dec.sws.reset(sws_getCachedContext(dec.sws.release(), frame->width, frame->height,
                                       AVPixelFormat(frame->format), link.Width, link.Height,
                                       link.VideoFormat, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!dec.sws) {
      error = QStringLiteral("Cannot convert the pictures of '%1'")
                  .arg(inputs_[link.Input].spec.FileName);
      return false;
    }
    const AVColorSpace space = StatedSpace(link, *frame);
    const bool toRgb = link.VideoFormat == AV_PIX_FMT_BGRA && IsYuv(frame->format);
    if (toRgb)
      UseStatedMatrix(dec.sws.get(), space,
                      frame->color_range == AVCOL_RANGE_JPEG ||
                          FullRange(AVPixelFormat(frame->format)));
    sws_scale(dec.sws.get(), frame->data, frame->linesize, 0, frame->height, out->data,
              out->linesize);
    av_frame_copy_props(out.get(), frame.get());
    // The output's filters take the picture back to YUV with the matrix it names.
    if (toRgb) out->colorspace = space;
    frame = std::move(out);
  }
  if (link.IsVideo && hooked_ && hook_ && dec.gate) {
    const std::optional<bool> used = dec.gate->Offer(frame->pts);
    FramePtr previous = std::exchange(dec.held, std::move(frame));
    return !previous || Deliver(linkIndex, std::move(previous), *used, queue, error);
  }
  return Deliver(linkIndex, std::move(frame), link.IsVideo && hooked_ && hook_, queue, error);
}

bool InputReader::Deliver(int linkIndex, FramePtr frame, bool hook, TBoundedQueue<QueueItem> &queue,
                          QString &error) {
  const StreamLink &link = *(*links_)[linkIndex];
  if (link.IsVideo) {
    if (hook && !link.HookPixels)
      CallHook(link, frame->data[0], frame->linesize[0], frame->pts);
    else if (hook && !HookByPixels(linkIndex, frame, error))
      return false;
    ++frameNumber_;
  }
  QueueItem item;
  item.Link = linkIndex;
  item.Frame = std::move(frame);
  queue.Push(std::move(item));
  return true;
}

std::optional<QRect> InputReader::CallHook(const StreamLink &link, uint8_t *bgra, int lineSize,
                                           int64_t pts, std::vector<QRect> *parts) {
  TVideoHookInfo info;
  info.TaskIndex = taskIndex_;
  info.Bitmap = QImage(bgra, link.Width, link.Height, lineSize, QImage::Format_ARGB32);
  info.FrameNumber = frameNumber_;
  info.PTS = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, link.InTimeBase, AV_TIME_BASE_Q);
  if (link.SampleAspect.num > 0 && link.SampleAspect.den > 0)
    info.PixelAspect = av_q2d(link.SampleAspect);
  hook_(info);
  if (info.StopFlag) hookStop_ = true;
  if (parts) *parts = std::move(info.ChangedParts);
  return info.ChangedArea;
}

// The hook draws on a BGRA picture, but converting a whole picture back costs several times
// what decoding it did, while watermarks cover few pixels. So only the pixels the hook
// changed go back into the decoded picture, and every other sample stays exactly as decoded.
// A hook that says where it drew has that area taken back; for one that does not, the
// picture is converted twice and the copies are compared.
bool InputReader::HookByPixels(int linkIndex, FramePtr &frame, QString &error) {
  const StreamLink &link = *(*links_)[linkIndex];
  HookBuffers &b = decoding_[linkIndex].hooked;
  SwsContextPtr &toBgra = decoding_[linkIndex].sws;
  const int w = link.Width, h = link.Height;
  const auto fail = [&](const QString &text) {
    error = text;
    return false;
  };
  if (!b.picture) {
    b.lineSize = FFALIGN(w * 4, 64);
    const size_t bytes = static_cast<size_t>(b.lineSize) * h;
    // Zeroed, so that the padding of the rows compares equal.
    b.picture.reset(new (std::nothrow) uint8_t[bytes]());
    if (!b.picture) return fail(AvError(AVERROR(ENOMEM)));
  }
  // A hook that says where it draws needs no copy to find out.
  const bool copied = !b.hookSaysWhere;
  if (copied && !b.untouched) {
    b.untouched.reset(new (std::nothrow) uint8_t[static_cast<size_t>(b.lineSize) * h]());
    if (!b.untouched) return fail(AvError(AVERROR(ENOMEM)));
  }
  toBgra.reset(sws_getCachedContext(toBgra.release(), w, h, AVPixelFormat(frame->format), w, h,
                                    AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!toBgra)
    return fail(QStringLiteral("Cannot convert the pictures of '%1'")
                    .arg(inputs_[link.Input].spec.FileName));
  // 8-bit pictures here are BT.709 or BT.601: BT.2020 ones were tone-mapped.
  const YuvMatrixKind matrix =
      StatedSpace(link, *frame) == AVCOL_SPC_BT709 ? YuvMatrixKind::Bt709 : YuvMatrixKind::Bt601;
  const bool fullRange = FullRange(link.DecodedFormat);
  UseStatedMatrix(toBgra.get(),
                  matrix == YuvMatrixKind::Bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M,
                  fullRange);
  uint8_t *const picture[4] = {b.picture.get()};
  uint8_t *const untouched[4] = {b.untouched.get()};
  const int lineSizes[4] = {b.lineSize};
  sws_scale(toBgra.get(), frame->data, frame->linesize, 0, h, picture, lineSizes);
  if (copied) sws_scale(toBgra.get(), frame->data, frame->linesize, 0, h, untouched, lineSizes);

  const std::optional<QRect> said =
      CallHook(link, b.picture.get(), b.lineSize, frame->pts, &b.parts);
  b.hookSaysWhere = said.has_value();
  QRect area(0, 0, w, h);
  const uint8_t *reference = nullptr; // compare with this copy, or take all of area
  if (said) {
    area &= *said;
    if (area.isEmpty()) return true; // nothing drawn: the decoded picture goes on as it is
  } else if (copied) {
    if (std::memcmp(b.picture.get(), b.untouched.get(), static_cast<size_t>(b.lineSize) * h) == 0)
      return true;
    reference = b.untouched.get();
  } // else a hook that stopped saying: all of the picture goes back

  // A decoded picture may still serve the decoder as a reference: write into a copy, from
  // reused buffers rather than fresh pages for every frame.
  if (!av_frame_is_writable(frame.get())) {
    const int bytes = av_image_get_buffer_size(link.DecodedFormat, w, h, 64);
    if (!b.copies) b.copies.reset(av_buffer_pool_init(bytes, nullptr));
    FramePtr copy(av_frame_alloc());
    if (!b.copies || !copy || !(copy->buf[0] = av_buffer_pool_get(b.copies.get())))
      return fail(AvError(AVERROR(ENOMEM)));
    copy->format = link.DecodedFormat;
    copy->width = w;
    copy->height = h;
    av_image_fill_arrays(copy->data, copy->linesize, copy->buf[0]->data, link.DecodedFormat, w, h,
                         64);
    copy->extended_data = copy->data;
    av_image_copy(copy->data, copy->linesize, const_cast<const uint8_t **>(frame->data),
                  frame->linesize, link.DecodedFormat, w, h);
    av_frame_copy_props(copy.get(), frame.get());
    frame = std::move(copy);
  }
  // Parts a hook names lie inside its area; what lies between them stays as decoded.
  if (said && !b.parts.empty()) {
    for (const QRect &part : b.parts)
      SpliceChangedPixels(b.picture.get(), nullptr, part & area, b.lineSize, frame.get(), fullRange,
                          matrix, b.spans);
    return true;
  }
  SpliceChangedPixels(b.picture.get(), reference, area, b.lineSize, frame.get(), fullRange, matrix,
                      b.spans);
  return true;
}

} // namespace orv
