#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <vector>

#include "media/encoder_options.h"
#include "media/hardware_encoders.h"
#include "media/output_file.h"
#include "media/transcode_queue.h"
#include "media/transcode_types.h"

struct AVFilterGraph;
struct AVFilterContext;
struct AVCodec;
struct AVOutputFormat;
struct AVStream;

namespace orv {

struct FilterGraphFreer {
  void operator()(AVFilterGraph *graph) const;
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFreer>;
// Closes the output file (or the memory buffer of a dry run) and frees the muxer.
struct OutputContextCloser {
  void operator()(AVFormatContext *ctx) const;
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextCloser>;

// The encoding side of a task: per output stream a filter graph and an encoder (or nothing, for
// a copied stream), and one muxer. Runs on its own thread once Open succeeded.
class OutputWriter {
public:
  // Position written so far and the task's length, both in microseconds.
  using Progress = std::function<void(int64_t positionUs)>;

  OutputWriter(const OutputJob &job, const QString &fileName, TaskControl *control)
      : job_(job), fileName_(fileName), control_(control) {}
  ~OutputWriter();
  OutputWriter(const OutputWriter &) = delete;
  OutputWriter &operator=(const OutputWriter &) = delete;

  // The container the job asks for; false with an error when none fits.
  bool ChooseFormat(QString &error);
  const AVOutputFormat *Format() const { return format_; }
  // The encoder for one kind of stream: the job's, else the container's default (or the best
  // one the container takes when the default cannot be encoded here). Null without error when
  // the container holds no such stream.
  const AVCodec *ChooseEncoder(bool video, QString &error) const;

  // Builds the graphs, opens the encoders and the muxer. A dry run writes the header into
  // memory only, so that every refusal of the libraries shows before anything runs.
  bool Open(StreamLinks &links, bool dryRun, QString &error);
  // Consumes the queue until every stream ended, the queue closed or a stop. Flushes the
  // encoders unless stopped, then writes the trailer.
  bool Run(TBoundedQueue<QueueItem> &queue, const Progress &progress, QString &error);
  // Gives the finished file its final name (the file name, or the next free one nextName
  // gives while it is taken); returns the name, or empty with an error. Until then the file
  // lives under a temporary name, removed when the writer ends unpublished.
  QString Publish(bool overwrite, const std::function<QString(const QString &)> &nextName,
                  QString &error);
  // The libraries' error code of the last failed write to the output file (creating,
  // writing, finishing or publishing it), 0 when none failed.
  int WriteError() const { return writeError_; }
  int64_t FramesWritten() const { return framesWritten_; }
  // Packets of one link that reached the muxer.
  int64_t PacketsWritten(int link) const { return streams_[link].packets; }
  // Copied packets of one link whose times ran backwards or stood still, put back in order.
  int64_t TimesMended(int link) const { return streams_[link].timesMended; }

private:
  struct Stream {
    HardwareDevicePtr device; // a hardware encoder's
    FilterGraphPtr graph;
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;
    CodecContextPtr codec;
    CodecContextPtr subtitleDecoder; // subtitles encoded again: decoded here first
    AVStream *stream = nullptr;
    int64_t nextPts = AV_NOPTS_VALUE; // audio: counted in samples
    int64_t endPts = AV_NOPTS_VALUE;  // where the last input frame ends, in the input's time
    int64_t lastDts = AV_NOPTS_VALUE; // copied: the last decoding time written, stream's time
    int64_t packets = 0;
    int64_t timesMended = 0;
    bool ended = false;
  };

  bool OpenVideo(StreamLink &link, Stream &out, const AVCodec *codec, QString &error);
  bool OpenAudio(StreamLink &link, Stream &out, const AVCodec *codec, QString &error);
  bool OpenCopy(StreamLink &link, Stream &out, QString &error);
  bool OpenSubtitle(StreamLink &link, Stream &out, QString &error);
  // The language, title, default mark and timecode the planning gave each stream.
  void TagStreams();
  // With out.device, the chain's uploads go to that device.
  bool BuildGraph(Stream &out, const char *source, const char *sink, const QString &sourceArgs,
                  const QString &chain, QString &error);
  bool Filter(int link, AVFrame *frame, QString &error);
  bool Encode(int link, AVFrame *frame, QString &error);
  bool WriteCopy(int link, AVPacket *packet, QString &error);
  bool WriteSubtitle(int link, AVPacket *packet, QString &error);
  bool EndStream(int link, QString &error);
  bool Write(AVPacket *packet, QString &error);

  int writeError_ = 0;
  OutputJob job_;
  QString fileName_;
  TaskControl *control_;
  const AVOutputFormat *format_ = nullptr;
  OutputContextPtr muxer_;
  StreamLinks *links_ = nullptr;
  std::vector<Stream> streams_;
  FramePtr filtered_;
  PacketPtr packet_;
  std::vector<uint8_t> subtitleBuffer_; // one encoded cue
  bool headerWritten_ = false;
  bool dryRun_ = false;
  // Threads of an encoder: -threads, the codec's choice, or one in a dry run.
  int ThreadCount() const;
  PartFile part_;
  int fd_ = -1; // the temporary's descriptor, read by the IO callbacks
  int64_t positionUs_ = 0;
  int64_t framesWritten_ = 0;
};

} // namespace orv
