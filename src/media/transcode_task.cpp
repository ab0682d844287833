#include "media/transcode_task.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "platform/thread_priority.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/codec_desc.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace orv {

namespace {

// Frames in flight between decoding and encoding: enough to keep both cores busy through the
// encoder's uneven pace, few enough that 1080p BGRA frames stay under 70 MB.
constexpr size_t kQueueCapacity = 8;

// A file fails, rather than converting with losses, when more than this share of what its
// decoders were given came out damaged: past it the output is more concealment than picture.
// (The command-line tool's -max_error_rate check, stricter than its default of 2/3.)
constexpr double kMaxDamagedShare = 0.5;
// Decoded media may fall short of the length the container states by this much, plus 1 % of
// it, before the file counts as cut short: stream ends differ by a frame or an audio block.
constexpr int64_t kLengthToleranceUs = 300'000;

QString Seconds(int64_t us) {
  return QString::number(double(us) / 1e6, 'f', 1);
}

bool Named(const AVOutputFormat *format, std::initializer_list<const char *> names) {
  for (const char *name : names)
    if (std::strcmp(format->name, name) == 0) return true;
  return false;
}

// Containers whose muxers take several sound tracks and that players let one choose from;
// the others keep one.
bool HoldsSeveralSoundTracks(const AVOutputFormat *format) {
  return Named(format,
               {"mp4", "mov", "matroska", "webm", "avi", "mpeg", "vob", "dvd", "svcd", "asf"});
}

// The picture: the first video stream that is not a cover picture, wherever it stands and
// whatever its size.
int PictureStream(const AVFormatContext *fmt) {
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream *st = fmt->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return int(i);
  }
  return -1;
}

// The one sound track of an output that keeps one: the source's default, else the best.
int SoundStream(AVFormatContext *fmt) {
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream *st = fmt->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
        (st->disposition & AV_DISPOSITION_DEFAULT))
      return int(i);
  }
  return av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
}

QByteArray Tag(const AVDictionary *metadata, const char *key) {
  const AVDictionaryEntry *entry = av_dict_get(metadata, key, nullptr, 0);
  return entry && entry->value[0] ? QByteArray(entry->value) : QByteArray();
}

// Where the source's clock starts: the picture's timecode, a timecode track's, or the file's.
QByteArray StartTimecode(const AVFormatContext *fmt, int picture) {
  if (picture >= 0) {
    const QByteArray own = Tag(fmt->streams[picture]->metadata, "timecode");
    if (!own.isEmpty()) return own;
  }
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const QByteArray track = Tag(fmt->streams[i]->metadata, "timecode");
    if (!track.isEmpty()) return track;
  }
  return Tag(fmt->metadata, "timecode");
}

// The container's name as the user knows it: the output's extension.
QString ContainerTitle(const AVOutputFormat *format, const QString &fileName) {
  const QString suffix = QFileInfo(fileName).suffix();
  if (suffix.compare(u"webm", Qt::CaseInsensitive) == 0) return QStringLiteral("WebM");
  return (suffix.isEmpty() ? QString::fromLatin1(format->name) : suffix).toUpper();
}

// What becomes of one subtitle stream in the output: copied (Keep with no encoder), encoded
// again, or left out with the line that says why.
struct SubtitleWay {
  bool Keep = false;
  QByteArray Encoder;
  QString LeftOut;
};

