/*
 * Converts clips built with the ffmpeg tool through the encoder fixture, then opens each output
 * with libavformat and libavcodec directly to check what the container kept. ReadFile gathers one
 * StreamView per stream in file order, counts every packet, keeps a timecode tag and decodes the
 * cues of the first subtitle stream into a FileView. ReadOnsets decodes the best video and audio
 * streams to find when the first bright picture and the first loud sample occur, so sound and
 * picture can be compared in time. SubtitlesTest adds a Source helper that muxes a two-cue SRT
 * into an MKV, which several subtitle tests then convert.
 */
#include <QFile>
#include <algorithm>
#include <cmath>

#include "media/encoder_fixture.h"
#include "support/ffmpeg_tool.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orv::test {
namespace {

// The per-stream facts are copied from the stream's parameters and disposition at open; only
// packets grows later, while ReadFile reads the whole file.
struct StreamView {
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  QString codec;
  QString language;
  bool isDefault = false;
  bool cover = false;
  int width = 0;
  int channels = 0;
  int packets = 0;
};

// Times in milliseconds: the packet's pts rescaled to 1/1000, plus the subtitle's own display
// offsets.
struct Cue {
  QString text;
  int64_t startMs = 0;
  int64_t endMs = 0;
};

// When the file cannot be opened, opened stays false and every list stays empty, so counts read as
// zero.
struct FileView {
  bool opened = false;
  QList<StreamView> streams;
  // Overwritten for each stream that carries a timecode entry, so the last such stream in file
  // order wins.
  QString timecode; // as the demuxer reports it on the picture or a timecode track
  QList<Cue> cues;  // of the first subtitle stream

  int Count(AVMediaType type) const {
    return int(std::count_if(streams.begin(), streams.end(),
                             [type](const StreamView &s) { return s.type == type; }));
  }
  // Keeps file order, so first() is the earliest stream of that type.
  QList<StreamView> Of(AVMediaType type) const {
    QList<StreamView> kind;
    for (const StreamView &s : streams)
      if (s.type == type) kind << s;
    return kind;
  }
};

// The text of a decoded cue: ASS event lines carry it after their eighth comma.
QString CueText(const AVSubtitleRect *rect) {
  // For ASS, section(u',', 8) returns the ninth field through to the end, so commas inside the
  // text survive: "0,0,Default,,0,0,0,,Hello, there" gives "Hello, there".
  if (rect->type == SUBTITLE_TEXT) return QString::fromUtf8(rect->text).trimmed();
  // Bitmap rects and ASS rects without a line give an empty string, which ReadFile skips.
  if (rect->type != SUBTITLE_ASS || !rect->ass) return {};
  const QString line = QString::fromUtf8(rect->ass);
  return line.section(u',', 8).trimmed();
}

FileView ReadFile(const QString &path) {
  FileView view;
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
    return view;
  view.opened = true;
  // Probing fills parameters such as width and channel layout that headers may leave out; its
  // result is not checked.
  avformat_find_stream_info(fmt, nullptr);
  // -1 until a subtitle stream is seen; only that first one gets a decoder, later ones are only
  // counted.
  int subtitles = -1;
  AVCodecContext *dec = nullptr;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream *st = fmt->streams[i];
    StreamView s;
    s.type = st->codecpar->codec_type;
    s.codec = avcodec_get_name(st->codecpar->codec_id);
    if (const AVDictionaryEntry *e = av_dict_get(st->metadata, "language", nullptr, 0))
      s.language = e->value;
    if (const AVDictionaryEntry *e = av_dict_get(st->metadata, "timecode", nullptr, 0))
      view.timecode = e->value;
    // Disposition bits are reduced to bools, so any nonzero masked value reads as true.
    s.isDefault = st->disposition & AV_DISPOSITION_DEFAULT;
    s.cover = st->disposition & AV_DISPOSITION_ATTACHED_PIC;
    s.width = st->codecpar->width;
    s.channels = st->codecpar->ch_layout.nb_channels;
    view.streams << s;
    if (s.type == AVMEDIA_TYPE_SUBTITLE && subtitles < 0) {
      subtitles = int(i);
      const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
      // Without a decoder, or when opening fails and the context is freed, dec is null: packets
      // are still counted but no cues are read.
      dec = codec ? avcodec_alloc_context3(codec) : nullptr;
      if (dec) {
        avcodec_parameters_to_context(dec, st->codecpar);
        // Lets the decoder interpret packet timestamps in the stream's time base.
        dec->pkt_timebase = st->time_base;
        if (avcodec_open2(dec, codec, nullptr) < 0) avcodec_free_context(&dec);
      }
    }
  }
  AVPacket *pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    // stream_index indexes view.streams directly because exactly one entry was appended per
    // stream, in the same order.
    ++view.streams[pkt->stream_index].packets;
    if (pkt->stream_index == subtitles && dec) {
      AVSubtitle sub{};
      int got = 0;
      if (avcodec_decode_subtitle2(dec, &sub, &got, pkt) >= 0 && got) {
        const AVRational tb = fmt->streams[subtitles]->time_base;
        // Example: pts 45000 in a 1/90000 time base becomes 500 ms; in 1/1000 it stays 500.
        const int64_t at = av_rescale_q(pkt->pts, tb, AVRational{1, 1000});
        for (unsigned r = 0; r < sub.num_rects; ++r) {
          const QString text = CueText(sub.rects[r]);
          if (!text.isEmpty())
            view.cues << Cue{text, at + sub.start_display_time, at + sub.end_display_time};
        }
        // Freed only when a subtitle was produced; nothing is allocated otherwise.
        avsubtitle_free(&sub);
      }
    }
    // The one packet is reused for every read, so it is unreferenced after each.
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return view;
}

