/*
 * Renders a ConversionJob two ways, as command-line option text and as a typed OutputJob, walking
 * the fields in the same order in both. Later options therefore override earlier ones alike in
 * each. OutputOptions bundles both with the file name for the encoder, and AddSilentInput reshapes
 * the job around a silent second input.
 */
#include "output/conversion_job.h"

#include "core/dot_decimal.h"

namespace orv {

namespace {

// Whole kbit/s as "1000k"; a fraction as "12.2k".
QString KbitText(int64_t bitsPerSecond) {
  // 1000000 gives "1000k"; 12200 is not whole kbit/s and goes through DotDecimal as 12.2, giving
  // "12.2k".
  if (bitsPerSecond % 1000 == 0) return QString::number(bitsPerSecond / 1000) + "k";
  return DotDecimal(double(bitsPerSecond) / 1000) + "k";
}

QString TargetText(const DiscTarget &target) {
  return QString(target.Norm == DiscNorm::Pal ? "pal-" : "ntsc-") +
         (target.Kind == DiscKind::Vcd ? "vcd" : "dvd");
}

QString MapText(const StreamMap &map) {
  // A nonzero Kind puts the character it holds in place of the stream number; with Kind 0, input 0
  // and stream 1 give "0:1".
  const QString stream = map.Kind ? QString(QChar(map.Kind)) : QString::number(map.Stream);
  return QString::number(map.Input) + ":" + stream;
}

} // namespace

QString ConversionJob::OptionText() const {
  QString text;
  // Every option, the first included, gets a leading space.
  auto append = [&text](const QString &option) { text += " " + option; };
  if (NoAudio) append("-an");
  if (Volume >= 0) append("-vol " + QString::number(Volume));
  // The space after the quantiser has always been part of the text.
  if (QScale >= 0) append("-qscale " + DotDecimal(QScale) + " ");
  if (VideoBitRate >= 0) append("-b:v " + KbitText(VideoBitRate));
  if (AudioBitRate >= 0) append("-b:a " + KbitText(AudioBitRate));
  if (Target) append("-target " + TargetText(*Target));
  if (!TargetAspect.isEmpty()) append("-aspect " + TargetAspect);
  if (Channels >= 0) append("-ac " + QString::number(Channels));
  if (SampleRate >= 0) append("-ar " + QString::number(SampleRate));
  if (!FrameRate.isEmpty()) append("-r " + FrameRate);
  if (!AudioCodec.isEmpty()) append("-c:a " + AudioCodec);
  // An empty option adds only its space, leaving two spaces in a row.
  if (AudioCopyDropped) append(QString());
  if (AudioExperimental) append("-astrict experimental");
  if (DivxTag) append("-c:v mpeg4 -tag:v DIVX -vstrict unofficial");
  if (!VideoCodec.isEmpty()) append("-c:v " + VideoCodec);
  for (const auto &[name, value] : VideoSettings) append("-" + name + " " + value);
  if (!PixelFormat.isEmpty()) append("-pix_fmt " + PixelFormat);
  if (!VideoTag.isEmpty()) append("-tag:v " + VideoTag);
  if (!Aspect.isEmpty()) append("-aspect " + Aspect);
  if (!VideoFilters.isEmpty()) append("-vf \"" + VideoFilters.join(u',') + "\"");
  if (Threads >= 0) append("-threads " + QString::number(Threads));
  if (FastStart) append("-movflags +faststart");
  if (NoSubtitles) append("-sn");
  for (const StreamMap &map : Maps) append("-map " + MapText(map));
  if (Shortest) append("-shortest");
  return text;
}

std::optional<OutputJob> ConversionJob::ToOutputJob() const {
  // Numbers the parser would refuse are left to it, to be refused in its words.
  const auto outside = [](int value, IntRange range) { return value >= 0 && !range.Holds(value); };
  if (outside(Volume, kVolumeRange) || outside(Channels, kChannelsRange) ||
      outside(SampleRate, kSampleRateRange) || outside(Threads, kThreadsRange))
    return std::nullopt;
  // In the text's order, because a later option overrides what the disc preset set.
  OutputJob job;
  if (NoAudio) job.NoAudio = true;
  if (Volume >= 0) job.Volume = Volume;
  if (QScale >= 0) job.QScale = QScale;
  if (VideoBitRate >= 0) job.VideoBitRate = VideoBitRate;
  if (AudioBitRate >= 0) job.AudioBitRate = AudioBitRate;
  // Sets the preset's fields; anything below may override them, as an -aspect or -r after -target
  // does in the text.
  if (Target) ApplyDiscTarget(Target->Norm, Target->Kind, job);
  if (!TargetAspect.isEmpty() && !ReadAspect(TargetAspect, job.AspectNum, job.AspectDen))
    return std::nullopt;
  if (Channels >= 0) job.Channels = Channels;
  if (SampleRate >= 0) job.SampleRate = SampleRate;
  if (!FrameRate.isEmpty() && !ReadFrameRate(FrameRate, job.FrameRateNum, job.FrameRateDen))
    return std::nullopt;
  if (!AudioCodec.isEmpty()) job.AudioCodec = AudioCodec;
  // -2 and -1 are the libraries' compliance levels for experimental and unofficial.
  if (AudioExperimental) job.AudioStrict = -2;
  if (DivxTag) {
    job.VideoCodec = QStringLiteral("mpeg4");
    // Packed with its first letter in the lowest byte, the same packing as VideoTag below, which
    // replaces it when both are set.
    job.VideoTag = uint32_t('D') | uint32_t('I') << 8 | uint32_t('V') << 16 | uint32_t('X') << 24;
    job.VideoStrict = -1;
  }
  if (!VideoCodec.isEmpty()) job.VideoCodec = VideoCodec;
  for (const auto &[name, value] : VideoSettings)
    job.VideoCodecOptions.append({name.section(u':', 0, 0), value});
  if (!PixelFormat.isEmpty()) job.PixelFormat = PixelFormat;
  if (!VideoTag.isEmpty()) {
    const QByteArray tag = VideoTag.toLatin1();
    // Counted after Latin-1 conversion; anything but four bytes empties the job.
    if (tag.size() != 4) return std::nullopt;
    job.VideoTag = uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 |
                   uint32_t(uint8_t(tag[2])) << 16 | uint32_t(uint8_t(tag[3])) << 24;
  }
  // Read after TargetAspect, so when both are set this ratio wins.
  if (!Aspect.isEmpty() && !ReadAspect(Aspect, job.AspectNum, job.AspectDen)) return std::nullopt;
  if (!VideoFilters.isEmpty()) job.VideoFilters = VideoFilters.join(u',');
  if (Threads >= 0) job.Threads = Threads;
  if (FastStart)
    job.MuxerOptions.append({QStringLiteral("movflags"), QStringLiteral("+faststart")});
  if (NoSubtitles) job.NoSubtitles = true;
  job.Maps = Maps;
  if (Shortest) job.Shortest = true;
  return job;
}

TOutputOptions ConversionJob::OutputOptions(const QString &fileName) const {
  TOutputOptions options;
  options.FileName = fileName;
  options.OptionText = OptionText();
  // Empty when ToOutputJob refuses a value; the text is set either way.
  options.Job = ToOutputJob();
  options.VideoInputHook = VideoInputHook;
  return options;
}

void ConversionJob::AddSilentInput(const QString &waveFile) {
  InputFiles << waveFile;
  // Only a copied track is dropped; a chosen encoder stays and encodes the silent input's sound.
  if (AudioCodec == u"copy") {
    AudioCodec.clear();
    AudioCopyDropped = true;
  }
  // Input 0 gives only its picture stream, input 1 its stream 0; Shortest then ends the output
  // with the source.
  Maps << StreamMap{0, SourceVideoStream, 0} << StreamMap{1, 0, 0};
  Shortest = true;
}

} // namespace orv
