#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

// The output window's formats and choice lists as plain data: the window shows them, the
// option builder and the template reader check choices against them.

// One entry of ComboBox_format and the key the option builder works on.
struct OutputFormat {
  QString Entry; // as shown, e.g. "AVI  (*.avi) Audio Video Interleaved"
  QString Key;   // "." + first word of the entry in lower case, e.g. ".avi"; for the modern
                 // formats a name of container and codec, e.g. "mp4-h265"
};

// Whether a format key is one of the modern formats (encoding by quality, today's codecs).
bool IsModernFormat(const QString &key);

inline constexpr int kFormatCount = 16;
// The first twelve formats are the classic ones; the modern ones follow them.
inline constexpr int kClassicFormatCount = 12;
inline constexpr int kFormatVcd = 10;
inline constexpr int kFormatDvd = 11;

// The formats in list order; index 0 (AVI) is selected at start.
const QList<OutputFormat> &OutputFormats();

// Index of the format whose key or entry text is given exactly, if any.
std::optional<int> FindFormat(const QString &keyOrEntry);

// Suffix of an output file name: the key itself, or "_" + norm + "_" + "vcd"/"dvd" + ".mpg"
// for the two disc formats, norm being the Norm entry in lower case ("pal", "ntsc"); a modern
// format's container extension (".mp4", ".webm", ".mkv", ".mov").
QString OutputSuffix(const QString &key, const QString &normEntry);

// The choice lists of the output window. Index 0 of every list leaves the value to the
// option builder.
enum class ChoiceList {
  FrameSize,       // cboFrameSize
  VideoBitrate,    // VideoBitrate, kbit/s
  VideoEncoder,    // Video_Encoder
  FrameRate,       // grpFrameRate
  AspectRatio,     // grpAspectRatio
  Norm,            // Norm
  AudioChannels,   // grpAudioChannels
  AudioBitrate,    // AudioBitrate, kbit/s
  AudioEncoder,    // Audio_Encoder
  AudioSampleRate, // Audio_SampleRate, Hz
  AudioVolume,     // AudioVolume
};
inline constexpr int kChoiceListCount = 11;

// Every list, in the order above.
const QList<ChoiceList> &AllChoiceLists();

// The control's name in the window and in template files ("cboFrameSize").
QString ControlName(ChoiceList list);
std::optional<ChoiceList> ChoiceListNamed(const QString &controlName);

// The entries of a list as it stands when the program starts (format AVI selected, before
// any format change). Also the "full list" that a format change puts back.
const QStringList &StartEntries(ChoiceList list);

// One list that picking a format refills, and the entry it then selects.
struct RefilledList {
  ChoiceList List;
  QStringList Entries;
  int Selected = 0;
};

// What picking format formatIndex does: Video_Encoder, Audio_Encoder, Norm, cboFrameSize and
// grpFrameRate are refilled in that order; every other list keeps entries and selection,
// except VideoBitrate between a classic and a modern format (see VideoBitrateEntries).
const QList<RefilledList> &FormatRefill(int formatIndex);

// The VideoBitrate list of a format: "Smart Fit" and the rates for the classic ones, "Same
// Quality" and the same rates for the modern ones.
const QStringList &VideoBitrateEntries(int formatIndex);

// Volume entry index that removes the audio ("0").
inline constexpr int kVolumeMuteIndex = 8;

} // namespace orv
