#include "media/ff_decoder.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace orv {

void FormatContextCloser::operator()(AVFormatContext *ctx) const {
  avformat_close_input(&ctx);
}
void CodecContextFreer::operator()(AVCodecContext *ctx) const {
  avcodec_free_context(&ctx);
}
void FrameFreer::operator()(AVFrame *frame) const {
  av_frame_free(&frame);
}
void PacketFreer::operator()(AVPacket *packet) const {
  av_packet_free(&packet);
}
void SwsFreer::operator()(SwsContext *ctx) const {
  sws_freeContext(ctx);
}

namespace {

// Bounds on what probing may read: enough for every ordinary container, small enough that a
// file of noise is given up on quickly.
constexpr int64_t kProbeSizeBytes = 5'000'000;
constexpr int kFormatProbeSizeBytes = 1 << 20;
constexpr int64_t kAnalyzeDurationUs = 5'000'000;

QString AvErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

// "12.34 MB": binary units, point decimals, whatever the locale.
QString FileSizeText(int64_t bytes) {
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
  const int64_t ms = (durationUs + 500) / 1000;
  return QString::asprintf("%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                           static_cast<long long>(ms / 60000 % 60),
                           static_cast<long long>(ms / 1000 % 60),
                           static_cast<long long>(ms % 1000));
}

// Bit rate a Matroska muxer leaves in the stream tags when the codec parameters have none.
int64_t TaggedBitRate(const AVStream *st) {
  for (const char *key : {"BPS", "BPS-eng"}) {
    if (const AVDictionaryEntry *e = av_dict_get(st->metadata, key, nullptr, 0)) {
      bool ok = false;
      const qint64 v = QByteArray(e->value).toLongLong(&ok);
      if (ok && v > 0) return v;
    }
  }
  return 0;
}

QString StreamDescription(const AVStream *st, const AVCodecContext *openCodec) {
  CodecContextPtr ctx(avcodec_alloc_context3(nullptr));
  if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return {};
  if (openCodec && ctx->profile == FF_PROFILE_UNKNOWN) ctx->profile = openCodec->profile;
  char buf[512] = {};
  avcodec_string(buf, sizeof buf, ctx.get(), 0);
  return QString::fromUtf8(buf);
}

bool IsAttachedPicture(const AVStream *st) {
  return (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

} // namespace

TFFDecoder::TFFDecoder() = default;

TFFDecoder::~TFFDecoder() {
  CloseFile();
}

int TFFDecoder::InterruptCallback(void *opaque) {
  const auto *deadline = static_cast<const Deadline *>(opaque);
  return std::chrono::steady_clock::now() > deadline->at ? 1 : 0;
}

void TFFDecoder::ArmDeadline() {
  m_deadline.at = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
}

void TFFDecoder::CloseFile() {
  m_sws.reset();
  m_codec.reset();
  m_format.reset();
  m_frame.reset();
  m_scratch.reset();
  m_packet.reset();
  m_fileName.clear();
  m_fileSize = 0;
  m_fileInfo = {};
  m_videoInfo = {};
  m_audioInfo = {};
  m_videoStream = -1;
  m_audioStream = -1;
  m_haveFrame = false;
  m_demuxEnded = false;
  m_atEnd = false;
  m_frameTimeUs = -1;
  m_seekTargetUs = -1;
  m_lastPtsUs = -1;
}

QString TFFDecoder::FormatName() const {
  return m_format && m_format->iformat ? QString::fromUtf8(m_format->iformat->name) : QString();
}

bool TFFDecoder::LoadFile(const QString &fileName) {
  CloseFile();
  m_lastError.clear();

  // Only regular files: opening a FIFO or a device would block beyond any deadline.
  const QFileInfo info(fileName);
  if (!info.isFile()) {
    m_lastError = QStringLiteral("Not a regular file");
    return false;
  }
  if (info.size() == 0) {
    m_lastError = QStringLiteral("Empty file");
    return false;
  }

  AVFormatContext *raw = avformat_alloc_context();
  if (!raw) {
    m_lastError = QStringLiteral("Out of memory");
    return false;
  }
  raw->interrupt_callback.callback = &TFFDecoder::InterruptCallback;
  raw->interrupt_callback.opaque = &m_deadline;
  raw->probesize = kProbeSizeBytes;
  raw->format_probesize = kFormatProbeSizeBytes;
  raw->max_analyze_duration = kAnalyzeDurationUs;

  // "file:" keeps a name with a colon from being read as a protocol; the whitelist keeps
  // playlists inside a file from reaching out to the network.
  const QByteArray url = "file:" + QFile::encodeName(info.absoluteFilePath());
  AVDictionary *options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  ArmDeadline();
  int rc = avformat_open_input(&raw, url.constData(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) { // the context was freed by the library
    m_lastError = AvErrorText(rc);
    return false;
  }
  FormatContextPtr format(raw);
  rc = avformat_find_stream_info(format.get(), nullptr);
  if (rc < 0 || InterruptCallback(&m_deadline)) {
    m_lastError = rc < 0 ? AvErrorText(rc) : QStringLiteral("Timed out while probing");
    return false;
  }
  if (format->nb_streams == 0) {
    m_lastError = QStringLiteral("No streams");
    return false;
  }

  int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video >= 0 && IsAttachedPicture(format->streams[video])) {
    video = -1; // cover art is not a video
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVStream *st = format->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !IsAttachedPicture(st)) {
        video = static_cast<int>(i);
        break;
      }
    }
  }
  const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1,
                                        video >= 0 ? video : -1, nullptr, 0);
  m_videoStream = video >= 0 ? video : -1;
  m_audioStream = audio >= 0 ? audio : -1;

  if (m_videoStream >= 0) {
    const AVStream *st = format->streams[m_videoStream];
    const AVCodec *decoder = avcodec_find_decoder(st->codecpar->codec_id);
    CodecContextPtr codec(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (codec && avcodec_parameters_to_context(codec.get(), st->codecpar) >= 0) {
      codec->pkt_timebase = st->time_base;
      codec->thread_count = 0; // as many as the machine has
      codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
      if (avcodec_open2(codec.get(), decoder, nullptr) >= 0) m_codec = std::move(codec);
    }
    // Without a decoder the file still opened: its facts are reported, Decode fails.
  }

  m_format = std::move(format);
  m_frame.reset(av_frame_alloc());
  m_scratch.reset(av_frame_alloc());
  m_packet.reset(av_packet_alloc());
  if (!m_frame || !m_scratch || !m_packet) {
    CloseFile();
    m_lastError = QStringLiteral("Out of memory");
    return false;
  }
  m_fileName = fileName;
  m_fileSize = info.size();
  FillStreamInfo();
  return true;
}

