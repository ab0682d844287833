/*
 * Opens media files for reading through the demuxing library under one access policy, and sets up
 * decoders for their streams. For a local file, Open builds a file: URL from the absolute path and
 * allows only the file protocol and single-file demuxers. It routes every further open through
 * OpenSourceOnly, which lets the context open its source once, refuses anything else and records
 * the refusal in the OpenGuard. The interrupt callback and the guard live on the heap and are
 * released after the format context, which holds raw pointers to both. VideoStream and AudioStream
 * pick stream indices; OpenDecoder and IsDamagedFrame work on those streams' decoders and frames.
 */
#include "media/media_file.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <thread>

#include "media/av_error.h"
#include "platform/native_name.h"
#include "platform/thread_priority.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace orv {

// avformat_close_input nulls only this local copy of the pointer; the owning unique_ptr clears its
// own.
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

// Bridges the library's C callback to the stored std::function; an empty function reads as never
// interrupted.
int AskInterrupted(void *opaque) {
  const auto *interrupted = static_cast<const std::function<bool()> *>(opaque);
  return *interrupted && (*interrupted)() ? 1 : 0;
}

// Opens the source itself, once, and nothing else: a playlist or a list of files inside it
// (HLS, concat, an image sequence) would read other files the user never named.
int OpenSourceOnly(AVFormatContext *s, AVIOContext **pb, const char *url, int flags,
                   AVDictionary **options) {
  auto *guard = static_cast<MediaFile::OpenGuard *>(s->opaque);
  // Refused: a call without a guard, a second open, any write, or a URL whose bytes differ from
  // the one Open stored.
  if (!guard || guard->sourceOpened || (flags & AVIO_FLAG_WRITE) || guard->url != url) {
    if (guard) guard->refused = true;
    return AVERROR(EPERM);
  }
  guard->sourceOpened = true;
  AVDictionary *local = nullptr;
  // The whitelist goes into the caller's options when there are any, else into a local dictionary
  // that is freed right after the open.
  AVDictionary **settings = options ? options : &local;
  av_dict_set(settings, "protocol_whitelist", "file", 0);
  const int rc = avio_open2(pb, url, flags, &s->interrupt_callback, settings);
  av_dict_free(&local);
  return rc;
}

// Every demuxer but those whose job is to read other files (playlists, lists of files,
// compositions): they open those files on contexts of their own, past the guard above.
const QByteArray &SingleFileDemuxers() {
  // Built once, on first use, as a comma-separated list in the form the format_whitelist option
  // takes.
  static const QByteArray list = [] {
    static const char *const readOthers[] = {"concat", "hls", "dash", "imf"};
    QByteArray names;
    void *at = nullptr;
    while (const AVInputFormat *format = av_demuxer_iterate(&at)) {
      if (std::any_of(std::begin(readOthers), std::end(readOthers),
                      [&](const char *name) { return qstrcmp(format->name, name) == 0; }))
        continue;
      if (!names.isEmpty()) names += ',';
      names += format->name;
    }
    return names;
  }();
  return list;
}

