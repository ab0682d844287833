/*
 * Opens one media file under a step budget, reports its container, video and audio facts, and
 * decodes the default video stream picture by picture. LoadFile opens through MediaFile, picks the
 * default streams, opens a video decoder when one exists, and fills the info structs from the
 * container and stream parameters. Decode pulls packets through ReceiveFrame until a picture comes
 * out. After a Seek, Decode throws away pictures earlier than the target. CopyPicture conditions
 * the last picture, turns it upright and converts it with swscale into a QImage. work_ is reset at
 * the start of LoadFile, Decode and Seek; Step and Spent count it against budget_, so each of
 * those calls gets the whole budget.
 */
#include "media/ff_decoder.h"

#include <sys/stat.h>

#include "media/av_error.h"
#include "platform/native_name.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace orv {

namespace {

// Bounds on what probing may read: enough for every ordinary container, small enough that a
// file of noise is given up on quickly.
constexpr int64_t kProbeSizeBytes = 5'000'000;
constexpr int kFormatProbeSizeBytes = 1 << 20;
constexpr int64_t kAnalyzeDurationUs = 5'000'000;

// "12.34 MB": binary units, point decimals, whatever the locale.
QString FileSizeText(int64_t bytes) {
  // Example: 1536 bytes gives 1.5 and "1.50 KB", and 5,000,000 bytes gives "4.77 MB". The loop
  // stops at TB, so larger sizes show as thousands of TB.
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  static const char *const units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  return QString::asprintf("%.2f %s", value, units[unit]);
}

QString DurationText(int64_t durationUs) {
  if (durationUs < 0) return QStringLiteral("N/A");
  // Rounds to the nearest millisecond. Example: 1,234,567,890 us gives ms 1,234,568, shown as
  // "00:20:34.568". Hours do not wrap, so 100 hours or more shows three or more digits.
  const int64_t ms = (durationUs + 500) / 1000;
  return QString::asprintf("%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                           static_cast<long long>(ms / 60000 % 60),
                           static_cast<long long>(ms / 1000 % 60),
                           static_cast<long long>(ms % 1000));
}

// Bit rate a Matroska muxer leaves in the stream tags when the codec parameters have none.
int64_t TaggedBitRate(const AVStream *st) {
  // The first key whose value reads as a positive number wins. If neither does, the result is 0,
  // which the info structs document as "the file does not tell".
  for (const char *key : {"BPS", "BPS-eng"}) {
    if (const AVDictionaryEntry *e = av_dict_get(st->metadata, key, nullptr, 0)) {
      bool ok = false;
      const qint64 v = QByteArray(e->value).toLongLong(&ok);
      if (ok && v > 0) return v;
    }
  }
  return 0;
}

QString StreamDescription(const AVStream *st, const AVCodecContext *openCodec,
                          const PictureTurn &turn = {}) {
  // avcodec_string describes a codec context, not stream parameters, so a throwaway context is
  // built from codecpar. The profile comes from the open decoder when the parameters leave it
  // unknown.
  CodecContextPtr ctx(avcodec_alloc_context3(nullptr));
  if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return {};
  if (openCodec && ctx->profile == FF_PROFILE_UNKNOWN) ctx->profile = openCodec->profile;
  // Example: a 1920x1080 stream with a quarter turn is described as 1080x1920, and its sample
  // aspect is inverted to match.
  if (turn.Transposed) { // described as it is shown
    std::swap(ctx->width, ctx->height);
    std::swap(ctx->sample_aspect_ratio.num, ctx->sample_aspect_ratio.den);
  }
  char buf[512] = {};
  avcodec_string(buf, sizeof buf, ctx.get(), 0);
  return QString::fromUtf8(buf);
}

} // namespace

TFFDecoder::TFFDecoder() = default;

TFFDecoder::~TFFDecoder() {
  CloseFile();
}

