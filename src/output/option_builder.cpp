/*
 * Builds what a batch conversion needs for one source: the typed job from the option rules, its
 * option text and an output file name no other file or batch member uses. It also holds helpers
 * that ask the FFmpeg libraries for default formats and encoders. BuildOutputOptions calls
 * BuildConversionJob, then derives the name from the source path or the chosen folder and reserves
 * it in a name set the caller keeps for the whole batch. NextOutputName reads back the naming
 * pattern that UniqueOutputName writes.
 */
#include "output/option_builder.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "core/layer_base.h"
#include "media/output_file.h"
#include "output/option_rules.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orv {

namespace {

QString WithoutExtension(const QString &path) {
  // Drops as many trailing characters as FileExtension returns for the path.
  return path.left(path.size() - FileExtension(path).size());
}

QString FileNameOf(const QString &path) {
  // A path without '/' comes back whole, since lastIndexOf then gives -1.
  return path.mid(path.lastIndexOf(u'/') + 1);
}

// Tries base_(new)suffix, then base_(new_1)suffix, base_(new_2)suffix and on, until a name is free
// in this batch and on disk; batch names are compared after QDir::cleanPath, so "a//b" and "a/b"
// clash.
QString UniqueOutputName(const QString &base, const QString &suffix, BatchOutputNames &batchNames) {
  auto taken = [&](const QString &name) {
    // A link (even dangling) or another run's output in the making counts as taken too.
    return batchNames.contains(QDir::cleanPath(name)) || OutputNameTaken(name);
  };
  QString name = base + "_(new)" + suffix;
  for (int n = 1; taken(name); ++n) name = base + "_(new_" + QString::number(n) + ")" + suffix;
  // Reserved at once, so a later source of the same batch cannot get it before the file exists.
  batchNames.insert(QDir::cleanPath(name));
  return name;
}

} // namespace

EncoderName DefaultEncoderName(const QString &fileName, EncoderKind kind) {
  EncoderName result;
  const QByteArray name = QFile::encodeName(fileName);
  const QString extension = FileExtension(fileName);
  // Guessed from the file name alone; no short name or MIME type is given.
  const AVOutputFormat *format = av_guess_format(nullptr, name.constData(), nullptr);
  if (!format) {
    result.Error = "Unable to find a suitable output format for " + extension;
    return result;
  }
  if (kind == EncoderKind::Container) {
    result.Ok = true;
    result.Name = QString::fromUtf8(format->name);
    // long_name may be null, which becomes an empty text.
    result.LongName = QString::fromUtf8(format->long_name ? format->long_name : "");
    return result;
  }
  const bool video = kind == EncoderKind::Video;
  const QString streamKind = video ? "video" : "audio";
  // The container's default codec for the asked media type; AV_CODEC_ID_NONE when it has none.
  const AVCodecID codec = av_guess_codec(format, nullptr, name.constData(), nullptr,
                                         video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO);
  if (codec == AV_CODEC_ID_NONE) {
    result.Error = QString("No %1 stream for %2").arg(streamKind, extension);
    return result;
  }
  const AVCodec *encoder = avcodec_find_encoder(codec);
  if (!encoder) {
    result.Error = QString("Unable to find %1 codec(encoder) for %2").arg(streamKind, extension);
    return result;
  }
  result.Ok = true;
  result.Name = QString::fromUtf8(encoder->name);
  result.LongName = QString::fromUtf8(encoder->long_name ? encoder->long_name : "");
  return result;
}

QString AacEncoderName() {
  return avcodec_find_encoder_by_name("libfaac") ? QString("libfaac") : QString("aac");
}

QString PadFilter(int width, int height, int top, int right, int left, int bottom) {
  // Division truncates toward zero: 5 becomes 4 and -3 becomes -2.
  top = top / 2 * 2;
  right = right / 2 * 2;
  left = left / 2 * 2;
  bottom = bottom / 2 * 2;
  // Margins of 1 vanish in the cut, so all margins of 1 give no filter.
  if (top <= 0 && right <= 0 && left <= 0 && bottom <= 0) return {};
  // X and Y are the left and top margins; right and bottom only grow the size. 640x360 with top
  // and bottom 61 gives pad=640:480:0:60:black.
  return QString("pad=%1:%2:%3:%4:black")
      .arg(width + left + right)
      .arg(height + top + bottom)
      .arg(left)
      .arg(top);
}

