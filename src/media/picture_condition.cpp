/*
 * Decides from a stream's colour and field tags whether its decoded pictures must be tone-mapped
 * to BT.709, deinterlaced or brought to 8 bits, and does that work through a small libavfilter
 * chain. PictureConditioner builds the chain in Build from the first picture that needs work, and
 * builds it again when the size or format changes. Push feeds pictures into the chain, or queues
 * those that need nothing in passed_, and Take empties that queue before reading the sink. Stated
 * fills in unspecified colour tags before a picture meets the tone mapper. Condition switches the
 * conditioner to per-picture mode once, which drops any graph, then pushes one copy and takes one
 * result.
 */
#include "media/picture_condition.h"

#include "media/av_error.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace orv {

namespace {

// PQ and HLG are the only transfers treated as high dynamic range; every other transfer,
// unspecified included, counts as SDR.
bool IsHdr(AVColorTransferCharacteristic transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

// Only the four orders that name two fields count: progressive and unknown field orders start no
// deinterlacing here.
bool IsInterlaced(AVFieldOrder order) {
  return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB ||
         order == AV_FIELD_BT;
}

// The 8-bit format with the same chroma layout.
AVPixelFormat EightBitOf(AVPixelFormat format) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
  // A format with no descriptor falls back to 4:2:0.
  if (!desc) return AV_PIX_FMT_YUV420P;
  // Chroma halved both ways gives 4:2:0 and halved only across gives 4:2:2; any other layout
  // becomes 4:4:4. For example, yuv420p10le has both shifts at 1 and maps to yuv420p.
  if (desc->log2_chroma_w == 1 && desc->log2_chroma_h == 1) return AV_PIX_FMT_YUV420P;
  if (desc->log2_chroma_w == 1 && desc->log2_chroma_h == 0) return AV_PIX_FMT_YUV422P;
  return AV_PIX_FMT_YUV444P;
}

} // namespace

// Any one tag is enough: BT.709 primaries with a PQ transfer count, as does a BT.2020 matrix with
// no stated transfer.
bool IsWideOrHdr(AVColorPrimaries primaries, AVColorTransferCharacteristic transfer,
                 AVColorSpace space) {
  return IsHdr(transfer) || primaries == AVCOL_PRI_BT2020 || space == AVCOL_SPC_BT2020_NCL ||
         space == AVCOL_SPC_BT2020_CL;
}

// A null par leaves every flag false. Deinterlacing follows the container's field order whatever
// keepDeep is, and EightBit is left for the caller to set.
Conditioning ConditioningOf(const AVCodecParameters *par, bool keepDeep) {
  Conditioning what;
  if (!par) return what;
  what.ToSdr = !keepDeep && IsWideOrHdr(par->color_primaries, par->color_trc, par->color_space);
  what.Deinterlace = IsInterlaced(par->field_order);
  return what;
}

// Like a conversion that does not keep depth, plus EightBit, so deep pictures reach the screen at
// 8 bits even when nothing else is needed.
Conditioning ScreenConditioningOf(const AVCodecParameters *par) {
  Conditioning what = ConditioningOf(par, false);
  what.EightBit = true;
  return what;
}

// Each name is checked in turn and only the first missing one is reported; these are the filters
// Build may write into a chain.
bool ConditioningFiltersPresent(QString *missing) {
  for (const char *name : {"zscale", "tonemap", "bwdif", "field", "scale", "format"})
    if (!avfilter_get_by_name(name)) {
      if (missing) *missing = QString::fromLatin1(name);
      return false;
    }
  return true;
}

void PictureConditioner::GraphFreer::operator()(AVFilterGraph *graph) const {
  avfilter_graph_free(&graph);
}

// deinterlaceAll_ keeps what the container said, because Push may later set what_.Deinterlace from
// a frame flag. A time base with a non-positive part becomes microseconds, so the buffer source
// always gets a usable one.
PictureConditioner::PictureConditioner(const AVCodecParameters *par, AVRational timeBase,
                                       Conditioning what)
    : what_(what), deinterlaceAll_(what.Deinterlace),
      primaries_(par ? par->color_primaries : AVCOL_PRI_UNSPECIFIED),
      transfer_(par ? par->color_trc : AVCOL_TRC_UNSPECIFIED),
      space_(par ? par->color_space : AVCOL_SPC_UNSPECIFIED),
      range_(par ? par->color_range : AVCOL_RANGE_UNSPECIFIED),
      timeBase_(timeBase.num > 0 && timeBase.den > 0 ? timeBase : AVRational{1, 1000000}) {}

PictureConditioner::~PictureConditioner() = default;

namespace {

// Only formats that are neither RGB nor float, have three or more components and more than 8 bits
// in the first count. yuv420p10le is deep; gbrp10le and gray10 are not.
bool IsDeep(int format) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(format));
  return desc && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_FLOAT)) &&
         desc->nb_components >= 3 && desc->comp[0].depth > 8;
}

} // namespace