// Puts every member back to the state that LoadFile starts from. LoadFile and the destructor both
// call it, including on an instance that is already closed.
void TFFDecoder::CloseFile() {
  sws_.reset();
  upright_.reset();
  condition_.reset();
  turn_ = {};
  codec_.reset();
  file_.Close();
  frame_.reset();
  scratch_.reset();
  packet_.reset();
  fileName_.clear();
  fileSize_ = 0;
  fileInfo_ = {};
  videoInfo_ = {};
  audioInfo_ = {};
  videoStream_ = -1;
  audioStream_ = -1;
  haveFrame_ = false;
  demuxEnded_ = false;
  atEnd_ = false;
  frameTimeUs_ = -1;
  seekTargetUs_ = -1;
  lastPtsUs_ = -1;
}

QString TFFDecoder::FormatName() const {
  const AVFormatContext *fmt = file_.Format();
  return fmt && fmt->iformat ? QString::fromUtf8(fmt->iformat->name) : QString();
}

bool TFFDecoder::LoadFile(const QString &fileName) {
  CloseFile();
  lastError_.clear();

  struct stat info = {};
  const bool found = ::stat(NativeName(fileName).constData(), &info) == 0;
  // Only an existing, empty regular file is refused here. If stat fails, the verdict is left to
  // file_.Open, and fileSize_ stays 0.
  if (found && S_ISREG(info.st_mode) && info.st_size == 0) {
    lastError_ = QStringLiteral("Empty file");
    return false;
  }
  MediaOpenOptions options;
  options.RegularFileOnly = true;
  // Each library step calls Step; once it returns true, the open is broken off. Resetting work_
  // makes the budget count this call only.
  options.Interrupted = [this] { return Step(); };
  options.ProbeSizeBytes = kProbeSizeBytes;
  options.FormatProbeSizeBytes = kFormatProbeSizeBytes;
  options.AnalyzeDurationUs = kAnalyzeDurationUs;
  work_ = 0;
  MediaOpenError error;
  const QString tooMuch = QStringLiteral("Gave up: too much to read before its streams were known");
  if (!file_.Open(fileName, options, error)) {
    // When the budget ran out, the interruption is what made the open fail, so the budget message
    // replaces the library's reason.
    lastError_ = Spent()                                ? tooMuch
                 : error.At == MediaOpenError::NoMemory ? QStringLiteral("Out of memory")
                                                        : error.Reason;
    return false;
  }
  // An open can succeed even though probing went over budget. The file is still refused then.
  if (Spent()) {
    file_.Close();
    lastError_ = tooMuch;
    return false;
  }
  const AVFormatContext *format = file_.Format();
  if (format->nb_streams == 0) {
    file_.Close();
    lastError_ = QStringLiteral("No streams");
    return false;
  }
  videoStream_ = file_.VideoStream();
  audioStream_ = file_.AudioStream();

  // Without a decoder the file still opened: its facts are reported, Decode fails.
  DecoderOptions threads; // as many as the machine has
  threads.ThreadType = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (videoStream_ >= 0) {
    // codec_ stays null when no decoder opens. The facts are still filled in, and Decode and Seek
    // return false.
    codec_ = OpenDecoder(format->streams[videoStream_], threads);
    const AVStream *st = format->streams[videoStream_];
    turn_ = StreamTurn(st);
    // upright_ exists only for a stream that needs turning, but every video stream gets a
    // conditioner.
    if (!turn_.IsNone()) upright_.emplace(turn_);
    condition_ = std::make_unique<PictureConditioner>(st->codecpar, st->time_base,
                                                      ScreenConditioningOf(st->codecpar));
  }

  frame_.reset(av_frame_alloc());
  scratch_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  // Any failed allocation closes the file again, so no half-loaded instance remains.
  if (!frame_ || !scratch_ || !packet_) {
    CloseFile();
    lastError_ = QStringLiteral("Out of memory");
    return false;
  }
  fileName_ = fileName;
  fileSize_ = found ? int64_t(info.st_size) : 0;
  FillStreamInfo();
  return true;
}

