#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "media/encoder_options.h"
#include "media/ff_encoder.h"

namespace orv {

// A disc format's preset, "-target pal-vcd" and its siblings.
struct DiscTarget {
  DiscNorm Norm = DiscNorm::Pal;
  DiscKind Kind = DiscKind::Vcd;
  bool operator==(const DiscTarget &) const = default;
};

// One conversion as the option builder chose it: its inputs and every output option, typed.
// OptionText() renders it in the command-line syntax, option for option as the output window
// and `orvanel-cli options` have always shown it; ToOutputJob() gives the media layer the same
// job without a text to parse. Unset numbers are -1, unset texts empty; each is left out of
// the text.
struct ConversionJob {
  // Input 0 is the source; input 1, when there is one, the silent track added for a source
  // without sound. They are not part of the output text.
  QStringList InputFiles;
  int SourceVideoStream = 0;   // the source's picture stream, mapped beside a silent track
  bool VideoInputHook = false; // the frames go through the watermark hook

  // The options in the order the text gives them.
  bool NoAudio = false;      // -an: a volume of 0
  int Volume = -1;           // -vol; 256 keeps the level
  double QScale = -1;        // -qscale: a constant quantiser instead of a bit rate
  int64_t VideoBitRate = -1; // -b:v, bits per second, written in kbit/s ("1000k")
  int64_t AudioBitRate = -1; // -b:a, likewise ("128k", "12.2k")
  std::optional<DiscTarget> Target;
  QString TargetAspect; // -aspect right after the target: the source's shape
  int Channels = -1;    // -ac
  int SampleRate = -1;  // -ar
  QString FrameRate;    // -r, spelled as the list or the probe gives it ("23.976")
  QString AudioCodec;   // -c:a: an encoder or "copy"
  // The silent input's sound replaced a copied track. Dropping "-c:a copy" from the text
  // always left the space before it, and the text still shows it.
  bool AudioCopyDropped = false;
  bool AudioExperimental = false; // -astrict experimental, which the aac encoder asks for
  bool DivxTag = false;           // -c:v mpeg4 -tag:v DIVX -vstrict unofficial
  QString VideoCodec;             // -c:v: an encoder or "copy"
  // The encoder's own settings, in order ("crf" "18", "preset" "medium", "profile:v" "2").
  QList<QPair<QString, QString>> VideoSettings;
  QString PixelFormat;      // -pix_fmt
  QString VideoTag;         // -tag:v, four characters ("hvc1")
  bool FastStart = false;   // -movflags +faststart: MP4's index at the front
  QString Aspect;           // -aspect: the chosen ratio ("16:9") or the frame size's
  QStringList VideoFilters; // -vf, one chain: padding, then scaling
  int Threads = -1;         // -threads
  bool NoSubtitles = false; // -sn
  QList<StreamMap> Maps;    // -map input:stream
  bool Shortest = false;    // -shortest

  // The option text: each option preceded by one space.
  QString OptionText() const;

  // The job in the media layer's terms, option for option what ParseOutputOptions makes of
  // OptionText(). Empty when a value kept as text (the frame rate, an aspect) does not read.
  std::optional<OutputJob> ToOutputJob() const;

  // Options for TFFEncoder::SetOutput: the text for display and the typed job. When the job
  // has a value the media layer cannot read, only the text is given, so that SetOutput refuses
  // it in the parser's own words.
  TOutputOptions OutputOptions(const QString &fileName) const;

  // Adds the silent track as input 1: its sound replaces the source's, so a copied audio track
  // is dropped (an audio encoder chosen stays), the source's picture stream and the track's
  // are mapped, and the output ends with the source, since the track is made longer than it.
  void AddSilentInput(const QString &waveFile);
};

} // namespace orv
