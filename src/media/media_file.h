#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace orv {

class DecoderComplaints;

// Owners of the libraries' objects: each frees its object the library's way.
struct FormatContextCloser {
  void operator()(AVFormatContext *ctx) const;
};
struct CodecContextFreer {
  void operator()(AVCodecContext *ctx) const;
};
struct FrameFreer {
  void operator()(AVFrame *frame) const;
};
struct PacketFreer {
  void operator()(AVPacket *packet) const;
};
struct SwsFreer {
  void operator()(SwsContext *ctx) const;
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsFreer>;

// What a name may reach. A source is a local file: its name is a path, so a colon in it never
// makes it a protocol, and a playlist inside it cannot reach out to the network.
enum class MediaAccess {
  LocalFile,  // "file:" + the absolute path, with only the file protocol allowed
  AnyProtocol // the name as given, to the libraries' own rules; only when a caller asks
};

struct MediaOpenOptions {
  MediaAccess Access = MediaAccess::LocalFile;
  // Refuse what is not a regular file: opening a FIFO or a device can block beyond any stop.
  bool RegularFileOnly = false;
  // A demuxer by name, as "-f avi" gives it; empty: found from the content.
  QString ForcedFormat;
  // Asked by the libraries while they open, probe, read and seek, on the thread doing it;
  // true makes them give up. It lives as long as the file; empty: never interrupted.
  std::function<bool()> Interrupted;
  // Bounds on what probing reads; 0 keeps the library's own.
  int64_t ProbeSizeBytes = 0;
  int FormatProbeSizeBytes = 0;
  int64_t AnalyzeDurationUs = 0;
};

// Why an open failed: the step, and the reason in the libraries' own words where they logged
// any ("moov atom not found").
struct MediaOpenError {
  enum Step {
    NotAFile,      // Reason "Not a regular file"
    UnknownFormat, // the forced demuxer does not exist; Reason is empty
    NoMemory,
    Open,  // the file could not be opened as media
    Probe, // its streams could not be read
  };
  Step At = Open;
  QString Reason;
};

// One media file opened for reading: its demuxer context and the interrupt check that context
// calls. Every way into a file (probing, the player, the conversion) opens through it, under
// one policy. One thread at a time drives an instance; it may be moved while open.
class MediaFile {
public:
  MediaFile();
  ~MediaFile();
  MediaFile(MediaFile &&) noexcept;
  MediaFile &operator=(MediaFile &&) noexcept;

  // Opens fileName and reads its stream parameters. Closes any file open before.
  bool Open(const QString &fileName, const MediaOpenOptions &options, MediaOpenError &error);
  void Close();
  bool IsOpen() const { return format_ != nullptr; }
  AVFormatContext *Format() const { return format_.get(); }

  // What the demuxer logged as errors while opening and probing: damage it skipped when reading
  // ahead, which reading will not meet again.
  const QStringList &ProbeComplaints() const { return probeComplaints_; }

  // The picture stream: the best video stream that is not cover art (an attached picture);
  // -1 when there is none.
  int VideoStream() const;
  // The best audio stream, the one that goes with the picture stream; -1 when there is none.
  int AudioStream() const;

  // Reads the next packet (av_read_frame's answer). When complaints is given it gets what the
  // demuxer logged as errors meanwhile: damaged bytes it skipped to find its way again. An
  // interrupted read complains of nothing.
  int ReadPacket(AVPacket *packet, QStringList *complaints = nullptr);

  // What an opening may read: the source, once. Kept with the context, which asks it again
  // whenever a demuxer wants another file.
  struct OpenGuard {
    QByteArray url;
    bool sourceOpened = false;
    bool refused = false; // a further file was asked for and refused
  };

private:
  // On the heap, so that the context's callback keeps pointing at it when the file moves;
  // declared first, so that it outlives the context.
  std::unique_ptr<std::function<bool()>> interrupted_;
  std::unique_ptr<OpenGuard> guard_; // outlives the context that asks it
  FormatContextPtr format_;
  QStringList probeComplaints_;
};

struct DecoderOptions {
  int ThreadCount = 0; // 0: one per core
  int ThreadType = 0;  // FF_THREAD_* flags; 0 keeps the library's choice
  // The decoder's own threads take the priority of the thread that opens it: when set, it is
  // opened on a short-lived thread at this level (see SetCurrentThreadPriority).
  std::optional<int> OpenPriority;
  // Counts what the decoder logs as errors (concealed damage included); outlives the decoder.
  DecoderComplaints *Complaints = nullptr;
  int ErrorRecognition = 0; // AV_EF_* flags added to the library's default
};

// Why a decoder did not open.
struct DecoderOpenError {
  enum Step {
    NoDecoder, // the libraries have none for the stream's codec
    NoMemory,  // the context or its parameters could not be made
    Open,      // the decoder refused to open; Code says why
  };
  Step At = Open;
  int Code = 0; // the library's error code
};

// Finds the decoder of a stream, gives it the stream's parameters and time base and the thread
// settings asked for, and opens it. Null with the failed step otherwise.
CodecContextPtr OpenDecoder(const AVStream *stream, const DecoderOptions &options,
                            DecoderOpenError *error = nullptr);

// True for a picture or sound the decoder says is damaged.
bool IsDamagedFrame(const AVFrame *frame);

} // namespace orv
