// Writes the old-film overlay clip: a few seconds of grain, dust specks, hairs and flicker on a
// light ground, encoded as MPEG-4 in an AVI container (any file the decoder opens will do; the
// ".dat" name hides nothing but the container).
//
//   orvanel-make-oldfilm OUTPUT_FILE
//
// Every picture comes from a fixed seed, so a build always writes the same clip. The file is
// written beside the target and moved over it only when complete.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Both sizes are halved for the 4:2:0 chroma planes filled in WriteClip, so keep them even.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFps = 25;
// 3 seconds at 25 frames a second gives 75 frames.
constexpr int kFrames = 3 * kFps;
constexpr uint64_t kSeed = 0x0F11A5C1A7ull;

// splitmix64: the same numbers on every machine, unlike the standard distributions.
class Random {
public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // Each call adds a fixed step to the state and then mixes it, so every number depends only on
    // the seed and how many were drawn before it. Changing the order or count of draws anywhere
    // changes every later frame.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 <= x < 1
  double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Returns a value in [lo, hi), because Unit never reaches 1.
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  // Truncates, giving 0 to n-1. For example, Below(18) yields 0..17, so the speck count below runs
  // from 6 to 23.
  int Below(int n) { return int(Unit() * n); }

private:
  uint64_t state_;
};

// A hair stays on the film for some frames, shifting a little from one to the next.
struct Hair {
  // The three points of a quadratic curve, in pixels.
  QPointF start, control, end;
  // Pen width in pixels.
  double width;
  // Grey level of the pen, from 30 to 89.
  int darkness;
  // How many more frames the hair is drawn in.
  int framesLeft;
};

// Draws one frame from the shared generator. It also reads and updates the hairs and flicker
// carried between frames, so it must be called once per frame, in order, with the same Random for
// the whole clip.
QImage DrawPicture(Random &random, std::vector<Hair> &hairs, double &flicker) {
  QImage picture(kWidth, kHeight, QImage::Format_Grayscale8);
  // Flicker: the ground's lightness wanders between frames.
  flicker = 0.6 * flicker + 0.4 * random.Range(-9.0, 9.0);
  // The new flicker is 0.6 of the old plus 0.4 of a draw in [-9, 9). Starting from 0, it stays
  // inside ±9, so the ground lies between 223 and 241.
  const double ground = 232.0 + flicker;
  const double cx = (kWidth - 1) / 2.0, cy = (kHeight - 1) / 2.0;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t *row = picture.scanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      const double dx = (x - cx) / cx, dy = (y - cy) / cy;
      // dx and dy run from -1 to 1. The centre is darkened by 0, the edge midpoints by 11 and the
      // corners by 22.
      const double vignette = 22.0 * (dx * dx + dy * dy) / 2.0;
      // The sum of two uniform draws gives grain in (-10, 10), most often near 0.
      const double grain = random.Range(-5.0, 5.0) + random.Range(-5.0, 5.0);
      // The clamp keeps the value in 0..255 before the narrowing cast.
      row[x] = uint8_t(std::clamp(ground - vignette + grain, 0.0, 255.0));
    }
  }

  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Between 6 and 23 dark specks, each with a grey level of 40 to 169 and slightly oval.
  const int specks = 6 + random.Below(18);
  for (int i = 0; i < specks; ++i) {
    const int grey = 40 + random.Below(130);
    painter.setBrush(QColor(grey, grey, grey));
    const double r = random.Range(0.4, 2.2);
    painter.drawEllipse(QPointF(random.Range(0, kWidth), random.Range(0, kHeight)), r,
                        r * random.Range(0.6, 1.4));
  }
  // A few light specks: dust on the negative.
  for (int i = random.Below(4); i > 0; --i) {
    painter.setBrush(QColor(252, 252, 252));
    const double r = random.Range(0.5, 1.6);
    painter.drawEllipse(QPointF(random.Range(0, kWidth), random.Range(0, kHeight)), r, r);
  }

  // A new hair starts only while fewer than two are present, with a 12% chance per frame. It stays
  // for 4 to 17 frames.
  if (hairs.size() < 2 && random.Unit() < 0.12) {
    const QPointF start(random.Range(0, kWidth), random.Range(0, kHeight));
    // The hair is 18 to 60 pixels long at any angle. The control point lies up to 15 pixels off
    // the midpoint, which bends the hair.
    const double length = random.Range(18, 60), angle = random.Range(0, 2 * M_PI);
    const QPointF end = start + QPointF(length * std::cos(angle), length * std::sin(angle));
    const QPointF control =
        (start + end) / 2 + QPointF(random.Range(-15, 15), random.Range(-15, 15));
    hairs.push_back(
        {start, control, end, random.Range(0.6, 1.3), 30 + random.Below(60), 4 + random.Below(14)});
  }
  painter.setBrush(Qt::NoBrush);
  for (Hair &hair : hairs) {
    QPainterPath path(hair.start);
    path.quadTo(hair.control, hair.end);
    painter.setPen(QPen(QColor(hair.darkness, hair.darkness, hair.darkness), hair.width));
    painter.drawPath(path);
    const QPointF shift(random.Range(-1.2, 1.2), random.Range(-1.2, 1.2));
    // The control point moves 1.5 times as far as the ends, so the bend changes a little from
    // frame to frame.
    hair.start += shift, hair.control += shift * 1.5, hair.end += shift;
    --hair.framesLeft;
  }
  // A hair whose framesLeft started at 4 is drawn in four frames and removed after the fourth.
  std::erase_if(hairs, [](const Hair &h) { return h.framesLeft <= 0; });
  return picture;
}