void TFFDecoder::FillStreamInfo() {
  const AVFormatContext *fmt = file_.Format();
  fileInfo_.StartTime = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
  // A missing or negative container duration becomes -1. That -1 makes DurationText print "N/A".
  fileInfo_.Duration = fmt->duration != AV_NOPTS_VALUE && fmt->duration >= 0 ? fmt->duration : -1;
  fileInfo_.BitRate = fmt->bit_rate > 0 ? fmt->bit_rate : -1;
  const AVDictionaryEntry *tag = nullptr;
  while ((tag = av_dict_get(fmt->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
    fileInfo_.Tags.insert(QString::fromUtf8(tag->key), QString::fromUtf8(tag->value));

  if (videoStream_ >= 0) {
    AVStream *st = fmt->streams[videoStream_];
    const AVCodecParameters *par = st->codecpar;
    // The codec parameters are tried first, then the Matroska tags, and 0 when neither gives a
    // rate.
    videoInfo_.BitRate = par->bit_rate > 0 ? par->bit_rate : TaggedBitRate(st);
    const QSize upright = turn_.Upright(QSize(par->width, par->height));
    videoInfo_.Width = upright.width();
    videoInfo_.Height = upright.height();
    AVRational rate = st->avg_frame_rate;
    // avg_frame_rate is used first, then r_frame_rate. When neither is valid the result is 0/1, so
    // the rate reads as 0 without a zero denominator.
    if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
      videoInfo_.FrameRateNum = rate.num;
      videoInfo_.FrameRateDen = rate.den;
    } else {
      videoInfo_.FrameRateNum = 0;
      videoInfo_.FrameRateDen = 1;
    }
    videoInfo_.BaseRateNum = st->r_frame_rate.den > 0 ? st->r_frame_rate.num : 0;
    videoInfo_.BaseRateDen = st->r_frame_rate.den > 0 ? st->r_frame_rate.den : 0;
    if (par->width > 0 && par->height > 0) {
      // An unset sample aspect means square pixels, as every player shows it.
      const AVRational sar = av_guess_sample_aspect_ratio(file_.Format(), st, nullptr);
      const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
      // Uses the stored size, then inverts the ratio for a transposed picture. Example: 720x576
      // with a 16/15 sample aspect gives 768/576 = 1.333, or 0.75 when transposed.
      const double stored = par->width * pixel / static_cast<double>(par->height);
      videoInfo_.DisplayAspectRatio = static_cast<float>(turn_.Transposed ? 1.0 / stored : stored);
    }
  }
  if (audioStream_ >= 0) {
    const AVStream *st = fmt->streams[audioStream_];
    const AVCodecParameters *par = st->codecpar;
    int64_t bitRate = par->bit_rate;
    const int bitsPerSample = av_get_bits_per_sample(par->codec_id);
    if (bitRate <= 0 && bitsPerSample > 0)
      bitRate = int64_t{bitsPerSample} * par->sample_rate * par->ch_layout.nb_channels;
    if (bitRate <= 0) bitRate = TaggedBitRate(st);
    audioInfo_.BitRate = bitRate;
    audioInfo_.Channels = par->ch_layout.nb_channels;
    audioInfo_.SampleRate = par->sample_rate;
  }
}

QString TFFDecoder::GetFileInfoText() const {
  if (!file_.IsOpen()) return {};
  const AVFormatContext *fmt = file_.Format();
  QString name = fileName_;
  // One line per fact: a line break inside a name would forge the lines below it.
  name.replace(QLatin1Char('\r'), QLatin1Char('?')).replace(QLatin1Char('\n'), QLatin1Char('?'));

  QString text;
  // Every line ends in a single '\r', with no '\n'.
  text += QStringLiteral("File Name: ") + name + QLatin1Char('\r');
  text += QStringLiteral("Format: ") + QString::fromUtf8(fmt->iformat->name);
  if (fmt->iformat->long_name)
    text += QStringLiteral(" (") + QString::fromUtf8(fmt->iformat->long_name) + QLatin1Char(')');
  text += QLatin1Char('\r');
  text += QStringLiteral("File Size: ") + FileSizeText(fileSize_) + QLatin1Char('\r');
  // The start is printed in seconds with six decimals and the sign kept apart. Example: -1,500,000
  // us prints as "-1.500000".
  const int64_t start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
  text += QStringLiteral("Duration: ") + DurationText(fileInfo_.Duration) +
          QString::asprintf(", start: %s%lld.%06lld, bitrate: ", start < 0 ? "-" : "",
                            static_cast<long long>(std::llabs(start) / 1000000),
                            static_cast<long long>(std::llabs(start) % 1000000));
  // Integer division truncates, so 1,999,999 b/s shows as "1999 kb/s".
  text += fmt->bit_rate > 0 ? QStringLiteral("%1 kb/s").arg(fmt->bit_rate / 1000)
                            : QStringLiteral("N/A");
  text += QLatin1Char('\r');
  if (videoStream_ >= 0) {
    QString line = StreamDescription(fmt->streams[videoStream_], codec_.get(), turn_);
    if (videoInfo_.FrameRateNum > 0) {
      const double fps = static_cast<double>(videoInfo_.FrameRateNum) / videoInfo_.FrameRateDen;
      // Five significant digits, so 30000/1001 shows as "29.97 fps".
      line += QStringLiteral(", ") + QString::number(fps, 'g', 5) + QStringLiteral(" fps");
    }
    text += line + QLatin1Char('\r');
  }
  if (audioStream_ >= 0)
    text += StreamDescription(fmt->streams[audioStream_], nullptr) + QLatin1Char('\r');
  return text;
}

void TFFDecoder::SetHookBitsPixel(int bitsPerPixel) {
  // Any other depth is ignored, and the previous one stays in force.
  if (bitsPerPixel == 24 || bitsPerPixel == 32) bitsPerPixel_ = bitsPerPixel;
}

int64_t TFFDecoder::FrameTimeUs(const AVFrame *frame) {
  const AVStream *st = file_.Format()->streams[videoStream_];
  int64_t timeUs;
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
    // Subtracting the container start makes the first picture read near 0 even for a file that
    // starts late.
    timeUs = av_rescale_q(frame->best_effort_timestamp, st->time_base, AV_TIME_BASE_Q) -
             fileInfo_.StartTime;
  } else {
    // Without a timestamp, the time is one frame period after the last picture. Example:
    // 30000/1001 gives 33367 us per picture; an unknown rate counts 40000 us. The first untimed
    // picture after a load or a Seek reads 0.
    const int64_t stepUs =
        videoInfo_.FrameRateNum > 0
            ? av_rescale(AV_TIME_BASE, videoInfo_.FrameRateDen, videoInfo_.FrameRateNum)
            : 40000;
    timeUs = lastPtsUs_ >= 0 ? lastPtsUs_ + stepUs : 0;
  }
  lastPtsUs_ = timeUs;
  return timeUs;
}

bool TFFDecoder::ReceiveFrame() {
  for (;;) {
    if (Spent()) return false;
    int rc = avcodec_receive_frame(codec_.get(), scratch_.get());
    if (rc == 0) return true;
    if (rc == AVERROR_EOF) {
      atEnd_ = true;
      return false;
    }
    // Any error other than EOF and EAGAIN is treated as a damaged picture, and the loop asks the
    // decoder again.
    if (rc != AVERROR(EAGAIN)) continue; // a damaged picture: go on with the next one
    // EAGAIN after the drain began means the decoder holds nothing more.
    if (demuxEnded_) {
      atEnd_ = true;
      return false;
    }
    rc = file_.ReadPacket(packet_.get());
    if (rc < 0) {
      // An interrupted read returns without setting atEnd_, so a later Decode with a fresh budget
      // goes on reading packets.
      if (rc == AVERROR_EXIT || Spent()) return false;
      // End of the file (or a read error, which ends the stream the same way): drain.
      demuxEnded_ = true;
      // The null packet starts draining. The decoder then gives out its held pictures and finally
      // AVERROR_EOF.
      avcodec_send_packet(codec_.get(), nullptr);
      continue;
    }
    // Packets of every other stream are dropped, and the send result is ignored.
    if (packet_->stream_index == videoStream_)
      avcodec_send_packet(codec_.get(), packet_.get()); // damaged packets are skipped
    av_packet_unref(packet_.get());
    // Each packet read counts as one step of the budget.
    Step();
  }
}

bool TFFDecoder::Decode(int streamIndex) {
  if (!codec_ || (streamIndex != -1 && streamIndex != videoStream_)) return false;
  work_ = 0;
  while (ReceiveFrame()) {
    const int64_t timeUs = FrameTimeUs(scratch_.get());
    // Pictures skipped to reach a Seek target also use up this call's budget.
    if (seekTargetUs_ >= 0 && timeUs < seekTargetUs_) {
      av_frame_unref(scratch_.get());
      continue;
    }
    seekTargetUs_ = -1;
    // The swap hands the new picture to frame_ and makes the old buffer the next scratch. The
    // unref releases the old picture's data.
    std::swap(frame_, scratch_);
    av_frame_unref(scratch_.get());
    haveFrame_ = true;
    frameTimeUs_ = timeUs;
    return true;
  }
  return false;
}

bool TFFDecoder::Seek(int64_t timeUs) {
  if (!codec_) return false;
  work_ = 0;
  const int64_t targetUs = std::max<int64_t>(timeUs, 0);
  const AVStream *st = file_.Format()->streams[videoStream_];
  // Example: a 10 s target, a 1.4 s start and a 1/90000 time base give ts 1,026,000.
  const int64_t ts = av_rescale_q(targetUs + fileInfo_.StartTime, AV_TIME_BASE_Q, st->time_base);
  // The last key picture at or before the target; when the target lies before the first key
  // picture, the first one (no picture before it is lost then).
  int rc = avformat_seek_file(file_.Format(), videoStream_, INT64_MIN, ts, ts, 0);
  if (rc < 0) rc = avformat_seek_file(file_.Format(), videoStream_, INT64_MIN, ts, INT64_MAX, 0);
  if (rc < 0) return false;
  // Drops the pictures the decoder still holds from the old position and clears the drain and end
  // flags. haveFrame_ is kept, so CopyPicture returns the old picture until the next Decode.
  avcodec_flush_buffers(codec_.get());
  demuxEnded_ = false;
  atEnd_ = false;
  lastPtsUs_ = -1;
  seekTargetUs_ = targetUs;
  return true;
}

bool TFFDecoder::CopyPicture(QImage &picture) {
  if (!haveFrame_) return false;
  const AVFrame *f = frame_.get();
  // Every false return leaves picture untouched.
  if (f->width <= 0 || f->height <= 0 || f->format < 0) return false;
  FramePtr conditioned, upright;
  if (condition_) {
    // Conditioning runs on the picture as stored, before turning. Each stage returns a new frame,
    // held in a local pointer until scaling ends.
    conditioned = condition_->Condition(f);
    if (!conditioned) return false;
    f = conditioned.get();
  }
  if (upright_) {
    upright = upright_->Upright(f);
    if (!upright) return false;
    f = upright.get();
  }
  const bool deep = bitsPerPixel_ == 32;
  // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, the same as QImage::Format_ARGB32.
  const AVPixelFormat target = deep ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_BGR24;
  QImage image(f->width, f->height, deep ? QImage::Format_ARGB32 : QImage::Format_BGR888);
  if (image.isNull()) return false;

  // release passes ownership to sws_getCachedContext, which reuses the context when the sizes and
  // formats are unchanged and otherwise frees it and makes a new one.
  sws_.reset(sws_getCachedContext(sws_.release(), f->width, f->height,
                                  static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                  target, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!sws_) return false;
  // An unspecified colour space takes swscale's default coefficients. The output is full range
  // with the default coefficients; brightness is 0, and contrast and saturation are 1<<16, which
  // is 1.0 in 16.16 fixed point.
  const int space = f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : f->colorspace;
  const int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  sws_setColorspaceDetails(sws_.get(), sws_getCoefficients(space), fullRange,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
  // The destination is one packed plane. QImage's stride is used because its rows may be padded.
  const int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  if (sws_scale(sws_.get(), f->data, f->linesize, 0, f->height, dst, dstStride) != f->height)
    return false;
  picture = std::move(image);
  return true;
}

} // namespace orv
