#include "output/option_builder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <optional>

#include "core/dot_decimal.h"
#include "core/layer_base.h"
#include "core/rounding.h"
#include "media/output_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orv {

namespace {

// The extension of the last path component, with its dot; empty when it has none.
QString FileExtension(const QString &path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const qsizetype dot = path.lastIndexOf(u'.');
  return dot > slash ? path.mid(dot) : QString();
}

QString WithoutExtension(const QString &path) {
  return path.left(path.size() - FileExtension(path).size());
}

QString FileNameOf(const QString &path) {
  return path.mid(path.lastIndexOf(u'/') + 1);
}

// Codec names from the probe may carry a profile in parentheses.
QString CodecStem(const QString &codec) {
  return codec.left(codec.indexOf(u'(')).toLower();
}

std::optional<int> ReadInt(const QString &text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

// A default that could not be found never matches, so it never causes a stream copy.
bool IsEncoderOf(const QString &codecStem, const QString &defaultEncoder, EncoderKind kind) {
  if (defaultEncoder.isEmpty()) return false;
  if (codecStem == defaultEncoder) return true;
  return DefaultEncoderName("aaa." + codecStem, kind).Name == defaultEncoder;
}

QString DefaultName(const QString &fileName, EncoderKind kind) {
  return DefaultEncoderName(fileName, kind).Name;
}

QString SmartFitVideoBitrate(const OutputChoices &choices, const QString &key,
                             const TList_item &source, const QString &sourceExtension) {
  const int b = ReadInt(source.VideoBitRate).value_or(1000);
  const QString encoder = choices.VideoEncoder.Entry;
  const bool encoderAuto = choices.VideoEncoder.Index == 0;
  const bool h264Output = encoder == "H264" || encoder == "AVC1" || key == ".mkv" ||
                          ((key == ".mp4" || key == ".mov") && encoderAuto);
  const QString codec = source.VideoCodec.toLower();
  int kbits = b;
  if (codec.contains("h264") || codec.contains("avc")) {
    const bool keepRate = ((encoderAuto || encoder == "H264" || encoder == "AVC1") &&
                           key != ".mpg" && key != ".wmv" && key != ".avi") ||
                          (key == ".avi" && encoder == "H264");
    kbits = keepRate ? b : 2 * b;
  } else if (sourceExtension == ".rmvb" || sourceExtension == ".rm") {
    kbits = h264Output ? 2 * b : 4 * b;
  } else {
    kbits = h264Output ? b / 2 : b;
  }
  return "-b:v " + QString::number(kbits) + "k";
}

QString AudioBitrateOption(const OutputChoices &choices, const QString &key,
                           const TList_item &source) {
  const std::optional<int> a = ReadInt(source.AudioBitRate);
  if (!a || key == ".3gp" || key == ".vcd" || key == ".dvd") return {};
  int low = 64, high = 256;
  if (key == ".mpg")
    low = 128, high = 192;
  else if (key == ".mkv")
    low = 128, high = 256;
  int kbits = 0;
  if (choices.AudioBitrate.Index == 0) {
    if (key == ".mpg")
      kbits = 128;
    else if (key == ".mkv")
      kbits = 256;
    else
      kbits = std::clamp(*a, low, high);
  } else {
    kbits = std::clamp(ReadInt(choices.AudioBitrate.Entry).value_or(0), low, high);
  }
  return "-b:a " + QString::number(kbits) + "k";
}

QString FrameRateText(const OutputChoices &choices, const QString &key, const TList_item &source) {
  if (key == ".vcd" || key == ".dvd") return {};
  // A rate the probe could not give reads as 0 and so takes the fallback rate.
  bool ok = false;
  double sourceRate = source.FrameRateText.toDouble(&ok);
  if (!ok) sourceRate = 0;
  const bool chosen = choices.FrameRate.Index >= 1;
  const QString kept = chosen ? choices.FrameRate.Entry : source.FrameRateText;
  if (key == ".mpg") {
    const double value = chosen ? choices.FrameRate.Entry.toDouble() : sourceRate;
    if (value > 29.97) return "29.97";
    if (value < 23.97) return "23.97";
    return kept;
  }
  if (chosen) return kept;
  return sourceRate < 12 || sourceRate >= 30 ? QString("23.976") : source.FrameRateText;
}

QString UniqueOutputName(const QString &base, const QString &suffix, BatchOutputNames &batchNames) {
  auto taken = [&](const QString &name) {
    // A link (even dangling) or another run's output in the making counts as taken too.
    return batchNames.contains(QDir::cleanPath(name)) || OutputNameTaken(name);
  };
  QString name = base + "_(new)" + suffix;
  for (int n = 1; taken(name); ++n) name = base + "_(new_" + QString::number(n) + ")" + suffix;
  batchNames.insert(QDir::cleanPath(name));
  return name;
}

} // namespace

EncoderName DefaultEncoderName(const QString &fileName, EncoderKind kind) {
  EncoderName result;
  const QByteArray name = QFile::encodeName(fileName);
  const QString extension = FileExtension(fileName);
  const AVOutputFormat *format = av_guess_format(nullptr, name.constData(), nullptr);
  if (!format) {
    result.Error = "Unable to find a suitable output format for " + extension;
    return result;
  }
  if (kind == EncoderKind::Container) {
    result.Ok = true;
    result.Name = QString::fromUtf8(format->name);
    result.LongName = QString::fromUtf8(format->long_name ? format->long_name : "");
    return result;
  }
  const bool video = kind == EncoderKind::Video;
  const QString streamKind = video ? "video" : "audio";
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
  top = top / 2 * 2;
  right = right / 2 * 2;
  left = left / 2 * 2;
  bottom = bottom / 2 * 2;
  if (top <= 0 && right <= 0 && left <= 0 && bottom <= 0) return {};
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
    if (layer && layer->Visible) return true;
  }
  return !effects.AllOff();
}