// Tone mapping always ends at 8 bits, and EightBit changes only deep formats: yuv420p stays itself
// while yuv422p10le becomes yuv422p.
AVPixelFormat PictureConditioner::OutputFormat(AVPixelFormat decoded) const {
  return what_.ToSdr || (what_.EightBit && IsDeep(decoded)) ? EightBitOf(decoded) : decoded;
}

// Checked for each picture, so in an EightBit conditioner with nothing else asked, an 8-bit
// picture passes while a deep one needs work.
bool PictureConditioner::Needed(int format) const {
  return what_.ToSdr || what_.Deinterlace || (what_.EightBit && IsDeep(format));
}

bool PictureConditioner::Stated(AVFrame *picture) const {
  // Tags matter only to the tone mapper, so without ToSdr the picture is left as it is.
  if (!what_.ToSdr) return true;
  // The container may state what the pictures do not; the tone mapper goes by the pictures.
  if (picture->color_primaries == AVCOL_PRI_UNSPECIFIED) picture->color_primaries = primaries_;
  if (picture->color_trc == AVCOL_TRC_UNSPECIFIED) picture->color_trc = transfer_;
  if (picture->colorspace == AVCOL_SPC_UNSPECIFIED) picture->colorspace = space_;
  if (picture->color_range == AVCOL_RANGE_UNSPECIFIED) picture->color_range = range_;
  // What is still unknown is what such streams mostly are.
  const bool wide = picture->color_primaries == AVCOL_PRI_BT2020 ||
                    picture->colorspace == AVCOL_SPC_BT2020_NCL ||
                    picture->colorspace == AVCOL_SPC_BT2020_CL || IsHdr(picture->color_trc);
  // For example, a picture with nothing stated but a PQ transfer counts as wide and gets BT.2020
  // primaries and matrix; an untagged SDR picture gets BT.709.
  if (picture->color_primaries == AVCOL_PRI_UNSPECIFIED)
    picture->color_primaries = wide ? AVCOL_PRI_BT2020 : AVCOL_PRI_BT709;
  if (picture->colorspace == AVCOL_SPC_UNSPECIFIED)
    picture->colorspace = wide ? AVCOL_SPC_BT2020_NCL : AVCOL_SPC_BT709;
  // An unknown transfer is taken as BT.709 SDR, never as PQ or HLG, so it is colour-mapped rather
  // than tone-mapped.
  if (picture->color_trc == AVCOL_TRC_UNSPECIFIED) picture->color_trc = AVCOL_TRC_BT709;
  // Only the JPEG-range formats imply full range; every other format is taken as limited range.
  if (picture->color_range == AVCOL_RANGE_UNSPECIFIED)
    picture->color_range = picture->format == AV_PIX_FMT_YUVJ420P ||
                                   picture->format == AV_PIX_FMT_YUVJ422P ||
                                   picture->format == AV_PIX_FMT_YUVJ444P
                               ? AVCOL_RANGE_JPEG
                               : AVCOL_RANGE_MPEG;
  return true;
}