using OutputStreamsTest = EncoderFixture;

// Two sources, one with a large cover picture ahead of the video and one with two non-default
// video streams, must each come out with a single video stream that is the 160-wide testsrc
// picture.
TEST_F(OutputStreamsTest, PictureIsTheFirstRealVideoStream) {
  const QString cover = PathOf("cover.png");
  QString error;
  ASSERT_TRUE(RunFfmpegTool({"-f", "lavfi", "-i", "color=c=red:s=640x480", "-frames:v", "1", cover},
                            &error))
      << error.toStdString();
  // A cover picture attached before the video, larger than it.
  const QString covered = PathOf("covered.mp4");
  // Stream v:0 is the PNG marked attached_pic; v:1 is the real 1-second video.
  ASSERT_TRUE(RunFfmpegTool({"-i", cover, "-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=1", "-map",
                             "0", "-map", "1", "-c:v:0", "png", "-disposition:v:0", "attached_pic",
                             "-c:v:1", "mpeg4", covered},
                            &error))
      << error.toStdString();
  const QList<StreamView> inCovered = ReadFile(covered).Of(AVMEDIA_TYPE_VIDEO);
  // Confirms the cover mark survived into the source; without it the test would not exercise cover
  // skipping.
  ASSERT_TRUE(
      std::any_of(inCovered.begin(), inCovered.end(), [](const StreamView &s) { return s.cover; }));
  // Two pictures, neither marked default: the second is larger and richer.
  const QString two = PathOf("two_pictures.mkv");
  // passthrough keeps the cleared dispositions in the MKV, so neither picture is default and the
  // choice cannot lean on that flag.
  ASSERT_TRUE(RunFfmpegTool({"-f",
                             "lavfi",
                             "-i",
                             "testsrc=s=160x120:r=25:d=1",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc2=s=640x480:r=25:d=1",
                             "-map",
                             "0",
                             "-map",
                             "1",
                             "-c:v",
                             "mpeg4",
                             "-b:v:1",
                             "4M",
                             "-disposition:v:0",
                             "0",
                             "-disposition:v:1",
                             "0",
                             "-default_mode",
                             "passthrough",
                             two},
                            &error))
      << error.toStdString();
  for (const QString &source : {covered, two})
    for (const char *name : {"out.mkv", "out.mp4"}) {
      SCOPED_TRACE(QFileInfo(source).fileName().toStdString() + " to " + name);
      const QString output = PathOf(QFileInfo(source).baseName() + name);
      ASSERT_TRUE(Convert(source, output, " -c:v mpeg4").Completed);
      const FileView view = ReadFile(output);
      ASSERT_EQ(view.Count(AVMEDIA_TYPE_VIDEO), 1);
      const StreamView picture = view.Of(AVMEDIA_TYPE_VIDEO).first();
      EXPECT_EQ(picture.width, 160);
      // One second at 25 fps is 25 frames; 24 leaves room for one frame lost at the edges.
      EXPECT_GE(picture.packets, 24);
    }
}

