/*
 * Holds the output window's format list and choice-list entries as static tables, each built once
 * on first use, and answers lookups on them. A format's position in OutputFormats is also its row
 * in FormatRefill and decides VideoBitrateEntries, so these tables must keep the same order and
 * kFormatCount rows. StartEntries is the base from which the format refills and the modern bitrate
 * list are derived. ControlName and ChoiceListNamed translate between the ChoiceList enum and the
 * control names that templates use.
 */
#include "output/profiles.h"

#include <array>

namespace orv {

const QList<OutputFormat> &OutputFormats() {
  // Order carries meaning: VCD and DVD must sit at kFormatVcd and kFormatDvd, and the twelve
  // classic keys start with '.' while the four modern ones do not, which is how IsModernFormat and
  // kClassicFormatCount tell them apart. The VCD entry shows *.mpg, but its key is ".vcd";
  // OutputSuffix turns that key into the real suffix.
  static const QList<OutputFormat> formats = {
      {"AVI  (*.avi) Audio Video Interleaved", ".avi"},
      {"MPG (*.mpg) Moving Pictures Experts Group", ".mpg"},
      {"MP4  (*.mp4) Optimized for portable device", ".mp4"},
      {"WMV  (*.wmv) Windows media video", ".wmv"},
      {"MKV  (*.mkv) Matroska video", ".mkv"},
      {"MOV  (*.mov) Apple QuickTime format", ".mov"},
      {"RM   (*.rm) RealMedia", ".rm"},
      {"3GP  (*.3gp) 3GPP file format", ".3gp"},
      {"FLV  (*.flv) Flash Video", ".flv"},
      {"SWF  (*.swf) ShockWave Flash", ".swf"},
      {"VCD  (*.mpg) Video compact disc", ".vcd"},
      {"DVD  (*.vob) Video object", ".dvd"},
      {"MP4 H.264 \u2014 same quality", "mp4-h264"},
      {"MP4 H.265/HEVC", "mp4-h265"},
      {"WebM VP9", "webm-vp9"},
      {"MOV ProRes 422 (for editing)", "mov-prores"},
  };
  return formats;
}

bool IsModernFormat(const QString &key) {
  // Only the first character decides: ".avi" is classic and "mp4-h265" is modern. An empty key is
  // neither, so OutputSuffix returns it unchanged as an empty suffix.
  return !key.isEmpty() && !key.startsWith(u'.');
}

std::optional<int> FindFormat(const QString &keyOrEntry) {
  const QList<OutputFormat> &formats = OutputFormats();
  for (int i = 0; i < formats.size(); ++i) {
    // The comparison is exact and case-sensitive on either field, and the first match wins.
    if (formats[i].Key == keyOrEntry || formats[i].Entry == keyOrEntry) return i;
  }
  return std::nullopt;
}

QString OutputSuffix(const QString &key, const QString &normEntry) {
  // mid(1) drops the key's dot. For example, key ".dvd" with the Norm entry "PAL" gives
  // "_pal_dvd.mpg".
  if (key == ".vcd" || key == ".dvd") return "_" + normEntry.toLower() + "_" + key.mid(1) + ".mpg";
  // The container is the text before the first '-': "webm-vp9" gives ".webm" and "mov-prores"
  // gives ".mov".
  if (IsModernFormat(key)) return "." + key.section(u'-', 0, 0);
  // A classic key is already the file extension.
  return key;
}

const QList<ChoiceList> &AllChoiceLists() {
  static const QList<ChoiceList> lists = {
      ChoiceList::FrameSize,       ChoiceList::VideoBitrate, ChoiceList::VideoEncoder,
      ChoiceList::FrameRate,       ChoiceList::AspectRatio,  ChoiceList::Norm,
      ChoiceList::AudioChannels,   ChoiceList::AudioBitrate, ChoiceList::AudioEncoder,
      ChoiceList::AudioSampleRate, ChoiceList::AudioVolume,
  };
  return lists;
}

QString ControlName(ChoiceList list) {
  switch (list) {
  case ChoiceList::FrameSize:
    return "cboFrameSize";
  case ChoiceList::VideoBitrate:
    return "VideoBitrate";
  case ChoiceList::VideoEncoder:
    return "Video_Encoder";
  case ChoiceList::FrameRate:
    return "grpFrameRate";
  case ChoiceList::AspectRatio:
    return "grpAspectRatio";
  case ChoiceList::Norm:
    return "Norm";
  case ChoiceList::AudioChannels:
    return "grpAudioChannels";
  case ChoiceList::AudioBitrate:
    return "AudioBitrate";
  case ChoiceList::AudioEncoder:
    return "Audio_Encoder";
  case ChoiceList::AudioSampleRate:
    return "Audio_SampleRate";
  case ChoiceList::AudioVolume:
    return "AudioVolume";
  }
  // Reached only for a value outside the named enumerators. The empty name it returns matches no
  // real control in ChoiceListNamed.
  return {};
}

std::optional<ChoiceList> ChoiceListNamed(const QString &controlName) {
  // A linear, exact and case-sensitive search over the eleven names; an unknown name gives
  // nullopt.
  for (ChoiceList list : AllChoiceLists()) {
    if (ControlName(list) == controlName) return list;
  }
  return std::nullopt;
}

const QStringList &StartEntries(ChoiceList list) {
  // There is one row per ChoiceList, in enum order, and the row is picked by the enum's integer
  // value, so reordering either the enum or these rows silently mismatches them. In AudioVolume,
  // the "0" at index 8 is kVolumeMuteIndex.
  static const std::array<QStringList, kChoiceListCount> entries = {{
      // cboFrameSize
      {"Keep Original", "128x96",   "160x120",   "176x144",  "320x200",   "320x240",   "352x288",
       "640x350",       "640x480",  "704x576",   "720x480",  "720x576",   "800x600",   "852x480",
       "1024x768",      "1280x720", "1280x1024", "1366x768", "1600x1024", "1600x1200", "1920x1080"},
      // VideoBitrate
      {"Smart Fit", "64",    "128",   "256",   "384",   "512",   "640",   "768",   "900",
       "1200",      "1500",  "2000",  "2500",  "3000",  "4000",  "6000",  "8000",  "10000",
       "12000",     "15000", "20000", "25000", "30000", "35000", "40000", "45000", "50000"},
      // Video_Encoder
      {"Auto", "DivX", "XviD", "H264", "MPEG4"},
      // grpFrameRate
      {"Keep Original", "10", "12", "15", "23.97", "25", "29.97", "30", "50", "59.94", "60"},
      // grpAspectRatio
      {"Auto", "4:3", "16:9", "37:20", "47:20"},
      // Norm
      {"Auto", "PAL", "NTSC"},
      // grpAudioChannels
      {"Keep Original", "Mono", "Stereo", "5.1 Channel Surround"},
      // AudioBitrate
      {"Smart Fit", "16", "32", "64", "80", "96", "128", "160", "192", "256", "320", "360", "400",
       "480"},
      // Audio_Encoder
      {"Auto", "AAC", "AC3", "FLAC", "MP3"},
      // Audio_SampleRate
      {"Keep Original", "8000", "11025", "22050", "44100", "48000"},
      // AudioVolume
      {"Keep Original", "255", "225", "200", "180", "150", "100", "50", "0"},
  }};
  return entries[static_cast<int>(list)];
}

namespace {

// One row of the format-change table.
struct RefillRow {
  QStringList videoEncoders;
  QStringList audioEncoders;
  QStringList norms;
  // An index into norms. For example, 2 picks "NTSC" from the three-entry list and 1 picks "NTSC"
  // from the two-entry disc list.
  int normSelected;
  QStringList frameSizes; // empty: the full list
  // An index into frameSizes, or into the full list when frameSizes is empty. For 3GP, 1 selects
  // "176x144".
  int frameSizeSelected;
  QStringList frameRates; // empty: the full list
};

// Builds the five refilled lists in the order that FormatRefill's callers apply them. The encoder
// and frame-rate lists always select entry 0, which is their "Auto" or "Keep Original".
QList<RefilledList> MakeRefill(const RefillRow &row) {
  return {
      {ChoiceList::VideoEncoder, row.videoEncoders, 0},
      {ChoiceList::AudioEncoder, row.audioEncoders, 0},
      {ChoiceList::Norm, row.norms, row.normSelected},
      {ChoiceList::FrameSize,
       row.frameSizes.isEmpty() ? StartEntries(ChoiceList::FrameSize) : row.frameSizes,
       row.frameSizeSelected},
      {ChoiceList::FrameRate,
       row.frameRates.isEmpty() ? StartEntries(ChoiceList::FrameRate) : row.frameRates, 0},
  };
}

} // namespace

const QList<RefilledList> &FormatRefill(int formatIndex) {
  // The lambda runs once, on the first call, and turns each row into its five refilled lists; rows
  // follow OutputFormats order.
  static const std::array<QList<RefilledList>, kFormatCount> refills = [] {
    const QStringList norms = {"Auto", "PAL", "NTSC"};
    const QStringList discNorms = {"PAL", "NTSC"};
    // The full size list plus two larger sizes, offered only by the modern formats; entry 0 stays
    // "Keep Original".
    const QStringList modernSizes =
        StartEntries(ChoiceList::FrameSize) + QStringList{"2560x1440", "3840x2160"};
    // Notable rows: MPG selects NTSC; 3GP offers only four frame sizes; VCD and DVD drop "Auto"
    // from Norm, select NTSC and offer only "Auto" for frame size and rate.
    const std::array<RefillRow, kFormatCount> rows = {{
        {{"Auto", "DivX", "XviD", "MPEG4", "H264"}, {"Auto", "MP3"}, norms, 0, {}, 0, {}},
        {{"Auto", "MPEG1VIDEO", "MPEG2VIDEO"}, {"Auto"}, norms, 2, {}, 0, {}},
        {{"Auto", "MPEG4", "H264"}, {"Auto", "AAC", "AC3", "MP3"}, norms, 0, {}, 0, {}},
        {{"Auto", "WMV1", "WMV2", "WMV3"}, {"Auto", "WMAV1", "WMAV2"}, norms, 0, {}, 0, {}},
        {{"Auto", "H264", "AVC1"}, {"Auto", "AAC", "AC3"}, norms, 0, {}, 0, {}},
        {{"Auto", "MPEG4", "H264"}, {"Auto", "AAC", "AC3", "MP3"}, norms, 0, {}, 0, {}},
        {{"Auto", "RV10", "RV20"}, {"Auto"}, norms, 0, {}, 0, {}},
        {{"Auto", "H263"}, {"Auto"}, norms, 0, {"128x96", "176x144", "352x288", "704x576"}, 1, {}},
        {{"Auto", "FLV"}, {"Auto", "AAC", "MP3"}, norms, 0, {}, 0, {}},
        {{"Auto", "FLV"}, {"Auto", "MP3"}, norms, 0, {}, 0, {}},
        {{"Auto"}, {"Auto"}, discNorms, 1, {"Auto"}, 0, {"Auto"}},
        {{"Auto"}, {"Auto"}, discNorms, 1, {"Auto"}, 0, {"Auto"}},
        {{"Auto", "VAAPI", "NVENC", "QSV"}, {"Auto"}, norms, 0, modernSizes, 0, {}},
        {{"Auto", "VAAPI", "NVENC", "QSV"}, {"Auto"}, norms, 0, modernSizes, 0, {}},
        {{"Auto"}, {"Auto"}, norms, 0, modernSizes, 0, {}},
        {{"Auto"}, {"Auto"}, norms, 0, modernSizes, 0, {}},
    }};
    std::array<QList<RefilledList>, kFormatCount> result;
    for (int i = 0; i < kFormatCount; ++i) result[i] = MakeRefill(rows[i]);
    return result;
  }();
  static const QList<RefilledList> none;
  // An index out of range, such as -1 from a list with nothing selected, gets the empty list, so
  // the caller refills nothing.
  if (formatIndex < 0 || formatIndex >= kFormatCount) return none;
  return refills[formatIndex];
}

const QStringList &VideoBitrateEntries(int formatIndex) {
  // "Same Quality" takes the place of "Smart Fit" at index 0. mid(1) keeps every rate at the same
  // index, so a chosen rate keeps its position across a classic and modern switch.
  static const QStringList modern =
      QStringList{"Same Quality"} + StartEntries(ChoiceList::VideoBitrate).mid(1);
  // Indexes from 12 up get the modern list; every lower index, negatives included, gets the
  // classic start list.
  return formatIndex >= kClassicFormatCount ? modern : StartEntries(ChoiceList::VideoBitrate);
}

} // namespace orv
