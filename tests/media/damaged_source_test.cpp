#include <QRegularExpression>
#include <functional>

#include "media/encoder_fixture.h"
#include "media/ff_decoder.h"

namespace orv::test {
namespace {

// Changes one packet of a remux, given its stream and its number among that stream's packets.
using PacketEdit = std::function<void(AVPacket *packet, const AVStream *stream, int number)>;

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
    if (edit) edit(pkt, in->streams[s], numbers[s]++);
    av_packet_rescale_ts(pkt, in->streams[s]->time_base, out->streams[s]->time_base);
    ok = av_interleaved_write_frame(out, pkt) >= 0;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  return av_write_trailer(out) >= 0 && ok;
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
};

class DamagedSourceTest : public EncoderFixture, public ::testing::WithParamInterface<DamageCase> {
protected:
  static constexpr double kSeconds = 6.0;

  // A clip of kSeconds in the container the name asks for, with codecs that container takes.
  QString Source(const QString &name) {
    ClipOptions opts;
    opts.durationSec = kSeconds;
    opts.videoBitRate = 400000;
    if (name.endsWith(".mpg")) opts.audioCodec = "mp2";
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
  EXPECT_NEAR(of, kSeconds, 0.5) << text;
  if (c.damage == Damage::CutHalf) {
    EXPECT_GT(converted, 0.0) << text;
    EXPECT_LT(converted, 0.8 * kSeconds) << text;
  } else {
    EXPECT_TRUE(end.ErrorText.contains("damaged") || converted < kSeconds - 0.5) << text;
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
                                           DamageCase{"CutMpg", "s.mpg", Damage::CutHalf},
                                           DamageCase{"CutWmv", "s.wmv", Damage::CutHalf},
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

// A packet stamped far from its neighbours, or a file that starts its clock again, converts to
// about the source's length instead of filling the jump with copies of a picture.
struct JumpCase {
  const char *name;
  const char *file;
  double jumpSec;   // added to the presentation time of one video packet
  bool restart;     // instead: the file is the clip twice over, the second starting again at 0
  const char *text; // the output's option text
};

class TimestampJumpTest : public DamagedSourceTest {};

TEST_F(TimestampJumpTest, OutputStaysWithinTwiceTheProbedLength) {
  const JumpCase cases[] = {
      {"wmv packet at 2147486 s", "j.wmv", 2147486.0, false, " -c:v mpeg4 -c:a mp2"},
      {"mpg packet at 47722 s", "j.mpg", 47722.0, false, " -c:v mpeg4 -c:a mp2"},
      {"mpg clock started again", "r.mpg", 0, true, " -c:v mpeg4 -c:a mp2"},
      {"mpg clock started again, copied", "c.mpg", 0, true, " -c:v copy -c:a copy"},
  };
  for (const JumpCase &c : cases) {
    SCOPED_TRACE(c.name);
    const QString clip = Source(QStringLiteral("clip-") + c.file);
    QString source = PathOf(c.file);
    if (c.restart) {
      Bytes(c.file, ReadAll(clip) + ReadAll(clip));
    } else {
      ASSERT_TRUE(Remux(clip, source, [&](AVPacket *pkt, const AVStream *st, int number) {
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && number == 40 &&
            pkt->pts != AV_NOPTS_VALUE)
          pkt->pts += Ticks(c.jumpSec, st->time_base);
      }));
    }
    TFFDecoder probe;
    ASSERT_TRUE(probe.LoadFile(source)) << probe.LastError().toStdString();
    const double probedSec = probe.FileStreamInfo().Duration / 1e6;
    probe.CloseFile();
    const bool copy = QString(c.text).contains("copy");
    const QString output = PathOf(QStringLiteral("out-%1.%2").arg(c.file, copy ? "mpg" : "avi"));
    const TTerminateInfo end = Convert(source, output, c.text);
    EXPECT_FALSE(end.Failed) << end.ErrorText.toStdString();
    const OutputView view = ReadOutput(output);
    ASSERT_TRUE(view.opened);
    EXPECT_GT(view.durationSec, 0.5 * kSeconds);
    EXPECT_LE(view.durationSec, 2 * std::max(probedSec, kSeconds * (c.restart ? 2 : 1)))
        << "probed " << probedSec;
    EXPECT_LT(QFileInfo(output).size(), 4 * QFileInfo(source).size());
  }
}

} // namespace
} // namespace orv::test