// Two sound tracks with languages, a default mark and a timecode go through five containers; each
// case states which tracks, languages and channel counts come back.
TEST_F(OutputStreamsTest, SoundTracksLanguagesAndTimecodeByContainer) {
  // English in mono, French in stereo and marked default: the channel count tells which one a
  // container that keeps one took.
  const QString source = PathOf("two_tracks.mov");
  QString error;
  ASSERT_TRUE(RunFfmpegTool({"-f",
                             "lavfi",
                             "-i",
                             "testsrc=s=160x120:r=25:d=1",
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=f=440:r=44100:d=1",
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=f=880:r=44100:d=1,aformat=channel_layouts=stereo",
                             "-map",
                             "0",
                             "-map",
                             "1",
                             "-map",
                             "2",
                             "-c:v",
                             "mpeg4",
                             "-c:a",
                             "aac",
                             "-metadata:s:a:0",
                             "language=eng",
                             "-metadata:s:a:1",
                             "language=fra",
                             "-disposition:a:0",
                             "0",
                             "-disposition:a:1",
                             "default",
                             "-timecode",
                             "01:00:00:00",
                             source},
                            &error))
      << error.toStdString();
  const FileView in = ReadFile(source);
  ASSERT_EQ(in.Count(AVMEDIA_TYPE_AUDIO), 2);
  // Guards that the MOV source really carries the timecode, so a missing one later is the output's
  // doing.
  ASSERT_EQ(in.timecode, "01:00:00:00");

  struct Case {
    const char *name;
    const char *text;
    // An empty string means the track comes back with no language tag.
    QStringList languages; // of the sound tracks kept, in order; empty texts: not stored
    QList<int> channels;
    bool timecode;
  };
  // FLV keeps one track; its expected 2 channels show it took the stereo French default rather
  // than the first track.
  const QList<Case> cases = {
      {"out.mp4", " -c:v mpeg4", {"eng", "fra"}, {1, 2}, true},
      {"out.mov", " -c:v mpeg4", {"eng", "fra"}, {1, 2}, true},
      {"out.mkv", " -c:v mpeg4", {"eng", "fra"}, {1, 2}, false},
      {"out.avi", " -c:v mpeg4", {"", ""}, {1, 2}, false}, // AVI stores no language
      {"out.flv", " -ar 44100", {""}, {2}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString output = PathOf(c.name);
    const TTerminateInfo end = Convert(source, output, c.text);
    ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
    const FileView view = ReadFile(output);
    const QList<StreamView> sound = view.Of(AVMEDIA_TYPE_AUDIO);
    ASSERT_EQ(sound.size(), c.languages.size());
    int defaults = 0;
    for (int i = 0; i < sound.size(); ++i) {
      EXPECT_EQ(sound[i].language, c.languages[i]) << i;
      EXPECT_EQ(sound[i].channels, c.channels[i]) << i;
      EXPECT_GT(sound[i].packets, 0) << i;
      defaults += sound[i].isDefault;
    }
    // The default mark is checked only for MP4 and MKV; the other containers are not held to it.
    if (QString(c.name).endsWith("mp4") || QString(c.name).endsWith("mkv")) {
      EXPECT_EQ(defaults, 1);
      EXPECT_TRUE(sound.last().isDefault); // the French one, as in the source
    }
    if (c.timecode) {
      EXPECT_EQ(view.timecode, "01:00:00:00");
    }
  }
}

// The same sine goes in as AAC and as 16-bit PCM; copying audio into MP4 still yields two AAC
// tracks, so the PCM one was re-encoded rather than dropped.
TEST_F(OutputStreamsTest, AFurtherTrackTheContainerCannotTakeIsEncodedWhenCopying) {
  const QString source = PathOf("aac_and_pcm.mkv");
  QString error;
  ASSERT_TRUE(RunFfmpegTool({"-f",     "lavfi", "-i",     "testsrc=s=160x120:r=25:d=1",
                             "-f",     "lavfi", "-i",     "sine=r=48000:d=1",
                             "-map",   "0",     "-map",   "1",
                             "-map",   "1",     "-c:v",   "mpeg4",
                             "-c:a:0", "aac",   "-c:a:1", "pcm_s16le",
                             source},
                            &error))
      << error.toStdString();
  const QString output = PathOf("out.mp4");
  const TTerminateInfo end = Convert(source, output, " -c:a copy -c:v mpeg4");
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  const QList<StreamView> sound = ReadFile(output).Of(AVMEDIA_TYPE_AUDIO);
  ASSERT_EQ(sound.size(), 2);
  EXPECT_EQ(sound[0].codec, "aac");
  // Packets on the second track show the re-encoded track carries data, not just a header.
  EXPECT_EQ(sound[1].codec, "aac");
  EXPECT_GT(sound[1].packets, 0);
}

class SubtitlesTest : public OutputStreamsTest {
protected:
  // An MKV with an English SRT track of two cues.
  QString Source() {
    // Cues at 500–1200 ms and 1600–2400 ms, inside the 3-second video.
    const QString srt = Bytes("cues.srt", "1\n00:00:00,500 --> 00:00:01,200\nHello there\n\n"
                                          "2\n00:00:01,600 --> 00:00:02,400\nSecond line\n\n");
    const QString source = PathOf("subtitled.mkv");
    QString error;
    // EXPECT rather than ASSERT because the helper returns a value; a failure still yields the
    // path.
    EXPECT_TRUE(RunFfmpegTool({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=3", "-i", srt, "-c:v",
                               "mpeg4", "-c:s", "srt", "-metadata:s:s:0", "language=eng", source},
                              &error))
        << error.toStdString();
    return source;
  }
};

TEST_F(SubtitlesTest, TextSubtitlesGoWhereTheContainerHoldsThem) {
  const QString source = Source();
  const FileView in = ReadFile(source);
  ASSERT_EQ(in.cues.size(), 2);
  // One frame at 25 fps; cue times may shift by up to that much.
  constexpr int64_t kFrameMs = 40;
  struct Case {
    const char *from; // null: the MKV
    const char *name;
    const char *text;
    const char *codec; // of the subtitle track; null: none
    const char *warning;
  };
  // The last two cases read out.mp4 written by the second case, so the order of this table
  // matters.
  const Case cases[] = {
      {nullptr, "out.mkv", " -c:v mpeg4", "subrip", nullptr},
      {nullptr, "out.mp4", " -c:v mpeg4", "mov_text", nullptr},
      {nullptr, "out.mov", " -c:v mpeg4", "mov_text", nullptr},
      {nullptr, "out.webm", " -c:v libvpx -deadline realtime", "webvtt", nullptr},
      {nullptr, "out.avi", " -c:v mpeg4", nullptr,
       "subtitles left out: AVI cannot hold text subtitles"},
      {nullptr, "out.wmv", " -c:v wmv2", nullptr,
       "subtitles left out: WMV cannot hold text subtitles"},
      // mov_text is not for Matroska: the cues go on as ASS.
      {"out.mp4", "again.mkv", " -c:v mpeg4", "ass", nullptr},
      {"out.mp4", "again.mp4", " -c:v mpeg4", "mov_text", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString output = PathOf(c.name);
    const TTerminateInfo end = Convert(c.from ? PathOf(c.from) : source, output, c.text);
    ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
    // Warnings must match exactly; a case without a warning expects an empty string.
    EXPECT_EQ(end.Warnings, c.warning ? QString(c.warning) : QString());
    const FileView view = ReadFile(output);
    // A null codec means the container cannot take the cues: no subtitle track, and cues are not
    // compared.
    if (!c.codec) {
      EXPECT_EQ(view.Count(AVMEDIA_TYPE_SUBTITLE), 0);
      continue;
    }
    ASSERT_EQ(view.Count(AVMEDIA_TYPE_SUBTITLE), 1);
    const StreamView track = view.Of(AVMEDIA_TYPE_SUBTITLE).first();
    EXPECT_EQ(track.codec, c.codec);
    EXPECT_EQ(track.language, "eng");
    ASSERT_EQ(view.cues.size(), in.cues.size());
    for (int i = 0; i < in.cues.size(); ++i) {
      EXPECT_EQ(view.cues[i].text, in.cues[i].text) << i;
      EXPECT_NEAR(view.cues[i].startMs, in.cues[i].startMs, kFrameMs) << i;
      EXPECT_NEAR(view.cues[i].endMs, in.cues[i].endMs, kFrameMs) << i;
    }
  }
}

TEST_F(SubtitlesTest, StyledSubtitlesStayOutOfWebmButNotOfMp4) {
  const QString styled = PathOf("styled.mkv");
  QString error;
  // Copies the picture and re-encodes the SRT cues as ASS to make a styled source.
  ASSERT_TRUE(RunFfmpegTool({"-i", Source(), "-c:v", "copy", "-c:s", "ass", styled}, &error))
      << error.toStdString();
  const TTerminateInfo webm =
      Convert(styled, PathOf("out.webm"), " -c:v libvpx -deadline realtime");
  ASSERT_TRUE(webm.Completed) << webm.ErrorText.toStdString();
  // WebM refuses styled cues and reports it, while MP4 below takes them silently as text.
  EXPECT_EQ(webm.Warnings, "subtitles left out: WebM holds only plain text subtitles, not styled "
                           "ones");
  EXPECT_EQ(ReadFile(PathOf("out.webm")).Count(AVMEDIA_TYPE_SUBTITLE), 0);
  const TTerminateInfo mp4 = Convert(styled, PathOf("out.mp4"), " -c:v mpeg4");
  ASSERT_TRUE(mp4.Completed) << mp4.ErrorText.toStdString();
  EXPECT_TRUE(mp4.Warnings.isEmpty());
  const FileView view = ReadFile(PathOf("out.mp4"));
  ASSERT_EQ(view.cues.size(), 2);
  // The second cue's text survives the ASS to MP4 trip without its styling fields.
  EXPECT_EQ(view.cues[1].text, "Second line");
}

TEST_F(SubtitlesTest, UncheckedLeavesThemOutEverywhereWithoutAWord) {
  const QString source = Source();
  for (const char *name : {"out.mkv", "out.mp4", "out.avi"}) {
    SCOPED_TRACE(name);
    const QString output = PathOf(name);
    // -sn turns subtitles off; no container, even AVI, may warn about leaving them out.
    const TTerminateInfo end = Convert(source, output, " -c:v mpeg4 -sn");
    ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
    EXPECT_TRUE(end.Warnings.isEmpty());
    EXPECT_EQ(ReadFile(output).Count(AVMEDIA_TYPE_SUBTITLE), 0);
  }
}

// When the first sample louder than half full scale sounds and the first picture brighter
// than mid-grey shows, in seconds as decoded (priming skipped only where the file says so).
struct Onsets {
  // Both stay -1 when the stream is missing, cannot be timed, or never crosses its threshold.
  double sound = -1;
  double picture = -1;
};

Onsets ReadOnsets(const QString &path) {
  Onsets onsets;
  AVFormatContext *fmt = nullptr;
  if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
    return onsets;
  avformat_find_stream_info(fmt, nullptr);
  AVCodecContext *decoders[2] = {};
  // Index 0 is always video and 1 audio; take(k) relies on this to choose the picture or sound
  // test.
  int streams[2] = {av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                    av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
  for (int k = 0; k < 2; ++k) {
    if (streams[k] < 0) continue;
    const AVStream *st = fmt->streams[streams[k]];
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    decoders[k] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[k], st->codecpar);
    decoders[k]->pkt_timebase = st->time_base;
    avcodec_open2(decoders[k], codec, nullptr);
  }
  AVPacket *pkt = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  // Drains every frame ready after a send, since one packet may release none or several.
  const auto take = [&](int k) {
    const AVRational tb = fmt->streams[streams[k]]->time_base;
    while (avcodec_receive_frame(decoders[k], frame) >= 0) {
      const int64_t pts = frame->best_effort_timestamp;
      // A frame without a timestamp reports -1 as its time.
      const double at = pts == AV_NOPTS_VALUE ? -1 : pts * av_q2d(tb);
      if (k == 0 && onsets.picture < 0) {
        int64_t sum = 0;
        // Sums plane 0, the luma plane, byte per pixel; for 160x120 the threshold is 128 × 19200 =
        // 2457600, an average above mid-grey.
        for (int y = 0; y < frame->height; ++y)
          for (int x = 0; x < frame->width; ++x) sum += frame->data[0][y * frame->linesize[0] + x];
        if (sum > int64_t(128) * frame->width * frame->height) onsets.picture = at;
      } else if (k == 1 && onsets.sound < 0) {
        // Reads only the first channel: packed formats step by the channel count, planar plane 0
        // already holds channel one.
        for (int i = 0; i < frame->nb_samples; ++i) {
          double v = 0;
          switch (frame->format) {
          case AV_SAMPLE_FMT_FLTP:
          case AV_SAMPLE_FMT_FLT:
            v = reinterpret_cast<const float *>(frame->data[0])
                [i * (frame->format == AV_SAMPLE_FMT_FLT ? frame->ch_layout.nb_channels : 1)];
            break;
          case AV_SAMPLE_FMT_S16P:
          case AV_SAMPLE_FMT_S16:
            v = reinterpret_cast<const int16_t *>(frame->data[0])
                    [i * (frame->format == AV_SAMPLE_FMT_S16 ? frame->ch_layout.nb_channels : 1)] /
                32768.0;
            break;
          // Other sample formats leave v at 0, so no sound onset is found for them.
          default:
            break;
          }
          if (std::abs(v) > 0.5) {
            // The frame time plus the sample's offset: at 44100 Hz, sample 441 of a frame at 0.99
            // s gives 1.0 s.
            onsets.sound = at + double(i) / frame->sample_rate;
            break;
          }
        }
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    for (int k = 0; k < 2; ++k)
      if (decoders[k] && pkt->stream_index == streams[k]) {
        avcodec_send_packet(decoders[k], pkt);
        take(k);
      }
    av_packet_unref(pkt);
  }
  for (int k = 0; k < 2; ++k)
    if (decoders[k]) {
      // A null packet flushes the decoder so frames it still holds are examined too.
      avcodec_send_packet(decoders[k], nullptr);
      take(k);
      avcodec_free_context(&decoders[k]);
    }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return onsets;
}

TEST_F(OutputStreamsTest, AviSoundIsInStepWithThePicture) {
  // A white picture at 1.0 s and a beep starting at 1.0 s.
  const QString source = PathOf("flash.mkv");
  QString error;
  // Frame 25 at 25 fps is the white one at 1.0 s; the 0.9-amplitude 1 kHz beep sounds from 1.0 to
  // 1.2 s, so both onsets are 1.0 s.
  ASSERT_TRUE(RunFfmpegTool(
      {"-f", "lavfi", "-i",
       "color=c=black:s=160x120:r=25:d=2,drawbox=c=white:t=fill:enable='eq(n,25)'", "-f", "lavfi",
       "-i", "aevalsrc='if(gte(t,1)*lt(t,1.2),0.9*sin(2*PI*1000*t),0)':s=44100:d=2", "-c:v",
       "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", source},
      &error))
      << error.toStdString();
  const Onsets in = ReadOnsets(source);
  ASSERT_NEAR(in.picture, 1.0, 0.001);
  ASSERT_NEAR(in.sound, 1.0, 0.001);

  // One frame at 25 fps, the allowed gap between sound and picture.
  constexpr double kFrame = 0.040;
  Onsets out[2];
  const char *names[2] = {"out.mp4", "out.avi"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    const QString output = PathOf(names[i]);
    ASSERT_TRUE(Convert(source, output, " -c:v mpeg4").Completed);
    out[i] = ReadOnsets(output);
    ASSERT_GE(out[i].picture, 0);
    ASSERT_GE(out[i].sound, 0);
    // Each output's sound and picture onsets must agree within one frame.
    EXPECT_NEAR(out[i].sound - out[i].picture, 0, kFrame);
  }
  // A priming delay left in would be 25 ms at 44100 Hz.
  EXPECT_NEAR(out[1].sound - out[1].picture, out[0].sound - out[0].picture, 0.005);
}

} // namespace
} // namespace orv::test
