#pragma once

#include <QString>
#include <deque>
#include <memory>

#include "media/media_file.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

struct AVCodecParameters;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace orv {

// What a stream's pictures need before anything is drawn on them, so that the watermark and
// the picture look as a player shows the source on an ordinary screen.
struct Conditioning {
  // Wide-gamut (BT.2020) or high-dynamic-range (PQ, HLG) pictures become BT.709 SDR at 8 bits.
  bool ToSdr = false;
  // Interlaced pictures become whole pictures, one per frame: every output is progressive.
  bool Deinterlace = false;
  // Deeper pictures become 8-bit too, for a screen.
  bool EightBit = false;
};

// Whether pictures in these colours look wrong unless tone-mapped or mapped into BT.709.
bool IsWideOrHdr(AVColorPrimaries primaries, AVColorTransferCharacteristic transfer,
                 AVColorSpace space);
// What a stream's pictures need; keepDeep for an output that keeps more than 8 bits, which
// then keeps the source's colours and tags.
Conditioning ConditioningOf(const AVCodecParameters *par, bool keepDeep);
// What a stream's pictures need to be shown on a screen.
Conditioning ScreenConditioningOf(const AVCodecParameters *par);
// Whether the filters conditioning needs are in the libraries; false with the missing one.
bool ConditioningFiltersPresent(QString *missing = nullptr);

// Tone-maps and deinterlaces the decoded pictures of one stream through a small filter graph,
// made when the first picture comes. One per stream and thread.
class PictureConditioner {
public:
  // par: the stream's parameters, for colours its pictures do not state; timeBase: its times'.
  PictureConditioner(const AVCodecParameters *par, AVRational timeBase, Conditioning what);
  ~PictureConditioner();
  PictureConditioner(const PictureConditioner &) = delete;
  PictureConditioner &operator=(const PictureConditioner &) = delete;

  const Conditioning &What() const { return what_; }
  // The format pictures of this format come out in.
  AVPixelFormat OutputFormat(AVPixelFormat decoded) const;
  // The words of the last failure.
  const QString &Error() const { return error_; }

  // A stream of pictures: hands in the next decoded one (null: the stream ended), after which
  // Take gives the pictures that are ready. The deinterlacer looks one picture ahead, so one
  // is held back until the next, or the end, comes. A picture flagged interlaced in a stream
  // that did not say so starts deinterlacing. False when the pictures cannot be conditioned.
  bool Push(FramePtr picture);
  FramePtr Take();

  // One picture alone (a thumbnail, the player's picture after any seek): the deinterlacer
  // works within the picture, from its first field. A copy of the picture when nothing is
  // needed; null on failure.
  FramePtr Condition(const AVFrame *picture);

private:
  struct GraphFreer {
    void operator()(AVFilterGraph *graph) const;
  };
  // Whether pictures of this format need anything.
  bool Needed(int format) const;
  bool Build(const AVFrame *first);
  // The picture with the colours the stream states where its own are unspecified.
  bool Stated(AVFrame *picture) const;

  Conditioning what_;
  bool deinterlaceAll_ = false; // the stream says interlaced: every picture, flagged or not
  AVColorPrimaries primaries_;
  AVColorTransferCharacteristic transfer_;
  AVColorSpace space_;
  AVColorRange range_;
  AVRational timeBase_;
  std::unique_ptr<AVFilterGraph, GraphFreer> graph_;
  AVFilterContext *source_ = nullptr;
  AVFilterContext *sink_ = nullptr;
  int width_ = 0, height_ = 0, format_ = -1; // what the graph was made for
  bool ended_ = false;
  bool alone_ = false;          // pictures come one by one, without their neighbours
  std::deque<FramePtr> passed_; // handed in with nothing to do
  QString error_;
};

} // namespace orv