SubtitleWay PlanSubtitle(const AVOutputFormat *format, const QString &title, AVCodecID id) {
  const AVCodecDescriptor *desc = avcodec_descriptor_get(id);
  const bool text = desc && (desc->props & AV_CODEC_PROP_TEXT_SUB);
  const auto leftOut = [&](const QString &why) {
    return SubtitleWay{false, {}, QStringLiteral("subtitles left out: ") + why};
  };
  const auto cannotHold = [&] {
    return leftOut(QStringLiteral("%1 cannot hold %2 subtitles")
                       .arg(title, text ? QStringLiteral("text") : QStringLiteral("picture")));
  };
  if (Named(format, {"matroska"})) {
    if (avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1) return {true, {}, {}};
    return text ? SubtitleWay{true, "ass", {}} : cannotHold();
  }
  if (!text) return cannotHold();
  if (Named(format, {"mp4", "mov"}))
    return {true, id == AV_CODEC_ID_MOV_TEXT ? QByteArray() : QByteArray("mov_text"), {}};
  if (Named(format, {"webm"})) {
    if (id == AV_CODEC_ID_WEBVTT) return {true, {}, {}};
    if (id == AV_CODEC_ID_SUBRIP || id == AV_CODEC_ID_TEXT || id == AV_CODEC_ID_MOV_TEXT)
      return {true, "webvtt", {}};
    return leftOut(QStringLiteral("WebM holds only plain text subtitles, not styled ones"));
  }
  return cannotHold();
}

} // namespace

TranscodeTask::TranscodeTask(TaskSpec spec, TaskControl *control)
    : spec_(std::move(spec)), control_(control) {}

TranscodeTask::~TranscodeTask() = default;

