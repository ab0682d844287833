#include <QRegularExpression>
#include <functional>

#include "media/encoder_fixture.h"
#include "media/ff_decoder.h"

namespace orv::test {
namespace {

// Changes one packet of a remux, given its stream and its number among that stream's packets;
// false leaves the packet out.
using PacketEdit = std::function<bool(AVPacket *packet, const AVStream *stream, int number)>;

// Copies the packets of a clip into a new file of the kind its name says, through edit.
bool Remux(const QString &from, const QString &to, const PacketEdit &edit,
           const char *movFlags = nullptr) {
  AVFormatContext *in = nullptr;
  if (avformat_open_input(&in, QFile::encodeName(from).constData(), nullptr, nullptr) < 0)
    return false;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> input(
      in, [](AVFormatContext *c) { avformat_close_input(&c); });
  if (avformat_find_stream_info(in, nullptr) < 0) return false;
  AVFormatContext *out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, nullptr, QFile::encodeName(to).constData()) < 0)
    return false;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> output(out, [](AVFormatContext *c) {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  });
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream *st = avformat_new_stream(out, nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar) < 0) return false;
    st->codecpar->codec_tag = 0;
    st->time_base = in->streams[i]->time_base;
  }
  if (avio_open(&out->pb, QFile::encodeName(to).constData(), AVIO_FLAG_WRITE) < 0) return false;
  AVDictionary *options = nullptr;
  if (movFlags) av_dict_set(&options, "movflags", movFlags, 0);
  const int header = avformat_write_header(out, &options);
  av_dict_free(&options);
  if (header < 0) return false;
  std::vector<int> numbers(in->nb_streams, 0);
  AVPacket *pkt = av_packet_alloc();
  bool ok = true;
  while (ok && av_read_frame(in, pkt) >= 0) {
    const int s = pkt->stream_index;
    if (!edit || edit(pkt, in->streams[s], numbers[s]++)) {
      av_packet_rescale_ts(pkt, in->streams[s]->time_base, out->streams[s]->time_base);
      ok = av_interleaved_write_frame(out, pkt) >= 0;
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  return av_write_trailer(out) >= 0 && ok;
}

// The largest step between the times of two video packets in a row, in seconds.
double LargestClockStep(const QString &path) {
  AVFormatContext *in = nullptr;
  if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(in, nullptr);
  double largest = 0, last = 0;
  bool first = true;
  AVPacket *pkt = av_packet_alloc();
  while (av_read_frame(in, pkt) >= 0) {
    const AVStream *st = in->streams[pkt->stream_index];
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ts != AV_NOPTS_VALUE) {
      const double t = ts * av_q2d(st->time_base);
      if (!first) largest = std::max(largest, std::abs(t - last));
      first = false;
      last = t;
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&in);
  return largest;
}

// Media time in a stream's units.
int64_t Ticks(double seconds, const AVRational &timeBase) {
  return av_rescale_q(std::llround(seconds * 1e6), AV_TIME_BASE_Q, timeBase);
}

enum class Damage { None, CutHalf, ZeroMiddle, JunkMiddle };

struct DamageCase {
  const char *name;
  const char *file; // the source's name: its container
  Damage damage;
  // The container states its length where a cut leaves it: the text tells what is missing.
  bool statesLength = true;
};

void PrintTo(const DamageCase &c, std::ostream *os) {
  *os << c.name;
}

class DamagedSourceTest : public EncoderFixture, public ::testing::WithParamInterface<DamageCase> {
protected:
  static constexpr double kSeconds = 6.0;

  // A clip of kSeconds in the container the name asks for, with codecs that container takes.
  QString Source(const QString &name) {
    ClipOptions opts;
    opts.durationSec = kSeconds;
    opts.videoBitRate = 400000;
    // PCM audio would take any damage without a sign: every byte is a sample.
    if (name.endsWith(".mpg") || name.endsWith(".avi")) opts.audioCodec = "mp2";
    if (name.endsWith(".wmv")) opts.audioCodec = "wmav2";
    if (name.endsWith(".mkv") || name.endsWith(".mp4")) opts.videoCodec = "mpeg4";
    if (!name.endsWith(".mp4")) return Clip(name, opts);
    // The index goes first, so that a cut file can still be opened.
    const QString plain = Clip("plain-" + name, opts);
    EXPECT_TRUE(Remux(plain, PathOf(name), nullptr, "+faststart"));
    return PathOf(name);
  }

  // The file with bytes taken off or overwritten in its middle.
  QString Damaged(const QString &path, Damage damage) {
    QByteArray bytes = ReadAll(path);
    const int middle = int(bytes.size() / 2);
    switch (damage) {
    case Damage::None:
      return path;
    case Damage::CutHalf:
      bytes.truncate(middle);
      break;
    case Damage::ZeroMiddle:
      bytes.replace(middle, 32 * 1024, QByteArray(32 * 1024, '\0'));
      break;
    case Damage::JunkMiddle:
      bytes.replace(middle, 4 * 1024, RandomBytes(4 * 1024));
      break;
    }
    return Bytes("damaged-" + QFileInfo(path).fileName(), bytes);
  }

  // "converted A of B s" from a damage text; {-1, -1} when the text says no such thing.
  static std::pair<double, double> ConvertedOf(const QString &text) {
    static const QRegularExpression re(QStringLiteral("converted ([0-9.]+) of ([0-9.]+) s"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? std::pair{m.captured(1).toDouble(), m.captured(2).toDouble()}
                        : std::pair{-1.0, -1.0};
  }
};

// An intact source converts; one damaged in the middle or cut short ends as damaged, with what
// was lost in the text and the output kept.
TEST_P(DamagedSourceTest, DamageIsReportedAndTheOutputKept) {
  const DamageCase &c = GetParam();
  const QString source = Damaged(Source(c.file), c.damage);
  const QString output = PathOf("out.avi");
  const TTerminateInfo end = Convert(source, output, " -c:v mpeg4 -c:a mp2");
  const std::string text = end.ErrorText.toStdString();
  if (c.damage == Damage::None) {
    EXPECT_TRUE(end.Completed) << text;
    EXPECT_FALSE(end.Damaged) << text;
    EXPECT_TRUE(end.ErrorText.isEmpty()) << text;
    return;
  }
  ASSERT_TRUE(end.Damaged) << text;
  EXPECT_FALSE(end.Completed);
  EXPECT_FALSE(end.Failed) << text;
  EXPECT_TRUE(end.ErrorText.contains(source)) << text;
  EXPECT_TRUE(end.ErrorText.contains("output kept")) << text;
  const auto [converted, of] = ConvertedOf(end.ErrorText);
  if (c.statesLength) {
    EXPECT_NEAR(of, kSeconds, 0.5) << text;
  }
  if (c.damage == Damage::CutHalf && c.statesLength) {
    EXPECT_GT(converted, 0.0) << text;
    EXPECT_LT(converted, 0.8 * kSeconds) << text;
  } else {
    EXPECT_TRUE(end.ErrorText.contains(" damaged frames") || converted < kSeconds - 0.5) << text;
  }
  const OutputView view = ReadOutput(output);
  EXPECT_TRUE(view.opened);
  EXPECT_GT(view.videoPackets, 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, DamagedSourceTest,
                         ::testing::Values(DamageCase{"IntactAvi", "s.avi", Damage::None},
                                           DamageCase{"IntactFlv", "s.flv", Damage::None},
                                           DamageCase{"IntactMkv", "s.mkv", Damage::None},
                                           DamageCase{"IntactMpg", "s.mpg", Damage::None},
                                           DamageCase{"IntactWmv", "s.wmv", Damage::None},
                                           DamageCase{"IntactMp4", "s.mp4", Damage::None},
                                           DamageCase{"CutAvi", "s.avi", Damage::CutHalf},
                                           DamageCase{"CutFlv", "s.flv", Damage::CutHalf},
                                           DamageCase{"CutMkv", "s.mkv", Damage::CutHalf},
                                           DamageCase{"CutMpg", "s.mpg", Damage::CutHalf, false},
                                           DamageCase{"CutWmv", "s.wmv", Damage::CutHalf, false},
                                           DamageCase{"CutMp4", "s.mp4", Damage::CutHalf},
                                           DamageCase{"ZeroedAvi", "s.avi", Damage::ZeroMiddle},
                                           DamageCase{"ZeroedMkv", "s.mkv", Damage::ZeroMiddle},
                                           DamageCase{"ZeroedMpg", "s.mpg", Damage::ZeroMiddle},
                                           DamageCase{"ZeroedMp4", "s.mp4", Damage::ZeroMiddle},
                                           DamageCase{"JunkAvi", "s.avi", Damage::JunkMiddle},
                                           DamageCase{"JunkFlv", "s.flv", Damage::JunkMiddle},
                                           DamageCase{"JunkWmv", "s.wmv", Damage::JunkMiddle},
                                           DamageCase{"JunkMpg", "s.mpg", Damage::JunkMiddle}),
                         [](const ::testing::TestParamInfo<DamageCase> &info) {
                           return info.param.name;
                         });

// A source whose pictures are mostly damaged fails, and leaves no output behind.
TEST_F(DamagedSourceTest, MostlyDamagedSourcesFail) {
  ClipOptions opts;
  opts.durationSec = kSeconds;
  opts.audio = false;
  opts.videoCodec = "mpeg4";
  const QString clip = Clip("s.mkv", opts);
  // The container stays whole, so that every packet is read and fails to decode.
  const QString source = PathOf("mostly junk.mkv");
  uint32_t seed = 7;
  ASSERT_TRUE(Remux(clip, source, [&](AVPacket *pkt, const AVStream *, int number) {
    if (number >= 5 && av_packet_make_writable(pkt) >= 0) {
      for (int i = 0; i < pkt->size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        pkt->data[i] = uint8_t(seed >> 24);
      }
    }
    return true;
  }));
  const QString output = PathOf("out.avi");
  const TTerminateInfo end = Convert(source, output, " -c:v mpeg4");
  EXPECT_TRUE(end.Failed) << end.ErrorText.toStdString();
  EXPECT_TRUE(end.ErrorText.contains(source)) << end.ErrorText.toStdString();
  EXPECT_TRUE(end.ErrorText.contains("(more than 50 % of its frames)"))
      << end.ErrorText.toStdString();
  EXPECT_FALSE(QFileInfo::exists(output));
}

// Copied packets count as whole ones: a source cut inside its last packet, copied, is damaged
// by one packet of many, not mostly damaged.
TEST_F(DamagedSourceTest, ACopiedDamagedSourceKeepsItsOutput) {
  const QByteArray whole = ReadAll(Source("s.avi"));
  const QString source = Bytes("cut.avi", whole.left(whole.size() * 9 / 10));
  const QString output = PathOf("out.avi");
  const TTerminateInfo end = Convert(source, output, " -c:v copy -c:a copy");
  EXPECT_TRUE(end.Damaged) << end.ErrorText.toStdString();
  EXPECT_FALSE(end.Failed);
  EXPECT_GT(QFileInfo(output).size(), 0);
}

// An AVI demuxer that finds its way again past zeroed bytes drops the pictures there without a
// word; the header's count of pictures tells.
TEST_F(DamagedSourceTest, PicturesMissingAgainstTheHeadersCountAreDamage) {
  ClipOptions opts;
  opts.durationSec = 2;
  opts.width = 160;
  opts.height = 120;
  opts.audioCodec = "mp2";
  const QByteArray whole = ReadAll(Clip("s.avi", opts));
  QByteArray bytes = whole;
  const int span = int(whole.size() / 8);
  bytes.replace(whole.size() / 2, span, QByteArray(span, '\0'));
  const QString source = Bytes("zeroed.avi", bytes);
  const TTerminateInfo end = Convert(source, PathOf("out.avi"), " -c:v mpeg4 -c:a mp2");
  ASSERT_TRUE(end.Damaged) << end.ErrorText.toStdString();
  static const QRegularExpression missing(QStringLiteral(", [0-9]+ of 50 pictures missing"));
  EXPECT_TRUE(end.ErrorText.contains(missing)) << end.ErrorText.toStdString();
  // The whole file reads as whole.
  const TTerminateInfo intact =
      Convert(Bytes("whole.avi", whole), PathOf("out2.avi"), " -c:v mpeg4 -c:a mp2");
  EXPECT_TRUE(intact.Completed) << intact.ErrorText.toStdString();
}

// How a clock fault is planted in a clip.
enum class Plant {
  PresentationOnly, // one video packet's presentation time moved, its decoding time not
  AsfStamp,         // one video payload's time in an ASF file overwritten
  Segment,          // the clip in three pieces, the middle one a single packet moved in time
  Restart,          // the clip twice over, the second starting its clock again at 0
};

// A packet stamped far from its neighbours, or a file that starts its clock again, converts to
// about the source's length instead of filling the jump with copies of a picture.
struct JumpCase {
  const char *name;
  const char *file;
  Plant plant;
  double jumpSec;   // how far the packet moves
  const char *text; // the output's option text
};

class TimestampJumpTest : public DamagedSourceTest {
protected:
  static constexpr int kJumped = 40; // the video packet that moves

  // Writes file with the fault planted into clip.
  bool PlantJump(const QString &clip, const QString &file, const JumpCase &c) {
    const auto isJumped = [](const AVStream *st, int number) {
      return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && number == kJumped;
    };
    switch (c.plant) {
    case Plant::Restart:
      Bytes(QFileInfo(file).fileName(), ReadAll(clip) + ReadAll(clip));
      return true;
    case Plant::PresentationOnly:
      return Remux(clip, file, [&](AVPacket *pkt, const AVStream *st, int number) {
        if (isJumped(st, number)) pkt->pts += Ticks(c.jumpSec, st->time_base);
        return true;
      });
    case Plant::Segment: {
      QByteArray bytes;
      for (int piece = 0; piece < 3; ++piece) {
        bool passed = false; // the jumped packet went by
        const QString part = PathOf(QStringLiteral("piece%1-%2").arg(piece).arg(c.file));
        const bool ok = Remux(clip, part, [&](AVPacket *pkt, const AVStream *st, int number) {
          const bool jumped = isJumped(st, number);
          if (jumped) {
            passed = true;
            pkt->pts += Ticks(c.jumpSec, st->time_base);
            pkt->dts += Ticks(c.jumpSec, st->time_base);
          }
          return piece == 1 ? jumped : piece == 0 ? !passed : passed && !jumped;
        });
        if (!ok) return false;
        bytes += ReadAll(part);
      }
      Bytes(QFileInfo(file).fileName(), bytes);
      return true;
    }
    case Plant::AsfStamp: {
      // Each payload of the packet repeats its size and time (milliseconds) after a byte 8.
      int size = 0;
      if (!Remux(clip, file, [&](AVPacket *pkt, const AVStream *st, int number) {
            if (isJumped(st, number)) size = pkt->size;
            return true;
          }))
        return false;
      QByteArray bytes = ReadAll(file);
      QByteArray key(1, '\x08');
      for (int i = 0; i < 4; ++i) key += char((size >> (8 * i)) & 255);
      int patched = 0;
      for (qsizetype at = bytes.indexOf(key); at >= 0; at = bytes.indexOf(key, at + 1)) {
        uint32_t ms = 0;
        for (int i = 0; i < 4; ++i) ms |= uint32_t(uint8_t(bytes[at + 5 + i])) << (8 * i);
        if (ms > 100000) continue; // not a time of this clip
        ms += uint32_t(c.jumpSec * 1000);
        for (int i = 0; i < 4; ++i) bytes[at + 5 + i] = char((ms >> (8 * i)) & 255);
        ++patched;
      }
      Bytes(QFileInfo(file).fileName(), bytes);
      return patched > 0;
    }
    }
    return false;
  }
};

TEST_F(TimestampJumpTest, OutputStaysWithinTwiceTheProbedLength) {
  const JumpCase cases[] = {
      {"wmv payload at 2147486 s", "j.wmv", Plant::AsfStamp, 2147486, " -c:v mpeg4 -c:a mp2"},
      {"mkv picture at 2147486 s", "j.mkv", Plant::PresentationOnly, 2147486,
       " -c:v mpeg4 -c:a mp2"},
      {"mpg packet at 47722 s", "j.mpg", Plant::Segment, 47722, " -c:v mpeg4 -c:a mp2"},
      {"mpg packet at 47722 s, copied", "k.mpg", Plant::Segment, 47722, " -c:v copy -c:a copy"},
      {"mpg clock started again", "r.mpg", Plant::Restart, 0, " -c:v mpeg4 -c:a mp2"},
      {"mpg clock started again, copied", "c.mpg", Plant::Restart, 0, " -c:v copy -c:a copy"},
  };
  for (const JumpCase &c : cases) {
    SCOPED_TRACE(c.name);
    const QString clip = Source(QStringLiteral("clip-") + c.file);
    const QString source = PathOf(c.file);
    ASSERT_TRUE(PlantJump(clip, source, c));
    const bool restart = c.plant == Plant::Restart;
    ASSERT_GT(LargestClockStep(source), restart ? kSeconds / 2 : c.jumpSec / 2)
        << "the source holds the jump";
    TFFDecoder probe;
    ASSERT_TRUE(probe.LoadFile(source)) << probe.LastError().toStdString();
    const double probedSec = probe.FileStreamInfo().Duration / 1e6;
    probe.CloseFile();
    const bool copy = QString(c.text).contains("copy");
    const QString output = PathOf(QStringLiteral("out-%1.%2").arg(c.file, copy ? "mpg" : "avi"));
    const TTerminateInfo end = Convert(source, output, c.text, false, 30000);
    EXPECT_FALSE(end.Failed) << end.ErrorText.toStdString();
    const OutputView view = ReadOutput(output);
    ASSERT_TRUE(view.opened);
    // The probe may take the wild time for the end, or (a restarted clock) see only one half:
    // the output stays within twice the length the source really holds, too.
    const double wholeSec = restart ? 2 * kSeconds : kSeconds;
    EXPECT_GT(view.durationSec, 0.5 * kSeconds);
    EXPECT_LE(view.durationSec, 2 * wholeSec);
    if (!restart) {
      EXPECT_LE(view.durationSec, 2 * probedSec);
    }
    EXPECT_LT(QFileInfo(output).size(), 4 * QFileInfo(source).size());
  }
}

// The first box of a kind in an ISO media file, as the offset of its four-letter name; -1 when
// there is none.
qsizetype FindBox(const QByteArray &bytes, const char *name, qsizetype from = 0) {
  return bytes.indexOf(QByteArray(name, 4), from);
}

void PutBigEndian32(QByteArray &bytes, qsizetype at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (24 - 8 * i)) & 255);
}

void PutLittleEndian32(QByteArray &bytes, qsizetype at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 255);
}

// A video stream whose header's rate was changed gives pictures whose times all fall within
// a moment: whatever comes of it, a sound-only output is never a conversion.
TEST_F(DamagedSourceTest, NoPictureIsNeverAConversion) {
  ClipOptions opts;
  opts.durationSec = 2;
  opts.width = 160;
  opts.height = 120;
  opts.audioCodec = "mp2";
  const QByteArray whole = ReadAll(Clip("s.avi", opts));
  struct RateCase {
    const char *name;
    uint32_t scale, rate;
  } cases[] = {{"32767 a second", 1, 32767}, {"a million a second", 1, 1000000}};
  for (const RateCase &c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = whole;
    qsizetype strh = bytes.indexOf("strh");
    while (strh >= 0 && bytes.mid(strh + 8, 4) != "vids") strh = bytes.indexOf("strh", strh + 4);
    ASSERT_GE(strh, 0);
    const qsizetype data = strh + 8; // past the chunk's name and size
    PutLittleEndian32(bytes, data + 20, c.scale);
    PutLittleEndian32(bytes, data + 24, c.rate);
    const QString source = Bytes(QStringLiteral("rate-%1.avi").arg(c.rate), bytes);
    const QString output = PathOf(QStringLiteral("out-%1.mp4").arg(c.rate));
    const TTerminateInfo end = Convert(source, output, " -c:v mpeg4 -c:a aac -r 23.976");
    const std::string text = end.ErrorText.toStdString();
    EXPECT_FALSE(end.Completed) << text;
    if (end.Damaged) {
      EXPECT_GT(ReadOutput(output).videoPackets, 0) << text;
    } else {
      EXPECT_TRUE(end.Failed) << text;
      EXPECT_TRUE(end.ErrorText.contains(source)) << text;
      EXPECT_FALSE(QFileInfo::exists(output));
    }
  }
}

// Pictures a decoder conceals (it logs the damage, often from threads of its own, and hands
// out a patched picture) are damage: the same verdict and count on every run.
TEST_F(DamagedSourceTest, ConcealedDecodeErrorsAreDamageEveryTime) {
  struct CodecCase {
    const char *file;
    const char *codec;
  } cases[] = {
      {"c.wmv", "wmv2"}, {"c.mpg", "mpeg2video"}, {"c.avi", "mpeg4"}, {"c.mkv", "libx264"}};
  for (const CodecCase &c : cases) {
    SCOPED_TRACE(c.codec);
    if (!HasEncoder(c.codec)) continue;
    ClipOptions opts;
    opts.durationSec = 3;
    opts.videoCodec = c.codec;
    opts.noise = true;
    opts.audio = false;
    const QString clip = Clip(QStringLiteral("clean-") + c.file, opts);
    // Bytes in the middle of a few pictures' data are overwritten; the container stays whole.
    const QString source = PathOf(c.file);
    ASSERT_TRUE(Remux(clip, source, [](AVPacket *pkt, const AVStream *, int number) {
      if ((number == 15 || number == 30 || number == 45) && pkt->size > 64 &&
          av_packet_make_writable(pkt) >= 0) {
        for (int i = pkt->size / 2; i < pkt->size / 2 + 24; ++i) pkt->data[i] ^= 0x5a;
      }
      return true;
    }));
    for (int run = 0; run < 3; ++run) {
      const TTerminateInfo end = Convert(
          source, PathOf(QStringLiteral("out%1-%2.avi").arg(run).arg(c.codec)), " -c:v mpeg4");
      const std::string text = end.ErrorText.toStdString();
      EXPECT_TRUE(end.Damaged) << "run " << run << ": " << text;
      EXPECT_TRUE(end.ErrorText.contains(" damaged frames")) << text;
    }
  }
}

// Moves the times of the which-th sound PES of an MPEG-TS file by ticks of 90 kHz, in place:
// the muxer of the libraries refuses to write such a file itself. False when there is none.
bool MoveSoundPesTime(QByteArray &data, int which, int64_t ticks) {
  int seen = 0;
  for (qsizetype at = 0; at + 188 <= data.size(); at += 188) {
    const auto byte = [&](qsizetype i) { return uint8_t(data[i]); };
    if (byte(at) != 0x47 || !(byte(at + 1) & 0x40)) continue; // sync; a payload starts here
    qsizetype payload = at + 4;
    if (byte(at + 3) & 0x20) payload += 1 + byte(at + 4);
    const uint8_t id = byte(payload + 3);
    if (byte(payload) || byte(payload + 1) || byte(payload + 2) != 1 ||
        !(id == 0xBD || (id >= 0xC0 && id <= 0xDF)))
      continue;
    if (++seen != which) continue;
    const int flags = byte(payload + 7) >> 6;
    for (const qsizetype field : {payload + 9, flags == 3 ? payload + 14 : qsizetype(-1)}) {
      if (field < 0) continue;
      int64_t value = int64_t((byte(field) >> 1) & 7) << 30 | int64_t(byte(field + 1)) << 22 |
                      int64_t(byte(field + 2) >> 1) << 15 | int64_t(byte(field + 3)) << 7 |
                      byte(field + 4) >> 1;
      value = (value + ticks + (int64_t(1) << 33)) % (int64_t(1) << 33);
      data[field] = char((byte(field) & 0xF1) | ((value >> 29) & 0x0E));
      data[field + 1] = char((value >> 22) & 0xFF);
      data[field + 2] = char(((value >> 14) & 0xFE) | 1);
      data[field + 3] = char((value >> 7) & 0xFF);
      data[field + 4] = char(((value << 1) & 0xFE) | 1);
    }
    return true;
  }
  return false;
}

// A copied stream keeps its packets' times; where they run backwards they are put in order
// and the file converts, damaged, with its output kept.
TEST_F(DamagedSourceTest, CopiedStreamsWithTimestampFaultsConvert) {
  if (!HasEncoder("ac3")) GTEST_SKIP() << "no AC-3 encoder";
  struct CopyCase {
    const char *name;
    double shiftSec;
  } cases[] = {{"sound packet a frame back", -0.035}, {"sound packet three frames back", -0.1}};
  ClipOptions opts;
  opts.durationSec = 3;
  opts.width = 160;
  opts.height = 120;
  opts.videoCodec = "mpeg2video";
  opts.audioCodec = "ac3";
  const QByteArray clip = ReadAll(Clip("clip.ts", opts));
  for (const CopyCase &c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = clip;
    ASSERT_TRUE(MoveSoundPesTime(bytes, 4, std::llround(c.shiftSec * 90000)));
    const QString source = Bytes(QStringLiteral("moved%1.ts").arg(int(-c.shiftSec * 1000)), bytes);
    const QString output = PathOf(QStringLiteral("out%1.mp4").arg(int(-c.shiftSec * 1000)));
    const TTerminateInfo end = Convert(source, output, " -c:v mpeg4 -c:a copy");
    const std::string text = end.ErrorText.toStdString();
    EXPECT_FALSE(end.Failed) << text;
    EXPECT_TRUE(end.Damaged) << text;
    EXPECT_TRUE(end.ErrorText.contains("timestamp faults mended")) << text;
    const OutputView view = ReadOutput(output);
    EXPECT_EQ(view.audioCodec, "ac3");
    EXPECT_GT(view.audioPackets, 60) << text;
    EXPECT_NEAR(view.durationSec, 3.0, 0.5);
  }
}

// Copied sound whose frames carry checksums is checked: a frame with flipped bits is damage,
// an intact stream is not.
TEST_F(DamagedSourceTest, CopiedSoundFramesFailingTheirChecksumsAreDamage) {
  for (const char *codec : {"ac3", "eac3"}) {
    SCOPED_TRACE(codec);
    if (!HasEncoder(codec)) continue;
    ClipOptions opts;
    opts.durationSec = 2;
    opts.width = 160;
    opts.height = 120;
    opts.audioCodec = codec;
    const QString clip = Clip(QStringLiteral("clip-%1.mkv").arg(codec), opts);
    for (const bool flip : {false, true}) {
      const QString source = PathOf(QStringLiteral("%1-%2.mkv").arg(codec).arg(flip));
      ASSERT_TRUE(Remux(clip, source, [&](AVPacket *pkt, const AVStream *st, int number) {
        if (flip && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && number == 10 &&
            av_packet_make_writable(pkt) >= 0)
          for (int i = pkt->size / 2; i < pkt->size / 2 + 8; ++i) pkt->data[i] ^= 0x24;
        return true;
      }));
      const QString output = PathOf(QStringLiteral("out-%1-%2.mkv").arg(codec).arg(flip));
      const TTerminateInfo end = Convert(source, output, " -c:v mpeg4 -c:a copy");
      const std::string text = end.ErrorText.toStdString();
      EXPECT_FALSE(end.Failed) << text;
      EXPECT_EQ(end.Damaged, flip) << text;
      if (flip) {
        EXPECT_TRUE(end.ErrorText.contains("1 damaged frames")) << text;
      }
      EXPECT_EQ(ReadOutput(output).audioCodec, codec);
    }
  }
}

// Sound whose rate or channels change midway (a damaged frame header, or a broadcast that
// switches from stereo to mono) converts: the filter graph built for the first sound is fed
// the stream's own format throughout.
TEST_F(DamagedSourceTest, SoundChangingItsFormatMidwayConverts) {
  ClipOptions opts;
  opts.durationSec = 2;
  opts.width = 160;
  opts.height = 120;
  opts.videoCodec = "mpeg2video";
  opts.audioCodec = "mp2";
  // One MPEG audio frame header (layer II, no checksum) in the middle says 48 kHz.
  QByteArray headers = ReadAll(Clip("s.mpg", opts));
  std::vector<qsizetype> found;
  for (qsizetype i = 0; i + 3 < headers.size(); ++i) {
    const uint8_t b2 = uint8_t(headers[i + 2]);
    if (uint8_t(headers[i]) == 0xFF && uint8_t(headers[i + 1]) == 0xFD && ((b2 >> 2) & 3) == 0 &&
        (b2 >> 4) != 0 && (b2 >> 4) != 15)
      found.push_back(i);
  }
  ASSERT_GT(found.size(), 10u);
  const qsizetype at = found[found.size() / 2];
  headers[at + 2] = char((uint8_t(headers[at + 2]) & 0xF3) | (1 << 2));
  // A transport stream of a stereo clip followed by a mono one.
  opts.channels = 2;
  QByteArray switching = ReadAll(Clip("stereo.ts", opts));
  opts.channels = 1;
  switching += ReadAll(Clip("mono.ts", opts));
  const struct {
    const char *name;
    QString source;
  } cases[] = {{"a frame header says 48 kHz", Bytes("rate.mpg", headers)},
               {"stereo, then mono", Bytes("switch.ts", switching)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString output = PathOf(QFileInfo(c.source).baseName() + ".avi");
    const TTerminateInfo end = Convert(c.source, output, " -c:v mpeg4 -c:a mp2 -ac 2 -ar 44100");
    const std::string text = end.ErrorText.toStdString();
    EXPECT_FALSE(end.Failed) << text;
    const OutputView view = ReadOutput(output);
    EXPECT_EQ(view.channels, 2);
    EXPECT_GT(view.audioPackets, 40) << text;
  }
}

// A MOV whose picture samples last no time states its length in its headers; the rate the
// library guesses from the broken timing does not stretch the output past it.
TEST_F(DamagedSourceTest, TheStatedLengthBoundsTheOutput) {
  ClipOptions opts;
  opts.durationSec = 2;
  opts.width = 160;
  opts.height = 120;
  opts.fpsNum = 15;
  QByteArray bytes = ReadAll(Clip("s.mov", opts));
  // The first track is the picture's: every entry of its time-to-sample table gets length 0.
  const qsizetype stts = FindBox(bytes, "stts");
  ASSERT_GE(stts, 0);
  const auto read32 = [&](qsizetype at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
  };
  const uint32_t entries = read32(stts + 8);
  ASSERT_GT(entries, 0u);
  for (uint32_t i = 0; i < entries; ++i) PutBigEndian32(bytes, stts + 12 + 8 * i + 4, 0);
  const QString source = Bytes("zero-length samples.mov", bytes);
  const QString output = PathOf("out.avi");
  const TTerminateInfo end = Convert(source, output, " -c:v mpeg4 -c:a mp2");
  const std::string text = end.ErrorText.toStdString();
  EXPECT_FALSE(end.Failed) << text;
  const OutputView view = ReadOutput(output);
  ASSERT_TRUE(view.opened) << text;
  EXPECT_GT(view.videoPackets, 0);
  EXPECT_LE(view.durationSec, 3.0) << text;
}

} // namespace
} // namespace orv::test
