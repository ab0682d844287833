#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <climits>
#include <cstdint>

namespace orv {

// An option text split into words the way a shell would: spaces separate, double quotes group
// (and are dropped). False with a reason when a quote is left open.
bool SplitOptionText(const QString &text, QStringList &words, QString &error);

// What an input option text asks for.
struct InputJob {
  QString FormatName; // "-f": a demuxer name, or "waveinput" for the wave-input adapter
  bool WaveInput = false;
  int SampleRate = 44100; // -ar, wave input only
  int Channels = 2;       // -ac, wave input only
  QString SampleFormat = QStringLiteral("s16");
};

// "-map input:stream"; Stream -1 with a Kind picks that input's first stream of the kind.
struct StreamMap {
  int Input = 0;
  int Stream = -1;
  char Kind = 0; // 'v', 'a' or 0 for an exact index
  bool operator==(const StreamMap &) const = default;
};

// What an output option text asks for, in the terms of the media libraries. Unset numbers are
// -1 (or 0 for rationals); empty texts leave the choice to the container and the codec.
struct OutputJob {
  QString FormatName; // -f or the one a -target implies; empty: from the file name
  QString VideoCodec; // encoder name, "copy", or empty for the container's default
  QString AudioCodec;
  bool NoVideo = false; // -vn
  bool NoAudio = false; // -an
  bool NoSubtitles = false;
  bool Overwrite = false; // -y

  int64_t VideoBitRate = -1; // bits per second
  int64_t VideoMaxRate = -1;
  int64_t VideoMinRate = -1;
  int64_t VideoBufferSize = -1;
  int GopSize = -1;
  double QScale = -1; // constant quantiser of the video
  int Width = 0;      // -s (or the target's size)
  int Height = 0;
  QString PixelFormat;
  int FrameRateNum = 0; // -r
  int FrameRateDen = 0;
  int AspectNum = 0; // -aspect, display aspect
  int AspectDen = 0;
  QString VideoFilters; // -vf chain
  uint32_t VideoTag = 0;
  int VideoStrict = INT_MIN; // unset
  // The video encoder's own settings (-crf, -preset, -cpu-used, -deadline, -row-mt,
  // -profile:v), by the encoder's option names; an encoder that has no such setting is refused.
  QList<QPair<QString, QString>> VideoCodecOptions;
  QList<QPair<QString, QString>> MuxerOptions; // -movflags

  int64_t AudioBitRate = -1;
  int Channels = -1;
  int SampleRate = -1;
  QString SampleFormat;
  int Volume = 256; // 256 keeps the level
  int AudioStrict = INT_MIN;

  int Threads = -1;        // encoder threads; -1: as many as the codec finds useful
  int64_t DurationUs = -1; // -t
  // -shortest: the other inputs end with the first (the source), so that a silent track made
  // longer than the picture ends with it. A picture is never cut for a shorter added input.
  bool Shortest = false;
  QList<StreamMap> Maps;

  int PacketSize = -1;  // muxer, from -target
  int64_t MuxRate = -1; // bits per second, from -target
  int64_t MuxPreloadUs = -1;

  // Lets a typed job be checked against the one its text parses to.
  bool operator==(const OutputJob &) const = default;
};

// The whole numbers the parser takes for -ac, -ar, -vol and -threads; it refuses others.
struct IntRange {
  int Low = 0;
  int High = 0;
  bool Holds(int value) const { return value >= Low && value <= High; }
};
inline constexpr IntRange kChannelsRange{1, 8};
inline constexpr IntRange kSampleRateRange{1000, 384000};
inline constexpr IntRange kVolumeRange{0, 65536};
inline constexpr IntRange kThreadsRange{0, 64};

// Parse the texts; false with an error in the libraries' command-line wording when an option
// is unknown, lacks its value or has a value that does not read.
bool ParseInputOptions(const QString &text, InputJob &job, QString &error);
bool ParseOutputOptions(const QString &text, OutputJob &job, QString &error);

// The readers the parser uses for "-r" and "-aspect" values ("29.97", "30000/1001"; "16:9",
// "1.33333333333333"), for callers that hold a job in typed form but a value as text.
bool ReadFrameRate(const QString &value, int &num, int &den);
bool ReadAspect(const QString &value, int &num, int &den);

// What "-target pal-vcd" and its siblings set: the disc's format, codecs, size, rate, bit
// rates and muxer settings under the norm.
enum class DiscNorm { Pal, Ntsc };
enum class DiscKind { Vcd, Dvd };
void ApplyDiscTarget(DiscNorm norm, DiscKind kind, OutputJob &job);

} // namespace orv