int ProcessorCount() {
  return QThread::idealThreadCount();
}

bool PictureChanged(const QList<TLayer *> &layers, const EffectSettings &effects) {
  for (const TLayer *layer : layers) {
    // Null entries in layers are skipped.
    if (layer && layer->Visible) return true;
  }
  return !effects.AllOff();
}

BuiltInput BuildInputOptions(const SourceRecord &source) {
  return {source.FileName, QString()};
}

ConversionJob BuildConversionJob(const OutputChoices &choices, const SourceRecord &source,
                                 bool pictureChanged, int processorCount) {
  const RuleInput in = MakeRuleInput(choices, source);
  ConversionJob job;
  job.InputFiles = QStringList{source.FileName};
  job.SourceVideoStream = source.VideoStreamIndex;
  job.VideoInputHook = pictureChanged;

  const AudioPlan audio = AudioRule(in);
  job.NoAudio = audio.NoAudio;
  job.Volume = audio.Volume;
  job.Channels = audio.Channels;
  job.SampleRate = audio.SampleRate;
  job.AudioCodec = audio.Codec;

  const BitRatePlan rates = BitRateRule(in);
  job.QScale = rates.QScale;
  job.VideoBitRate = rates.VideoBitRate;
  job.AudioBitRate = rates.AudioBitRate;

  job.FrameRate = FrameRateRule(in);

  const SizePlan size = SizeRule(in);
  job.Aspect = size.Aspect;
  job.VideoFilters = size.Filters;

  job.VideoCodec = VideoCodecRule(in, pictureChanged, size.SameSize);
  // These rules are handed the job as built so far, so they come after every field above.
  FormatRule(in, job);
  EncoderNameRule(processorCount, job);
  ModernFormatRule(in, job);
  // Subtitles are dropped unless the choices ask for them.
  job.NoSubtitles = !choices.Subtitles;
  return job;
}

BuiltOutput BuildOutputOptions(const OutputChoices &choices, const SourceRecord &source,
                               bool pictureChanged, BatchOutputNames &batchNames,
                               int processorCount) {
  BuiltOutput output;
  output.Job = BuildConversionJob(choices, source, pictureChanged, processorCount);

  QString base;
  if (choices.ToNewFolder) {
    QString folder = choices.OutputFolder;
    // A folder given without a trailing slash gets one before the source's bare name is appended.
    if (!folder.endsWith(u'/')) folder += u'/';
    base = folder + WithoutExtension(FileNameOf(source.FileName));
  } else {
    base = WithoutExtension(source.FileName);
  }
  // An out-of-range Format index is clamped to the first or last format instead of failing.
  const QString key = OutputFormats().at(std::clamp(choices.Format, 0, kFormatCount - 1)).Key;
  output.FileName = UniqueOutputName(base, OutputSuffix(key, choices.Norm.Entry), batchNames);
  output.OptionText = output.Job.OptionText();
  output.VideoInputHook = pictureChanged;
  return output;
}

QString NextOutputName(const QString &name) {
  // BASE_(new)SUFFIX or BASE_(new_N)SUFFIX, read by hand: a regular expression matches nothing
  // in a name that keeps bytes which are not UTF-8. The suffix is the format's extension: it
  // holds no "_(new" nor a folder of its own.
  const QString mark = QStringLiteral("_(new");
  // The last "_(new" is used, so one earlier in the base name does not disturb the parse.
  const qsizetype at = name.lastIndexOf(mark);
  if (at < 0) return {};
  qsizetype end = at + mark.size();
  QString number;
  // After "_" at least one digit must follow: "clip_(new_).mp4" and "clip_(new_x).mp4" give empty.
  if (end < name.size() && name[end] == u'_') {
    while (++end < name.size() && name[end] >= u'0' && name[end] <= u'9') number += name[end];
    if (number.isEmpty()) return {};
  }
  if (end >= name.size() || name[end] != u')') return {};
  const QString suffix = name.mid(end + 1);
  // A '/' after the mark means it stood in a folder's name, not the file's.
  if (suffix.contains(u'/')) return {};
  // clip_(new).mp4 gives clip_(new_1).mp4; clip_(new_7).mp4 gives clip_(new_8).mp4.
  const int next = number.isEmpty() ? 1 : number.toInt() + 1;
  // A number that is not positive is refused.
  if (next <= 0) return {};
  return name.left(at) + "_(new_" + QString::number(next) + ")" + suffix;
}

} // namespace orv