BuiltInput BuildInputOptions(const TList_item &source) {
  return {source.FileName, QString()};
}

BuiltOutput BuildOutputOptions(const OutputChoices &choices, const TList_item &source,
                               bool pictureChanged, BatchOutputNames &batchNames,
                               int processorCount) {
  QString text;
  auto append = [&text](const QString &option) { text += " " + option; };

  const int formatIndex = std::clamp(choices.Format, 0, kFormatCount - 1);
  const QString key = OutputFormats().at(formatIndex).Key;
  // The display name may be cut short for a long file name, so the extension is read from
  // the full path.
  const QString sourceExtension = FileExtension(source.FileName).toLower();

  QString defaultVideo = DefaultName(key, EncoderKind::Video);
  QString defaultAudio = DefaultName(key, EncoderKind::Audio);

  QString videoCodec, audioCodec, channels, sampleRate, frameRate, aspect, frameSizeText;
  QStringList filters;

  // Channels: the working count is at least stereo.
  const int channelCount = std::max(source.AudioChannels, 2);
  auto surround = [&] {
    QString encoder =
        (choices.AudioEncoder.Index == 0 ? defaultAudio : choices.AudioEncoder.Entry).toLower();
    if (encoder.contains("ac3")) encoder = "ac3";
    if (encoder.contains("aac")) encoder = "aac";
    if (encoder == "ac3" || encoder == "aac") {
      channels = "6";
      audioCodec = encoder;
    } else {
      channels = "2";
    }
  };
  switch (choices.AudioChannels.Index) {
  case 0:
    if (channelCount > 2)
      surround();
    else
      channels = QString::number(channelCount);
    break;
  case 1:
    channels = "1";
    break;
  case 2:
    channels = "2";
    break;
  default:
    surround();
    break;
  }

  if (choices.AudioEncoder.Index > 0) {
    audioCodec = defaultAudio = choices.AudioEncoder.Entry.toLower();
  } else if (key == ".mkv") {
    audioCodec = defaultAudio = "ac3";
  }

  if (choices.AudioBitrate.Index == 0 && choices.AudioChannels.Index == 0 &&
      choices.AudioSampleRate.Index == 0) {
    const QString stem = CodecStem(source.AudioCodec);
    if (stem == "ac3" && audioCodec.isEmpty() && key == ".mp4") defaultAudio = "ac3";
    if (IsEncoderOf(stem, defaultAudio, EncoderKind::Audio)) audioCodec = "copy";
    if (sourceExtension == key && choices.AudioEncoder.Index == 0) audioCodec = "copy";
  }

  if (choices.AudioSampleRate.Index > 0) sampleRate = choices.AudioSampleRate.Entry;

  if (audioCodec != "copy") {
    if (choices.AudioVolume.Index == kVolumeMuteIndex)
      append("-an");
    else if (choices.AudioVolume.Index > 0)
      append("-vol " + choices.AudioVolume.Entry);
  }

  // Frame size: every entry but the two that leave the size alone is "WxH".
  int targetWidth = 0, targetHeight = 0;
  const QString sizeEntry = choices.FrameSize.Entry;
  if (sizeEntry != "Keep Original" && sizeEntry != "Auto" && !sizeEntry.isEmpty()) {
    const qsizetype space = sizeEntry.indexOf(u' ');
    frameSizeText = space > 0 ? sizeEntry.left(space) : sizeEntry;
    const qsizetype x = frameSizeText.indexOf(u'x');
    if (x >= 0) {
      targetWidth = ReadInt(frameSizeText.left(x)).value_or(0);
      targetHeight = ReadInt(frameSizeText.mid(x + 1)).value_or(0);
    }
  }

  frameRate = FrameRateText(choices, key, source);

  if (choices.AspectRatio.Index > 0) aspect = choices.AspectRatio.Entry;

  if (choices.VBR)
    append("-qscale 6 ");
  else if (choices.VideoBitrate.Index >= 1)
    append("-b:v " + choices.VideoBitrate.Entry + "k");
  else
    append(SmartFitVideoBitrate(choices, key, source, sourceExtension));

  const QString audioBitrate = AudioBitrateOption(choices, key, source);
  if (!audioBitrate.isEmpty()) append(audioBitrate);

  if (choices.VideoEncoder.Index > 0) {
    videoCodec = defaultVideo = choices.VideoEncoder.Entry.toLower();
  }

  const bool sameSize = (targetWidth == 0 && targetHeight == 0) ||
                        (targetWidth == source.Width && targetHeight == source.Height);
  if (!pictureChanged && choices.VideoBitrate.Index == 0 && choices.FrameRate.Index == 0 &&
      sameSize) {
    if (IsEncoderOf(CodecStem(source.VideoCodec), defaultVideo, EncoderKind::Video)) {
      videoCodec = "copy";
    }
    if (sourceExtension == key && choices.VideoEncoder.Index == 0) videoCodec = "copy";
  }

  // Rules of the containers.
  QString suffix = key;
  if (key == ".flv" || key == ".swf") {
    if (sampleRate != "11025" && sampleRate != "22050" && sampleRate != "44100") {
      sampleRate = "44100";
    }
  } else if (key == ".mp4") {
    if (audioCodec != "copy") audioCodec = AacEncoderName();
  } else if (key == ".mov") {
    if (choices.AudioEncoder.Index == 0 && audioCodec != "copy") audioCodec = AacEncoderName();
  } else if (key == ".wmv") {
    if (videoCodec.isEmpty()) videoCodec = "wmv2";
    if (audioCodec.isEmpty()) audioCodec = "wmav2";
  } else if (key == ".mkv") {
    videoCodec = "libx264";
  } else if (key == ".3gp") {
    channels = "1";
    sampleRate = "8000";
    append("-b:a 12.2k");
  } else if (key == ".vcd" || key == ".dvd") {
    const QString base = key.mid(1);
    append("-target " + QString(choices.Norm.Index == 0 ? "pal-" : "ntsc-") + base);
    if (aspect.isEmpty()) {
      if (source.AspectRatio > 0) {
        append("-aspect " + DotDecimal(source.AspectRatio));
      } else if (source.Width > 0 && source.Height > 0) {
        // Without a known size there is no ratio to give, and "-aspect inf" would be refused.
        append("-aspect " + DotDecimal(double(source.Width) / source.Height));
      }
    }
    frameSizeText.clear();
    suffix = OutputSuffix(key, choices.Norm.Entry);
  }

  // A fractional source bit rate means the audio is left entirely to the encoder.
  if (!ReadInt(source.AudioBitRate)) {
    audioCodec.clear();
    channels.clear();
    sampleRate.clear();
  }

  if (!channels.isEmpty()) append("-ac " + channels);
  if (!sampleRate.isEmpty()) append("-ar " + sampleRate);
  if (!frameRate.isEmpty()) append("-r " + frameRate);
  if (audioCodec == "mp3") audioCodec = "libmp3lame";
  if (!audioCodec.isEmpty()) append("-c:a " + audioCodec);
  if (audioCodec == "aac") append("-astrict experimental");
  if (videoCodec == "xvid") videoCodec = "libxvid";
  if (videoCodec == "x264" || videoCodec == "h264") videoCodec = "libx264";
  if (videoCodec == "divx") {
    videoCodec.clear();
    append("-c:v mpeg4 -tag:v DIVX -vstrict unofficial");
  }
  if (!videoCodec.isEmpty()) append("-c:v " + videoCodec);

  // Keep the source's shape inside a chosen frame size with black bars, then scale.
  if (targetWidth > 0 && targetHeight > 0) {
    const double targetRatio = double(targetWidth) / targetHeight;
    aspect = DotDecimal(targetRatio);
    const int sw = source.Width, sh = source.Height;
    if (sw > 0 && sh > 0) {
      const double r = double(sw) / sh;
      bool pillarbox = false;
      if (sw > sh)
        pillarbox = RoundHalfEven(targetWidth / r) > targetHeight;
      else
        pillarbox = !(RoundHalfEven(targetHeight * r) > targetWidth);
      QString pad;
      if (pillarbox) {
        const int p = int((RoundHalfEven(targetRatio * sh) - sw) / 2) / 2 * 2;
        pad = PadFilter(sw, sh, 0, p, p, 0);
      } else {
        const int p = int((RoundHalfEven(sw / targetRatio) - sh) / 2) / 2 * 2;
        pad = PadFilter(sw, sh, p, 0, 0, p);
      }
      if (!pad.isEmpty()) filters << pad;
    }
    frameSizeText = QString::number(targetWidth) + "x" + QString::number(targetHeight);
  }

  if (!aspect.isEmpty()) append("-aspect " + aspect);

  if (!frameSizeText.isEmpty()) {
    QString size = frameSizeText;
    const qsizetype x = size.indexOf(u'x');
    if (x >= 0) size[x] = u':';
    filters << "scale=" + size;
  }

  QString base;
  if (choices.ToNewFolder) {
    QString folder = choices.OutputFolder;
    if (!folder.endsWith(u'/')) folder += u'/';
    base = folder + WithoutExtension(FileNameOf(source.FileName));
  } else {
    base = WithoutExtension(source.FileName);
  }
  BuiltOutput output;
  output.FileName = UniqueOutputName(base, suffix, batchNames);

  if (!filters.isEmpty()) append("-vf \"" + filters.join(u',') + "\"");
  if (videoCodec == "libx264" && processorCount > 1) {
    append("-threads " + QString::number(processorCount));
  }
  if (!choices.Subtitles) append("-sn");

  output.OptionText = text;
  output.VideoInputHook = pictureChanged;
  output.VideoHookBitsPixel = 32;
  return output;
}

QString NextOutputName(const QString &name) {
  static const QRegularExpression numbered(QStringLiteral(R"(^(.*)_\(new(?:_(\d+))?\)([^/]*)$)"));
  const QRegularExpressionMatch match = numbered.match(name);
  if (!match.hasMatch()) return {};
  const QString base = match.captured(1);
  const QString suffix = match.captured(3);
  // The suffix is the format's extension: it holds no "_(new" of its own.
  if (suffix.contains(QStringLiteral("_(new"))) return {};
  const int next = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt() + 1;
  if (next <= 0) return {};
  return base + "_(new_" + QString::number(next) + ")" + suffix;
}

} // namespace orv