bool IsAttachedPicture(const AVStream *st) {
  return (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

} // namespace

MediaFile::MediaFile() = default;
MediaFile::~MediaFile() = default;
MediaFile::MediaFile(MediaFile &&) noexcept = default;

MediaFile &MediaFile::operator=(MediaFile &&other) noexcept {
  if (this != &other) {
    Close(); // the context goes before the check it calls
    // The heap objects move as they are, so the addresses the moved context holds stay valid.
    interrupted_ = std::move(other.interrupted_);
    guard_ = std::move(other.guard_);
    format_ = std::move(other.format_);
    probeComplaints_ = std::move(other.probeComplaints_);
  }
  return *this;
}

void MediaFile::Close() {
  format_.reset(); // before the check and the guard it calls
  guard_.reset();
  interrupted_.reset();
  probeComplaints_.clear();
}

bool MediaFile::Open(const QString &fileName, const MediaOpenOptions &options,
                     MediaOpenError &error) {
  // A failed open therefore always leaves the object closed, since members are assigned only on
  // success.
  Close();
  const auto fail = [&error](MediaOpenError::Step step, QString reason) {
    error = {step, std::move(reason)};
    return false;
  };
  if (options.RegularFileOnly) {
    struct stat st;
    // stat follows links, so a link to a regular file passes.
    if (::stat(NativeName(fileName).constData(), &st) != 0)
      return fail(MediaOpenError::Open, SystemErrorText(errno));
    if (!S_ISREG(st.st_mode))
      return fail(MediaOpenError::NotAFile, QStringLiteral("Not a regular file"));
  }

  const AVInputFormat *forced = nullptr;
  if (!options.ForcedFormat.isEmpty()) {
    forced = av_find_input_format(options.ForcedFormat.toUtf8().constData());
    if (!forced) return fail(MediaOpenError::UnknownFormat, {});
  }

  // Copied to the heap so the address handed to the context survives moves of this object.
  auto interrupted = std::make_unique<std::function<bool()>>(options.Interrupted);
  AVFormatContext *raw = avformat_alloc_context();
  if (!raw) return fail(MediaOpenError::NoMemory, AvError(AVERROR(ENOMEM)));
  raw->interrupt_callback = {&AskInterrupted, interrupted.get()};
  // Only positive values override; zero or negative keep the library's defaults.
  if (options.ProbeSizeBytes > 0) raw->probesize = options.ProbeSizeBytes;
  if (options.FormatProbeSizeBytes > 0) raw->format_probesize = options.FormatProbeSizeBytes;
  if (options.AnalyzeDurationUs > 0) raw->max_analyze_duration = options.AnalyzeDurationUs;

  AVDictionary *settings = nullptr;
  QByteArray url;
  if (options.Access == MediaAccess::LocalFile) {
    // The file: prefix keeps a colon in the path from selecting another protocol.
    url = "file:" + NativeName(AbsoluteName(fileName));
    av_dict_set(&settings, "protocol_whitelist", "file", 0);
    av_dict_set(&settings, "format_whitelist", SingleFileDemuxers().constData(), 0);
  } else {
    url = NativeName(fileName);
  }
  auto guard = std::make_unique<OpenGuard>();
  if (options.Access == MediaAccess::LocalFile) {
    guard->url = url;
    // Only local files get the guard; with AnyProtocol, io_open and opaque keep the library's
    // defaults.
    raw->opaque = guard.get();
    raw->io_open = &OpenSourceOnly;
  }
  const QString refused = QStringLiteral(
      "it refers to other files (a playlist or a list of files), which are not read");
  AvLogCapture log; // the library's own words, where its code says only "Invalid data"
  int rc = avformat_open_input(&raw, url.constData(), forced, &settings);
  av_dict_free(&settings);
  if (rc < 0) { // the context was freed by the library
    // A whitelist rejection logged by the library is reported as the same refusal as one made by
    // the guard.
    const bool listed = std::any_of(log.Lines().begin(), log.Lines().end(), [](const QString &l) {
      return l.contains(QLatin1String("not on whitelist"));
    });
    return fail(MediaOpenError::Open,
                guard->refused || listed ? refused : log.Explain(AvError(rc)));
  }
  // On later failed returns the locals are destroyed in reverse order, so the context goes before
  // the guard and callback it points to.
  FormatContextPtr format(raw);
  // Probing may open further files through io_open, so the guard is checked even when this call
  // succeeds.
  rc = avformat_find_stream_info(format.get(), nullptr);
  if (guard->refused) return fail(MediaOpenError::Open, refused);
  if (rc < 0) return fail(MediaOpenError::Probe, log.Explain(AvError(rc)));
  probeComplaints_ = log.LinesFrom(format.get());
  guard_ = std::move(guard);
  format_ = std::move(format);
  interrupted_ = std::move(interrupted);
  return true;
}

int MediaFile::VideoStream() const {
  if (!format_) return -1;
  AVFormatContext *fmt = format_.get();
  const int best = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (best < 0) return -1;
  // The best stream may be cover art; then the first video stream in index order that is not an
  // attached picture is taken.
  if (!IsAttachedPicture(fmt->streams[best])) return best;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream *st = fmt->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !IsAttachedPicture(st))
      return static_cast<int>(i);
  }
  return -1; // cover art is not a video
}

int MediaFile::AudioStream() const {
  if (!format_) return -1;
  // Passing the video stream as the related one makes the library prefer audio that goes with it;
  // -1 leaves the choice free.
  const int audio =
      av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, VideoStream(), nullptr, 0);
  return audio >= 0 ? audio : -1;
}

int MediaFile::ReadPacket(AVPacket *packet, QStringList *complaints) {
  // Without a target, no log capture is set up.
  if (!complaints) return av_read_frame(format_.get(), packet);
  AvLogCapture log;
  const int rc = av_read_frame(format_.get(), packet);
  *complaints = rc != AVERROR_EXIT ? log.TakeLines() : QStringList();
  return rc;
}

CodecContextPtr OpenDecoder(const AVStream *stream, const DecoderOptions &options,
                            DecoderOpenError *error) {
  const auto fail = [error](DecoderOpenError::Step step, int code) {
    if (error) *error = {step, code};
    return CodecContextPtr();
  };
  const AVCodecParameters *par = stream->codecpar;
  const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
  if (!decoder) return fail(DecoderOpenError::NoDecoder, AVERROR_DECODER_NOT_FOUND);
  CodecContextPtr codec(avcodec_alloc_context3(decoder));
  if (!codec) return fail(DecoderOpenError::NoMemory, AVERROR(ENOMEM));
  if (const int rc = avcodec_parameters_to_context(codec.get(), par); rc < 0)
    return fail(DecoderOpenError::NoMemory, rc);
  // The stream's time base tells the decoder how to read this stream's packet timestamps.
  codec->pkt_timebase = stream->time_base;
  codec->thread_count = options.ThreadCount;
  // ThreadCount is always applied, 0 included; ThreadType only when nonzero.
  if (options.ThreadType != 0) codec->thread_type = options.ThreadType;
  if (options.Complaints) options.Complaints->Attach(codec.get());
  // OR-ed into the flags left by avcodec_parameters_to_context, so the library's defaults stay.
  codec->err_recognition |= options.ErrorRecognition;
  int rc = 0;
  if (options.OpenPriority) {
    // The thread is joined at once, so capturing locals by reference holds; only the open runs at
    // the given priority, and the caller's thread keeps its own.
    std::thread([&] {
      SetCurrentThreadPriority(*options.OpenPriority);
      rc = avcodec_open2(codec.get(), decoder, nullptr);
    }).join();
  } else {
    rc = avcodec_open2(codec.get(), decoder, nullptr);
  }
  if (rc < 0) return fail(DecoderOpenError::Open, rc);
  return codec;
}

bool IsDamagedFrame(const AVFrame *frame) {
  // Either a nonzero decode error flag or the corrupt frame flag marks the frame as damaged.
  return frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT);
}

} // namespace orv