void TFFDecoder::FillStreamInfo() {
  const AVFormatContext *fmt = m_format.get();
  m_fileInfo.StartTime = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
  m_fileInfo.Duration = fmt->duration != AV_NOPTS_VALUE && fmt->duration >= 0 ? fmt->duration : -1;
  m_fileInfo.BitRate = fmt->bit_rate > 0 ? fmt->bit_rate : -1;
  const AVDictionaryEntry *tag = nullptr;
  while ((tag = av_dict_get(fmt->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
    m_fileInfo.Tags.insert(QString::fromUtf8(tag->key), QString::fromUtf8(tag->value));

  if (m_videoStream >= 0) {
    AVStream *st = fmt->streams[m_videoStream];
    const AVCodecParameters *par = st->codecpar;
    m_videoInfo.BitRate = par->bit_rate > 0 ? par->bit_rate : TaggedBitRate(st);
    m_videoInfo.Width = par->width;
    m_videoInfo.Height = par->height;
    AVRational rate = st->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
      m_videoInfo.FrameRateNum = rate.num;
      m_videoInfo.FrameRateDen = rate.den;
    } else {
      m_videoInfo.FrameRateNum = 0;
      m_videoInfo.FrameRateDen = 1;
    }
    if (par->width > 0 && par->height > 0) {
      // An unset sample aspect means square pixels, as every player shows it.
      const AVRational sar = av_guess_sample_aspect_ratio(m_format.get(), st, nullptr);
      const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
      m_videoInfo.DisplayAspectRatio =
          static_cast<float>(par->width * pixel / static_cast<double>(par->height));
    }
  }
  if (m_audioStream >= 0) {
    const AVStream *st = fmt->streams[m_audioStream];
    const AVCodecParameters *par = st->codecpar;
    int64_t bitRate = par->bit_rate;
    const int bitsPerSample = av_get_bits_per_sample(par->codec_id);
    if (bitRate <= 0 && bitsPerSample > 0)
      bitRate = int64_t{bitsPerSample} * par->sample_rate * par->ch_layout.nb_channels;
    if (bitRate <= 0) bitRate = TaggedBitRate(st);
    m_audioInfo.BitRate = bitRate;
    m_audioInfo.Channels = par->ch_layout.nb_channels;
    m_audioInfo.SampleRate = par->sample_rate;
  }
}

QString TFFDecoder::GetFileInfoText() const {
  if (!m_format) return {};
  const AVFormatContext *fmt = m_format.get();
  QString name = m_fileName;
  // One line per fact: a line break inside a name would forge the lines below it.
  name.replace(QLatin1Char('\r'), QLatin1Char('?')).replace(QLatin1Char('\n'), QLatin1Char('?'));

  QString text;
  text += QStringLiteral("File Name: ") + name + QLatin1Char('\r');
  text += QStringLiteral("Format: ") + QString::fromUtf8(fmt->iformat->name);
  if (fmt->iformat->long_name)
    text += QStringLiteral(" (") + QString::fromUtf8(fmt->iformat->long_name) + QLatin1Char(')');
  text += QLatin1Char('\r');
  text += QStringLiteral("File Size: ") + FileSizeText(m_fileSize) + QLatin1Char('\r');
  const int64_t start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
  text += QStringLiteral("Duration: ") + DurationText(m_fileInfo.Duration) +
          QString::asprintf(", start: %s%lld.%06lld, bitrate: ", start < 0 ? "-" : "",
                            static_cast<long long>(std::llabs(start) / 1000000),
                            static_cast<long long>(std::llabs(start) % 1000000));
  text += fmt->bit_rate > 0 ? QStringLiteral("%1 kb/s").arg(fmt->bit_rate / 1000)
                            : QStringLiteral("N/A");
  text += QLatin1Char('\r');
  if (m_videoStream >= 0) {
    QString line = StreamDescription(fmt->streams[m_videoStream], m_codec.get());
    if (m_videoInfo.FrameRateNum > 0) {
      const double fps = static_cast<double>(m_videoInfo.FrameRateNum) / m_videoInfo.FrameRateDen;
      line += QStringLiteral(", ") + QString::number(fps, 'g', 5) + QStringLiteral(" fps");
    }
    text += line + QLatin1Char('\r');
  }
  if (m_audioStream >= 0)
    text += StreamDescription(fmt->streams[m_audioStream], nullptr) + QLatin1Char('\r');
  return text;
}

void TFFDecoder::SetHookBitsPixel(int bitsPerPixel) {
  if (bitsPerPixel == 24 || bitsPerPixel == 32) m_bitsPerPixel = bitsPerPixel;
}

int64_t TFFDecoder::FrameTimeUs(const AVFrame *frame) {
  const AVStream *st = m_format->streams[m_videoStream];
  int64_t timeUs;
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
    timeUs = av_rescale_q(frame->best_effort_timestamp, st->time_base, AV_TIME_BASE_Q) -
             m_fileInfo.StartTime;
  } else {
    const int64_t stepUs =
        m_videoInfo.FrameRateNum > 0
            ? av_rescale(AV_TIME_BASE, m_videoInfo.FrameRateDen, m_videoInfo.FrameRateNum)
            : 40000;
    timeUs = m_lastPtsUs >= 0 ? m_lastPtsUs + stepUs : 0;
  }
  m_lastPtsUs = timeUs;
  return timeUs;
}

bool TFFDecoder::ReceiveFrame() {
  for (;;) {
    if (InterruptCallback(&m_deadline)) return false;
    int rc = avcodec_receive_frame(m_codec.get(), m_scratch.get());
    if (rc == 0) return true;
    if (rc == AVERROR_EOF) {
      m_atEnd = true;
      return false;
    }
    if (rc != AVERROR(EAGAIN)) continue; // a damaged picture: go on with the next one
    if (m_demuxEnded) {
      m_atEnd = true;
      return false;
    }
    rc = av_read_frame(m_format.get(), m_packet.get());
    if (rc < 0) {
      if (rc == AVERROR_EXIT || InterruptCallback(&m_deadline)) return false;
      // End of the file (or a read error, which ends the stream the same way): drain.
      m_demuxEnded = true;
      avcodec_send_packet(m_codec.get(), nullptr);
      continue;
    }
    if (m_packet->stream_index == m_videoStream)
      avcodec_send_packet(m_codec.get(), m_packet.get()); // damaged packets are skipped
    av_packet_unref(m_packet.get());
  }
}

bool TFFDecoder::Decode(int streamIndex) {
  if (!m_codec || (streamIndex != -1 && streamIndex != m_videoStream)) return false;
  ArmDeadline();
  while (ReceiveFrame()) {
    const int64_t timeUs = FrameTimeUs(m_scratch.get());
    if (m_seekTargetUs >= 0 && timeUs < m_seekTargetUs) {
      av_frame_unref(m_scratch.get());
      continue;
    }
    m_seekTargetUs = -1;
    std::swap(m_frame, m_scratch);
    av_frame_unref(m_scratch.get());
    m_haveFrame = true;
    m_frameTimeUs = timeUs;
    return true;
  }
  return false;
}

bool TFFDecoder::Seek(int64_t timeUs) {
  if (!m_codec) return false;
  ArmDeadline();
  const int64_t targetUs = std::max<int64_t>(timeUs, 0);
  const AVStream *st = m_format->streams[m_videoStream];
  const int64_t ts = av_rescale_q(targetUs + m_fileInfo.StartTime, AV_TIME_BASE_Q, st->time_base);
  // The last key picture at or before the target; when the target lies before the first key
  // picture, the first one (no picture before it is lost then).
  int rc = avformat_seek_file(m_format.get(), m_videoStream, INT64_MIN, ts, ts, 0);
  if (rc < 0) rc = avformat_seek_file(m_format.get(), m_videoStream, INT64_MIN, ts, INT64_MAX, 0);
  if (rc < 0) return false;
  avcodec_flush_buffers(m_codec.get());
  m_demuxEnded = false;
  m_atEnd = false;
  m_lastPtsUs = -1;
  m_seekTargetUs = targetUs;
  return true;
}

bool TFFDecoder::CopyPicture(QImage &picture) {
  if (!m_haveFrame) return false;
  const AVFrame *f = m_frame.get();
  if (f->width <= 0 || f->height <= 0 || f->format < 0) return false;
  const bool deep = m_bitsPerPixel == 32;
  // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, the same as QImage::Format_ARGB32.
  const AVPixelFormat target = deep ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_BGR24;
  QImage image(f->width, f->height, deep ? QImage::Format_ARGB32 : QImage::Format_BGR888);
  if (image.isNull()) return false;

  m_sws.reset(sws_getCachedContext(m_sws.release(), f->width, f->height,
                                   static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                   target, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!m_sws) return false;
  const int space = f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : f->colorspace;
  const int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  sws_setColorspaceDetails(m_sws.get(), sws_getCoefficients(space), fullRange,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  if (sws_scale(m_sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride) != f->height)
    return false;
  picture = std::move(image);
  return true;
}

} // namespace orv