bool TranscodeTask::AddLink(int input, int stream, bool video, QString &error) {
  if ((video && spec_.Output.NoVideo) || (!video && spec_.Output.NoAudio)) return true;
  for (const auto &link : links_)
    if (link->Input == input && link->InStream == stream) return true;
  auto link = std::make_unique<StreamLink>();
  link->Input = input;
  link->InStream = stream;
  link->IsVideo = video;
  link->Copy = (video ? spec_.Output.VideoCodec : spec_.Output.AudioCodec) == u"copy";
  if (link->Copy && reader_->IsWave(input)) {
    error = QStringLiteral("The wave input cannot be copied; give it an audio encoder");
    return false;
  }
  if (link->Copy && video && spec_.Hook) {
    error = QStringLiteral("The video of '%1' is copied, so the video-input hook cannot draw on "
                           "it")
                .arg(spec_.OutputFile);
    return false;
  }
  // Like the command-line tool: a copied stream is not decoded, so nothing can filter it.
  if (link->Copy && ((video && !spec_.Output.VideoFilters.trimmed().isEmpty()) ||
                     (!video && spec_.Output.Volume != 256))) {
    error = QStringLiteral("Filtering and stream copy cannot be used together (the %1 of '%2')")
                .arg(video ? "video" : "audio", spec_.OutputFile);
    return false;
  }
  if (!reader_->IsWave(input)) {
    const AVFormatContext *fmt = reader_->Format(input);
    const AVStream *st = fmt->streams[stream];
    // Copying is chosen for the main sound track; another one the container cannot take as
    // it is gets encoded instead of failing the file.
    if (link->Copy && !video &&
        avformat_query_codec(writer_->Format(), st->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0)
      link->Copy = false;
    TakeTags(*link, st);
    if (video && Named(writer_->Format(), {"mp4", "mov"}))
      link->Timecode = StartTimecode(fmt, stream);
  }
  links_.push_back(std::move(link));
  return true;
}

void TranscodeTask::TakeTags(StreamLink &link, const AVStream *st) {
  link.Language = Tag(st->metadata, "language");
  if (link.Language == "und") link.Language.clear();
  link.Title = Tag(st->metadata, "title");
  link.Default = st->disposition & AV_DISPOSITION_DEFAULT;
}

void TranscodeTask::AddSubtitleLink(int input, int stream) {
  if (spec_.Output.NoSubtitles) return;
  for (const auto &link : links_)
    if (link->Input == input && link->InStream == stream) return;
  const AVStream *st = reader_->Format(input)->streams[stream];
  const SubtitleWay way =
      PlanSubtitle(writer_->Format(), ContainerTitle(writer_->Format(), spec_.OutputFile),
                   st->codecpar->codec_id);
  if (!way.Keep) {
    if (!warnings_.contains(way.LeftOut)) warnings_ << way.LeftOut;
    return;
  }
  auto link = std::make_unique<StreamLink>();
  link->Input = input;
  link->InStream = stream;
  link->IsSubtitle = true;
  link->Copy = true; // the reading side hands its packets on as they are
  link->SubtitleEncoder = way.Encoder;
  TakeTags(*link, st);
  links_.push_back(std::move(link));
}

void TranscodeTask::AddSubtitles(int input) {
  if (spec_.Output.NoSubtitles || reader_->IsWave(input)) return;
  const AVFormatContext *fmt = reader_->Format(input);
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
      AddSubtitleLink(input, int(i));
}

bool TranscodeTask::PlanStreams(QString &error) {
  const OutputJob &job = spec_.Output;
  links_.clear();
  warnings_.clear();
  if (!job.Maps.isEmpty()) {
    for (const StreamMap &map : job.Maps) {
      const QString mapText = map.Kind ? QStringLiteral("%1:%2").arg(map.Input).arg(map.Kind)
                                       : QStringLiteral("%1:%2").arg(map.Input).arg(map.Stream);
      if (map.Input >= reader_->InputCount()) {
        error = QStringLiteral("Invalid input file index in stream map '%1'").arg(mapText);
        return false;
      }
      if (reader_->IsWave(map.Input)) {
        if (map.Kind == 'v' || (!map.Kind && map.Stream != 0)) {
          error = QStringLiteral("Stream map '%1' matches no streams").arg(mapText);
          return false;
        }
        if (!AddLink(map.Input, -1, false, error)) return false;
        continue;
      }
      AVFormatContext *fmt = reader_->Format(map.Input);
      int stream = map.Stream;
      if (map.Kind) stream = map.Kind == 'v' ? PictureStream(fmt) : SoundStream(fmt);
      if (stream < 0 || stream >= int(fmt->nb_streams)) {
        error = QStringLiteral("Stream map '%1' matches no streams").arg(mapText);
        return false;
      }
      const AVMediaType type = fmt->streams[stream]->codecpar->codec_type;
      if (type == AVMEDIA_TYPE_SUBTITLE) {
        AddSubtitleLink(map.Input, stream);
        continue;
      }
      if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
        error = QStringLiteral("Stream %1 is neither video nor audio").arg(mapText);
        return false;
      }
      if (!AddLink(map.Input, stream, type == AVMEDIA_TYPE_VIDEO, error)) return false;
    }
    // Maps name the picture and the sound; the source's subtitles go along all the same.
    if (!std::any_of(links_.begin(), links_.end(), [](const auto &l) { return l->IsSubtitle; }))
      for (int i = 0; i < reader_->InputCount(); ++i) AddSubtitles(i);
  } else {
    const AVOutputFormat *format = writer_->Format();
    // The picture and the sound of the first input that has them, unless the container holds
    // none and no encoder was named. Every sound track where the container keeps several.
    const bool wantVideo = format->video_codec != AV_CODEC_ID_NONE || !job.VideoCodec.isEmpty();
    const bool wantAudio = format->audio_codec != AV_CODEC_ID_NONE || !job.AudioCodec.isEmpty();
    for (bool video : {true, false}) {
      if (video ? !wantVideo : !wantAudio) continue;
      for (int i = 0; i < reader_->InputCount(); ++i) {
        if (reader_->IsWave(i)) {
          if (video) continue;
          if (!AddLink(i, -1, false, error)) return false;
          break;
        }
        AVFormatContext *fmt = reader_->Format(i);
        std::vector<int> streams;
        if (video) {
          streams.push_back(PictureStream(fmt));
        } else if (HoldsSeveralSoundTracks(format)) {
          for (unsigned s = 0; s < fmt->nb_streams; ++s)
            if (fmt->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
              streams.push_back(int(s));
          // A track that cannot be read is said and left out, unless no track can be: the
          // best one then tells why.
          const auto unreadable = [&](int s) {
            const AVCodecParameters *par = fmt->streams[s]->codecpar;
            return job.AudioCodec != u"copy" &&
                   (!avcodec_find_decoder(par->codec_id) || par->sample_rate <= 0);
          };
          if (std::all_of(streams.begin(), streams.end(), unreadable)) {
            streams = {SoundStream(fmt)};
          } else {
            for (const int s : streams)
              if (unreadable(s))
                warnings_ << QStringLiteral(
                                 "sound track (stream %1) left out: it cannot be decoded (%2)")
                                 .arg(s)
                                 .arg(avcodec_get_name(fmt->streams[s]->codecpar->codec_id));
            streams.erase(std::remove_if(streams.begin(), streams.end(), unreadable),
                          streams.end());
          }
        } else {
          streams.push_back(SoundStream(fmt));
        }
        if (streams.empty() || streams.front() < 0) continue;
        for (const int stream : streams)
          if (!AddLink(i, stream, video, error)) return false;
        break;
      }
    }
    for (int i = 0; i < reader_->InputCount(); ++i) AddSubtitles(i);
  }
  if (links_.empty()) {
    error = QStringLiteral("Output file '%1' does not contain any stream").arg(spec_.OutputFile);
    return false;
  }
  return true;
}

bool TranscodeTask::Open(bool dryRun, QString &error) {
  reader_ = std::make_unique<InputReader>(spec_.TaskIndex, control_);
  reader_->SetShortest(spec_.Output.Shortest);
  const AVPixFmtDescriptor *kept =
      av_pix_fmt_desc_get(av_get_pix_fmt(spec_.Output.PixelFormat.toUtf8().constData()));
  reader_->SetKeepDeep(kept && kept->comp[0].depth > 8);
  OutputJob job = spec_.Output;
  job.Overwrite = job.Overwrite || spec_.Overwrite;
  writer_ = std::make_unique<OutputWriter>(job, spec_.OutputFile, control_);
  if (!reader_->Open(spec_.Inputs, error)) return false;
  if (!writer_->ChooseFormat(error)) return false;
  if (!PlanStreams(error)) return false;
  if (!reader_->Prepare(links_, spec_.Hook, dryRun, error)) return false;
  if (!writer_->Open(links_, dryRun, error)) return false;

  const int64_t inputUs = reader_->IsWave(0) ? -1 : reader_->DurationUs(0);
  const int64_t wantedUs = spec_.Output.DurationUs;
  lengthUs_ = wantedUs > 0 && (inputUs < 0 || wantedUs < inputUs) ? wantedUs : inputUs;
  return true;
}

bool TranscodeTask::OutputFault() const {
  switch (writer_ ? writer_->WriteError() : writeError_) {
  case AVERROR(ENOSPC):
  case AVERROR(EDQUOT):
  case AVERROR(EROFS):
  case AVERROR(EIO):
  case AVERROR(ENOENT):
  case AVERROR(EACCES):
  case AVERROR(EPERM):
    return true;
  default:
    return false;
  }
}

int TranscodeTask::PictureLink() const {
  for (size_t i = 0; i < links_.size(); ++i)
    if (links_[i]->IsVideo) return int(i);
  return -1;
}

QString TranscodeTask::DamageText(bool stopped, bool &tooDamaged) const {
  QStringList lines;
  for (int i = 0; i < reader_->InputCount(); ++i) {
    if (reader_->IsWave(i)) continue;
    ReadDamage damage = reader_->Damage(i);
    for (size_t link = 0; link < links_.size(); ++link)
      if (links_[link]->Input == i) damage.timeJumps += writer_->TimesMended(int(link));
    int64_t expectedUs = reader_->TrustedDurationUs(i);
    if (expectedUs > 0 && spec_.Output.DurationUs > 0)
      expectedUs = std::min(expectedUs, spec_.Output.DurationUs);
    // Only a reading that got to the end by itself can tell that the file ends short.
    const bool cut = !stopped && damage.readToEnd && expectedUs > 0 &&
                     damage.endUs < expectedUs - kLengthToleranceUs - expectedUs / 100;
    // A header's picture count is exact: more than a rounding's worth missing is lost data.
    const int64_t missing = damage.statedPictures - damage.picturePackets;
    const bool lost = !stopped && damage.readToEnd && spec_.Output.DurationUs <= 0 &&
                      damage.statedPictures > 0 &&
                      missing > std::max<int64_t>(1, damage.statedPictures / 1000);
    if (!cut && !lost && !damage.Any()) continue;
    const int64_t decoded = damage.goodFrames + damage.damagedFrames;
    if (decoded > 0 && double(damage.damagedFrames) > kMaxDamagedShare * double(decoded))
      tooDamaged = true;
    QString line = expectedUs > 0
                       ? QStringLiteral("'%1' is damaged: converted %2 of %3 s")
                             .arg(reader_->FileName(i), Seconds(damage.endUs), Seconds(expectedUs))
                       : QStringLiteral("'%1' is damaged: converted %2 s")
                             .arg(reader_->FileName(i), Seconds(damage.endUs));
    if (damage.damagedFrames > 0)
      line += QStringLiteral(", %1 damaged frames").arg(damage.damagedFrames);
    if (lost)
      line += QStringLiteral(", %1 of %2 pictures missing").arg(missing).arg(damage.statedPictures);
    if (damage.droppedFrames > 0)
      line += QStringLiteral(", %1 frames past the end dropped").arg(damage.droppedFrames);
    if (damage.timeJumps > 0)
      line += QStringLiteral(", %1 timestamp faults mended").arg(damage.timeJumps);
    if (!damage.readError.isEmpty()) line += QStringLiteral(", ") + damage.readError;
    lines << line;
  }
  return lines.join(u'\n');
}

TranscodeTask::Result TranscodeTask::Run(const VideoHook &hook, const Progress &progress,
                                         int priority, QString &error) {
  reader_->SetHook(hook);
  TBoundedQueue<QueueItem> queue(kQueueCapacity);
  QString readError, writeError;
  bool readOk = true, writeOk = true;
  const int64_t lengthUs = lengthUs_;
  std::thread decoding([&] {
    SetCurrentThreadPriority(priority);
    readOk = reader_->Run(queue, readError);
    queue.Close();
  });
  std::thread encoding([&] {
    SetCurrentThreadPriority(priority);
    writeOk = writer_->Run(
        queue,
        [&](int64_t positionUs) {
          if (progress) progress(positionUs, lengthUs);
        },
        writeError);
    queue.Close();
  });
  decoding.join();
  encoding.join();

  Result result = Result::Completed;
  const bool stopped = control_->StopRequested();
  bool tooDamaged = false;
  const QString damage = DamageText(stopped, tooDamaged);
  // Both sides' texts are kept: a writing fault may stem from what was read.
  const auto withDamage = [&damage](const QString &text) {
    return damage.isEmpty() ? text : text + u'\n' + damage;
  };
  if (stopped) {
    result = Result::Stopped;
  } else if (!writeOk || !readOk) {
    error = withDamage(!writeOk ? writeError : readError);
    result = Result::Failed;
  } else if (writer_->FramesWritten() == 0) {
    error = withDamage(
        QStringLiteral("Nothing could be decoded from '%1'").arg(spec_.Inputs[0].FileName));
    result = Result::Failed;
  } else if (const int pictures = PictureLink();
             pictures >= 0 && !writer_->PacketsWritten(pictures)) {
    // Sound alone is not a conversion of a video.
    error = withDamage(QStringLiteral("No picture of '%1' could be converted")
                           .arg(reader_->FileName(links_[pictures]->Input)));
    result = Result::Failed;
  } else if (tooDamaged) {
    error = QStringLiteral("Too much of the source is damaged to convert (more than %1 % of "
                           "its frames)\n")
                .arg(int(kMaxDamagedShare * 100)) +
            damage;
    result = Result::Failed;
  } else if (!damage.isEmpty()) {
    error = damage + QStringLiteral("; output kept");
    result = Result::Damaged;
  }
  if (result == Result::Completed || result == Result::Damaged) {
    // What a damaged source gave is kept too: under its final name, with what was lost said.
    QString publishError;
    published_ = writer_->Publish(spec_.Overwrite, spec_.NextFileName, publishError);
    if (published_.isEmpty()) {
      error = result == Result::Damaged ? publishError + u'\n' + damage : publishError;
      result = Result::Failed;
    }
  }
  writeError_ = writer_->WriteError();
  writer_.reset(); // an output not published is removed with its writer
  reader_.reset();
  links_.clear();
  return result;
}

} // namespace orv