// These deleters let every early return in WriteClip free the libav objects. The output's IO is
// closed before the context is freed.
struct OutputCloser {
  void operator()(AVFormatContext *output) const {
    if (output->pb) avio_closep(&output->pb);
    avformat_free_context(output);
  }
};
struct CodecFreer {
  void operator()(AVCodecContext *codec) const { avcodec_free_context(&codec); }
};
struct FrameFreer {
  void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// Takes every packet the encoder has ready. EAGAIN (more input needed) and EOF (fully flushed)
// both count as success. Timestamps are rescaled from the codec's 1/25 base to the stream's base,
// which the muxer may change when it writes the header.
bool Drain(AVCodecContext *codec, AVFormatContext *output, AVStream *stream) {
  PacketPtr packet(av_packet_alloc());
  for (;;) {
    const int got = avcodec_receive_packet(codec, packet.get());
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return false;
    packet->stream_index = stream->index;
    av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
    if (av_interleaved_write_frame(output, packet.get()) < 0) return false;
  }
}

// Needs this order: context, opened encoder, a stream copied from the encoder, the opened file,
// the header, the frames, a flush, then the trailer.
bool WriteClip(const QString &path) {
  const QByteArray file = QFile::encodeName(path);
  AVFormatContext *raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "avi", file.constData()) < 0) return false;
  OutputPtr output(raw);
  const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!encoder) return false;
  CodecPtr codec(avcodec_alloc_context3(encoder));
  codec->width = kWidth;
  codec->height = kHeight;
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  codec->time_base = {1, kFps};
  codec->gop_size = kFps;
  codec->max_b_frames = 0;
  codec->thread_count = 1; // one thread: the same bytes on every machine
  // QSCALE with global_quality fixes the quantiser at 6 rather than aiming at a bitrate. BITEXACT,
  // here and on the format, asks for output that doesn't vary between builds.
  codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  codec->global_quality = FF_QP2LAMBDA * 6;
  output->flags |= AVFMT_FLAG_BITEXACT;
  if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return false;
  AVStream *stream = avformat_new_stream(output.get(), nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0) return false;
  // Set before the header is written, so Drain's rescaling starts from the codec base.
  stream->time_base = codec->time_base;
  if (avio_open(&output->pb, file.constData(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(output.get(), nullptr) < 0) return false;

  Random random(kSeed);
  std::vector<Hair> hairs;
  double flicker = 0;
  for (int f = 0; f < kFrames; ++f) {
    const QImage picture = DrawPicture(random, hairs, flicker);
    FramePtr frame(av_frame_alloc());
    frame->format = codec->pix_fmt;
    frame->width = kWidth;
    frame->height = kHeight;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    // Limited-range luma, neutral chroma: a grey clip.
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t *in = picture.constScanLine(y);
      uint8_t *out = frame->data[0] + y * frame->linesize[0];
      // Maps 0..255 onto 16..235 with rounding. For example, 0 gives 16, and 255 gives 16 + (55845
      // + 127) / 255 = 235.
      for (int x = 0; x < kWidth; ++x) out[x] = uint8_t(16 + (in[x] * 219 + 127) / 255);
    }
    // Planes 1 and 2 are half width and half height. A value of 128 carries no colour.
    for (int plane = 1; plane < 3; ++plane)
      for (int y = 0; y < kHeight / 2; ++y)
        std::fill_n(frame->data[plane] + y * frame->linesize[plane], kWidth / 2, uint8_t(128));
    // Timestamps count frames in the 1/25 time base.
    frame->pts = f;
    if (avcodec_send_frame(codec.get(), frame.get()) < 0) return false;
    if (!Drain(codec.get(), output.get(), stream)) return false;
  }
  // A null frame puts the encoder into draining, and the last Drain collects the packets it still
  // holds.
  if (avcodec_send_frame(codec.get(), nullptr) < 0) return false;
  if (!Drain(codec.get(), output.get(), stream)) return false;
  return av_write_trailer(output.get()) >= 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
    return 2;
  }
  // An absolute path puts the part file in the same folder as the target.
  const QString target = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
    std::fprintf(stderr, "cannot make the folder of %s\n", argv[1]);
    return 1;
  }
  const QString part = target + QStringLiteral(".part");
  // Clears a part file left by an earlier failed run.
  QFile::remove(part);
  if (!WriteClip(part)) {
    QFile::remove(part);
    std::fprintf(stderr, "cannot write %s\n", qPrintable(part));
    return 1;
  }
  // The build asks for this file again whenever the generator changes.
  QFile::remove(target);
  // QFile::rename won't overwrite an existing file, which is why the target is removed first.
  if (!QFile::rename(part, target)) {
    std::fprintf(stderr, "cannot move %s into place\n", qPrintable(part));
    return 1;
  }
  return 0;
}
