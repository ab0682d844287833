#include "output/option_rules.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "core/dot_decimal.h"
#include "core/rounding.h"
#include "output/option_builder.h"
#include "output/profiles.h"

namespace orv {

QString FileExtension(const QString &path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const qsizetype dot = path.lastIndexOf(u'.');
  return dot > slash ? path.mid(dot) : QString();
}

namespace {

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

bool IsDisc(const QString &key) {
  return key == ".vcd" || key == ".dvd";
}

QString ChosenAspect(const RuleInput &in) {
  return in.Choices.AspectRatio.Index > 0 ? in.Choices.AspectRatio.Entry : QString();
}

int64_t Kbits(int64_t kbits) {
  return kbits * 1000;
}

bool IsNewerThanH264(const QString &codec) {
  return codec.startsWith(QLatin1String("hevc")) || codec.startsWith(QLatin1String("h265")) ||
         codec.startsWith(QLatin1String("vp9")) || codec.startsWith(QLatin1String("av1"));
}

int64_t SmartFitVideoBitRate(const RuleInput &in) {
  const int b = ReadInt(in.Source.VideoBitRate).value_or(1000);
  const QString &key = in.Key;
  const QString encoder = in.Choices.VideoEncoder.Entry;
  const bool encoderAuto = in.Choices.VideoEncoder.Index == 0;
  const bool h264Output = encoder == "H264" || encoder == "AVC1" || key == ".mkv" ||
                          ((key == ".mp4" || key == ".mov") && encoderAuto);
  const QString codec = in.Source.VideoCodec.toLower();
  int kbits = b;
  if (codec.contains("h264") || codec.contains("avc")) {
    const bool keepRate = ((encoderAuto || encoder == "H264" || encoder == "AVC1") &&
                           key != ".mpg" && key != ".wmv" && key != ".avi") ||
                          (key == ".avi" && encoder == "H264");
    kbits = keepRate ? b : 2 * b;
  } else if (in.SourceExtension == ".rmvb" || in.SourceExtension == ".rm" ||
             IsNewerThanH264(codec)) {
    // These codecs need fewer bits than H.264 for the same picture.
    kbits = h264Output ? 2 * b : 4 * b;
  } else {
    kbits = h264Output ? b / 2 : b;
  }
  return Kbits(kbits);
}

int64_t AudioBitRate(const RuleInput &in) {
  const QString &key = in.Key;
  const std::optional<int> a = ReadInt(in.Source.AudioBitRate);
  if (!a || key == ".3gp" || IsDisc(key)) return -1;
  int low = 64, high = 256;
  if (key == ".mpg")
    low = 128, high = 192;
  else if (key == ".mkv")
    low = 128, high = 256;
  int kbits = 0;
  if (in.Choices.AudioBitrate.Index == 0) {
    if (key == ".mpg")
      kbits = 128;
    else if (key == ".mkv")
      kbits = 256;
    else
      kbits = std::clamp(*a, low, high);
  } else {
    kbits = std::clamp(ReadInt(in.Choices.AudioBitrate.Entry).value_or(0), low, high);
  }
  return Kbits(kbits);
}

} // namespace

RuleInput MakeRuleInput(const OutputChoices &choices, const SourceRecord &source) {
  RuleInput in;
  in.Choices = choices;
  in.Source = source;
  in.Key = OutputFormats().at(std::clamp(choices.Format, 0, kFormatCount - 1)).Key;
  in.SourceExtension = FileExtension(source.FileName).toLower();
  return in;
}

AudioPlan AudioRule(const RuleInput &in) {
  const OutputChoices &choices = in.Choices;
  AudioPlan plan;
  QString defaultAudio = DefaultName(in.Key, EncoderKind::Audio);

  // Only encoders that carry surround keep six channels.
  auto surround = [&] {
    QString encoder =
        (choices.AudioEncoder.Index == 0 ? defaultAudio : choices.AudioEncoder.Entry).toLower();
    if (encoder.contains("ac3")) encoder = "ac3";
    if (encoder.contains("aac")) encoder = "aac";
    if (encoder == "ac3" || encoder == "aac") {
      plan.Channels = 6;
      plan.Codec = encoder;
    } else {
      plan.Channels = 2;
    }
  };
  const int channelCount = std::max(in.Source.AudioChannels, 2);
  switch (choices.AudioChannels.Index) {
  case 0:
    if (channelCount > 2)
      surround();
    else
      plan.Channels = channelCount;
    break;
  case 1:
    plan.Channels = 1;
    break;
  case 2:
    plan.Channels = 2;
    break;
  default:
    surround();
    break;
  }

  if (choices.AudioEncoder.Index > 0) {
    plan.Codec = defaultAudio = choices.AudioEncoder.Entry.toLower();
  } else if (in.Key == ".mkv") {
    plan.Codec = defaultAudio = "ac3";
  }

  if (choices.AudioBitrate.Index == 0 && choices.AudioChannels.Index == 0 &&
      choices.AudioSampleRate.Index == 0) {
    const QString stem = CodecStem(in.Source.AudioCodec);
    if (stem == "ac3" && plan.Codec.isEmpty() && in.Key == ".mp4") defaultAudio = "ac3";
    if (IsEncoderOf(stem, defaultAudio, EncoderKind::Audio)) plan.Codec = "copy";
    if (in.SourceExtension == in.Key && choices.AudioEncoder.Index == 0) plan.Codec = "copy";
  }

  if (choices.AudioSampleRate.Index > 0)
    plan.SampleRate = ReadInt(choices.AudioSampleRate.Entry).value_or(-1);

  if (plan.Codec != "copy") {
    if (choices.AudioVolume.Index == kVolumeMuteIndex)
      plan.NoAudio = true;
    else if (choices.AudioVolume.Index > 0)
      plan.Volume = ReadInt(choices.AudioVolume.Entry).value_or(-1);
  }
  return plan;
}

BitRatePlan BitRateRule(const RuleInput &in) {
  BitRatePlan plan;
  if (in.Choices.VBR)
    plan.QScale = 6;
  else if (in.Choices.VideoBitrate.Index >= 1)
    plan.VideoBitRate = Kbits(ReadInt(in.Choices.VideoBitrate.Entry).value_or(0));
  else
    plan.VideoBitRate = SmartFitVideoBitRate(in);
  plan.AudioBitRate = AudioBitRate(in);
  return plan;
}

namespace {

struct StandardRate {
  int num;
  int den;
  const char *text; // as the rate lists and the option text spell it
};

// Rates cameras, phones, screen recorders and broadcasts use.
constexpr StandardRate kStandardRates[] = {
    {24000, 1001, "23.976"},
    {24, 1, "24"},
    {25, 1, "25"},
    {30000, 1001, "29.97"},
    {30, 1, "30"},
    {48, 1, "48"},
    {50, 1, "50"},
    {60000, 1001, "59.94"},
    {60, 1, "60"},
    {72, 1, "72"},
    {90, 1, "90"},
    {100, 1, "100"},
    {120000, 1001, "119.88"},
    {120, 1, "120"},
    {144, 1, "144"},
    {240, 1, "240"},
};

bool Near(double a, double b, double tolerance) {
  return std::abs(a / b - 1) <= tolerance;
}

// Spelt with up to three decimals when that is exact, else as a fraction.
QString RateText(int num, int den) {
  const int divisor = std::gcd(num, den);
  num /= divisor;
  den /= divisor;
  if (den == 1) return QString::number(num);
  if (1000 % den == 0) {
    QString text = QString::number(double(num) / den, 'f', 3);
    while (text.endsWith(u'0')) text.chop(1);
    return text;
  }
  return QString::number(num) + "/" + QString::number(den);
}

} // namespace

std::optional<QString> KeptFrameRate(const SourceRecord &source) {
  double average = source.FrameRateNum > 0 && source.FrameRateDen > 0
                       ? double(source.FrameRateNum) / source.FrameRateDen
                       : 0;
  const double base = source.BaseRateNum > 0 && source.BaseRateDen > 0
                          ? double(source.BaseRateNum) / source.BaseRateDen
                          : 0;
  int num = source.FrameRateNum, den = source.FrameRateDen;
  if (average <= 0) {
    // A record without the exact rate: its text, else the base rate.
    bool ok = false;
    average = source.FrameRateText.toDouble(&ok);
    if (!ok || average <= 0)
      average = base, num = source.BaseRateNum, den = source.BaseRateDen;
    else
      num = int(std::lround(average * 1000)), den = 1000;
  }
  // Beyond these, the stream's rate is a time base rather than a picture rate.
  if (!(average >= 1 && average <= 240)) return std::nullopt;

  // A variable rate (a phone's jitter around 30): the nearest standard rate at or above the
  // average, so that clips from one camera come out alike. Interlaced streams state their
  // field rate as the base: twice the picture rate is no variation.
  const bool variable =
      base > 0 && !Near(base, average, 0.0005) && !Near(base, 2 * average, 0.0005);
  if (variable) {
    // "At or above" within 3 %: an average counted over a short clip, or a camera that drops
    // the odd picture, reads a little off its rate.
    const StandardRate *nearest = nullptr;
    for (const StandardRate &rate : kStandardRates)
      if (rate.den == 1 && rate.num >= average * 0.97 &&
          (!nearest || std::abs(rate.num - average) <= std::abs(nearest->num - average)))
        nearest = &rate;
    if (nearest) return QString::fromLatin1(nearest->text);
    return std::nullopt;
  }
  for (const StandardRate &rate : kStandardRates)
    if (Near(average, double(rate.num) / rate.den, 0.0002)) return QString::fromLatin1(rate.text);
  return RateText(num, den);
}

QString FrameRateRule(const RuleInput &in) {
  const OutputChoices &choices = in.Choices;
  if (IsDisc(in.Key)) return {};
  // A rate the probe could not give reads as 0 and so takes the fallback rate.
  bool ok = false;
  double sourceRate = in.Source.FrameRateText.toDouble(&ok);
  if (!ok) sourceRate = 0;
  const bool chosen = choices.FrameRate.Index >= 1;
  const QString kept = chosen ? choices.FrameRate.Entry : in.Source.FrameRateText;
  if (in.Key == ".mpg") {
    const double value = chosen ? choices.FrameRate.Entry.toDouble() : sourceRate;
    if (value > 29.97) return "29.97";
    if (value < 23.97) return "23.97";
    return kept;
  }
  if (chosen) return kept;
  // 3GP's H.263 is for phones of its day, which play nothing outside this window.
  if (in.Key != ".3gp")
    if (const std::optional<QString> rate = KeptFrameRate(in.Source)) return *rate;
  return sourceRate < 12 || sourceRate >= 30 ? QString("23.976") : in.Source.FrameRateText;
}

SizePlan SizeRule(const RuleInput &in) {
  SizePlan plan;
  plan.Aspect = ChosenAspect(in);
  // Every entry but the two that leave the size alone is "WxH".
  const QString entry = in.Choices.FrameSize.Entry;
  if (entry == "Keep Original" || entry == "Auto" || entry.isEmpty()) return plan;
  const qsizetype space = entry.indexOf(u' ');
  QString sizeText = space > 0 ? entry.left(space) : entry;
  int width = 0, height = 0;
  const qsizetype x = sizeText.indexOf(u'x');
  if (x >= 0) {
    width = ReadInt(sizeText.left(x)).value_or(0);
    height = ReadInt(sizeText.mid(x + 1)).value_or(0);
  }
  const int sw = in.Source.Width, sh = in.Source.Height;

  if (width > 0 && height > 0) {
    // Keep the source's shape inside the chosen size with black bars, then scale.
    const double targetRatio = double(width) / height;
    plan.Aspect = DotDecimal(targetRatio);
    if (sw > 0 && sh > 0) {
      const double r = double(sw) / sh;
      bool pillarbox = false;
      if (sw > sh)
        pillarbox = RoundHalfEven(width / r) > height;
      else
        pillarbox = !(RoundHalfEven(height * r) > width);
      QString pad;
      if (pillarbox) {
        const int p = int((RoundHalfEven(targetRatio * sh) - sw) / 2) / 2 * 2;
        pad = PadFilter(sw, sh, 0, p, p, 0);
      } else {
        const int p = int((RoundHalfEven(sw / targetRatio) - sh) / 2) / 2 * 2;
        pad = PadFilter(sw, sh, p, 0, 0, p);
      }
      if (!pad.isEmpty()) plan.Filters << pad;
    }
    sizeText = QString::number(width) + "x" + QString::number(height);
  } else if (IsDisc(in.Key)) {
    // The disc preset sets the size.
    return plan;
  }
  const qsizetype cross = sizeText.indexOf(u'x');
  if (cross >= 0) sizeText[cross] = u':';
  plan.Filters << "scale=" + sizeText;
  // A copied stream cannot be scaled, not even to its own size.
  plan.SameSize = false;
  return plan;
}

QString VideoCodecRule(const RuleInput &in, bool pictureChanged, bool sameSize) {
  const OutputChoices &choices = in.Choices;
  QString codec;
  QString defaultVideo = DefaultName(in.Key, EncoderKind::Video);
  if (choices.VideoEncoder.Index > 0) codec = defaultVideo = choices.VideoEncoder.Entry.toLower();
  if (!pictureChanged && choices.VideoBitrate.Index == 0 && choices.FrameRate.Index == 0 &&
      sameSize) {
    if (IsEncoderOf(CodecStem(in.Source.VideoCodec), defaultVideo, EncoderKind::Video))
      codec = "copy";
    if (in.SourceExtension == in.Key && choices.VideoEncoder.Index == 0) codec = "copy";
  }
  return codec;
}

void FormatRule(const RuleInput &in, ConversionJob &job) {
  const QString &key = in.Key;
  if (key == ".flv" || key == ".swf") {
    if (job.SampleRate != 11025 && job.SampleRate != 22050 && job.SampleRate != 44100)
      job.SampleRate = 44100;
  } else if (key == ".mp4") {
    if (job.AudioCodec != "copy") job.AudioCodec = AacEncoderName();
  } else if (key == ".mov") {
    if (in.Choices.AudioEncoder.Index == 0 && job.AudioCodec != "copy")
      job.AudioCodec = AacEncoderName();
  } else if (key == ".wmv") {
    if (job.VideoCodec.isEmpty()) job.VideoCodec = "wmv2";
    if (job.AudioCodec.isEmpty()) job.AudioCodec = "wmav2";
  } else if (key == ".mkv") {
    job.VideoCodec = "libx264";
  } else if (key == ".3gp") {
    job.Channels = 1;
    job.SampleRate = 8000;
    job.AudioBitRate = 12200;
  } else if (IsDisc(key)) {
    job.Target = DiscTarget{in.Choices.Norm.Index == 0 ? DiscNorm::Pal : DiscNorm::Ntsc,
                            key == ".vcd" ? DiscKind::Vcd : DiscKind::Dvd};
    if (ChosenAspect(in).isEmpty()) {
      const SourceRecord &source = in.Source;
      if (source.AspectRatio > 0) {
        job.TargetAspect = DotDecimal(source.AspectRatio);
      } else if (source.Width > 0 && source.Height > 0) {
        // Without a known size there is no ratio to give, and "-aspect inf" would be refused.
        job.TargetAspect = DotDecimal(double(source.Width) / source.Height);
      }
    }
  }

  // A fractional source bit rate means the audio is left entirely to the encoder.
  if (!ReadInt(in.Source.AudioBitRate)) {
    job.AudioCodec.clear();
    job.Channels = -1;
    job.SampleRate = -1;
  }
}

const ModernEncoding &ModernEncodingOf(const QString &key) {
  // CRFs that leave the picture hard to tell from the source (docs/formats.md has the
  // measurements); presets where the encoder's own default is far slower than its neighbours.
  static const ModernEncoding encodings[] = {
      {"mp4-h264", "libx264", "18", {}, "aac", "aac"},
      {"mp4-h265", "libx265", "22", {}, "aac", "aac"},
      {"webm-vp9",
       "libvpx-vp9",
       "24",
       {{"deadline", "good"}, {"cpu-used", "4"}, {"row-mt", "1"}},
       "libopus",
       ""},
      {"mov-prores", "prores_ks", "", {{"profile:v", "2"}}, "pcm_s16le", ""},
  };
  for (const ModernEncoding &e : encodings)
    if (key == QLatin1String(e.key)) return e;
  return encodings[0];
}

const QList<HardwareChoice> &HardwareChoices() {
  // Quality settings a step coarser than the CRFs: the devices' encoders spend more bits for
  // the same picture.
  static const QList<HardwareChoice> choices = {
      {"VAAPI",
       "h264_vaapi",
       "hevc_vaapi",
       {{"rc_mode", "CQP"}, {"qp", "20"}},
       {{"rc_mode", "CQP"}, {"qp", "24"}}},
      {"NVENC",
       "h264_nvenc",
       "hevc_nvenc",
       {{"rc", "vbr"}, {"cq", "21"}},
       {{"rc", "vbr"}, {"cq", "25"}}},
      {"QSV", "h264_qsv", "hevc_qsv", {{"global_quality", "21"}}, {{"global_quality", "25"}}},
  };
  return choices;
}

namespace {

const HardwareChoice *HardwareChoiceFor(const QString &key, const OutputChoices &choices) {
  if (key != "mp4-h264" && key != "mp4-h265") return nullptr;
  for (const HardwareChoice &c : HardwareChoices())
    if (choices.VideoEncoder.Index > 0 && choices.VideoEncoder.Entry == QLatin1String(c.entry))
      return &c;
  return nullptr;
}

} // namespace

QString ChosenHardwareEncoder(const OutputChoices &choices) {
  const QList<OutputFormat> &formats = OutputFormats();
  if (choices.Format < 0 || choices.Format >= formats.size()) return {};
  const QString &key = formats[choices.Format].Key;
  const HardwareChoice *hw = HardwareChoiceFor(key, choices);
  if (!hw) return {};
  return QString::fromLatin1(key == "mp4-h265" ? hw->hevcEncoder : hw->h264Encoder);
}

void ModernFormatRule(const RuleInput &in, ConversionJob &job) {
  if (!IsModernFormat(in.Key)) return;
  const OutputChoices &choices = in.Choices;
  const ModernEncoding &e = ModernEncodingOf(in.Key);
  const HardwareChoice *hw = HardwareChoiceFor(in.Key, choices);
  const bool hevc = in.Key == "mp4-h265";
  job.VideoCodec =
      QString::fromLatin1(hw ? (hevc ? hw->hevcEncoder : hw->h264Encoder) : e.videoEncoder);
  job.QScale = -1; // the quality is the encoder's own scale
  job.DivxTag = false;
  if (in.Key == "mov-prores") {
    job.VideoBitRate = -1;
    job.PixelFormat = "yuv422p10le";
  } else if (choices.VideoBitrate.Index == 0 && hw) {
    for (const auto &[name, value] : hevc ? hw->hevcQuality : hw->h264Quality)
      job.VideoSettings.append({QString::fromLatin1(name), QString::fromLatin1(value)});
    job.VideoBitRate = 0; // the quality alone decides
  } else if (choices.VideoBitrate.Index == 0) {
    job.VideoSettings.append({"crf", QString::fromLatin1(e.crf)});
    // VP9 takes its CRF as a ceiling unless the rate is left open.
    job.VideoBitRate = in.Key == "webm-vp9" ? 0 : -1;
  }
  if (!hw)
    for (const auto &[name, value] : e.settings)
      job.VideoSettings.append({QString::fromLatin1(name), QString::fromLatin1(value)});
  if (in.Key == "mp4-h265") job.VideoTag = "hvc1"; // the tag Apple's players ask for
  if (in.Key.startsWith(QLatin1String("mp4-"))) job.FastStart = true;

  // The kept rate exactly; without one the encoder takes the stream's own.
  if (choices.FrameRate.Index == 0) job.FrameRate = KeptFrameRate(in.Source).value_or(QString());

  // Sound: copied when nothing about it is chosen and the container takes the source's codec.
  const bool soundChosen = choices.AudioBitrate.Index > 0 || choices.AudioChannels.Index > 0 ||
                           choices.AudioSampleRate.Index > 0 || choices.AudioVolume.Index > 0;
  const QString stem = CodecStem(in.Source.AudioCodec);
  job.AudioExperimental = false;
  if (!soundChosen && *e.copiedAudio && stem == QLatin1String(e.copiedAudio)) {
    job.AudioCodec = "copy";
    job.AudioBitRate = -1;
  } else {
    job.AudioCodec = QString::fromLatin1(e.audioEncoder);
    if (job.AudioCodec == "aac") job.AudioCodec = AacEncoderName();
    job.AudioExperimental = job.AudioCodec == "aac";
    if (job.AudioCodec.startsWith("pcm_")) job.AudioBitRate = -1;
  }
}

void EncoderNameRule(int processorCount, ConversionJob &job) {
  if (job.AudioCodec == "mp3") job.AudioCodec = "libmp3lame";
  job.AudioExperimental = job.AudioCodec == "aac";
  if (job.VideoCodec == "xvid") job.VideoCodec = "libxvid";
  if (job.VideoCodec == "x264" || job.VideoCodec == "h264") job.VideoCodec = "libx264";
  if (job.VideoCodec == "divx") {
    job.VideoCodec.clear();
    job.DivxTag = true;
  }
  if (job.VideoCodec == "libx264" && processorCount > 1) job.Threads = processorCount;
}

} // namespace orv
