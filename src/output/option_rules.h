#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "core/source_item.h"
#include "output/conversion_job.h"
#include "output/output_choices.h"

namespace orv {

// The extension of the last path component, with its dot; empty when it has none.
QString FileExtension(const QString &path);

// The rules the option builder follows, one function each, so that each can be tested alone.
// BuildConversionJob (output/option_builder.h) applies them in the order they are declared.

// What every rule reads.
struct RuleInput {
  OutputChoices Choices;
  SourceRecord Source;
  QString Key;             // the format's key: ".avi" ... ".vcd", ".dvd"
  QString SourceExtension; // lower case, with its dot; read from the full path, because the
                           // display name may be cut short for a long file name
};

RuleInput MakeRuleInput(const OutputChoices &choices, const SourceRecord &source);

// The sound before the containers' rules: channels (at least stereo when kept; surround only
// for an AC-3 or AAC encoder), the encoder or a copy of the source's track when nothing about
// the sound is chosen and its codec suits the container, the chosen sample rate, and the level
// (not for a copied track, which cannot be filtered).
struct AudioPlan {
  int Channels = -1;
  int SampleRate = -1;
  QString Codec;        // an encoder name, "copy", or empty for the container's default
  bool NoAudio = false; // the volume chosen is 0
  int Volume = -1;
};
AudioPlan AudioRule(const RuleInput &in);

// Bit rates: a constant quantiser with VBR, else the chosen video rate, else one fitted to the
// source's rate, codec and the output's codec; the audio rate fitted to the container's range.
// Disc formats and 3GP set their own audio rate.
struct BitRatePlan {
  double QScale = -1;
  int64_t VideoBitRate = -1; // bits per second
  int64_t AudioBitRate = -1;
};
BitRatePlan BitRateRule(const RuleInput &in);

// The source's rate as "Keep Original" keeps it: a standard rate by its usual name ("29.97"
// for 30000/1001), another constant rate exactly, a variable rate as the nearest whole
// standard rate at or above its average. None when the source states no usable rate.
std::optional<QString> KeptFrameRate(const SourceRecord &source);

// The frame rate text: the chosen rate, else the source's kept rate; kept between 23.97 and
// 29.97 for MPEG; for 3GP, or a source without a usable rate, a source rate below 12 or from
// 30 up becomes 23.976. Empty for disc formats, whose preset has its own.
QString FrameRateRule(const RuleInput &in);

// A chosen frame size: black bars that keep the source's shape, then scaling, and the size's
// ratio as display aspect; without one, the chosen aspect. A chosen size is scaled even when it
// is the source's own, so the video is then encoded, never copied.
struct SizePlan {
  QStringList Filters; // the -vf chain
  QString Aspect;
  bool SameSize = true; // nothing to scale: the video may still be copied
};
SizePlan SizeRule(const RuleInput &in);

// The video encoder chosen, or a copy of the source's stream when the pictures stay as they
// are (no watermark, rate or size chosen) and the source's codec suits the container.
QString VideoCodecRule(const RuleInput &in, bool pictureChanged, bool sameSize);

// What each container demands of the job so far (Flash's sample rates, AAC in MP4 and MOV,
// WMV's and Matroska's encoders, 3GP's narrow-band sound, the disc presets with the source's
// aspect); last, a source whose audio bit rate is no whole number leaves the sound entirely
// to the encoder.
void FormatRule(const RuleInput &in, ConversionJob &job);

// How a modern format encodes: its encoders, the CRF "Same Quality" gives, the encoder's own
// settings, and the sound codec a source may keep by copy (empty: always encoded).
struct ModernEncoding {
  const char *key;
  const char *videoEncoder;
  const char *crf;
  QList<QPair<const char *, const char *>> settings;
  const char *audioEncoder;
  const char *copiedAudio;
};
const ModernEncoding &ModernEncodingOf(const QString &key);

// A hardware encoder a modern format offers after "Auto": its entry, the encoder for each
// codec, and the setting that gives "Same Quality" on it.
struct HardwareChoice {
  const char *entry; // "VAAPI", "NVENC", "QSV"
  const char *h264Encoder;
  const char *hevcEncoder;
  QList<QPair<const char *, const char *>> h264Quality;
  QList<QPair<const char *, const char *>> hevcQuality;
};
const QList<HardwareChoice> &HardwareChoices();

// The hardware encoder the choices name (h264_vaapi ...); empty for the processor's encoders.
QString ChosenHardwareEncoder(const OutputChoices &choices);

// The modern formats' encoders and settings over what the classic rules chose: "Same
// Quality" encodes by CRF, the rate is kept exactly, MP4 gets its index at the front, and the
// sound is copied or encoded as the format takes it.
void ModernFormatRule(const RuleInput &in, ConversionJob &job);

// Encoder names as the libraries know them (mp3, xvid, h264, DivX's companions), the strict
// flag the aac encoder needs, and threads for libx264 when there is more than one processor.
void EncoderNameRule(int processorCount, ConversionJob &job);

} // namespace orv