// Clears the old graph and its source and sink first, so a failure leaves nothing half-built. The
// size and format recorded here let Push tell when to rebuild. The chain is a deinterlacer, then a
// tone or colour map, or else only a conversion to 8 bits.
bool PictureConditioner::Build(const AVFrame *first) {
  graph_.reset();
  source_ = sink_ = nullptr;
  ended_ = false;
  width_ = first->width;
  height_ = first->height;
  format_ = first->format;
  QStringList chain;
  if (what_.Deinterlace && alone_)
    // A deinterlacer that looks at the neighbours finds the other field there unchanged
    // and keeps it: a picture alone keeps its first field, scaled to the whole height.
    chain << QStringLiteral("field=type=%1,scale=w=iw:h=%2:flags=bicubic")
                 .arg(first->top_field_first || !first->interlaced_frame ? "top" : "bottom")
                 .arg(first->height);
  else if (what_.Deinterlace)
    chain << QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=%1")
                 .arg(deinterlaceAll_ ? "all" : "interlaced");
  if (what_.ToSdr) {
    const char *to = av_get_pix_fmt_name(OutputFormat(AVPixelFormat(first->format)));
    if (IsHdr(first->color_trc)) {
      // Linear light where 1.0 is 100 cd/m2, BT.709 primaries, then highlights rolled off
      // towards white while the midtones stay as they are (a Hable curve darkens them all).
      // An HLG picture states no peak: its reference display's 1000 cd/m2 is it; a PQ
      // picture's mastering data or light level gives its own, else the same.
      chain << QStringLiteral("zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                              "tonemap=mobius:desat=0%1,zscale=t=bt709:m=bt709:r=tv,format=%2")
                   .arg(first->color_trc == AVCOL_TRC_ARIB_STD_B67 ? ":peak=10" : "", to);
    } else {
      // Wide pictures that are not HDR only have their primaries, transfer and matrix converted,
      // into limited range.
      chain << QStringLiteral("zscale=p=bt709:t=bt709:m=bt709:r=tv,format=%1").arg(to);
    }
  } else if (what_.EightBit && IsDeep(first->format)) {
    // The converter to a screen's RGB takes the stated matrix only from 8-bit pictures.
    chain << QStringLiteral("format=%1")
                 .arg(av_get_pix_fmt_name(OutputFormat(AVPixelFormat(first->format))));
  }
  if (chain.isEmpty()) return true;

  graph_.reset(avfilter_graph_alloc());
  if (!graph_) {
    error_ = AvError(AVERROR(ENOMEM));
    return false;
  }
  // A picture with an unknown aspect is described to the buffer source as having square pixels.
  const AVRational sar =
      first->sample_aspect_ratio.num > 0 ? first->sample_aspect_ratio : AVRational{1, 1};
  const QString args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:"
                                      "pixel_aspect=%6/%7")
                           .arg(first->width)
                           .arg(first->height)
                           .arg(first->format)
                           .arg(timeBase_.num)
                           .arg(timeBase_.den)
                           .arg(sar.num)
                           .arg(sar.den);
  AVFilterInOut *outputs = avfilter_inout_alloc(), *inputs = avfilter_inout_alloc();
  // Each later step runs only while rc is non-negative, so the first failure is the one kept, and
  // the in/out lists are freed on every path.
  int rc = outputs && inputs ? 0 : AVERROR(ENOMEM);
  if (rc >= 0)
    rc = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                      args.toUtf8().constData(), nullptr, graph_.get());
  if (rc >= 0)
    rc = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                      nullptr, graph_.get());
  if (rc >= 0) {
    // outputs names the source's open pad that feeds the chain, and inputs the sink's pad where
    // the chain ends, as avfilter_graph_parse_ptr expects.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    rc = avfilter_graph_parse_ptr(graph_.get(), chain.join(u',').toUtf8().constData(), &inputs,
                                  &outputs, nullptr);
  }
  if (rc >= 0) rc = avfilter_graph_config(graph_.get(), nullptr);
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (rc < 0) {
    // The message quotes the whole filter string, so a failure shows which chain was tried.
    error_ = QStringLiteral("'%1': %2").arg(chain.join(u','), AvError(rc));
    // With the graph gone, the next picture runs Build again.
    graph_.reset();
    return false;
  }
  return true;
}

bool PictureConditioner::Push(FramePtr picture) {
  if (!picture) {
    // The end is sent to the graph only once; with no graph, nothing was held back.
    if (graph_ && !ended_) {
      ended_ = true;
      const int rc = av_buffersrc_add_frame_flags(source_, nullptr, 0);
      if (rc < 0) {
        error_ = AvError(rc);
        return false;
      }
    }
    return true;
  }
  if (!what_.Deinterlace && picture->interlaced_frame) {
    // Deinterlacing starts here; the pictures before went on as they were.
    what_.Deinterlace = true;
    // Dropping the graph makes Build run for this picture, so the new chain includes a
    // deinterlacer.
    graph_.reset();
  }
  if (!Needed(picture->format)) {
    // Queued rather than returned, so Take hands these out the same way as filtered pictures.
    passed_.push_back(std::move(picture));
    return true;
  }
  // Tags are filled before Build, so the tone-map branch chooses by the picture's completed
  // transfer.
  Stated(picture.get());
  if (!graph_ || picture->width != width_ || picture->height != height_ ||
      picture->format != format_) {
    // Whatever a graph made for other pictures still held is lost with it: a picture.
    if (!Build(picture.get())) return false;
  }
  // KEEP_REF leaves picture's own reference alone; it is released when picture goes out of scope
  // here.
  const int rc = av_buffersrc_add_frame_flags(source_, picture.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
  if (rc < 0) {
    error_ = AvError(rc);
    return false;
  }
  return true;
}

FramePtr PictureConditioner::Take() {
  if (!passed_.empty()) {
    FramePtr picture = std::move(passed_.front());
    passed_.pop_front();
    return picture;
  }
  if (!graph_) return {};
  FramePtr picture(av_frame_alloc());
  // Null when the sink has nothing ready yet, the graph has been emptied, or no frame could be
  // allocated.
  if (!picture || av_buffersink_get_frame(sink_, picture.get()) < 0) return {};
  return picture;
}

FramePtr PictureConditioner::Condition(const AVFrame *picture) {
  // Works on a clone, so Stated and the graph never touch the caller's frame.
  FramePtr copy(av_frame_clone(picture));
  if (!copy) {
    error_ = AvError(AVERROR(ENOMEM));
    return {};
  }
  if (!alone_) {
    // Every filter of a picture alone keeps nothing between pictures, so one graph serves.
    alone_ = true;
    graph_.reset();
  }
  // An interlaced frame goes on even when Needed is false, because Push then turns deinterlacing
  // on.
  if (!Needed(picture->format) && !picture->interlaced_frame) return copy;
  if (!Push(std::move(copy))) return {};
  FramePtr out = Take();
  // A missing result still leaves an error text for Error.
  if (!out && error_.isEmpty()) error_ = QStringLiteral("no picture came out");
  return out;
}

} // namespace orv
