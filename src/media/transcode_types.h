#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "media/ff_decoder.h" // the RAII pointer types

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

struct AVCodecParameters;

namespace orv {

// What the encoder's video-input hook gets for each frame, on the task's decoding thread.
struct TVideoHookInfo {
  int32_t TaskIndex = 0;
  QImage Bitmap;            // BGRA (Format_ARGB32) over the frame's own buffer; draw in place
  int32_t FrameNumber = 0;  // frames of this task so far, from 0
  int64_t PTS = 0;          // microseconds from the start of the file
  bool Update = true;       // kept for the callers' sake; the frame is always used as left
  bool StopFlag = false;    // set to end the task after this frame, as if the input ended
  double PixelAspect = 1.0; // width over height of a pixel as players show it (DV, DVD: not 1)
  // Set by a hook that knows where it drew: only that part of Bitmap is taken back.
  std::optional<QRect> ChangedArea;
  // Set with ChangedArea by a hook that drew on separate parts of it: only these go back.
  std::vector<QRect> ChangedParts;
};
using VideoHook = std::function<void(TVideoHookInfo &)>;

struct CodecParametersFreer {
  void operator()(AVCodecParameters *par) const;
};
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersFreer>;

// One output stream and the input stream it comes from, decided before anything runs.
struct StreamLink {
  int Input = 0;
  int InStream = -1; // stream index in the input; -1 for the wave input
  bool IsVideo = false;
  // Subtitles are read as copied packets; the writing side copies them, or decodes and encodes
  // them again with SubtitleEncoder.
  bool IsSubtitle = false;
  bool Copy = false;
  QByteArray SubtitleEncoder;
  // What the output stream keeps of the source's: its language and title, whether it is the
  // default track of its kind, and (the picture) the start timecode.
  QByteArray Language;
  QByteArray Title;
  bool Default = false;
  QByteArray Timecode;
  AVRational InTimeBase{1, 1};
  int64_t InStartPts = 0; // input's start time in InTimeBase; output times begin there
  // Where the input's stated length (and its tolerance) ends, counted from InStartPts in
  // InTimeBase: no frame lasts past it. AV_NOPTS_VALUE when the input states no length.
  int64_t EndPts = AV_NOPTS_VALUE;
  CodecParametersPtr InParameters; // as the input describes the stream
  AVRational InFrameRate{0, 1};    // video: the stream's rate, for the output rate by default

  // What frames reach the filter graph in: the decoder's format, or BGRA when hooked and
  // the hook's changes cannot be handed back in the decoder's format.
  AVPixelFormat VideoFormat = AV_PIX_FMT_NONE;
  // Hooked, but only the pixels the hook changed go back into the decoded picture.
  bool HookPixels = false;
  // Set by the writing side: the constant rate its filter makes of the pictures when nothing
  // before that filter changes their times, else 0/1. Pictures it drops need no hook.
  AVRational KeptRate{0, 1};
  AVPixelFormat DecodedFormat = AV_PIX_FMT_NONE; // the decoder's own, to choose the encoder's
  int Width = 0;                                 // video: the upright picture's, as the frames come
  int Height = 0;
  AVRational SampleAspect{0, 1};
  // A copied picture stream is not turned upright, so it keeps the matrix that turns it.
  std::optional<std::array<int32_t, 9>> DisplayMatrix;
  AVSampleFormat SampleFormat = AV_SAMPLE_FMT_NONE;
  int SampleRate = 0;
  AVChannelLayout Layout{};

  // Set by the writing side once the stream wants nothing more (-t reached, encoder flushed).
  std::atomic<bool> Finished{false};

  StreamLink() = default;
  StreamLink(const StreamLink &) = delete;
  ~StreamLink() { av_channel_layout_uninit(&Layout); }
};

// How long a decoded frame of the link lasts, in InTimeBase: one frame at the stream's rate (25
// when it states none) for video, its samples for audio, 0 when that cannot be told.
inline int64_t FrameLengthIn(const StreamLink &link, const AVFrame &frame) {
  if (link.IsVideo) {
    const AVRational rate = link.InFrameRate.num > 0 ? link.InFrameRate : AVRational{25, 1};
    return av_rescale_q(1, av_inv_q(rate), link.InTimeBase);
  }
  if (frame.sample_rate > 0)
    return av_rescale_q(frame.nb_samples, AVRational{1, frame.sample_rate}, link.InTimeBase);
  return 0;
}
using StreamLinks = std::vector<std::unique_ptr<StreamLink>>;

// What travels from the decoding side to the encoding side: a decoded frame, a packet to copy,
// or the end of one stream.
struct QueueItem {
  int Link = 0;
  FramePtr Frame;
  PacketPtr Packet;
  bool End = false;
};

} // namespace orv
